// Fused pairs and blips under each detector's default settings: two Gaussians at a
// range of resolutions and height ratios on a flat, noisy baseline, a small peak on the
// tail of a large one, and a trace of noise around one peak. The areas are compared
// with the analytic areas; a table of the errors is printed for every detector.

#include "Synthetic.h"
#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <iterator>
#include <vector>

using bemrin::DetectSettings;
using bemrin::PeakDetector;
using bemrin::PeakResult;
using synth::Shape;

namespace {

constexpr double kDt = 0.002;     // minutes per scan
constexpr double kSigma = 0.02;   // peak standard deviation, minutes
constexpr int kPoints = 3000;
constexpr double kNoise = 2.0;   // standard deviation; the larger peak is 1000 high
const char* const kNames[] = {"Sorvane", "Kelvo", "Mirren", "Plainpeak"};

double Phi(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// The engine's areas are signal x seconds; the shapes' times are minutes.
constexpr double kSecondsPerMinute = 60.0;

double GaussArea(const Shape& s)
{
    return kSecondsPerMinute * s.size * s.sigma * std::sqrt(2 * M_PI);
}

// Areas that an ideal perpendicular drop at the valley of the noise-free pair gives:
// the overlap of the two shapes is what it cannot undo.
void IdealDropAreas(const Shape& a, const Shape& b, double& first, double& second)
{
    double v = a.centre, best = 1e300;
    for (double x = a.centre; x <= b.centre; x += 1e-5) {
        const double y = synth::Value(a, x) + synth::Value(b, x);
        if (y < best) {
            best = y;
            v = x;
        }
    }
    first = GaussArea(a) * Phi((v - a.centre) / a.sigma) + GaussArea(b) * Phi((v - b.centre) / b.sigma);
    second = GaussArea(a) + GaussArea(b) - first;
}

DetectSettings Defaults(int algorithm)
{
    DetectSettings s;
    s.algorithm = algorithm;
    return s;
}

const PeakResult* Nearest(const std::vector<PeakResult>& peaks, double rt)
{
    const PeakResult* best = nullptr;
    for (const PeakResult& p : peaks)
        if (!p.negative && (!best || std::fabs(p.apexRT - rt) < std::fabs(best->apexRT - rt)))
            best = &p;
    return best && std::fabs(best->apexRT - rt) < 2 * kSigma ? best : nullptr;
}

struct PairCase {
    double resolution;
    double ratio;  // first height / second height
};

std::vector<PairCase> PairCases()
{
    std::vector<PairCase> v;
    for (double r : {0.8, 1.0, 1.25, 1.5})
        for (double q : {1.0, 2.0, 10.0})
            v.push_back({r, q});
    return v;
}

}  // namespace

class FusedPairs : public ::testing::TestWithParam<int> {};

// A pair is split at its valley by a perpendicular drop to the baseline under both
// peaks: the inner edges are one valley point labelled "Valley" and the two peaks share
// the baseline line, on every trace. From resolution 1.0 the mean area over the noise
// seeds is within 3 % of the analytic one (of the ideal drop where the overlap alone
// moves more than 2 % of a peak across the valley), 5 % for the small peak of a 10:1
// pair; single traces scatter by the noise (that peak has S/N 50 here).
TEST_P(FusedPairs, DropLineAtTheValley)
{
    const int algorithm = GetParam();
    PeakDetector det;
    const unsigned seeds[] = {11, 3, 17, 23, 41, 5, 29, 37};
    std::string table = std::string(kNames[algorithm]) + ": area error (%) against the analytic areas, mean over "
                        + std::to_string(std::size(seeds)) + " noise seeds [worst]\n"
                        "  resolution  ratio       first            second      (ideal drop: first second)\n";
    for (const PairCase& c : PairCases()) {
        const double h1 = 1000.0, h2 = h1 / c.ratio;
        const Shape a{Shape::Gauss, h1, 2.0, kSigma, 0};
        const Shape b{Shape::Gauss, h2, 2.0 + 4 * kSigma * c.resolution, kSigma, 0};
        double ideal1 = 0, ideal2 = 0;
        IdealDropAreas(a, b, ideal1, ideal2);
        const std::string what = std::string(kNames[algorithm]) + " R=" + std::to_string(c.resolution) + " "
                                 + std::to_string(int(c.ratio)) + ":1";
        double sum[2] = {0, 0}, worst[2] = {0, 0};
        int split = 0;
        for (unsigned seed : seeds) {
            const auto tr = synth::Make({a, b}, kPoints, 0.0, kDt, 50.0, 0.0, kNoise, seed);
            const auto& found = det.Detect(tr.t.data(), tr.y.data(), kPoints, Defaults(algorithm));
            const PeakResult* p1 = Nearest(found, a.centre);
            const PeakResult* p2 = Nearest(found, synth::LocalApex({a, b}, b, tr.t));
            if (!p1 || !p2 || p1 == p2) {
                EXPECT_LT(c.resolution, 1.0) << what << " seed " << seed << ": the pair is not split";
                continue;
            }
            ++split;
            const double e[2] = {100.0 * (p1->area / GaussArea(a) - 1.0), 100.0 * (p2->area / GaussArea(b) - 1.0)};
            for (int k = 0; k < 2; ++k) {
                sum[k] += e[k];
                worst[k] = std::fabs(e[k]) > std::fabs(worst[k]) ? e[k] : worst[k];
            }
            if (c.resolution < 1.0)
                continue;  // reported only: below resolution 1 the smaller peak may be a shoulder
            EXPECT_EQ(p1->right, p2->left) << what << " seed " << seed << ": the pair shares its valley point";
            EXPECT_EQ(p1->rightEdge, 1) << what << ": the first peak's right edge is a valley";
            EXPECT_EQ(p2->leftEdge, 1) << what << ": the second peak's left edge is a valley";
            // The drop goes to the common baseline: the valley's baseline lies on the line
            // from the pair's outer edges, near the true baseline (50), not on the signal.
            const double line12 = p1->leftBase + (p2->rightBase - p1->leftBase) * (p1->rightRT - p1->leftRT)
                    / (p2->rightRT - p1->leftRT);
            EXPECT_NEAR(p1->rightBase, line12, 1e-6 * h1) << what;
            EXPECT_NEAR(p2->leftBase, line12, 1e-6 * h1) << what;
            EXPECT_LT(std::fabs(p1->rightBase - 50.0), 0.02 * h2 + 3 * kNoise) << what << ": the drop reaches the baseline";
        }
        char line[200];
        if (split > 0)
            std::snprintf(line, sizeof line, "  %10.2f  %5.0f:1 %7.2f [%6.2f] %7.2f [%6.2f]   (%6.2f %6.2f)\n",
                          c.resolution, c.ratio, sum[0] / split, worst[0], sum[1] / split, worst[1],
                          100.0 * (ideal1 / GaussArea(a) - 1.0), 100.0 * (ideal2 / GaussArea(b) - 1.0));
        else
            std::snprintf(line, sizeof line, "  %10.2f  %5.0f:1   (not split)\n", c.resolution, c.ratio);
        table += line;
        if (c.resolution < 1.0 || split == 0)
            continue;
        const double ideal[2] = {ideal1, ideal2};
        const Shape* shape[2] = {&a, &b};
        for (int k = 0; k < 2; ++k) {
            const double exact = GaussArea(*shape[k]);
            const double target = std::fabs(ideal[k] / exact - 1.0) > 0.02 ? ideal[k] : exact;
            const double mean = exact * (1.0 + sum[k] / split / 100.0);
            // The small peak of a 10:1 pair: 5 % (its outer edge on the tail is the hardest
            // to place in this noise).
            const double tol = c.ratio > 2 && k == 1 ? 0.05 : 0.03;
            EXPECT_NEAR(mean, target, tol * target) << what << " peak " << k + 1 << ", mean over the seeds";
        }
    }
    std::printf("%s", table.c_str());
}

// A small peak on the tail of a large one is found as a peak of its own and skimmed off
// the tail: its area is its own (a drop to the common baseline would give it the tail
// under and after it, several times its area; a straight skim line cut a third of it
// off), and the large peak keeps its tail.
TEST_P(FusedPairs, SmallPeakOnATail)
{
    const int algorithm = GetParam();
    PeakDetector det;
    const Shape big{Shape::Emg, 2000, 1.5, kSigma, 0.15};
    const Shape small{Shape::Gauss, 60, 2.2, kSigma, 0};
    const auto tr = synth::Make({big, small}, kPoints, 0.0, kDt, 50.0, 0.0, 0.1, 5);
    const auto& found = det.Detect(tr.t.data(), tr.y.data(), kPoints, Defaults(algorithm));
    const PeakResult* pb = Nearest(found, synth::LocalApex({big, small}, big, tr.t));
    const PeakResult* ps = Nearest(found, synth::LocalApex({big, small}, small, tr.t));
    std::printf("%s: tail case, large peak %.2f %%, small peak %.2f %%\n", kNames[algorithm],
                pb ? 100.0 * (pb->area / (kSecondsPerMinute * big.size) - 1.0) : NAN, ps ? 100.0 * (ps->area / GaussArea(small) - 1.0) : NAN);
    ASSERT_NE(pb, nullptr);
    ASSERT_NE(ps, nullptr);
    ASSERT_NE(pb, ps);
    EXPECT_GT(ps->area, 0);
    EXPECT_NEAR(ps->area, GaussArea(small), 0.1 * GaussArea(small));
    EXPECT_NEAR(pb->area, kSecondsPerMinute * big.size, 0.05 * kSecondsPerMinute * big.size);
}

// Noise around one peak: whatever passes the thresholds is a peak of some width and a
// positive area, never a single scan.
TEST_P(FusedPairs, NoBlipsOfZeroWidth)
{
    const int algorithm = GetParam();
    PeakDetector det;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const Shape s{Shape::Gauss, 100, 3.0, kSigma, 0};
        const auto tr = synth::Make({s}, kPoints, 0.0, kDt, 20.0, 0.0, 2.0, seed);
        for (int smoothing : {1, 3}) {
            DetectSettings ds = Defaults(algorithm);
            ds.smoothingPoints = smoothing;
            for (const PeakResult& p : det.Detect(tr.t.data(), tr.y.data(), kPoints, ds)) {
                EXPECT_GE(p.right - p.left, 2) << kNames[algorithm] << " seed " << seed << " at " << p.apexRT;
                EXPECT_GT(std::fabs(p.area), 0) << kNames[algorithm] << " seed " << seed << " at " << p.apexRT;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllDetectors, FusedPairs, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kNames[i.param]); });
