// The reader on the shared real files, file lookup, the decode cache and concurrent
// readers.

#include "RawTestUtil.h"

#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace rawtest;

namespace {

#define REQUIRE_SHARED(name)                                                      \
    if (!QFileInfo::exists(SharedMzml(name)))                                    \
        GTEST_SKIP() << "shared mzML files are not available: " << name

TEST(SharedFiles, EveryFileOpens)
{
    const QDir d(QStringLiteral(MV_SHARED_DATA_DIR "/mzml"));
    if (!d.exists())
        GTEST_SKIP() << "shared mzML files are not available";
    const QStringList files = d.entryList({QStringLiteral("*.mzML"), QStringLiteral("*.mzML.gz")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        CRawfile raw(d.filePath(f), 0);
        EXPECT_FALSE(raw.IsError()) << f.toStdString() << ": " << raw.GetErrorMessage().toStdString();
        EXPECT_EQ(raw.HeaderValue(), 8) << f.toStdString();
        EXPECT_LE(raw.Info().runStart, raw.Info().runEnd) << f.toStdString();
    }
}

TEST(SharedFiles, CentroidedFullScans)
{
    REQUIRE_SHARED("LCMS-centroided.mzML");
    CRawfile raw(SharedMzml("LCMS-centroided.mzML"), 0);
    ASSERT_FALSE(raw.IsError());
    EXPECT_EQ(raw.NumScans(), 112);
    EXPECT_EQ(raw.NumChromatograms(), 0);
    // Times are stored in seconds: 4114.53 s is the first scan.
    const CRawRunHeader h = raw.GetRunHeader();
    EXPECT_NEAR(h.startTime, 4114.53 / 60.0, 1e-9);
    EXPECT_GT(h.endTime, h.startTime);
    const QList<CFilter> f = raw.GetFilters(-1, -1);
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].Text(), QStringLiteral("MS1 Full"));
    // The whole-signal trace equals the per-scan sums.
    CRawTraceRequest r;
    std::vector<double> t, y;
    ASSERT_TRUE(raw.GetTrace(r, t, y));
    ASSERT_EQ(t.size(), 112u);
    std::vector<double> mz;
    std::vector<float> in;
    ASSERT_TRUE(raw.GetSpectrum(10, mz, in));
    double s = 0;
    for (float v : in)
        s += v;
    EXPECT_DOUBLE_EQ(y[9], s);
    EXPECT_TRUE(std::is_sorted(mz.begin(), mz.end()));
}

TEST(SharedFiles, StoredSrmChromatograms)
{
    REQUIRE_SHARED("OpenSwathAnalyzer_1_input_chrom.mzML");
    CRawfile raw(SharedMzml("OpenSwathAnalyzer_1_input_chrom.mzML"), 0);
    ASSERT_FALSE(raw.IsError());
    EXPECT_EQ(raw.NumScans(), 0);
    ASSERT_EQ(raw.NumChromatograms(), 5);
    CRawChromatogramInfo ci;
    ASSERT_TRUE(raw.GetChromatogramInfo(0, ci));
    EXPECT_EQ(ci.kind, CRawfile::kChroSRM);
    EXPECT_EQ(ci.id, QStringLiteral("tr1"));
    EXPECT_GT(ci.precursorMz, 0.0);
    EXPECT_GT(ci.productMz, 0.0);
    // A trace selected by the transition's precursor (filter) and product (range) is
    // that stored chromatogram.
    std::vector<double> ct, cy, t, y;
    ASSERT_TRUE(raw.GetChromatogram(0, ct, cy));
    CRawTraceRequest r;
    r.filter = CFilter(QStringLiteral("SRM %1").arg(ci.precursorMz, 0, 'f', 2));
    r.trace.traceType = 0;
    r.trace.ranges = {{ci.productMz, ci.productMz}};
    r.tolerance = 1.0;
    ASSERT_TRUE(raw.GetTrace(r, t, y));
    EXPECT_EQ(t, ct);
    EXPECT_EQ(y, cy);
}

TEST(SharedFiles, NonZeroBasedChromatogramIndices)
{
    REQUIRE_SHARED("mini.chrom.mzML");
    CRawfile raw(SharedMzml("mini.chrom.mzML"), 0);
    ASSERT_FALSE(raw.IsError());
    EXPECT_EQ(raw.NumChromatograms(), 3);
    EXPECT_EQ(raw.GetFilters(-1, -1).size(), 3);
    EXPECT_EQ(raw.Data()->warnings,
              QStringList(QStringLiteral("chromatogram index attributes are not numbered from 0 in order; file order is used")));
}

