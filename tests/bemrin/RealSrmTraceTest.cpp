// Real SRM traces (tests/bemrin/data/srm) under the batch tool's defaults for SRM data:
// the peak selected in the window has the bounds an analyst draws by eye, within a few
// seconds, its apex where the analyst puts it, and an area within a tenth (a quarter in
// the noise) of the raw trace's above the analyst's baseline. A noisy top and a notch are
// one peak, a spike on the front is no peak, a small peak in heavy noise is found whole,
// a fused pair with a real valley is two, a peak cut by the trace's end runs to it, a
// noisy tail that goes on falling is the peak's, and so is a broad top notched by the noise
// of its counts (and, under Kelvo, a shoulder on a tail is the peak's, and so is the whole tail of a peak that
// fills a short trace or runs on past a one-point dropout; a trace cut inside a peak gets a level baseline, and
// one that starts on the fall of a peak before it leaves that flank out). On a trace of sparse counts a burst of a
// few single ions is no peak, a bump on a large peak's tail of counts is none either, and a
// small peak of counts is found. A bump of noise whose
// signal summed over its width is no more than noise gives is no peak, and neither is a top
// of one or two points on a dense trace of noise whose other tops stand as high.

#include "suite/bemrin/Bemrin.h"
#include "suite/dorvex/ComponentIO.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Bounds {
    double left, right;       // seconds
    double apexLo, apexHi;    // where the apex may be, seconds
};

struct RealCase {
    const char* file;
    double expectedMin;       // the component's expected time
    Bounds selected;          // the peak the window's selection gives
    double baseLeft, baseRight;  // the analyst's baseline runs between these times (seconds)
    double areaTol;           // relative
    std::vector<Bounds> neighbours;  // further peaks that must be found with their bounds
    bool none = false;        // the window holds no peak at all
    int algorithm = kAlgorithmSorvane;
};

