// The event integrator's events: each case a trace, an event list (timed events in any
// order) and what the detected peaks must show.

#include "Synthetic.h"
#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using bemrin::DetectSettings;
using bemrin::PeakDetector;
using bemrin::PeakResult;
using synth::Shape;

namespace {

// The timed flag, not the time value, marks the event as taking effect at t; v and v2 carry its
// parameters and stay 0 for opcodes that need none, such as a split.
CPestraEvent Timed(int op, double t, double v = 0, double v2 = 0)
{
    CPestraEvent e(op, t, v, v2);
    e.Timed(1);
    return e;
}

// The counterpart of Timed for settings that hold from the start of the run: the time is a fixed
// 0.0 and the flag is cleared.
CPestraEvent Initial(int op, double v, double v2 = 0)
{
    CPestraEvent e(op, 0.0, v, v2);
    e.Timed(0);
    return e;
}

// Returns the first peak in list order within tol, not the closest, and null when there is none,
// so a case can also assert that a peak is absent. The pointer goes into the caller's vector. The
// default 0.01 min is five scans, half a peak's sigma.
const PeakResult* Near(const std::vector<PeakResult>& peaks, double rt, double tol = 0.01)
{
    for (const PeakResult& p : peaks)
        if (std::fabs(p.apexRT - rt) <= tol)
            return &p;
    return nullptr;
}

// The check gets the detected peaks and the case name, which it streams into each failure message.
// An ASSERT in it leaves only that check, so the remaining cases still run.
struct Case {
    const char* name;
    std::vector<Shape> shapes;
    std::vector<CPestraEvent> events;
    std::function<void(const std::vector<PeakResult>&, const std::string&)> check;
};

}  // namespace