TEST(SharedFiles, UvChromatogramIsAnAnalogTrace)
{
    REQUIRE_SHARED("20171013_HMP_C61_ISO_P1_GA1_UV_VIS_2.mzML");
    CRawfile raw(SharedMzml("20171013_HMP_C61_ISO_P1_GA1_UV_VIS_2.mzML"), 0);
    ASSERT_FALSE(raw.IsError());
    EXPECT_TRUE(raw.HasDetector(CRawfile::kDetectorAnalog));
    EXPECT_FALSE(raw.HasDetector(CRawfile::kDetectorMS));
    CRawTraceRequest r;
    r.detector = CRawfile::kDetectorAnalog;
    r.trace.traceType = 11;
    std::vector<double> t, y;
    ASSERT_TRUE(raw.GetTrace(r, t, y));
    EXPECT_EQ(t.size(), 3301u);
    const CRawRunHeader h = raw.GetRunHeader(CRawfile::kDetectorAnalog);
    EXPECT_DOUBLE_EQ(h.startTime, t.front());
    EXPECT_DOUBLE_EQ(h.endTime, t.back());
}

// ---------------------------------------------------------------------------------

class Lookup : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        MzmlWriter w;
        w.options.numScans = 3;
        w.AddAnalyte({QStringLiteral("a"), {200.0}, {}, 1.0, 100.0, 1.0, 0.0});
        ASSERT_TRUE(w.Write(dir.filePath(QStringLiteral("Alpha.MZML"))));
        w.options.gzip = true;
        ASSERT_TRUE(w.Write(dir.filePath(QStringLiteral("beta.mzml.GZ"))));
        w.options.gzip = false;
        ASSERT_TRUE(w.Write(dir.filePath(QStringLiteral("gamma.RAW"))));
    }
};

TEST_F(Lookup, ExtensionIsMatchedWithoutRegardToCase)
{
    const QString d = dir.path();
    struct Case {
        QString given;
        QString found;   // file name found, empty = none
    } cases[] = {
        {d + "/Alpha", "Alpha.MZML"},
        {d + "/Alpha.raw", "Alpha.MZML"},
        {d + "/Alpha.RAW", "Alpha.MZML"},
        {d + "/Alpha.mzML", "Alpha.MZML"},
        {d + "/alpha.raw", "Alpha.MZML"},
        {d + "/beta", "beta.mzml.GZ"},
        {d + "/beta.raw", "beta.mzml.GZ"},
        {d + "/gamma", "gamma.RAW"},
        {d + "/gamma.mzML", "gamma.RAW"},
        {QString(d).replace('/', '\\') + "\\Alpha.raw", "Alpha.MZML"},
        {d + "/delta", ""},
        {d + "/Alpha.txt", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QString r = CRawfile::ResolvePath(c.given);
        EXPECT_EQ(QFileInfo(r).fileName(), c.found) << c.given.toStdString();
        CRawfile raw(c.given, 0);
        EXPECT_EQ(bool(raw.IsError()), c.found.isEmpty()) << c.given.toStdString() << raw.GetErrorMessage().toStdString();
        if (!c.found.isEmpty()) {
            EXPECT_EQ(raw.NumScans(), 3);
        }
    }
}

TEST_F(Lookup, AFileAddedAfterALookupIsFound)
{
    // A name in another case is found through the folder's listing, which is kept while
    // the folder is unchanged: a file written later must still be found.
    const QString d = dir.path();
    EXPECT_EQ(QFileInfo(CRawfile::ResolvePath(d + "/ALPHA")).fileName(), "Alpha.MZML");
    EXPECT_TRUE(CRawfile::ResolvePath(d + "/Epsilon").isEmpty());
    MzmlWriter w;
    w.options.numScans = 3;
    w.AddAnalyte({QStringLiteral("a"), {200.0}, {}, 1.0, 100.0, 1.0, 0.0});
    ASSERT_TRUE(w.Write(d + "/epsilon.MzMl"));
    EXPECT_EQ(QFileInfo(CRawfile::ResolvePath(d + "/Epsilon")).fileName(), "epsilon.MzMl");
    ASSERT_TRUE(QFile::remove(d + "/epsilon.MzMl"));
    EXPECT_TRUE(CRawfile::ResolvePath(d + "/Epsilon").isEmpty());
}

// ---------------------------------------------------------------------------------

TEST(Cache, OneDecodeSharedAndRenewedWhenTheFileChanges)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("c.mzML"));
    MzmlWriter w;
    w.options.numScans = 10;
    w.AddAnalyte({QStringLiteral("a"), {200.0}, {}, 5.0, 100.0, 1.0, 0.0});
    ASSERT_TRUE(w.Write(p));
    CRawfile a(p, 0), b(p, 0);
    ASSERT_FALSE(a.IsError());
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_TRUE(a.IsSameFile(b));
    EXPECT_GT(CRawfile::CacheBytes(), 0);

    w.options.numScans = 12;
    ASSERT_TRUE(w.Write(p));
    CRawfile c(p, 0);
    EXPECT_EQ(c.NumScans(), 12);
    EXPECT_NE(c.Data(), a.Data());
    EXPECT_EQ(a.NumScans(), 10);   // the old reader keeps its data
    EXPECT_FALSE(a.IsSameFile(c));
}

