// The reader on files written by MzmlWriter: what comes back equals what was written.

#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/raw/DataObj.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Writes runs from a known peak model, reads them back through CRawfile and compares the result
// with what the same writer object computes for each scan. One fixture repeats a broad content
// check over several file encodings; the other uses a small run of three single-ion analytes to
// pin down tolerances, ranges, operators, time windows, scan lookup and refusals. Both fixtures
// set options and analytes before Write and keep the writer alive for the expected values.
// Separate tests check the writer's repeatability and peak shape, and the last one views the run
// through CDataObj.
struct Encoding {
    const char* name;
    bool zlib, mz64, int64, indexed, gzip, seconds;
};

// The flags follow the field order: zlib, 64-bit m/z, 64-bit intensity, index, gzip, seconds. The
// names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
const Encoding kEncodings[] = {
    {"zlib_64_32_indexed", true, true, false, true, false, false},
    {"plain_32_32_indexed", false, false, false, true, false, false},
    {"zlib_64_64_unindexed", true, true, true, false, false, false},
    {"plain_64_32_unindexed_seconds", false, true, false, false, false, true},
    {"gzip_zlib_indexed", true, true, false, true, true, false},
    {"gzip_plain_unindexed_seconds", false, false, true, false, true, true},
};

class SyntheticEncodings : public ::testing::TestWithParam<Encoding> {
protected:
    QTemporaryDir dir;
    MzmlWriter w;
    QString path;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const Encoding& e = GetParam();
        MzmlWriterOptions& o = w.options;
        // 121 scans over 6 minutes are 0.05 minutes apart, so index 60, which is scan 61, lies at
        // 4.0.
        o.numScans = 121;
        o.rtStart = 1.0;
        o.rtEnd = 7.0;
        o.zlib = e.zlib;
        o.mz64 = e.mz64;
        o.intensity64 = e.int64;
        o.indexed = e.indexed;
        o.gzip = e.gzip;
        o.timeInSeconds = e.seconds;
        o.uvSpectra = true;
        o.uvChromatogram = true;
        o.srmPoints = 200;
        // An ampersand or a less-than sign cannot stand bare in XML, so this name survives only if
        // it is escaped on writing and unescaped on reading.
        o.sampleName = QStringLiteral("Cal & Std <1>");
        o.sampleComment = QStringLiteral("first line\nsecond line");
        // The second list scales each ion against the height, here 1.0 and 0.12. An empty list, as
        // in the next analyte, leaves the ion at full height.
        w.AddAnalyte({QStringLiteral("a"), {195.0877, 196.0910}, {1.0, 0.12}, 3.0, 2.0e6, 0.08, 0.0});
        w.AddAnalyte({QStringLiteral("b"), {301.1410}, {}, 5.0, 4.0e5, 0.06, 0.05});
        w.AddUvAnalyte({272.0, 15.0, {3.0, 120.0, 0.08, 0.0}});
        // Two transitions share the precursor 410.2: a request with a product range must pick one,
        // and a request without a range must add both.
        w.AddSrm({410.2, 205.1, {4.0, 3.0e4, 0.07, 0.0}});
        w.AddSrm({410.2, 150.0, {4.0, 1.0e4, 0.07, 0.0}});
        path = dir.filePath(e.gzip ? QStringLiteral("s.mzML.gz") : QStringLiteral("s.mzML"));
        QString err;
        ASSERT_TRUE(w.Write(path, &err)) << err.toStdString();
    }

    // What the reader keeps of an ion at scan i: intensities are held as float
    // whatever the file's array type.
    double Stored(int analyte, int ion, int i) const
    {
        return double(float(w.ExpectedIntensity(analyte, ion, w.ScanTime(i))));
    }
};

