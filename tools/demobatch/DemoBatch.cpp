#include "tools/demobatch/DemoBatch.h"

#include "suite/dorvex/Dorvex.h"
#include "resources/ShippedTemplates.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "tools/batchproc/BatchProcess.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numbers>
#include <vector>

namespace demobatch {
namespace {

struct Compound {
    const char* name;
    double mz;
    double mz2;      // qualifier ion
    double ratio;    // qualifier / target intensity
    double rt;       // minutes
    double perUnit;  // apex height per ng/mL (targets) or absolute height (ISTD)
    bool istd;
};

const Compound kCompounds[] = {
    {"Caffeine-d9", 204.1442, 145.0800, 0.35, 3.15, 2.0e5, true},
    {"Caffeine", 195.0877, 138.0662, 0.42, 3.20, 4.0e3, false},
    {"Theobromine", 181.0720, 163.0614, 0.25, 2.45, 4.0e3, false},
    {"Paracetamol", 152.0706, 110.0600, 0.30, 1.70, 2.5e3, false},
};

constexpr double kSigma = 0.035;  // minutes
constexpr double kIstdAmount = kDemoIstdAmount;

struct Level {
    const char* name;
    double amount;
};
const Level kCal[] = {{"Cal 1", 1.0}, {"Cal 2", 5.0}, {"Cal 3", 10.0}, {"Cal 4", 50.0}, {"Cal 5", 100.0}, {"Cal 6", 500.0}};
const Level kQC[] = {{"QC Low", 3.0}, {"QC Mid", 40.0}, {"QC High", 400.0}};

struct Sample {
    QString raw;
    int type;
    QString level;
    double amount;  // of every target
    QString name;
};

// The injection-to-injection variation: a fixed, small factor per row.
double Injection(int row)
{
    return 1.0 + 0.03 * std::sin(row * 1.7);
}

std::vector<Sample> MakeSamples()
{
    std::vector<Sample> rows;
    int blank = 0, unknown = 0;
    const double unknowns[] = {7.5, 22.0, 150.0, 320.0, 2.2, 65.0, 12.0, 480.0};
    auto addBlank = [&] {
        ++blank;
        rows.push_back({QStringLiteral("Blank_%1").arg(blank, 2, 10, QLatin1Char('0')), kSampleBlank, QString(), 0.0,
                        QStringLiteral("Solvent blank %1").arg(blank)});
    };
    auto addStandards = [&](int type, char series) {
        for (const Level& l : kCal)
            rows.push_back({QStringLiteral("Std_%1_%2").arg(QChar::fromLatin1(series)).arg(QString::fromLatin1(l.name).remove(QLatin1Char(' '))),
                            type, QString::fromLatin1(l.name), l.amount,
                            QStringLiteral("Standard %1 %2").arg(QString::fromLatin1(l.name)).arg(QChar::fromLatin1(series))});
    };
    auto addQCs = [&](char series) {
        for (const Level& l : kQC)
            rows.push_back({QStringLiteral("QC_%1_%2").arg(QChar::fromLatin1(series)).arg(QString::fromLatin1(l.name).remove(QLatin1Char(' '))),
                            kSampleQC, QString::fromLatin1(l.name), l.amount,
                            QStringLiteral("%1 %2").arg(QString::fromLatin1(l.name)).arg(QChar::fromLatin1(series))});
    };
    auto addUnknowns = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const double a = unknowns[unknown % 8];
            ++unknown;
            rows.push_back({QStringLiteral("Unk_%1").arg(unknown, 2, 10, QLatin1Char('0')), kSampleUnknown, QString(), a,
                            QStringLiteral("Patient sample %1").arg(unknown)});
        }
    };
    addBlank();
    addStandards(kSampleStdNewCalibration, 'A');
    addQCs('A');
    addUnknowns(4);
    addBlank();
    addStandards(kSampleStdBracket, 'B');
    addQCs('B');
    addUnknowns(4);
    addBlank();
    addStandards(kSampleStdBracketClose, 'C');
    return rows;
}

double Height(const Compound& c, const Sample& s, int row)
{
    if (c.istd)
        return c.perUnit * Injection(row);
    return s.amount * c.perUnit * Injection(row);
}

