// Peak selection by target spectrum, thresholds and ion-ratio confirmation on a synthetic
// raw file: X (m/z 200.1 with a qualifier at 201.1, half as high) at 2.0 min and Y (200.1
// only, higher) at 2.1 min.

#include "suite/bemrin/Bemrin.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/MzmlWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class Selection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        MzmlWriter w;
        w.options.numScans = 600;
        w.options.rtEnd = 6.0;
        w.AddAnalyte({QStringLiteral("X"), {200.1, 201.1}, {1.0, 0.5}, 2.0, 1e5, 0.02, 0.0});
        w.AddAnalyte({QStringLiteral("Y"), {200.1}, {1.0}, 2.15, 3e5, 0.02, 0.0});
        ASSERT_TRUE(w.Write(dir.path() + QStringLiteral("/s.mzML")));
        CSeqRow row;
        row.RowNumber(0);
        row.SampleType(kSampleUnknown);
        row.RawFile(QStringLiteral("s"));
        row.Path(dir.path());
        file.AddSeqRow(row);
    }

    CComponentIO Settings(int selection, double expected)
    {
        CComponentIO c;
        c.ComponentName(QStringLiteral("X"));
        c.ChroTraceTypes(kTraceMassRange);
        c.NumMassRanges(1);
        c[0].Set(200.1, 200.1);
        c.MassTolerance(300);
        c.ExpectedRT(expected);
        c.RTWindow(30);
        c.peak_det_index(selection);
        c.SmoothingPoints(1);
        c.SorvaneSNThreshold(3);
        c.SorvanePeakSNCutoffRecip(1e-4);
        c.AddMIPair(CMIPair(200.1, 100));
        c.AddMIPair(CMIPair(201.1, 50));
        return c;
    }

    // Detects with the settings and returns the sample's result row.
    CTalloResultsRow* Detect(const CComponentIO& settings)
    {
        file.RemoveAllComponents();
        CTalloComponent* comp = file.AddOrReplaceComponent(&settings);
        comp->CreatePeak(nullptr, kSampleUnknown, 0);
        COstrelPeakDetection det;
        det.SetTallofile(&file);
        EXPECT_EQ(det.DetectThisComponentThisSample(comp, file.SeqRow(0), 0, 0, 0, 1), 1);
        return comp->GetTalloResultsRow(0);
    }

    QTemporaryDir dir;
    CTalloFile file;
};

}  // namespace

