// The drawn trace is the engine's trace: the engine's peak lies on the drawn line, the
// labels are the engine's detector's peaks, and traces are read once per request.
#include "PlotFixture.h"

#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/dorvex/ComponentIO.h"

#include <memory>

namespace {

// The plotted trace is compared with what the peak detection engine reports for the same raw file,
// and the trace cache is checked by pointer identity and a build counter. One set of component
// settings feeds both sides: the engine takes it directly, while the plot gets a trace record plus
// tolerance and smoothing set one by one. The suite's tests share a raw file that must stay
// unchanged, so the test that rewrites a file makes its own fixture. Traces that cannot be read
// must end as a null trace with a message shown.
class TraceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_raw = new RawFixture; }
    static void TearDownTestSuite() { delete s_raw; }
    static RawFixture* s_raw;
};
RawFixture* TraceTest::s_raw = nullptr;

// Settings for one component on an MS trace, detected with algorithm 0.
CComponentIO Settings(double mz, double rt, int smoothing)
{
    CComponentIO c;
    c.DetectorType(0);
    c.ChroTraceTypes(0);
    // Both ends are the same mass, so the range has no width of its own and the mass tolerance
    // matters; the plot is given it separately.
    c.MassRanges() = {CMassRange(mz, mz)};
    c.SmoothingPoints(smoothing);
    c.ExpectedRT(rt);
    c.RTWindow(60.0);
    c.PeakDetectionAlgorithm(0);
    return c;
}

// The trace record a plot set-up makes of the settings.
CChroTrace TraceOf(const CComponentIO& c)
{
    // Carries the type, the mass ranges and the filter. Tolerance and smoothing are not part of
    // the record, so the caller has to set them on the display.
    CChroTrace t(c.ChroTraceTypes());
    t.MassRanges1() = c.MassRanges();
    t.Filter(c.ScanFilter());
    return t;
}

TEST_F(TraceTest, TheEnginesPeakLiesOnTheDrawnLine)
{
    // Covers smoothing off, a single point, an odd width and an even one.
    for (int smoothing : {0, 1, 7, 8}) {
        SCOPED_TRACE(smoothing);
        CComponentIO settings = Settings(200.0, 3.0, smoothing);
        COstrelPeakDetection detection;
        detection.SetRawfile(s_raw->raw.get());
        // The caller owns the returned peak; the unique_ptr deletes it on each pass.
        std::unique_ptr<CPeak> peak(detection.DetectSingleComponent(&settings));
        ASSERT_NE(peak, nullptr);

        CrawDisplaySet set;
        set.SetTheDataObjToPlot(CDataObj(s_raw->raw.get(), CRawfile::kDetectorMS));
        CchroDisplay& chro = set.Chro();
        chro.SetChroTraceParms(TraceOf(settings), 0, 0);
        chro.Data().SetMassTolerance(settings.MassTolerance(), settings.ToleranceUnit());
        // Zero points means smoothing is switched off, not run with a width of 0.
        chro.SetSmoothingUsage(smoothing > 0 ? 1 : 0);
        chro.SetNumSmoothingPoints(smoothing);
        CpeaksTrace* trace = set.GetCurrentDisplayTrace(0);
        ASSERT_NE(trace, nullptr);
        // A hand-integrated peak on the same trace, its baseline drawn well below the
        // signal on two points inside the detected edges.
        CPeak manual;
        // Halfway between edge and apex, moved onto a real data point by FindPeak. With an edge at
        // 2.8 and an apex at 3.0 it looks up 2.9 and takes that point's own time.
        const double t1 = trace->FindPeak(0.5 * (peak->LeftRT() + peak->ApexRT()))->time;
        const double t2 = trace->FindPeak(0.5 * (peak->ApexRT() + peak->RightRT()))->time;
        // The baseline is put at 30 % of the signal, so a height taken from the baseline instead
        // of the signal would fail the comparison below.
        manual.SetLeft(t1, 0.0, 0.3 * trace->FindPeak(t1)->intensity);
        manual.SetRight(t2, 0.0, 0.3 * trace->FindPeak(t2)->intensity);
        CComponentIO manualSettings = settings;
        // A copy of the settings, so switching detection off here leaves those of the detected
        // peak as they were.
        manualSettings.PeakDetectionAlgorithm(kAlgorithmNone);
        ASSERT_EQ(detection.ManualIntegrate(&manual, &manualSettings), 1);
        for (const CPeak* p : {peak.get(), &manual}) {
            SCOPED_TRACE(p == &manual ? "manual" : "detected");
            for (const auto& [rt, signal] : {std::pair{p->ApexRT(), p->ApexHeight()},
                                             std::pair{p->LeftRT(), p->LeftHeight()},
                                             std::pair{p->RightRT(), p->RightHeight()}}) {
                const CdataPoint* pt = trace->FindPeak(rt);
                ASSERT_NE(pt, nullptr);
                // FindPeak may answer with a nearby point. Equal times prove that it is the same
                // data point before the heights are compared.
                EXPECT_DOUBLE_EQ(pt->time, rt);
                EXPECT_DOUBLE_EQ(pt->intensity, signal);
            }
        }
    }
}