std::vector<RealCase> Cases()
{
    return {
        // Its tail lies low on the baseline, at the peak's scale, from about 237 s: the
        // peak ends there (the analyst's reading of this run: 237.8 s).
        {"noisy-top", 3.921582, {204, 237, 221, 227}, 204, 237, 0.10, {}},
        {"notch", 0.992845, {50, 72, 56, 59}, 50, 72, 0.10, {}},
        // The spikes of the front (43 to 46 s) are no peaks; a second peak follows at a
        // real valley (56 s), the drop to the pair's common baseline.
        {"spike", 0.768161, {39, 56, 47, 50.5}, 39, 88, 0.10, {{56, 88, 56, 60}}},
        {"small-in-noise", 9.458321, {522, 567, 538, 556}, 522, 567, 0.25, {}},
        {"fused-pair", 13.749987, {815, 825, 821, 823}, 815, 830, 0.10, {{825, 830, 826, 828}}},
        // A plateau that the end of the acquisition cuts, with a one-point dip (73 s)
        // before the end: the peak runs to the end, over the left edge's level.
        {"cut-plateau", 0.941065, {60, 75.2, 68, 73}, 60, 75.2, 0.10, {}},
        // A noisy tail at a fifth of the height (81 to 87 s) that goes on falling to the
        // baseline: the peak runs to where it gets there, not to where the tail's noise
        // first touches the baseline's (80 s).
        {"noisy-tail", 1.222631, {70, 87, 75, 76}, 70, 87, 0.25, {}},
        // A broad peak that fills a short scheduled trace, its top notched by one-point
        // dips down to half its height (58, 60, 66 s): one peak from its foot (54 s) to
        // the trace's end, not the part right of a dip. The trace ends on the falling flank
        // (a quarter of the height at 71 s): the analyst's baseline is level from the foot,
        // not drawn up to the flank's last point.
        {"notched-top", 0.974952, {54, 71, 57, 68}, 54, 71.1, 0.10, {}},
        // A sharp peak whose scheduled trace starts on its front (850 s, a tenth of the
        // apex, the next point twice as high), its tail meeting the background at about
        // 871 s: the baseline is level from the tail's foot, not drawn from the front's
        // first point, which is no baseline.
        {"front-at-start", 14.368250, {850, 871, 853, 856}, 850, 871, 0.05, {}},
        // The same start on the front (850 s, a twentieth of the apex), and a noisy tail of a
        // few ions a point that comes down to the floor at 874 s after a dropout of two zeros
        // (869 s): the tail runs on to the floor, its baseline level there (about one ion),
        // not on the tail's last bump (871 s) as if the line from the front's first point
        // sloped down outward.
        {"tail-to-floor", 14.390244, {850, 874, 853, 856}, 850, 874, 0.10, {}},
        // A sharp peak (945 s) whose tail meets a raised background at about 975-978 s
        // (some 75,000, where it stops falling), which then stays at 4 to 6 % of the apex,
        // falling slowly, to the trace's end (1026 s): the line from the foot to there
        // rises, and walking along that slope, or running on along the slow fall, would
        // take the background for more of the tail; the peak ends at the knee, its
        // baseline up to the background there.
        {"knee-on-background", 15.869371, {941, 978, 943, 947}, 941, 978, 0.10, {}},
        // The same where the tail meets the background at about 964 s, a tenth of the
        // apex, and the background then falls slowly (from about 8,000 to 6,000 by 1000 s):
        // the peak ends at the knee, and no run-on follows the background's slow fall.
        {"knee-run-on", 15.869371, {941, 964, 943, 946}, 941, 964, 0.10, {}},
        // A sharp peak (934 s) whose tail meets a raised background of about 7,500 at its
        // knee (969 s), with a bump of three points just past it (970-973 s, up to 12,700):
        // the bump raises no baseline under the tail, so the tail's last few seconds
        // (964-969 s) stay the peak's, to where the tail meets the background (972 s).
        {"bump-past-knee", 15.715613, {928, 972, 932, 936}, 928, 972, 0.05, {}},
        // A sharp peak (56 s) whose tail the end of its scheduled trace cuts (71 s) at a
        // twentieth of the apex, some 1,500 above the floor it rose from (a few hundred):
        // the last readings (1,795, 1,588, then 2,347 at the end) are no baseline, and the
        // peak runs to the trace's end over the level of its foot (50 s), not onto a
        // baseline drawn up under the tail to the mean of those readings.
        {"tail-cut-by-end", 0.975536, {50, 71, 56, 57}, 50, 71.1, 0.05, {}},
        // The same at a trace's start: it starts on the front of a large peak (664 s), some
        // 900 on a floor of 100-200 after it (a twentieth of the apex), falls a point and
        // rises: that peak is cut by the start, and the window's whole peak (708 s, a
        // seventh as high, where the component's labelled standard peaks) goes before it.
        {"front-cut-by-start", 11.930212, {700.5, 713, 706, 709}, 700.5, 713.5, 0.10, {}},
        // A large peak whose scheduled trace starts on its front (210 s, a twentieth of the
        // apex), with a dropout of one zero (213 s) between points of 6,800 and 7,700 on the
        // way up: the dropout is no foot, and the peak runs from the trace's first point to
        // where its tail meets the floor (235 s), its baseline level from there.
        {"dropout-on-front", 3.921582, {210.2, 235, 218, 220}, 210, 235, 0.05, {}},
        // A peak (200.7-214.5 s) on a floor of exact zeros: the trace reads nothing for 40 s
        // before it, and twice after it (214.5, 215 s) before one last reading (215.6 s). The
        // baseline is the floor, not the mean of the scans beside the edges, which take in
        // the peak's first point and that last reading.
        {"zero-floor", 3.63, {200.7, 214.5, 207, 208.5}, 200.5, 216, 0.05, {}},
        // Single ions (one ion is 117) and a burst of 2, 2 and 1 of them (931-936 s): no peak.
        {"count-burst", 16.076069, {}, 0, 0, 0, {}, true},
        // A small peak of 2 to 6 ions a point (943-953 s) and its tail of single ions, with
        // one point of 4, to 960 s, over a background of about one ion in three points:
        // found whole.
        {"small-on-counts", 15.875797, {941, 961, 942, 949}, 941, 961, 0.25, {}},
        // A spike of two points (959-960 s) six seconds into the trace, far higher than the
        // window's other tops: no peak, as in the middle of a trace. Nor is the top of one
        // or two points at 993-995 s (S/N 4): the labelled standard peaks 2 s before it and
        // some 13 s wide, and this trace shows nothing of its body or its tail; beside the
        // spike of the start and the tops of 1030-1035 s it is one of the noise's spikes.
        {"edge-spike", 16.839668, {}, 0, 0, 0, {}, true},
        // A broad peak of a few dozen ions a point (860-912 s), its top and tail notched
        // by dips of a few points (870, 887, 901 s) that its counts' own noise makes: one
        // peak, not the first of four. The analyst's baseline, the mean of the 12 s before
        // the foot, stands on the small bumps there, above the low point the edge takes.
        {"broad-top", 14.623614, {860, 912, 865, 877}, 860, 912, 0.15, {}},
        // A low hump (796-813 s, a twentieth of the height) before the foot of a fused
        // pair: the first peak starts at its foot (813 s), where the hump's valley meets
        // it, not on the flat baseline before the hump (786 s). Its baseline runs from the
        // hump's level there down to the pair's end.
        // The second peak's tail ends where it comes down to the baseline at the pair's scale
        // (831.5 s, where the analyst's reading of this run ends the doublet).
        {"hump-before-foot", 13.749987, {813, 825, 821, 823}, 813, 831.5, 0.10, {{825, 831.5, 826, 828.5}}},
        // Spiky noise over the whole trace, no peak; the highest bump in the window (379-386 s,
        // S/N 4.6) sums over its 13 points to no more than the noise gives at some place of
        // a trace of 424 points: no peak.
        {"spiky-noise", 6.67, {}, 0, 0, 0, {}, true},
        // The counts of a large peak's tail (its top at 370-390 s; one ion is 67), falling
        // from some 40 ions a point at 420 s to a few: a bump of three points (445-447 s, up
        // to 26 ions among 9 to 15) stands above the trace's sparse stretch before the peak
        // but not above the tail's counts around it: no peak.
        {"bump-on-tail", 7.223878, {}, 0, 0, 0, {}, true},
        // A sharp peak cut by the trace's start (930 s) whose tail meets a raised background
        // at about 968 s, which then falls slowly, from about 28,000 to 22,000 over the next
        // 20 s, far above the noise: the peak ends where its tail meets the background, not
        // far out along it (995 s). The analyst's baseline is level, on the background beyond.
        {"raised-background", 15.719985, {930, 968, 933, 936}, 930, 968, 0.10, {}},
        // A baseline that wanders over the whole trace (227 points), after a large peak at its
        // start: the bump at 260-268 s (S/N 3) rises no more on the signal smoothed over the
        // expected width than the trace's bumps everywhere else: no peak.
        {"wander-bump", 4.719503, {}, 0, 0, 0, {}, true},
        // Wander with dropouts to zero (164 points): the highest bump in the window (372-383 s,
        // S/N 5) is one of the trace's many bumps of its size and width: no peak.
        {"wander-dropouts", 6.76, {}, 0, 0, 0, {}, true},
        // Dense noise (430 points, one every 0.6 s) with dropouts to zero: its highest top
        // in the window's middle (564.8 s, S/N 3.8) is a single point, where a peak of the
        // expected width would hold some 17, and other single tops of the trace stand as
        // high above their surroundings: no peak.
        {"spike-in-noise", 9.38, {}, 0, 0, 0, {}, true},
        // Noise over a short scheduled trace (39 points, 30 s, of 1 to 10 ions): the top at
        // 75 s (S/N 3) is one point above half its rise, no higher over its surroundings
        // than the trace's other single tops (58, 62, 87 s): no peak.
        {"spike-on-short-noise", 1.19312, {}, 0, 0, 0, {}, true},
        // Single ions (one is 88) scattered over a trace of 169 points that holds 15 in all:
        // 11 of them fall in 660-680 s, none more than two to a point and most points there
        // empty. More than the rest of the trace gives, but no peak: no top to rise to.
        {"scattered-ions", 11.414859, {}, 0, 0, 0, {}, true},
        // A small broad peak of a labelled standard (929-956 s, S/N 5, where its unlabelled
        // partner peaks) on a noisy trace of 132 points: its rise stands above the trace's
        // other bumps, and it stays.
        {"small-standard", 15.713278, {929, 956, 938, 948}, 929, 956, 0.25, {}},
        // Under Kelvo: a peak (its top at 124-132 s) with a shoulder on its tail (136 s),
        // whose dip lies far less than the shoulder's height under it: one peak, from its
        // foot (118 s) to where the tail meets the baseline (152 s), not cut at the shoulder.
        {"shoulder-on-tail", 2.213662, {118, 152, 124, 132}, 118, 152, 0.10, {}, false, kAlgorithmKelvo},
        // Under Kelvo: a short scheduled trace (29 points, 81-103 s, shorter than the baseline
        // window) that starts on a peak's rise and runs down its tail (29,000 at 88 s, falling
        // straight to 1,300 at 102 s): the peak runs down its tail to the trace's low end, not
        // to where the tail meets a baseline lifted onto it (88 s, 60 % of the area). The
        // trace's first point, on the rise, is no foot: the baseline is level at the tail's
        // foot, as the analyst draws it, not drawn down from there (three quarters of the area).
        {"tail-fills-trace", 1.45, {81, 102, 84, 86}, 80, 102.5, 0.10, {}, false, kAlgorithmKelvo},
        // Under Kelvo: the plateau cut by the end of the acquisition (cut-plateau above): the
        // trace's last point is no foot, and the baseline is level from the left edge, not
        // drawn up to the plateau's last point (a third of the area).
        {"cut-plateau", 0.941065, {60, 75.2, 68, 73}, 60, 75.2, 0.10, {}, false, kAlgorithmKelvo},
        // Under Kelvo: a trace that starts on the fall of a large peak before it (686 s, its
        // highest point) and holds a sharp peak of its own (717-728.5 s, its tail meeting a
        // raised background): the falling start is the flank of something outside the trace,
        // its baseline from its own first point, and the trace's peak is the window's.
        {"falling-start", 12.367879, {717, 728.5, 723, 725}, 717, 728.5, 0.10, {}, false, kAlgorithmKelvo},
        // Under Kelvo: a sharp peak (849-869 s) whose tail, at a third of the height, has a
        // one-point dropout to a twelfth of it (861.5 s) and runs on to where it drops onto a
        // raised plateau (868.5 s): one peak to there, not cut at the dropout with the rest
        // of the tail a peak of its own.
        {"dropout-in-tail", 14.390244, {846, 868.5, 853, 857}, 846, 868.5, 0.10, {}, false, kAlgorithmKelvo},
        // Under Kelvo: the same on a trace of 31 points (690-715 s) whose tail falls straight,
        // not slowing, from 7,000 (701 s) to the floor (714 s): the tail is the peak's. The
        // trace starts on the rise (6,700) too: the area within a quarter.
        {"straight-tail", 11.803264, {690, 714, 694, 695}, 689, 714.5, 0.25, {}, false, kAlgorithmKelvo},
        // The event integrator without events: a peak that fills most of a short scheduled
        // trace (212-234 s of 54 points), whose slopes are most of the trace's, is found
        // whole, and so is a fused pair on a short trace (35 points). The pair's baseline,
        // the mean level beside it, stands above the analyst's: its area within a quarter.
        {"filled-trace", 3.921582, {213, 234, 218, 221}, 213, 234, 0.10, {}, false, kAlgorithmMirren},
        {"fused-pair", 13.749987, {815, 825, 821, 823}, 815, 830, 0.25, {{825, 830, 826, 828}}, false, kAlgorithmMirren},
        // The event integrator without events: a noisy peak some 25 s wide (156-183 s), its
        // top notched (173 s), whose slopes over the few points of the default width (6 s)
        // are lost in the noise of its top: found whole, the width taken from the trace.
        {"wide-noisy-peak", 2.937921, {156, 183, 166, 171}, 156, 183, 0.25, {}, false, kAlgorithmMirren},
        // The event integrator without events: a sharp peak at the start of a short trace
        // (42 points), a one-point dropout (855 s) just after its top, and its tail falling
        // to the baseline (866 s) over most of the trace, so that most of the trace's slopes
        // are the tail's: one peak to the tail's foot, not cut at the dropout, nor where
        // the tail falls no faster than its own median slope.
        {"dropout-on-fall", 14.390244, {851, 866, 852, 856}, 851, 866, 0.25, {}, false, kAlgorithmMirren},
        // The event integrator without events: a short trace (30 points) that starts on a
        // peak's rise (943 s, half its height) and runs down its tail: the baseline is
        // level at the tail's foot, not drawn from the trace's first point.
        {"start-on-rise", 15.695453, {943, 958, 943.5, 945}, 942.5, 958, 0.25, {}, false, kAlgorithmMirren},
        // The event integrator without events: a sharp peak (846-875 s) whose top has a
        // one-point dropout to a seventh of its height (854.6 s) between its two highest
        // points: one peak from its foot, not the part right of the dropout.
        {"dropout-at-top", 14.367397, {846, 875, 853, 856}, 846, 875, 0.15, {}, false, kAlgorithmMirren},
        // The same on a noisy peak of a few thousand counts (193-231 s), its dropout (205.5 s,
        // to a tenth of the height) a few points after its top, where the slope came back
        // near zero a point later: one peak, to where its tail's counts reach the baseline's.
        {"dropout-beside-top", 3.561922, {193, 231, 202, 205}, 193, 231, 0.15, {}, false, kAlgorithmMirren},
        // The event integrator without events: a sharp peak on a short trace (29 points)
        // that starts on its front (81 s, a tenth of the apex) and whose long tail falls on,
        // straight, from a knee at a tenth of the height (89 s) to the floor (101 s) at the
        // trace's end, so that the slope from end to end is the tail's own: one peak from
        // the first point to the floor, its baseline level there, not cut at the knee. The
        // same on a trace of 31 points whose tail bends down to the floor (713 s) more
        // slowly, from a fifth of the height (697 s); its last few seconds are lost in the
        // noise, where the edge may stop a little short and the baseline stand a little
        // higher: its area within 15 %.
        {"short-tail", 1.45, {81, 101.4, 84, 86}, 81, 101.4, 0.10, {}, false, kAlgorithmMirren},
        {"short-slow-tail", 11.803264, {690.2, 713, 693, 695}, 690.2, 713, 0.15, {}, false, kAlgorithmMirren},
        // The event integrator without events: a broad noisy peak (390-428 s, its width
        // taken from the trace) whose tail falls on, noisy, from 417 s to the floor at
        // 428 s, a few seconds before the trace ends (432 s): fewer points are left there
        // than the tail's means take, and the peak still runs to the floor, not to 417 s.
        {"tail-at-trace-end", 7.222633, {391, 428.5, 400, 409}, 391, 428.5, 0.25, {}, false, kAlgorithmMirren},
        // The event integrator without events, at a trace's end. A peak of counts rising from
        // its foot (60 s) to the trace's last point (75 s), its highest: the end of the
        // scheduled trace cuts it before its apex, and it runs to the end over the foot's
        // level, not onto a baseline drawn up to the last point (no height, no peak). A
        // trace of seven points (zeros, then 5,009 and 3,497): the peak ends on its flank at
        // the last point, its baseline level on the zeros before it, not drawn up to the
        // last point because so short a trace's noise reads as high as that point.
        {"cut-before-apex", 0.941065, {60, 75.1, 74, 75.2}, 60, 75.2, 0.10, {}, false, kAlgorithmMirren},
        {"end-on-flank", 11.719792, {707.4, 709.4, 708, 709}, 690, 709.5, 0.05, {}, false, kAlgorithmMirren},
        // The same on a trace of eight points that starts on a burst (2,358), falls to the
        // floor (zeros, 204.5-207.1 s) and rises to its last point (5,957): the peak at the
        // end stands on the zeros, its baseline level there, not drawn from the trace's
        // first point as if the fall and the rise were a pair over one baseline.
        {"rise-after-floor", 3.561922, {206.6, 207.7, 207, 208}, 190, 207.7, 0.05, {}, false, kAlgorithmMirren},
        // The same on a trace of 125 points: a burst at its start (150-159 s), then exact zeros
        // (160-199 s), and a peak (200-215 s) that the trace's end cuts on its tail at a
        // seventh of the height: the baseline is level on the zeros, not drawn up to the
        // last point because the noise read from the bursts stands as high as that point.
        {"tail-over-zeros", 3.63, {199.6, 215.6, 208, 209}, 199.6, 215.6, 0.05, {}, false, kAlgorithmMirren},
        // The event integrator without events: a sharp peak (84 s) on a short trace that
        // starts on its front (80 s), whose tail stalls on a shoulder at a tenth of the
        // height (89-97 s) and then falls on to the floor (102.5 s): the fall after the
        // shoulder is the peak's, taken up again, not a dip after a peak that ends at 95 s.
        // (The peak is found from the trace's second point, already up the front, as the
        // first has no slope of its own: its baseline starts higher there than the
        // analyst's, and its area is within a fifth.)
        {"shoulder-to-floor", 1.45, {80.3, 102.5, 83, 85}, 80.3, 102.5, 0.20, {}, false, kAlgorithmMirren},
    };
}

