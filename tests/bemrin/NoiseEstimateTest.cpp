// The trace noise away from the peaks: Gaussian noise under peaks that fill a good part of
// the trace, noise that grows on a peak's top, sparse counts between zeros (the demo's
// mass traces), a trace of zeros around two counts, and a drifting baseline.

#include "Synthetic.h"
#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct NoiseCase {
    const char* name;
    std::vector<double> y;
    double low, high;  // the RMS expected
};

std::vector<double> Gaussian(int n, double sd, unsigned seed, double level = 100.0, double slope = 0.0)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> nd(0.0, sd);
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = level + slope * i + nd(gen);
    return y;
}

std::vector<NoiseCase> Cases()
{
    std::vector<NoiseCase> v;
    v.push_back({"gaussian noise", Gaussian(3000, 5.0, 1), 4.5, 5.5});
    v.push_back({"gaussian noise, short trace", Gaussian(120, 5.0, 2), 4.0, 6.0});
    v.push_back({"steep drift", Gaussian(600, 5.0, 3, 100.0, 40.0), 4.5, 5.5});
    {
        // A peak 40 % of the trace wide whose noise is a tenth of its signal (10,000 at
        // its top): near the baseline's noise (5), far from the top's.
        std::vector<double> y = Gaussian(130, 5.0, 4);
        std::mt19937 gen(5);
        std::normal_distribution<double> nd(0.0, 1.0);
        for (int i = 0; i < 130; ++i) {
            const double z = (i - 65) / 13.0;
            const double s = 1e5 * std::exp(-0.5 * z * z);
            y[size_t(i)] += s + 0.1 * s * nd(gen);
        }
        v.push_back({"noisy top over 40 % of a short trace", y, 3.5, 30.0});
    }
    {
        // Counts of 100 to 150 at 15 % of the points, zeros elsewhere: an RMS of about 45.
        std::mt19937 gen(6);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<double> y(300);
        for (double& x : y)
            x = u(gen) < 0.15 ? std::floor(100.0 + 50.0 * u(gen)) : 0.0;
        v.push_back({"sparse counts between zeros", y, 20.0, 70.0});
    }
    v.push_back({"zeros around two counts", {2358, 0, 0, 0, 0, 0, 0, 5957}, 0.0, 0.0});
    return v;
}

}  // namespace

TEST(NoiseEstimate, TheBaselinesNoiseAwayFromPeaks)
{
    std::vector<double> scratch;
    for (const NoiseCase& c : Cases()) {
        const bemrin::NoiseInfo ni = bemrin::EstimateNoise(c.y.data(), int(c.y.size()), scratch, true);
        EXPECT_GE(ni.rms, c.low) << c.name;
        EXPECT_LE(ni.rms, c.high) << c.name;
        // Peak to peak of Gaussian noise over a few dozen points: a few RMS.
        if (c.low > 0) {
            EXPECT_GT(ni.p2p, ni.rms) << c.name;
        }
    }
}

// The S/N of a peak on the demo's kind of trace (sparse noise counts on a mass trace) is
// its height over that noise, not the figure of a trace without noise.
TEST(NoiseEstimate, SignalToNoiseOnSparseCounts)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const synth::Shape peak{synth::Shape::Gauss, 5000, 2.0, 0.035, 0};
    std::vector<double> t(300), y(300);
    for (int i = 0; i < 300; ++i) {
        t[size_t(i)] = 1.0 + i / 60.0;
        y[size_t(i)] = synth::Value(peak, t[size_t(i)]) + (u(gen) < 0.15 ? std::floor(100.0 + 50.0 * u(gen)) : 0.0);
    }
    bemrin::PeakDetector det;
    bemrin::DetectSettings s;
    s.smoothingPoints = 3;
    const auto& found = det.Detect(t.data(), y.data(), 300, s);
    ASSERT_FALSE(found.empty());
    const bemrin::PeakResult* best = &found.front();
    for (const bemrin::PeakResult& p : found)
        if (p.height > best->height)
            best = &p;
    EXPECT_NEAR(best->apexRT, 2.0, 0.02);
    EXPECT_GT(best->sn, 20);
    EXPECT_LT(best->sn, 1000);
}