TEST_F(Selection, ByMethod)
{
    struct Case {
        const char* name;
        int selection;
        double expected;
        double apex;
        int method;
    };
    const Case cases[] = {
        {"nearest expected time", kPeakDetNearestRT, 2.12, 2.15, kDetectNearestRT},
        {"highest in the window", kPeakDetHighest, 2.02, 2.15, kDetectHighestPeak},
        {"best fit to the target spectrum", kPeakDetSpectrum, 2.12, 2.0, kDetectSpectralFit},
    };
    for (const Case& c : cases) {
        CTalloResultsRow* r = Detect(Settings(c.selection, c.expected));
        ASSERT_EQ(r->PeakStatus(), kPeakFound) << c.name;
        EXPECT_NEAR(r->RetentionTime(), c.apex, 0.011) << c.name;
        EXPECT_EQ(r->Peak()->DetectionMethod(), c.method) << c.name;
    }
    // The spectrum search keeps its two candidates, best first.
    CTalloResultsRow* r = Detect(Settings(kPeakDetSpectrum, 2.12));
    const CFindCandidate* first = r->GetFindCandidate(r->PeakType(), 0);
    const CFindCandidate* second = r->GetFindCandidate(r->PeakType(), 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_GT(first->m_dForward, second->m_dForward);
    EXPECT_NEAR(first->m_dMatch, 100.0, 1e-9);
    EXPECT_NEAR(second->m_dMatch, 50.0, 1e-9);
}

TEST_F(Selection, WindowAndThresholds)
{
    CComponentIO s = Settings(kPeakDetNearestRT, 4.0);  // nothing within 15 s of 4.0
    EXPECT_EQ(Detect(s)->PeakStatus(), kPeakNotFound);
    s = Settings(kPeakDetNearestRT, 2.0);
    s.RTWindow(6);  // +-3 s: Y at 2.15 is outside, X inside
    EXPECT_NEAR(Detect(s)->RetentionTime(), 2.0, 0.011);
    // An area threshold above X's area leaves X found but below threshold.
    s.AreaThreshold(1e9);
    CTalloResultsRow* r = Detect(s);
    EXPECT_EQ(r->PeakStatus(), kPeakBelowThreshold);
    EXPECT_TRUE(r->Peak()->DetectThreshold() & kThreshArea);
    // Percentage of the largest peak's height: X is a third of Y.
    s.AreaThreshold(0);
    s.RTWindow(30);
    s.HeightPercentThreshold(50);
    r = Detect(s);
    EXPECT_NEAR(r->RetentionTime(), 2.15, 0.011);  // X fails, Y passes and is taken
}

TEST_F(Selection, IonRatioConfirmation)
{
    struct Case {
        const char* name;
        double target, window;
        int windowType;
        int passed;
    };
    const Case cases[] = {
        {"ratio 50 % within 20 % relative of 50", 50, 20, 0, 1},
        {"ratio 50 % outside 10 % relative of 80", 80, 10, 0, 0},
        {"ratio 50 % within 5 absolute of 53", 53, 5, 1, 1},
        {"ratio 50 % outside 2 absolute of 53", 53, 2, 1, 0},
    };
    for (const Case& c : cases) {
        CComponentIO s = Settings(kPeakDetNearestRT, 2.0);
        s.RTWindow(6);
        s.IonRatioEnabled(1);
        s.IonRatioTargetMethod(3);
        s.IonRatioWindowType(c.windowType);
        s.InsertIRCEntry(0, CIonRatioTest(201.1, c.target, c.window));
        CTalloResultsRow* r = Detect(s);
        ASSERT_EQ(r->PeakStatus(), kPeakFound) << c.name;
        const CQualifierIon* q = r->GetQualifierIon(r->PeakType(), 0);
        ASSERT_NE(q, nullptr) << c.name;
        EXPECT_TRUE(q->IsFound()) << c.name;
        EXPECT_NEAR(q->m_dResponse, 50.0, 1.0) << c.name;  // measured ratio in %
        EXPECT_EQ(q->m_bIonRatioPassed, c.passed) << c.name;
        EXPECT_EQ(q->m_bCoelutionPassed, 1) << c.name;
        EXPECT_EQ(r->Peak()->m_bIonRatioPassed, c.passed) << c.name;
    }
}

// The highest peak of the window, its height weighed by its nearness to the expected time
// (an isomer's sharp peak at the edge passes the own one's at the expected time only where
// it is far higher), of equal ones the nearest to the expected time, a whole
// peak before one cut by an end of the trace; a peak without measurable noise (S/N -1)
// passes a least S/N, a peak below it does not.
TEST(SelectPeakRule, HighestOfTheWindowThenNearest)
{
    auto peak = [](double rt, double height, double sn) {
        bemrin::PeakResult p;
        p.apexRT = rt;
        p.height = height;
        p.area = height;
        p.sn = sn;
        return p;
    };
    auto cut = [](bemrin::PeakResult p, bool atStart) {
        (atStart ? p.leftCut : p.rightCut) = true;
        return p;
    };
    CComponentIO c;
    c.PeakDetectionAlgorithm(kAlgorithmSorvane);
    c.peak_det_index(kPeakDetHighest);
    c.RTWindow(30);  // +-0.25 min
    c.MinPeakHeightSN(10);
    struct Case {
        const char* name;
        std::vector<bemrin::PeakResult> peaks;
        int expected;
    };
    const Case cases[] = {
        {"a higher peak outside the window is passed over",
         {peak(1.90, 100, 50), peak(2.30, 300, 50), peak(2.10, 200, 50)}, 2},
        {"of equal heights the nearest", {peak(2.10, 200, 50), peak(1.98, 200, 50), peak(2.2, 200, 50)}, 1},
        {"no measurable noise passes the least S/N", {peak(2.0, 100, 5), peak(2.1, 50, -1)}, 1},
        {"a whole peak before a higher one cut by the trace's start", {cut(peak(1.80, 900, 50), true), peak(2.1, 90, 50)},
         1},
        {"a whole peak before a higher one cut by the trace's end", {peak(1.9, 90, 50), cut(peak(2.2, 900, 50), false)},
         0},
        {"of cut peaks alone the highest", {cut(peak(1.8, 900, 50), true), cut(peak(2.2, 300, 50), false)}, 0},
        // Heights are weighed by the nearness to the expected time.
        {"an isomer's sharper peak near the window's edge after the own one at the expected time",
         {peak(1.80, 180, 50), peak(2.02, 100, 50)}, 1},
        {"a peak near the edge that is far higher still goes first", {peak(1.80, 900, 50), peak(2.02, 100, 50)}, 0},
        {"a lone peak far from the expected time is the window's", {peak(1.78, 50, 50)}, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(bemrin::SelectPeak(k.peaks, c, 2.0), k.expected) << k.name;
}