bool ReadTrace(const QString& path, std::vector<double>& t, std::vector<double>& y)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList c = line.split(u'\t');
        if (c.size() != 2)
            return false;
        t.push_back(c[0].toDouble());
        y.push_back(c[1].toDouble());
    }
    return !t.empty();
}

// Signal x seconds of the raw trace between two times above the analyst's baseline: the
// straight line between the mean signal over 12 s outward of two baseline times (the level
// of the other side where the trace ends there).
double AnalystArea(const std::vector<double>& t, const std::vector<double>& y, double leftSec, double rightSec,
                   double baseLeft, double baseRight)
{
    auto level = [&](double at, double dir, double& out) {
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            const double d = (t[i] * 60 - at) * dir;
            if (d >= 0 && d <= 12.0) {
                sum += y[i];
                ++n;
            }
        }
        if (n)
            out = sum / n;
        return n > 0;
    };
    double bl = 0, br = 0;
    const bool hasLeft = level(baseLeft, -1, bl), hasRight = level(baseRight, +1, br);
    if (!hasLeft)
        bl = br;
    if (!hasRight)
        br = bl;
    auto base = [&](double ts) { return bl + (br - bl) * (ts - baseLeft) / (baseRight - baseLeft); };
    double area = 0;
    double prevT = 0, prevV = 0;
    bool first = true;
    for (size_t i = 0; i < t.size(); ++i) {
        const double ts = t[i] * 60;
        if (ts < leftSec || ts > rightSec)
            continue;
        const double v = y[i] - base(ts);
        if (!first)
            area += 0.5 * (v + prevV) * (ts - prevT);
        first = false;
        prevT = ts;
        prevV = v;
    }
    return area;
}