TEST_F(TraceTest, LabelsAreTheDetectorsPeaksAndMinusOneDrawsNone)
{
    CrawDisplaySet set;
    set.SetTheDataObjToPlot(CDataObj(s_raw->raw.get(), CRawfile::kDetectorMS));
    CchroDisplay& chro = set.Chro();
    CChroTrace both(0);
    // Both masses are summed into one trace, which therefore has peaks at 3 and at 6 minutes.
    both.MassRanges1() = {CMassRange(199.5, 200.5), CMassRange(299.5, 300.5)};
    chro.SetChroTraceParms(both, 0, 0);
    chro.SetPeakDetectionAlgorithmAllTraces(-1);
    EXPECT_TRUE(chro.Labels().empty());
    for (int algorithm : {0, 1, 3}) {
        SCOPED_TRACE(algorithm);
        chro.SetPeakDetectionAlgorithmAllTraces(algorithm);
        const auto& labels = chro.Labels();
        // At least two, since a detector may also label other points.
        ASSERT_GE(labels.size(), 2u);
        auto near = [&](double t) {
            return std::any_of(labels.begin(), labels.end(), [t](const auto& l) { return std::abs(l.time - t) < 0.05; });
        };
        EXPECT_TRUE(near(3.0));
        EXPECT_TRUE(near(6.0));
        CpeaksTrace* trace = chro.GetTrace(0);
        for (const auto& l : labels)
            EXPECT_DOUBLE_EQ(trace->FindPeak(l.time)->intensity, l.intensity) << "label off the line";
    }
    // Switching detection off for trace 0, the one trace here, leaves no labels.
    chro.SetPeakDetectionAlgorithmThisTrace(0, -1);
    EXPECT_TRUE(chro.Labels().empty());
    // A threshold drops the smaller peak.
    chro.SetPeakDetectionAlgorithmAllTraces(0);
    // The threshold works relative to the larger peak: 4e4 is about 40 % of 1e5 and falls below
    // 60. It is written straight into the look, and the next Labels() call must already respect
    // it.
    chro.Look().m_dLabelThreshold = 60.0;
    ASSERT_EQ(chro.Labels().size(), 1u);
    EXPECT_NEAR(chro.Labels()[0].time, 3.0, 0.05);
}