TEST(MirrenEvents, EveryEventKind)
{
    // f1 and f2 lie 0.1 min, five sigma, apart, so a real valley remains: near 2.05 min the two
    // tails add about 74 to a baseline of 91, giving a signal near 165.
    const Shape p1{Shape::Gauss, 1000, 1.0, 0.02, 0}, p2{Shape::Gauss, 1000, 2.0, 0.02, 0},
        p3{Shape::Gauss, 1000, 3.0, 0.02, 0}, small3{Shape::Gauss, 60, 3.0, 0.02, 0},
        f1{Shape::Gauss, 1000, 2.0, 0.02, 0}, f2{Shape::Gauss, 700, 2.1, 0.02, 0};
    const std::vector<Case> cases = {
        {"integration off then on, given in reverse order", {p1, p2, p3},
         {Timed(kPestraIntegration, 2.5, 1), Timed(kPestraIntegration, 1.8, 0)},
         [](const auto& pk, const std::string& w) {
             // Sorted by time, integration is off from 1.8 to 2.5 min, which covers only the
             // middle peak.
             EXPECT_NE(Near(pk, 1.0), nullptr) << w;
             EXPECT_EQ(Near(pk, 2.0), nullptr) << w;
             EXPECT_NE(Near(pk, 3.0), nullptr) << w;
         }},
        {"height reject", {p1, small3}, {Initial(kPestraInitHeightReject, 200)},
         [](const auto& pk, const std::string& w) {
             EXPECT_NE(Near(pk, 1.0), nullptr) << w;
             EXPECT_EQ(Near(pk, 3.0), nullptr) << w;
         }},
        {"area reject", {p1, small3}, {Initial(kPestraInitAreaReject, 600)},
         [](const auto& pk, const std::string& w) {
             // In signal x seconds the large peak has about 60 x 1000 x 0.02 x 2.507 = 3008 and
             // the small one about 180, so 600 separates them.
             EXPECT_NE(Near(pk, 1.0), nullptr) << w;
             EXPECT_EQ(Near(pk, 3.0), nullptr) << w;
         }},
        {"timed threshold raised before the small peak", {p1, small3},
         {Timed(kPestraThreshold, 2.5, 1000)},
         [](const auto& pk, const std::string& w) {
             EXPECT_NE(Near(pk, 1.0), nullptr) << w;
             EXPECT_EQ(Near(pk, 3.0), nullptr) << w;
         }},
        {"split peak at its apex", {p2}, {Timed(kPestraSplitPeak, 2.0)},
         [](const auto& pk, const std::string& w) {
             // Stops here on a wrong count, since the lines below index both halves.
             ASSERT_EQ(pk.size(), 2u) << w;
             EXPECT_NEAR(pk[0].rightRT, 2.0, 0.003) << w;
             EXPECT_EQ(pk[0].rightEdge, 1) << w;
             EXPECT_EQ(pk[1].leftEdge, 1) << w;
             EXPECT_EQ(pk[0].right, pk[1].left) << w;
         }},
        {"force baseline on the tail", {p2}, {Timed(kPestraForceBaseline, 2.04)},
         [](const auto& pk, const std::string& w) {
             ASSERT_EQ(pk.size(), 1u) << w;
             EXPECT_NEAR(pk[0].rightRT, 2.04, 0.003) << w;
             // Edge code 0 tells a forced baseline end from a valley (1), although the signal is
             // still about 135 above the baseline at two sigma.
             EXPECT_EQ(pk[0].rightEdge, 0) << w;
         }},
        {"valley to valley", {f1, f2}, {Initial(kPestraInitValleyDetection, 1)},
         [](const auto& pk, const std::string& w) {
             ASSERT_EQ(pk.size(), 2u) << w;
             // The baseline runs through the valley's signal.
             EXPECT_NEAR(pk[0].rightBase, pk[0].rightY, 1.0) << w;
             // A drop to the common baseline would give about 91 here, so 100 tells the two modes
             // apart.
             EXPECT_GT(pk[0].rightBase, 100.0) << w;
         }},
        {"perpendicular drop with full tension", {f1, f2},
         {Initial(kPestraInitValleyDetection, 0), Initial(kPestraInitTension, 1)},
         [](const auto& pk, const std::string& w) {
             ASSERT_EQ(pk.size(), 2u) << w;
             EXPECT_LT(pk[0].rightBase, pk[0].rightY - 50.0) << w;
             EXPECT_NEAR(pk[0].rightBase, 50.0 + 20.0 * pk[0].rightRT, 2.0) << w;
         }},
        {"bunch factor", {p2}, {Initial(kPestraInitBunchFactor, 4)},
         [](const auto& pk, const std::string& w) {
             // Bunching four scans coarsens the apex time, hence a tolerance of four scans.
             const PeakResult* p = Near(pk, 2.0, 0.002 * 4);
             ASSERT_NE(p, nullptr) << w;
             // Areas are signal x seconds.
             EXPECT_NEAR(p->area, 60.0 * 1000 * 0.02 * std::sqrt(2 * M_PI), 0.01 * 60.0 * 50.13) << w;
         }},
        {"negative peaks off", {{Shape::Gauss, -500, 2.0, 0.02, 0}}, {Initial(kPestraInitNegativePeaks, 0)},
         [](const auto& pk, const std::string& w) { EXPECT_TRUE(pk.empty()) << w; }},
        {"negative peaks switched on by a timed event", {{Shape::Gauss, -500, 2.0, 0.02, 0}},
         {Timed(kPestraNegativePeaks, 1.0, 1)},
         [](const auto& pk, const std::string& w) {
             ASSERT_EQ(pk.size(), 1u) << w;
             EXPECT_TRUE(pk[0].negative) << w;
             EXPECT_LT(pk[0].area, 0) << w;
         }},
        {"baseline hold", {p2}, {Timed(kPestraBaselineHold, 1.5, 1), Timed(kPestraBaselineHold, 2.5, 0)},
         [](const auto& pk, const std::string& w) {
             ASSERT_EQ(pk.size(), 1u) << w;
             // Held at the level of 1.5 min on both sides although the baseline rises.
             EXPECT_NEAR(pk[0].leftBase, pk[0].rightBase, 1.0) << w;
         }},
        {"unknown opcodes are ignored", {p2}, {Timed(77, 2.0, 5), Initial(999, 3)},
         [](const auto& pk, const std::string& w) { EXPECT_EQ(pk.size(), 1u) << w; }},
    };
    PeakDetector det;
    for (const Case& c : cases) {
        const auto tr = synth::Make(c.shapes, 3000, 0.0, 0.002, 50.0, 20.0, 0.3);
        // Fresh settings for each case keep one case's events out of the next, while the detector
        // itself is reused.
        DetectSettings s;
        s.algorithm = 2;
        s.smoothingPoints = 3;
        s.events.Add(Initial(kPestraInitPeakWidth, 0.05));
        s.events.Add(Initial(kPestraInitThreshold, 4));
        s.events.Add(Initial(kPestraInitTension, 1));
        s.events.Add(Initial(kPestraInitHeightReject, 5));
        // Added after the common events because a case may repeat an opcode: height reject 200 has
        // to win over the 5 above.
        for (const CPestraEvent& e : c.events)
            s.events.Add(e);
        const auto& peaks = det.Detect(tr.t.data(), tr.y.data(), int(tr.t.size()), s);
        c.check(peaks, c.name);
    }
}