CComponentIO MakeComponent(const Compound& c)
{
    CComponentIO io = FullScanComponent(QString::fromLatin1(c.name), c.istd, c.mz, c.rt,
                                        QStringLiteral("MS1 + Full [100.00-400.00]"));
    io.InsertIRCEntry(0, CIonRatioTest(c.mz2, c.ratio * 100.0, 20.0));
    io.AddMIPair(CMIPair(c.mz, 100.0));
    io.AddMIPair(CMIPair(c.mz2, c.ratio * 100.0));
    io.RSquaredLimit(0.99);
    if (!c.istd) {
        io.ISTDReference(QStringLiteral("Caffeine-d9"));
        io.DetectionLimit(0.5);
        io.QuantitationLimit(1.0);
        io.LinearityLimit(500.0);
        io.CarryOverLimit(1000.0);
        for (const Level& l : kCal)
            io.AddCalLevel(CLevel(QString::fromLatin1(l.name), l.amount));
        for (const Level& l : kQC) {
            CLevel q(QString::fromLatin1(l.name), l.amount);
            q.AllowedPercentDiff(15.0);
            io.AddQCLevel(q);
        }
    }
    return io;
}

}  // namespace

CComponentIO FullScanComponent(const QString& name, bool istd, double mz, double rt, const QString& scanFilter)
{
    CComponentIO io;
    io.ComponentName(name);
    io.ComponentType(istd ? kComponentISTD : kComponentTarget);
    io.DetectorType(kDeviceMS);
    io.ExpectedRT(rt);
    io.RTWindow(30.0);
    io.RTViewWidth(1.0);
    io.PeakDetectionAlgorithm(kAlgorithmSorvane);
    io.peak_det_index(kPeakDetNearestRT);
    io.ChroTraceTypes(kTraceMassRange);
    io.NumMassRanges(1);
    io[0] = CMassRange(mz - 0.5, mz + 0.5);
    io.ScanFilter(CFilter(scanFilter));
    io.SmoothingPoints(3);
    // A blip in a blank's trace is no peak: the smallest standard is 2500 high.
    io.MinPeakHeightSN(10.0);
    io.HeightThreshold(500.0);
    io.MassPrecision(2);
    io.MassTolerance(500.0);
    io.ToleranceUnit(kToleranceMMU);
    io.response_index(kResponseArea);
    io.ISTDAmount(kIstdAmount);
    io.ISTDUnits(QStringLiteral("ng/mL"));
    io.CalibrationUnits(QStringLiteral("ng/mL"));
    io.curve_index(istd ? kCurveAverageRF : kCurveLinear);
    io.origin_index(kOriginIgnore);
    io.weighting_index(istd ? kWeightEqual : kWeightInvX);
    if (istd)
        io.UseAsRTReference(1);
    return io;
}

void AddRawNoise(MzmlWriterOptions& options, unsigned seed)
{
    options.gridPoints = 16;
    options.noiseLevel = 50.0;
    options.baseline = 100.0;
    options.drift = 4.0;
    options.seed = seed;
}

CSeqRow SequenceRow(int row, int sampleType, const QString& level, const QString& raw, const QString& folder,
                    const QString& name)
{
    CSeqRow sr;
    sr.RowNumber(row);
    sr.SampleType(sampleType);
    sr.CalLevel(level);
    sr.RawFile(raw);
    sr.Path(folder);
    sr.SampleName(name);
    sr.SampleId(raw);
    sr.DilutionFactor(1.0);
    sr.SampleIndex(row);
    sr.Vial(QStringLiteral("%1").arg(row + 1));
    return sr;
}