TEST_P(SyntheticEncodings, ContentRoundTrips)
{
    CRawfile raw(path, 0);
    ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
    EXPECT_EQ(raw.HeaderValue(), 8);
    // The MS and PDA spectra are counted apart, each detector having its own 121 scans numbered
    // from 1.
    EXPECT_EQ(raw.NumScans(CRawfile::kDetectorMS), 121);
    EXPECT_EQ(raw.NumScans(CRawfile::kDetectorPDA), 121);
    EXPECT_EQ(raw.FirstScan(), 1);
    EXPECT_TRUE(raw.HasDetector(CRawfile::kDetectorMS));
    EXPECT_TRUE(raw.HasDetector(CRawfile::kDetectorPDA));
    // The analog detector comes from the absorption chromatogram, not from any spectra.
    EXPECT_TRUE(raw.HasDetector(CRawfile::kDetectorAnalog));
    EXPECT_FALSE(raw.HasDetector(CRawfile::kDetectorA2D));

    // Texts and date.
    EXPECT_EQ(raw.SampleName(), QStringLiteral("Cal & Std <1>"));
    EXPECT_EQ(raw.SampleComment(), QStringLiteral("first line\nsecond line"));
    EXPECT_TRUE(raw.HasSampleInfo());
    EXPECT_EQ(raw.AcquisitionDate(), QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0), Qt::UTC));

    // Run times in minutes, whatever unit the file used.
    const CRawRunHeader h = raw.GetRunHeader();
    EXPECT_NEAR(h.startTime, 1.0, 1e-12);
    EXPECT_NEAR(h.endTime, 7.0, 1e-12);
    EXPECT_EQ(h.firstScan, 1);
    EXPECT_EQ(h.lastScan, 121);
    EXPECT_DOUBLE_EQ(h.lowMass, 100.0);
    EXPECT_DOUBLE_EQ(h.highMass, 1000.0);
    CRawScanInfo si;
    // Scan numbers start at 1 and the writer's index at 0, so scan 61 is compared with index 60.
    ASSERT_TRUE(raw.GetScanInfo(61, si));
    EXPECT_NEAR(si.time, w.ScanTime(60), 1e-12);
    EXPECT_EQ(si.msLevel, 1);

    // Filters: the MS1 filter, then one per SRM transition.
    const QList<CFilter> filters = raw.GetFilters(-1, -1);
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(raw.GetFilters(5, 9).size(), 1);   // the scans' own filters only
    EXPECT_EQ(filters[0].GetFilterString(-1, -1, 2), QStringLiteral("MS1 + Full [100.00-1000.00]"));
    EXPECT_EQ(filters[1].GetFilterString(-1, -1, 2), QStringLiteral("MS2 + SRM 410.20 [205.10-205.10]"));

    // An extracted trace sums what was written for the ion, scan by scan.
    CRawTraceRequest req;
    req.trace.traceType = 0;
    // The range has no width of its own; 5 mmu open it to 195.0827-195.0927, which keeps out the
    // second ion at 196.0910.
    req.trace.ranges = {{195.0877, 195.0877}};
    req.tolerance = 5.0;   // mmu
    std::vector<double> t, y;
    ASSERT_TRUE(raw.GetTrace(req, t, y));
    ASSERT_EQ(t.size(), 121u);
    double sum = 0.0, expected = 0.0;
    for (int i = 0; i < 121; ++i) {
        EXPECT_NEAR(t[size_t(i)], w.ScanTime(i), 1e-9);
        sum += y[size_t(i)];
        expected += Stored(0, 0, i);
    }
    EXPECT_NEAR(sum, expected, expected * 1e-12);

    // The whole-signal trace equals the sum over every ion.
    req.trace.traceType = 1;
    // The request is reused, so the old range has to go, or it would still be there for the
    // whole-signal trace.
    req.trace.ranges.clear();
    ASSERT_TRUE(raw.GetTrace(req, t, y));
    double tic = 0.0, ticExpected = 0.0;
    for (int i = 0; i < 121; ++i) {
        tic += y[size_t(i)];
        ticExpected += Stored(0, 0, i) + Stored(0, 1, i) + Stored(1, 0, i);
    }
    EXPECT_NEAR(tic, ticExpected, ticExpected * 1e-9);

    // PDA: mean absorbance in a band of one wavelength point is that point.
    CRawTraceRequest uv;
    uv.detector = CRawfile::kDetectorPDA;
    uv.trace.traceType = 21;
    uv.trace.ranges = {{272.0, 272.0}};
    ASSERT_TRUE(raw.GetTrace(uv, t, y));
    ASSERT_EQ(t.size(), 121u);
    const double a = w.ExpectedAbsorbance(272.0, w.ScanTime(60));
    EXPECT_NEAR(y[60], a, std::fabs(a) * 1e-6);

    // Largest absorbance in a band, and the total over the scan.
    uv.trace.traceType = 23;
    // The points lie 2 nm apart and the band maximum, 272, is one of them, so the largest value in
    // 260-280 equals the single-point reading above.
    uv.trace.ranges = {{260.0, 280.0}};
    ASSERT_TRUE(raw.GetTrace(uv, t, y));
    EXPECT_NEAR(y[60], a, std::fabs(a) * 1e-6);
    uv.trace.traceType = 22;
    uv.trace.ranges.clear();
    ASSERT_TRUE(raw.GetTrace(uv, t, y));
    double total = 0.0;
    // 200 to 400 in steps of 2 is 101 points, the count the stored spectrum must have. Each is
    // narrowed to float before adding, as in the file's reader.
    for (double wl = 200.0; wl <= 400.0 + 1e-9; wl += 2.0)
        total += double(float(w.ExpectedAbsorbance(wl, w.ScanTime(60))));
    EXPECT_NEAR(y[60], total, total * 1e-9);
    std::vector<double> wl;
    std::vector<float> ab;
    ASSERT_TRUE(raw.GetSpectrum(61, wl, ab, CRawfile::kDetectorPDA));
    EXPECT_EQ(wl.size(), 101u);
    EXPECT_DOUBLE_EQ(wl.front(), 200.0);

    // Analog: the stored absorption chromatogram.
    CRawTraceRequest an;
    an.detector = CRawfile::kDetectorAnalog;
    an.trace.traceType = 11;
    ASSERT_TRUE(raw.GetTrace(an, t, y));
    ASSERT_EQ(t.size(), 121u);
    EXPECT_NEAR(y[60], w.ExpectedAbsorbance(254.0, w.ScanTime(60)), 1e-3);

    // SRM chromatograms: the filter names the precursor, the range the product.
    CRawTraceRequest srm;
    // The filter gives only the precursor. The range 205.1 with 10 mmu then selects the first
    // transition and leaves out the product at 150.0.
    srm.filter = CFilter(QStringLiteral("MS2 + SRM 410.20"));
    srm.trace.traceType = 0;
    srm.trace.ranges = {{205.1, 205.1}};
    srm.tolerance = 10.0;
    ASSERT_TRUE(raw.GetTrace(srm, t, y));
    // SRM traces keep their own 200 time points, independent of the 121 scans, so expected values
    // use SrmTime and not ScanTime.
    ASSERT_EQ(t.size(), 200u);
    double srmSum = 0.0, srmExpected = 0.0;
    for (int i = 0; i < 200; ++i) {
        srmSum += y[size_t(i)];
        const double v = w.ExpectedSrm(0, w.SrmTime(i));
        srmExpected += double(float(v));
    }
    EXPECT_NEAR(srmSum, srmExpected, srmExpected * 1e-9);
    // Both transitions of the precursor without a range.
    srm.trace.traceType = 1;
    srm.trace.ranges.clear();
    ASSERT_TRUE(raw.GetTrace(srm, t, y));
    double both = 0.0;
    for (double v : y)
        both += v;
    // The transitions have the same shape and heights of 30000 and 10000, so the sum of both is
    // about 1.33 times the first alone.
    EXPECT_GT(both, srmSum * 1.2);
}