void ExpectBounds(const bemrin::PeakResult& p, const Bounds& b, const std::string& what)
{
    constexpr double kEdgeSec = 4.0;
    EXPECT_NEAR(p.leftRT * 60, b.left, kEdgeSec) << what << ": left edge";
    EXPECT_NEAR(p.rightRT * 60, b.right, kEdgeSec) << what << ": right edge";
    EXPECT_GE(p.apexRT * 60, b.apexLo) << what << ": apex";
    EXPECT_LE(p.apexRT * 60, b.apexHi) << what << ": apex";
}

}  // namespace

TEST(RealSrmTraces, PeaksAsAnAnalystDrawsThem)
{
    bemrin::PeakDetector det;
    for (const RealCase& c : Cases()) {
        std::vector<double> t, y;
        ASSERT_TRUE(ReadTrace(QStringLiteral(MV_SOURCE_DIR "/tests/bemrin/data/srm/%1.tsv").arg(QLatin1String(c.file)),
                              t, y))
            << c.file;
        // The batch tool's defaults for an SRM component.
        CComponentIO comp;
        comp.PeakDetectionAlgorithm(c.algorithm);
        comp.SmoothingPoints(1);
        comp.peak_det_index(kPeakDetHighest);
        comp.MinPeakHeightSN(0);
        comp.ExpectedRT(c.expectedMin);
        comp.RTWindow(120);
        const auto& peaks = det.Detect(t.data(), y.data(), int(t.size()), bemrin::ToDetectSettings(comp, nullptr));
        const int k = bemrin::SelectPeak(peaks, comp, c.expectedMin);
        if (c.none) {
            EXPECT_LT(k, 0) << c.file << ": a peak at " << peaks[size_t(std::max(0, k))].apexRT * 60;
            continue;
        }
        ASSERT_GE(k, 0) << c.file << ": no peak";
        const bemrin::PeakResult& p = peaks[size_t(k)];
        ExpectBounds(p, c.selected, c.file);
        const double expected = AnalystArea(t, y, c.selected.left, c.selected.right, c.baseLeft, c.baseRight);
        EXPECT_NEAR(p.area, expected, c.areaTol * expected) << c.file << ": area";
        // No other peak starts or ends inside the selected one (a notch or a spike would).
        for (const bemrin::PeakResult& q : peaks)
            if (&q != &p) {
                EXPECT_FALSE(q.apexRT > p.leftRT && q.apexRT < p.rightRT) << c.file << ": a peak at " << q.apexRT * 60;
            }
        for (const Bounds& b : c.neighbours) {
            const bemrin::PeakResult* n = nullptr;
            for (const bemrin::PeakResult& q : peaks)
                if (q.apexRT * 60 >= b.apexLo && q.apexRT * 60 <= b.apexHi)
                    n = &q;
            ASSERT_NE(n, nullptr) << c.file << ": no neighbour at " << b.apexLo;
            ExpectBounds(*n, b, std::string(c.file) + " neighbour");
            EXPECT_EQ(n->left == p.right || n->right == p.left, true) << c.file << ": the pair shares its valley";
        }
    }
}