Result WriteDemoBatch(const QString& folder)
{
    Result res;
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        res.error = QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        return res;
    }
    const QString native = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());

    // Processing method.
    CProcMethod method;
    method.GetOptions().BracketMode(kBracketMode);
    method.GetOptions().CalibrationMode(kInternalStandardCalibration);
    for (const Compound& c : kCompounds)
        method.AddComponent(MakeComponent(c));
    // The shipped templates, beside the method (named without a folder).
    const QString sampleTemplate = WriteShippedTemplate(QStringLiteral("SampleReport.mrt"), folder);
    const QString summaryTemplate = WriteShippedTemplate(QStringLiteral("SummaryReport.mrt"), folder);
    if (sampleTemplate.isEmpty() || summaryTemplate.isEmpty()) {
        res.error = QStringLiteral("cannot write the report templates into %1").arg(QDir::toNativeSeparators(folder));
        return res;
    }
    CReport rep;
    rep.Name(QFileInfo(sampleTemplate).fileName());
    rep.Standards(1);
    rep.QCs(1);
    rep.Unknowns(1);
    rep.SaveAs(kSaveAsPDF);
    method.AddReport(rep);
    CSummaryReport sum;
    sum.Name(QFileInfo(summaryTemplate).fileName());
    sum.SaveAs(kSaveAsXLS);
    method.AddSummaryReport(sum);
    const QString pmdPath = dir.filePath(QStringLiteral("Demo.PMD"));
    method.FileName(pmdPath);
    method.SetSaveFlag(1);
    if (!method.SaveToDisk()) {
        res.error = method.GetErrorMessage();
        return res;
    }
    method.ClearSaveFlag();
    res.files << sampleTemplate << summaryTemplate << pmdPath;

    const std::vector<Sample> samples = MakeSamples();
    CSequence seq;
    seq.GetOptions().BracketMode(kBracketMode);
    seq.GetSequenceInfo().UserLabel(QStringLiteral("Demo study"), 0);
    seq.GetSequenceInfo().UserLabel(QStringLiteral("Demo client"), 1);

    for (int row = 0; row < int(samples.size()); ++row) {
        const Sample& s = samples[size_t(row)];
        MzmlWriter w;
        w.options.rtStart = 0.0;
        w.options.rtEnd = 5.0;
        w.options.numScans = 301;
        w.options.mzLow = 100.0;
        w.options.mzHigh = 400.0;
        AddRawNoise(w.options, unsigned(1000 + row));
        w.options.uvSpectra = true;
        w.options.uvLow = 200.0;
        w.options.uvHigh = 320.0;
        w.options.uvStep = 8.0;
        w.options.sampleName = s.name;
        w.options.sampleComment = QStringLiteral("Demo batch, row %1").arg(row + 1);
        w.options.sampleId = s.raw;
        w.options.runId = s.raw;
        w.options.startTimeStamp = QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0), Qt::UTC).addSecs(qint64(row) * 420);

        for (const Compound& c : kCompounds) {
            const double h = Height(c, s, row);
            if (h <= 0.0)
                continue;
            MzmlAnalyte a;
            a.name = QString::fromLatin1(c.name);
            a.mz = {c.mz, c.mz2};
            a.relative = {1.0, c.ratio};
            a.rt = c.rt;
            a.height = h;
            a.sigma = kSigma;
            w.AddAnalyte(a);
            MzmlUvAnalyte uv;
            uv.lambdaMax = c.istd ? 273.0 : 254.0 + 10.0 * (&c - kCompounds);
            uv.bandWidth = 18.0;
            uv.peak = {c.rt, h / 1e4, kSigma, 0.0};
            if (!c.istd)
                w.AddUvAnalyte(uv);
        }
        const QString rawPath = dir.filePath(s.raw + QStringLiteral(".mzML"));
        QString err;
        if (!w.Write(rawPath, &err)) {
            res.error = err;
            return res;
        }
        res.files << rawPath;

        CSeqRow sr = SequenceRow(row, s.type, s.level, s.raw, native, s.name);
        sr.Comment(w.options.sampleComment);
        seq.Add(sr);

    }

    // The result files hold what the engine finds in the raw files.
    batchproc::Options processing;
    processing.fileTimeFromAcquisition = true;
    const batchproc::Outcome processed = batchproc::ProcessBatch(method, seq, processing);
    if (!processed.ok) {
        res.error = processed.error;
        return res;
    }
    res.files << processed.files;

    const QString sldPath = dir.filePath(QStringLiteral("Demo.SLD"));
    seq.FileName(sldPath);
    seq.SetSaveFlag(1);
    if (!seq.SaveToDisk()) {
        res.error = seq.GetErrorMessage();
        return res;
    }
    seq.ClearSaveFlag();
    res.files << sldPath;
    res.ok = true;
    return res;
}

QList<DemoSample> DemoSamples()
{
    QList<DemoSample> out;
    for (const Sample& s : MakeSamples())
        out.append({s.raw, s.type, s.level, s.amount});
    return out;
}

}  // namespace demobatch