INSTANTIATE_TEST_SUITE_P(Raw, SyntheticEncodings, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

// Fifty-one scans from 0 to 5 minutes, 0.1 apart. The reader is held by pointer because it can
// open the file only after SetUp has written it; being the last member, it is destroyed before the
// temporary directory.
class SyntheticTraces : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MzmlWriter w;
    std::unique_ptr<CRawfile> raw;

    void SetUp() override
    {
        w.options.numScans = 51;
        w.options.rtStart = 0.0;
        w.options.rtEnd = 5.0;
        // a and b differ by 4 mmu and peak a minute apart, while c shares the apex time of a at a
        // distant mass. Tolerances can thus part a from b, and operators can combine a with c.
        w.AddAnalyte({QStringLiteral("a"), {500.0}, {}, 2.0, 1.0e5, 0.2, 0.0});
        w.AddAnalyte({QStringLiteral("b"), {500.004}, {}, 3.0, 5.0e4, 0.2, 0.0});
        w.AddAnalyte({QStringLiteral("c"), {700.0}, {}, 2.0, 2.0e4, 0.2, 0.0});
        const QString p = dir.filePath(QStringLiteral("t.mzML"));
        ASSERT_TRUE(w.Write(p));
        raw = std::make_unique<CRawfile>(p, 0);
        ASSERT_FALSE(raw->IsError());
    }

    // A failed read is reported by EXPECT, since ASSERT cannot be used in a function that returns
    // a value.
    double Sum(const CRawTraceRequest& r)
    {
        std::vector<double> t, y;
        EXPECT_TRUE(raw->GetTrace(r, t, y));
        double s = 0;
        for (double v : y)
            s += v;
        return s;
    }
    // Adds ion 0 only, which is the whole analyte here because each one has a single ion.
    double Written(int analyte)
    {
        double s = 0;
        for (int i = 0; i < 51; ++i)
            s += double(float(w.ExpectedIntensity(analyte, 0, w.ScanTime(i))));
        return s;
    }
};