TEST(Cache, LimitDropsOnlyUnusedFiles)
{
    QTemporaryDir dir;
    MzmlWriter w;
    w.options.numScans = 50;
    w.options.gridPoints = 100;
    w.options.noiseLevel = 1.0;
    ASSERT_TRUE(w.Write(dir.filePath(QStringLiteral("a.mzML"))));
    ASSERT_TRUE(w.Write(dir.filePath(QStringLiteral("b.mzML"))));
    const qint64 old = CRawfile::CacheLimit();
    CRawfile::ClearCache();
    std::weak_ptr<const mvraw::RawData> first;
    {
        CRawfile a(dir.filePath(QStringLiteral("a.mzML")), 0);
        first = a.Data();
    }
    auto held = std::make_unique<CRawfile>(dir.filePath(QStringLiteral("b.mzML")), 0);
    CRawfile::SetCacheLimit(1);
    EXPECT_TRUE(first.expired());            // unused: dropped
    EXPECT_GT(CRawfile::CacheBytes(), 0);    // in use: kept
    EXPECT_EQ(held->NumScans(), 50);
    held.reset();
    CRawfile::SetCacheLimit(old);
    CRawfile::ClearCache();
    EXPECT_EQ(CRawfile::CacheBytes(), 0);
}

TEST(Concurrency, IndependentReadersOfOneFile)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("c.mzML"));
    MzmlWriter w;
    w.options.numScans = 400;
    w.options.gridPoints = 2000;   // above the size at which decoding runs in parallel
    w.options.noiseLevel = 50.0;
    w.AddAnalyte({QStringLiteral("a"), {250.0}, {}, 5.0, 1e5, 0.2, 0.0});
    ASSERT_TRUE(w.Write(p));
    CRawfile::ClearCache();
    CRawTraceRequest r;
    r.trace.traceType = 0;
    r.trace.ranges = {{249.0, 251.0}};
    std::atomic<int> failures{0};
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            CRawfile raw(p, 0);
            std::vector<double> t;
            if (raw.IsError() || !raw.GetTrace(r, t, results[size_t(i)]) || t.size() != 400)
                ++failures;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(results[size_t(i)], results[0]);
    // The same content is found when the cache is bypassed.
    int code = 0;
    QString err;
    auto fresh = mvraw::LoadMzml(p, code, err);
    ASSERT_TRUE(fresh);
    CRawfile raw(p, 0);
    EXPECT_EQ(fresh->spectra.size(), raw.Data()->spectra.size());
    EXPECT_EQ(fresh->decodedBytes, raw.DecodedBytes());
}

}  // namespace

namespace {

TEST(Gzip, LargeFileReadsLikeThePlainOneAndDamageIsReported)
{
    QTemporaryDir dir;
    MzmlWriter w;
    w.options.numScans = 200;
    w.options.gridPoints = 1500;   // some MB of text: read while it is inflated
    w.options.noiseLevel = 50.0;
    w.AddAnalyte({QStringLiteral("a"), {250.0}, {}, 5.0, 1e5, 0.2, 0.0});
    const QString plain = dir.filePath(QStringLiteral("p.mzML"));
    const QString packed = dir.filePath(QStringLiteral("g.mzML.gz"));
    ASSERT_TRUE(w.Write(plain));
    w.options.gzip = true;
    ASSERT_TRUE(w.Write(packed));
    CRawfile a(plain, 0), b(packed, 0);
    ASSERT_FALSE(a.IsError());
    ASSERT_FALSE(b.IsError()) << b.GetErrorMessage().toStdString();
    ASSERT_EQ(a.NumScans(), b.NumScans());
    std::vector<double> x1, x2;
    std::vector<float> y1, y2;
    for (int s : {1, 100, 200}) {
        ASSERT_TRUE(a.GetSpectrum(s, x1, y1));
        ASSERT_TRUE(b.GetSpectrum(s, x2, y2));
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(y1, y2);
    }
    // Cut short, and with bytes damaged in the middle.
    QFile f(packed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray gz = f.readAll();
    QByteArray damaged = gz;
    for (qsizetype i = gz.size() / 2; i < gz.size() / 2 + 64; ++i)
        damaged[i] = char(~damaged[i]);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"cut.mzML.gz", gz.left(gz.size() * 2 / 3)}, {"damaged.mzML.gz", damaged}};
    for (const auto& c : cases) {
        const QString p = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(WriteFile(p, c.bytes));
        CRawfile raw(p, 0);
        EXPECT_TRUE(raw.IsError()) << c.name;
        EXPECT_TRUE(raw.GetErrorMessage().contains(QLatin1String("gzip"))) << raw.GetErrorMessage().toStdString();
    }
}

}  // namespace