// Traces whose noise cannot be measured: a few points of a scheduled transition at the
// edge of its acquisition, a baseline of exact zeros around two bursts of counts. Their
// peaks have no S/N (-1, shown "NA"), under every detector, and so pass a least S/N; a
// trace that carries noise has a finite S/N.
TEST(RealSrmTraces, NoSignalToNoiseWithoutMeasurableNoise)
{
    struct Case {
        const char* what;
        std::vector<double> t, y;  // minutes, counts
        double expectedMin;
        bool measurable;
    };
    std::vector<Case> cases = {
        // trp-L_2.Light, Sacc2: eight points, zeros between two bursts.
        {"zeros between bursts",
         {3.399166667, 3.407933333, 3.416683333, 3.425433333, 3.433866667, 3.442633333, 3.451066667, 3.460183333},
         {2358, 0, 0, 0, 0, 0, 0, 5957},
         3.561922,
         false},
        // 23dpg_2.Light, Sacc2: three points.
        {"three points", {15.75125, 15.76883333, 15.78616667}, {2817, 2699, 2230}, 15.880395, false},
    };
    {
        Case noisy{"notch (noise measurable)", {}, {}, 0.992845, true};
        ASSERT_TRUE(ReadTrace(QStringLiteral(MV_SOURCE_DIR "/tests/bemrin/data/srm/notch.tsv"), noisy.t, noisy.y));
        cases.push_back(noisy);
    }
    bemrin::PeakDetector det;
    for (const Case& c : cases) {
        for (int alg : {int(kAlgorithmSorvane), 1, 2, 3}) {
            const std::string what = std::string(c.what) + ", algorithm " + std::to_string(alg);
            CComponentIO comp;
            comp.PeakDetectionAlgorithm(alg);
            comp.SmoothingPoints(1);
            comp.peak_det_index(kPeakDetHighest);
            comp.ExpectedRT(c.expectedMin);
            comp.RTWindow(120);
            const auto& peaks = det.Detect(c.t.data(), c.y.data(), int(c.t.size()), bemrin::ToDetectSettings(comp, nullptr));
            if (alg == kAlgorithmSorvane) {
                ASSERT_FALSE(peaks.empty()) << what;
            }
            for (const bemrin::PeakResult& p : peaks) {
                if (c.measurable) {
                    EXPECT_GT(p.sn, 1.0) << what;
                    EXPECT_LT(p.sn, 1e5) << what;
                } else {
                    EXPECT_EQ(p.sn, -1.0) << what << ": a peak at " << p.apexRT * 60 << " s";
                }
            }
            // The least S/N passes a peak without one as it passes none with one below it;
            // the event integrator takes no least S/N (its settings have none).
            if (alg == kAlgorithmMirren)
                continue;
            comp.MinPeakHeightSN(0);
            const int any = bemrin::SelectPeak(peaks, comp, c.expectedMin);
            comp.MinPeakHeightSN(1e6);
            const int least = bemrin::SelectPeak(peaks, comp, c.expectedMin);
            if (c.measurable || any < 0)
                EXPECT_TRUE(least < 0 || peaks[size_t(least)].sn >= 1e6) << what;
            else
                EXPECT_EQ(least, any) << what;
        }
    }
}