TEST_F(SyntheticTraces, ToleranceUnitsWidenTheRange)
{
    // 500.004 is 4 mmu (8 ppm) from 500.0.
    struct Case {
        double tol;
        int unit;
        bool includesB;
    } cases[] = {{3.0, 0, false}, {5.0, 0, true}, {7.0, 1, false}, {9.0, 1, true}, {0.0, 0, false}};
    // At mass 500, 7 ppm is 3.5 mmu and misses b, while 9 ppm is 4.5 mmu and reaches it. With
    // tolerance 0 the zero-width range must still find a at exactly 500.0.
    for (const Case& c : cases) {
        CRawTraceRequest r;
        r.trace.traceType = 0;
        r.trace.ranges = {{500.0, 500.0}};
        r.tolerance = c.tol;
        r.toleranceUnit = c.unit;
        const double expected = Written(0) + (c.includesB ? Written(1) : 0.0);
        EXPECT_NEAR(Sum(r), expected, expected * 1e-12) << "tol " << c.tol << " unit " << c.unit;
    }
}

TEST_F(SyntheticTraces, OverlappingRangesCountPointsOnce)
{
    CRawTraceRequest r;
    r.trace.traceType = 0;
    // Both 500.0 and 500.004 lie in the first two ranges. Adding range by range would count them
    // twice; the ranges have to act as one union.
    r.trace.ranges = {{499.9, 500.1}, {499.99, 500.2}, {699.0, 701.0}};
    const double expected = Written(0) + Written(1) + Written(2);
    EXPECT_NEAR(Sum(r), expected, expected * 1e-12);
}

