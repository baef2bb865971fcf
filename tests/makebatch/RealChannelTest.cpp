// The real SRM run, whose isobaric transitions differ by precursor offsets of 1 to 3
// mmu: made into a batch with its component list, every component's trace (as the
// program extracts it from the component's settings) is the file's own chromatogram of
// that transition, the one whose Q1 and Q3 are the component's; and the list is noted
// for its channels that a 10 mmu tolerance does not tell apart.

#include "tests/makebatch/SrmRunFixture.h"

#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/raw/SrmChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>

namespace {

const char* const kSrmDir = MV_SHARED_DATA_DIR "/srm";
const char* const kRun = "170808_Jonathan_yeast_Sacc2_1x";

TEST(RealSrmChannels, EveryComponentReadsItsOwnChromatogram)
{
    const QDir srm(QString::fromLatin1(kSrmDir));
    const QString mzml = srm.filePath(QStringLiteral("%1.mzML").arg(QLatin1String(kRun)));
    if (!QFileInfo::exists(mzml) || !QFileInfo::exists(srm.filePath(QStringLiteral("components.csv"))))
        GTEST_SKIP() << "the real SRM data folder " << kSrmDir << " is absent";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makebatchtest::Write(dir.filePath("samples.csv"),
                         QStringLiteral("order,name,type,level,raw,folder\n1,%1,Unknown,,%1.mzML,%2\n")
                             .arg(QLatin1String(kRun), srm.absolutePath()));
    const makebatch::Result r = makebatch::MakeBatch(makebatchtest::RequestFor(
        dir.filePath("samples.csv"), srm.filePath(QStringLiteral("components.csv")), dir.filePath("out")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The hexose phosphates' channels (259.000 to 259.003, product 79) are among those noted.
    const QString notes = r.notices.join(u'\n');
    EXPECT_TRUE(notes.contains(QLatin1String("precursor 259.00, 259.001, 259.002, 259.003, product 79")))
        << notes.toStdString();

    CRawfile raw(mzml);
    ASSERT_FALSE(raw.IsError());
    CProcMethod method(dir.filePath("out/Batch.PMD"));
    ASSERT_FALSE(method.IsError()) << method.GetErrorMessage().toStdString();
    ASSERT_EQ(method.NumComponents(), 324);
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO& c = *method.GetComponent(i);
        SCOPED_TRACE(c.ComponentName().toStdString());
        double q1 = 0.0;
        ASSERT_TRUE(mvraw::SrmPrecursorOf(c.ScanFilter(), q1));
        const double q3 = c[0].Low();
        // The own chromatogram: Q1 and Q3 as the component's to the file's three
        // decimals (212.0235 is stored as 212.023), closer than the run's smallest offset
        // between channels (a thousandth).
        int own = -1;
        for (int k = 0; k < raw.NumChromatograms(); ++k) {
            CRawChromatogramInfo info;
            ASSERT_TRUE(raw.GetChromatogramInfo(k, info));
            if (info.kind == CRawfile::kChroSRM && std::fabs(info.precursorMz - q1) < 6e-4
                && std::fabs(info.productMz - q3) < 6e-4) {
                ASSERT_EQ(own, -1) << "two chromatograms of one transition";
                own = k;
            }
        }
        ASSERT_GE(own, 0);
        std::vector<double> ct, cy;
        ASSERT_TRUE(raw.GetChromatogram(own, ct, cy));
        bemrin::TraceBuffer trace;
        QString error;
        const bool got = bemrin::ExtractTrace(raw, c, trace, &error);
        ASSERT_EQ(got, !ct.empty()) << error.toStdString();
        EXPECT_EQ(trace.t, ct);
        EXPECT_EQ(trace.y, cy);
    }
}

}  // namespace
