// synthraw OUTPUT [options]: writes a synthetic mzML raw data file.

#include "platform/FileReplace.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "tools/ToolOptions.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace {

// The parser options below are created without descriptions, so this text is where their meaning
// and defaults are told to the user.
const char* const kUsage =
    "usage: synthraw OUTPUT [options]\n"
    "  --scans N              MS1 scans (default 600)\n"
    "  --rt START-END         run time in minutes (default 0-10)\n"
    "  --mz LOW-HIGH          scan range (default 100-1000)\n"
    "  --analyte MZ[,MZ...]@RT:HEIGHT[:SIGMA[:TAU]]   an analyte (repeatable); SIGMA, TAU in minutes\n"
    "  --noise-points N       noise points per scan (default 0)\n"
    "  --noise LEVEL          noise amplitude (default 0)\n"
    "  --baseline B           constant baseline of the noise points\n"
    "  --drift D              baseline drift per minute\n"
    "  --seed S               noise seed (default 1)\n"
    "  --uv-spectra           add PDA spectra\n"
    "  --uv-chromatogram NM   add an absorption chromatogram at NM\n"
    "  --uv-band NM@RT:HEIGHT[:SIGMA]  a UV band (repeatable)\n"
    "  --srm Q1/Q3@RT:HEIGHT[:SIGMA]   an SRM chromatogram (repeatable)\n"
    "  --srm-points N         points per SRM chromatogram (default 300 when --srm is given)\n"
    "  --no-zlib --mz32 --int64 --no-index --gzip --no-filter --seconds --no-tic\n"
    "  --sample NAME  --comment TEXT\n";

// Splits "LOW-HIGH" at the first dash after the first character, so a leading minus stays with the
// first number: "-5-10" gives -5 and 10, and "0-10" gives 0 and 10. Both outputs may be
// overwritten even when the result is false.
bool Pair(const QString& s, double& a, double& b)
{
    const int dash = s.indexOf(QLatin1Char('-'), 1);
    if (dash < 0)
        return false;
    bool ok1 = false, ok2 = false;
    a = s.left(dash).toDouble(&ok1);
    b = s.mid(dash + 1).toDouble(&ok2);
    return ok1 && ok2;
}