TEST_F(SyntheticTraces, OperatorsCombineTwoTraces)
{
    CRawTraceRequest r;
    r.trace.traceType = 0;
    r.trace.ranges = {{499.5, 500.5}};
    r.trace2.traceType = 0;
    r.trace2.ranges = {{699.5, 700.5}};
    // Operator 2 adds the second trace and operator 1 subtracts it, point by point. 7 is no
    // operator and must fail with a message instead of falling back to one trace.
    r.traceOperator = 2;
    EXPECT_NEAR(Sum(r), Written(0) + Written(1) + Written(2), 1e-3);
    r.traceOperator = 1;
    EXPECT_NEAR(Sum(r), Written(0) + Written(1) - Written(2), 1e-3);
    r.traceOperator = 7;
    std::vector<double> t, y;
    QString err;
    EXPECT_FALSE(raw->GetTrace(r, t, y, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST_F(SyntheticTraces, BasePeakAndTimeWindow)
{
    CRawTraceRequest r;
    // Type 2 takes the largest intensity in each scan. The window 1.95-2.05 holds just the scan at
    // 2.0, where a stands at its full 100000.
    r.trace.traceType = 2;
    r.timeStart = 1.95;
    r.timeEnd = 2.05;
    std::vector<double> t, y;
    ASSERT_TRUE(raw->GetTrace(r, t, y));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_DOUBLE_EQ(t[0], 2.0);
    EXPECT_FLOAT_EQ(float(y[0]), 1.0e5f);

    double time = 0, value = 0;
    // Start and end both 0 mean no window. Taken literally they would leave only the scan at time
    // 0, and the point near 2.04 could not be found.
    r.timeStart = r.timeEnd = 0;
    ASSERT_TRUE(raw->GetPointAtTime(r, 2.04, time, value));
    EXPECT_DOUBLE_EQ(time, 2.0);
}

TEST_F(SyntheticTraces, WrongTraceTypeOrDetectorIsAnError)
{
    struct Case {
        int detector, type;
    } cases[] = {{0, 21}, {0, 9}, {3, 0}, {1, 11}, {2, 41}};
    for (const Case& c : cases) {
        CRawTraceRequest r;
        r.detector = c.detector;
        r.trace.traceType = c.type;
        // The vectors start filled, so finding them empty proves that a refused request clears old
        // results.
        std::vector<double> t{1.0}, y{1.0};
        QString err;
        EXPECT_FALSE(raw->GetTrace(r, t, y, &err)) << c.detector << "/" << c.type;
        EXPECT_TRUE(t.empty() && y.empty());
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST_F(SyntheticTraces, SpectrumAtTimeModes)
{
    const CFilter none;
    // Scans every 0.1 minute from 0.
    EXPECT_EQ(raw->ScanAtTime(2.04, none, CRawfile::kNearestScan), 21);
    // Scan 21 lies at 2.0, already before 2.04, so the first scan at or after it is 22 at 2.1.
    EXPECT_EQ(raw->ScanAtTime(2.04, none, CRawfile::kFirstScanAtOrAfter), 22);
    // The nearest-scan mode clamps to the ends of the run, whereas looking for a scan after the
    // end gives 0, a number no scan has.
    EXPECT_EQ(raw->ScanAtTime(-3.0, none, CRawfile::kNearestScan), 1);
    EXPECT_EQ(raw->ScanAtTime(99.0, none, CRawfile::kNearestScan), 51);
    EXPECT_EQ(raw->ScanAtTime(99.0, none, CRawfile::kFirstScanAtOrAfter), 0);
    // The filter takes part in the search: the run has no MS2 scan, so even an exact time finds
    // nothing.
    EXPECT_EQ(raw->ScanAtTime(2.0, CFilter(QStringLiteral("MS2")), CRawfile::kNearestScan), 0);

    std::vector<double> mz;
    std::vector<float> in;
    int scan = 0;
    ASSERT_TRUE(raw->GetSpectrumAtTime(2.0, none, CRawfile::kNearestScan, mz, in, &scan));
    EXPECT_EQ(scan, 21);
    ASSERT_EQ(mz.size(), 3u);
    EXPECT_DOUBLE_EQ(mz[0], 500.0);
    EXPECT_DOUBLE_EQ(mz[2], 700.0);
    EXPECT_FLOAT_EQ(in[0], 1.0e5f);
    double lo = 0, hi = 0;
    ASSERT_TRUE(raw->GetMassLimits(21, lo, hi));
    // The limits are those of the scan window, 100 to 1000, not the lowest and highest peaks at
    // 500 and 700.
    EXPECT_DOUBLE_EQ(lo, 100.0);
    EXPECT_DOUBLE_EQ(hi, 1000.0);
    // 0 and 52 lie just outside the valid scan numbers 1 to 51.
    EXPECT_FALSE(raw->GetMassLimits(0, lo, hi));
    EXPECT_FALSE(raw->GetMassLimits(52, lo, hi));
    EXPECT_FALSE(raw->GetSpectrum(52, mz, in));
}

TEST(SyntheticWriter, SameSeedSameFile)
{
    QTemporaryDir dir;
    auto write = [&](unsigned seed, const QString& name) {
        // A new writer for each call, so no random state carries over and the seed alone decides
        // the noise.
        MzmlWriter w;
        w.options.numScans = 20;
        w.options.gridPoints = 50;
        w.options.noiseLevel = 100.0;
        w.options.baseline = 10.0;
        w.options.drift = 2.0;
        w.options.seed = seed;
        w.AddAnalyte({QStringLiteral("a"), {300.0}, {}, 5.0, 1e4, 0.1, 0.2});
        const QString p = dir.filePath(name);
        EXPECT_TRUE(w.Write(p));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray a = write(7, QStringLiteral("a.mzML"));
    // The file name differs on purpose: equal bytes show that neither the name nor an earlier
    // write leaks into the content.
    EXPECT_EQ(a, write(7, QStringLiteral("b.mzML")));
    EXPECT_NE(a, write(8, QStringLiteral("c.mzML")));
}

TEST(SyntheticWriter, TailingPeakShape)
{
    // The fields are apex time, height, standard deviation and tail. One deviation from the
    // centre, at 2.1, a Gaussian falls to exp(-0.5), about 0.607.
    const MzmlPeak g{2.0, 1.0, 0.1, 0.0};
    EXPECT_DOUBLE_EQ(MzmlWriter::PeakShape(g, 2.0), 1.0);
    EXPECT_NEAR(MzmlWriter::PeakShape(g, 2.1), std::exp(-0.5), 1e-12);
    // A tail moves the apex later and keeps the area of the Gaussian.
    const MzmlPeak e{2.0, 1.0, 0.1, 0.2};
    double areaG = 0, areaE = 0, apexT = 0, apexV = 0;
    // Sums rectangles 0.0002 wide from 0 to 8 minutes, far enough for the tail to die out and both
    // areas to be complete.
    for (int i = 0; i < 40000; ++i) {
        const double t = i * 0.0002;
        areaG += MzmlWriter::PeakShape(g, t) * 0.0002;
        const double v = MzmlWriter::PeakShape(e, t);
        areaE += v * 0.0002;
        if (v > apexV) {
            apexV = v;
            apexT = t;
        }
        // Stops at the first time that yields an infinity or NaN, instead of showing only a
        // spoiled area at the end.
        ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_NEAR(areaE, areaG, areaG * 1e-3);
    EXPECT_GT(apexT, 2.0);
    // Both times are 0.5 from the centre, so a symmetric peak would give equal values; the tail
    // must make the later one higher.
    EXPECT_LT(MzmlWriter::PeakShape(e, 1.5), MzmlWriter::PeakShape(e, 2.5));
}

}  // namespace

TEST_F(SyntheticTraces, DataObjSeesOneDetectorOfTheFile)
{
    CRawTraceRequest r;
    r.trace.traceType = 1;  // whole signal
    // The object gets a plain pointer and the fixture stays the owner, so the reader can still be
    // asked directly for comparison.
    CDataObj ms(raw.get(), CRawfile::kDetectorMS);
    std::vector<double> t, y, t2, y2;
    ASSERT_TRUE(ms.GetTrace(r, t, y));
    ASSERT_TRUE(raw->GetTrace(r, t2, y2));
    EXPECT_EQ(t, t2);
    EXPECT_EQ(y, y2);

    // A detector the file has no data of answers nothing, as does an object without a file.
    CDataObj pda(raw.get(), CRawfile::kDetectorPDA);
    EXPECT_FALSE(pda.HasData());
    // t still holds the MS trace from above, so the emptiness check shows that the refused call
    // cleared it.
    EXPECT_FALSE(pda.GetTrace(r, t, y));
    EXPECT_TRUE(t.empty());
    std::vector<float> inten;
    EXPECT_FALSE(CDataObj().GetSpectrumAtTime(1.0, CFilter(), CRawfile::kNearestScan, t, inten));
}