TEST_F(TraceTest, TracesAreCachedByRawFileRequestAndSmoothing)
{
    // Starts from an empty cache, so a trace left by an earlier test cannot hide a build.
    grolix::ClearTraceCache();
    const CDataObj data(s_raw->raw.get(), CRawfile::kDetectorMS);
    CRawTraceRequest req = bemrin::TraceRequestOf(RawFixture::MassTrace(200.0), 0, 0.0, 0);
    // Builds are counted from here, without relying on the counter being 0 after a clear.
    const int before = grolix::TraceCacheBuilds();
    const auto a = grolix::BuildChroTrace(data, req, 0);
    const auto b = grolix::BuildChroTrace(data, req, 0);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(grolix::TraceCacheBuilds(), before + 1);
    const auto smoothed = grolix::BuildChroTrace(data, req, 5);
    EXPECT_NE(smoothed.get(), a.get());
    // Smoothing keeps the times, changes y and leaves the unsmoothed intensities in raw.
    EXPECT_EQ(smoothed->t, a->t);
    EXPECT_NE(smoothed->y, a->y);
    EXPECT_EQ(smoothed->raw, a->y);
    // A wider mass range is a different request, so this causes the third build.
    req.trace.ranges[0].high += 1.0;
    EXPECT_NE(grolix::BuildChroTrace(data, req, 0).get(), a.get());
    // Another raw file object on the same decoded file shares the trace.
    CRawfile again(s_raw->path);
    const CDataObj data2(&again, CRawfile::kDetectorMS);
    EXPECT_EQ(grolix::BuildChroTrace(data2, bemrin::TraceRequestOf(RawFixture::MassTrace(200.0), 0, 0.0, 0), 0).get(),
              a.get());
    // The builds are the plain, the smoothed and the widened trace; the repeated request and the
    // second raw file object added none.
    EXPECT_EQ(grolix::TraceCacheBuilds(), before + 3);
}

// A raw file written again is read again: its trace is not the old one's.
TEST(TraceCacheTest, AFileChangedOnDiskGivesItsNewTrace)
{
    RawFixture first;
    const CRawTraceRequest req = bemrin::TraceRequestOf(RawFixture::MassTrace(200.0), 0, 0.0, 0);
    // Held to the end, so the new trace cannot be given the old one's address and make the pointer
    // comparison meaningless.
    std::shared_ptr<const grolix::CTraceData> old;
    {
        const CDataObj data(first.raw.get(), CRawfile::kDetectorMS);
        old = grolix::BuildChroTrace(data, req, 0);
    }
    // The raw file object and the decoded files are dropped before the rewrite. The trace cache is
    // deliberately left filled, because it must not answer with the old trace.
    first.raw.reset();
    CRawfile::ClearCache();
    MzmlWriter w = first.writer;
    w.options.baseline = 5000.0;
    // A different end of the run makes the last time differ, which the final check reads.
    w.options.rtEnd = 12.0;
    ASSERT_TRUE(w.Write(first.path));
    CRawfile again(first.path);
    ASSERT_FALSE(again.IsError());
    const auto fresh = grolix::BuildChroTrace(CDataObj(&again, CRawfile::kDetectorMS), req, 0);
    EXPECT_NE(fresh.get(), old.get());
    EXPECT_NE(fresh->t.back(), old->t.back());
}

TEST_F(TraceTest, ATraceTheRawFileCannotGiveIsEmptyWithItsErrorText)
{
    CRawfile missing(s_raw->dir.filePath(QStringLiteral("gone.mzML")));
    ASSERT_TRUE(missing.IsError());
    struct Row {
        const char* name;
        const CRawfile* raw;
        int detector;
        CChroTrace trace;
        QString expected;
    };
    // An empty expected text means that some message must be shown, whatever its wording.
    const Row rows[] = {
        {"missing file", &missing, CRawfile::kDetectorMS, RawFixture::MassTrace(200.0), missing.GetErrorMessage()},
        {"no such detector", s_raw->raw.get(), CRawfile::kDetectorPDA, CChroTrace(22),
         QStringLiteral("The raw file holds no data of this detector")},
        {"unknown trace type", s_raw->raw.get(), CRawfile::kDetectorMS, CChroTrace(99), QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PlotHost plot;
        plot.set->SetTheDataObjToPlot(CDataObj(r.raw, r.detector));
        plot.set->Chro().SetChroTraceParms(r.trace, 0, r.detector);
        // The message is read after drawing, once the plot has tried to get its trace.
        plot.Draw();
        EXPECT_EQ(plot.set->GetCurrentDisplayTrace(0), nullptr);
        const QString shown = plot.set->ShownMessage();
        EXPECT_FALSE(shown.isEmpty());
        if (!r.expected.isEmpty()) {
            EXPECT_EQ(shown, r.expected);
        }
    }
}

}  // namespace