// "X@RT:HEIGHT[:SIGMA[:TAU]]" -> X text and the peak.
bool PeakSpec(const QString& s, QString& head, MzmlPeak& p)
{
    // An absent "@" gives -1 and an empty head gives 0; both are refused.
    const int at = s.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    head = s.left(at);
    // Empty fields are kept by the split, so "500@3:" has two fields and fails on the empty height
    // instead of passing as a shorter form.
    const QStringList f = s.mid(at + 1).split(QLatin1Char(':'));
    if (f.size() < 2 || f.size() > 4)
        return false;
    // Each conversion reports through o, and ok stays false after the first failure.
    // "500.2@3:1e6:0.05" gives head "500.2", time 3, height 1e6 and sigma 0.05; tau keeps the
    // value the caller's peak already had, as does sigma when it is absent.
    bool ok = true, o = false;
    p.rt = f[0].toDouble(&o); ok = ok && o;
    p.height = f[1].toDouble(&o); ok = ok && o;
    if (f.size() > 2) { p.sigma = f[2].toDouble(&o); ok = ok && o; }
    if (f.size() > 3) { p.tau = f[3].toDouble(&o); ok = ok && o; }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();   // a write past ulimit -f fails with EFBIG
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QCommandLineParser parser;
    // Registers an option that takes a value and returns it, so that the same object serves later
    // to look the value up. These calls must come before ParseOptions.
    auto valued = [&](const char* name) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        parser.addOption(option);
        return option;
    };
    auto flag = [&](const char* name) {
        QCommandLineOption option(QString::fromLatin1(name));
        parser.addOption(option);
        return option;
    };
    const QCommandLineOption scans = valued("scans"), rtRange = valued("rt"), mzRange = valued("mz"),
                             analyte = valued("analyte"), noisePoints = valued("noise-points"), noise = valued("noise"),
                             baseline = valued("baseline"), drift = valued("drift"), seed = valued("seed"),
                             uvChromatogram = valued("uv-chromatogram"), uvBand = valued("uv-band"), srm = valued("srm"),
                             srmPoints = valued("srm-points"), sample = valued("sample"), comment = valued("comment");
    const QCommandLineOption uvSpectra = flag("uv-spectra"), noZlib = flag("no-zlib"), mz32 = flag("mz32"),
                             int64 = flag("int64"), noIndex = flag("no-index"), gzip = flag("gzip"),
                             noFilter = flag("no-filter"), seconds = flag("seconds"), noTic = flag("no-tic");
    // A negative code means go on; any other is the exit status. The output path is read much
    // later with first(), which relies on a run without OUTPUT ending here.
    if (const int code = tools::ParseOptions(parser, app.arguments(), "synthraw", kUsage, 1, 1); code >= 0)
        return code;

    MzmlWriter w;
    // A reference into the writer, so the readers below set the writer's own options directly and
    // nothing has to be copied before Write.
    MzmlWriterOptions& o = w.options;
    // Each option's value (or values) through its reader; false names the bad one.
    QString bad;
    // Options are read in the order of the calls below, not that of the command line. After the
    // first refused value no further reader runs, so the message names that option. When a
    // single-valued option is repeated, its last value stays.
    auto each = [&](const QCommandLineOption& option, const std::function<bool(const QString&)>& read) {
        for (const QString& v : parser.values(option))
            if (bad.isEmpty() && !read(v))
                bad = option.names().first();
    };
    // The returned reader keeps a reference to target, which must outlive it; the option fields
    // do. A failed conversion stores 0 there, which does no harm because the program then ends
    // before writing.
    auto toInt = [](int& target) { return [&target](const QString& v) { bool ok = false; target = v.toInt(&ok); return ok; }; };
    auto toDouble = [](double& target) {
        return [&target](const QString& v) { bool ok = false; target = v.toDouble(&ok); return ok; };
    };
    each(scans, toInt(o.numScans));
    each(rtRange, [&](const QString& v) { return Pair(v, o.rtStart, o.rtEnd); });
    each(mzRange, [&](const QString& v) { return Pair(v, o.mzLow, o.mzHigh); });
    // One analyte may have several m/z values that share a peak: "300.1,301.1@5:1e6" adds a single
    // analyte with two values at 5 minutes. Empty parts between commas are skipped.
    each(analyte, [&](const QString& v) {
        QString head;
        MzmlPeak p;
        bool ok = PeakSpec(v, head, p);
        MzmlAnalyte an;
        for (const QString& m : head.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool o2 = false;
            an.mz.push_back(m.toDouble(&o2));
            ok = ok && o2;
        }
        an.rt = p.rt; an.height = p.height; an.sigma = p.sigma; an.tau = p.tau;
        // Names follow the number of analytes already added: A1, A2 and so on.
        an.name = QStringLiteral("A%1").arg(w.Analytes().size() + 1);
        if (ok) w.AddAnalyte(an);
        return ok;
    });
    each(noisePoints, toInt(o.gridPoints));
    each(noise, toDouble(o.noiseLevel));
    each(baseline, toDouble(o.baseline));
    each(drift, toDouble(o.drift));
    // Read as unsigned, so a negative seed is refused.
    each(seed, [&](const QString& v) { bool ok = false; o.seed = v.toUInt(&ok); return ok; });
    o.uvSpectra = o.uvSpectra || parser.isSet(uvSpectra);
    // Giving the wavelength also turns the chromatogram on; there is no separate flag for it.
    each(uvChromatogram, [&](const QString& v) { o.uvChromatogram = true; bool ok = false; o.uvWavelength = v.toDouble(&ok); return ok; });
    // Unlike an analyte, a band takes a single wavelength before the "@"; a comma list fails the
    // conversion.
    each(uvBand, [&](const QString& v) {
        QString head;
        MzmlUvAnalyte u;
        bool ok = PeakSpec(v, head, u.peak);
        bool o2 = false;
        u.lambdaMax = head.toDouble(&o2);
        ok = ok && o2;
        if (ok) w.AddUvAnalyte(u);
        return ok;
    });
    each(srm, [&](const QString& v) {
        QString head;
        MzmlSrmTransition t;
        bool ok = PeakSpec(v, head, t.peak);
        const QStringList q = head.split(QLatin1Char('/'));
        bool o1 = false, o2 = false;
        // Without exactly two parts both flags stay false and the value is refused.
        // "500/200@3:1e5" gives precursor 500 and product 200.
        if (q.size() == 2) { t.precursor = q[0].toDouble(&o1); t.product = q[1].toDouble(&o2); }
        ok = ok && o1 && o2;
        if (ok) w.AddSrm(t);
        return ok;
    });
    each(srmPoints, toInt(o.srmPoints));
    // Each flag changes its field only when given, so the writer's own defaults hold otherwise.
    if (parser.isSet(noZlib)) o.zlib = false;
    if (parser.isSet(mz32)) o.mz64 = false;
    if (parser.isSet(int64)) o.intensity64 = true;
    if (parser.isSet(noIndex)) o.indexed = false;
    if (parser.isSet(gzip)) o.gzip = true;
    if (parser.isSet(noFilter)) o.writeFilterString = false;
    if (parser.isSet(seconds)) o.timeInSeconds = true;
    if (parser.isSet(noTic)) o.writeTic = false;
    // Free text has no wrong form, so these two readers accept any value, an empty one included.
    each(sample, [&](const QString& v) { o.sampleName = v; return true; });
    each(comment, [&](const QString& v) { o.sampleComment = v; return true; });
    // Tested once after all the readers and before Write, so a bad value ends the run without an
    // output file being started.
    if (!bad.isEmpty()) {
        err << "synthraw: bad or missing value for --" << bad << "\n";
        return 2;
    }
    // Only an absent option gets the default of 300; an explicit --srm-points 0 is kept.
    if (!parser.isSet(srmPoints) && o.srmPoints == 0)
        o.srmPoints = 300;
    QString e;
    // A failed write ends with status 1, apart from the 2 used for bad values.
    if (!w.Write(parser.positionalArguments().first(), &e)) {
        err << "synthraw: " << e << "\n";
        return 1;
    }
    return 0;
}