// The event integrator with a peak width set by its initial event over much of the trace or
// all of it (minutes): a peak found in the trace's first points, and a fall after it that
// the walk meets within those points, give peaks that lie within the trace, each from its
// start to its end, one after the other (the fall is no peak that the trace starts inside
// once a peak stands before it; such a fall ran back over that peak, and the detection
// read beyond the trace).
TEST(RealSrmTraces, EventPeakWidthOverTheTrace)
{
    std::vector<double> t, y;
    ASSERT_TRUE(ReadTrace(QStringLiteral(MV_SOURCE_DIR "/tests/bemrin/data/srm/wide-width-start.tsv"), t, y));
    const int n = int(t.size());
    bemrin::PeakDetector det;
    for (double width : {0.5, 1.0, 2.0, 3.0, 10.0}) {
        const std::string what = "peak width " + std::to_string(width);
        bemrin::DetectSettings s;
        s.algorithm = kAlgorithmMirren;
        s.smoothingPoints = 1;
        CPestraEvent e(kPestraInitPeakWidth, 0.0, width);
        e.Timed(0);
        s.events.Add(e);
        const auto& peaks = det.Detect(t.data(), y.data(), n, s);
        for (size_t k = 0; k < peaks.size(); ++k) {
            const bemrin::PeakResult& p = peaks[k];
            EXPECT_TRUE(p.left >= 0 && p.left <= p.apex && p.apex <= p.right && p.right < n)
                << what << ": peak " << p.left << "-" << p.right << " apex " << p.apex;
            if (k > 0) {
                EXPECT_LE(peaks[k - 1].right, p.left) << what << ": peaks overlap";
            }
        }
    }
}
