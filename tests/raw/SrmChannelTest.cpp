// SRM channels told apart by precursor offsets of a thousandth: a request reads the one
// chromatogram nearest its precursor and product within the tolerance, never another's
// or the sum of several, in the raw layer and in rawdump alike.

#include "suite/dorvex/raw/Filter.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/raw/SrmChannel.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// Four hexose-phosphate-like channels of product 79 (precursors 259.000 to 259.003, their
// peaks at 2, 4, 6 and 8 minutes) and a second product of 259.001.
const MzmlSrmTransition kChannels[] = {
    {259.000, 79.0, {2.0, 1e5, 0.05, 0.0}},
    {259.001, 79.0, {4.0, 2e5, 0.05, 0.0}},
    {259.002, 79.0, {6.0, 3e5, 0.05, 0.0}},
    {259.003, 79.0, {8.0, 4e5, 0.05, 0.0}},
    {259.001, 169.0, {4.5, 5e4, 0.05, 0.0}},
};

class SrmChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        MzmlWriter w;
        w.options.numScans = 0;
        w.options.srmPoints = 601;
        for (const MzmlSrmTransition& t : kChannels)
            w.AddSrm(t);
        path = dir.filePath(QStringLiteral("run.mzML"));
        ASSERT_TRUE(w.Write(path));
    }
    QTemporaryDir dir;
    QString path;
};

struct ChannelCase {
    const char* filter;
    double product;        // 0: no range (every transition of the precursor)
    double tolerance;      // mmu
    std::vector<int> own;  // the channels the trace is made of (none: empty trace)
};

TEST_F(SrmChannels, EachRequestReadsTheNearestChannelWithinTheTolerance)
{
    CRawfile raw(path);
    ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
    const ChannelCase cases[] = {
        {"SRM 259.003", 79.0, 10.0, {3}},
        {"SRM 259.001", 79.0, 10.0, {1}},
        {"SRM 259", 79.0, 10.0, {0}},
        {"MS2 + SRM 259.002", 79.0, 500.0, {2}},
        // Written with two decimals, read as the spelling allows (259.000 +/- 0.005).
        {"SRM 259.00", 79.0, 0.0, {0}},
        {"SRM 259.003", 79.004, 10.0, {3}},
        {"SRM 259.001", 169.0, 10.0, {4}},
        // Every transition of the nearest precursor.
        {"SRM 259.001", 0.0, 10.0, {1, 4}},
        // Nothing within the tolerance.
        {"SRM 259.2", 79.0, 10.0, {}},
        {"SRM 259.003", 79.5, 10.0, {}},
        {"MS2 - SRM 259.003", 79.0, 10.0, {}},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + std::to_string(c.product));
        CRawTraceRequest req;
        req.filter = CFilter(QString::fromLatin1(c.filter));
        req.trace.traceType = c.product > 0 ? 0 : 1;
        if (c.product > 0)
            req.trace.ranges = {{c.product, c.product}};
        req.tolerance = c.tolerance;
        std::vector<double> t, y;
        ASSERT_TRUE(raw.GetTrace(req, t, y));
        if (c.own.empty()) {
            EXPECT_TRUE(t.empty());
            continue;
        }
        std::vector<double> want;
        for (int k : c.own) {
            std::vector<double> ct, cy;
            ASSERT_TRUE(raw.GetChromatogram(k, ct, cy));
            ASSERT_EQ(ct, t);
            want.resize(cy.size(), 0.0);
            for (size_t i = 0; i < cy.size(); ++i)
                want[i] += cy[i];
        }
        EXPECT_EQ(y, want);
    }
}

TEST(NearestSrmChannel, NearestOfBothMassesExactFirstNoneOutside)
{
    const std::vector<mvraw::SrmChannel> ch = {{259.0, 79.0}, {259.001, 79.0}, {259.002, 79.0}, {259.001, 97.0}};
    auto want = [](double q1, double q3, double tol) {
        mvraw::SrmWanted w;
        w.precursorMz = q1;
        w.precursorTolerance = tol;
        w.productLow = w.productHigh = q3;
        w.productTolerance = tol;
        return w;
    };
    EXPECT_EQ(mvraw::NearestSrmChannel(ch, want(259.001, 79.0, 0.01)), 1);
    EXPECT_EQ(mvraw::NearestSrmChannel(ch, want(259.0019, 79.0, 0.01)), 2);
    EXPECT_EQ(mvraw::NearestSrmChannel(ch, want(259.001, 96.995, 0.01)), 3);
    EXPECT_EQ(mvraw::NearestSrmChannel(ch, want(259.02, 79.0, 0.01)), -1);
    EXPECT_EQ(mvraw::NearestSrmChannel({}, want(259.0, 79.0, 0.5)), -1);
    // The precursor alone: the nearest, whatever its product.
    mvraw::SrmWanted q1 = want(259.0012, 0.0, 0.01);
    q1.hasProduct = false;
    EXPECT_EQ(mvraw::NearestSrmChannel(ch, q1), 1);

    struct Spelled {
        const char* filter;
        bool srm;
        double mz, spelling;
    } spelled[] = {
        {"SRM 259.003", true, 259.003, 0.0005},
        {"MS2 - SRM 259.00 [79.00-79.00]", true, 259.0, 0.005},
        {"MS2 + Full 445.12 [50.00-500.00]", true, 445.12, 0.005},
        {"MS1 + Full [100.00-1000.00]", false, 0.0, 0.0},
        {"", false, 0.0, 0.0},
    };
    for (const Spelled& s : spelled) {
        double mz = 0.0, spelling = 0.0;
        EXPECT_EQ(mvraw::SrmPrecursorOf(CFilter(QString::fromLatin1(s.filter)), mz, &spelling), s.srm) << s.filter;
        EXPECT_DOUBLE_EQ(mz, s.mz) << s.filter;
        if (s.srm) {
            EXPECT_NEAR(spelling, s.spelling, 1e-12) << s.filter;
        }
    }
}

// rawdump reads the same channel as the program.
TEST_F(SrmChannels, RawdumpTraceIsTheOwnChromatogram)
{
    const QString rawdump = QStringLiteral(MV_BINARY_DIR "/tools/rawdump/rawdump");
    if (!QFileInfo(rawdump).isExecutable())
        GTEST_SKIP() << "rawdump is not built";
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(rawdump, QStringList{path} + args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString trace = run({QStringLiteral("--trace"), QStringLiteral("--filter"), QStringLiteral("SRM 259.003"),
                               QStringLiteral("--mass"), QStringLiteral("79"), QStringLiteral("--tolerance"),
                               QStringLiteral("10")});
    EXPECT_FALSE(trace.isEmpty());
    EXPECT_EQ(trace, run({QStringLiteral("--chromatogram"), QStringLiteral("3")}));
}

}  // namespace
