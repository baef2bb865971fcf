// Tops of one or two points on a dense trace of noise that holds other spikes as high: no
// peaks under Sorvane and Plainpeak, while a narrow real peak (several points above half
// its height) on the same trace stays.

#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kNoise = 100.0;
constexpr double kCentre = 2.0;  // minutes
constexpr double kSecondsPerPoint = 0.5;  // the expected width (10 s) holds 20 points

struct SpikeCase {
    const char* name;
    double peakHeight;    // in noise units, at kCentre
    double peakSigmaSec;  // 0: a one-point spike
    bool kept;
};

std::vector<SpikeCase> Cases()
{
    return {
        {"one-point spike", 5.0, 0, false},
        // FWHM 2.4 s: some five points above half its height, bounds about half the
        // expected width.
        {"narrow real peak", 7.0, 1.0, true},
    };
}

// White noise on a level baseline, one-point spikes of the case's height far from the
// centre (at a sixth, a third, two thirds and five sixths of the trace), and the case's peak.
void MakeTrace(const SpikeCase& c, unsigned seed, std::vector<double>& t, std::vector<double>& y)
{
    const int n = int(std::lround(150.0 / kSecondsPerPoint));
    std::mt19937 gen(seed);
    std::normal_distribution<double> gauss(0.0, kNoise);
    t.assign(size_t(n), 0);
    y.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        t[size_t(i)] = kCentre + (i - n / 2) * kSecondsPerPoint / 60.0;
        y[size_t(i)] = 1000.0 + gauss(gen);
        if (c.peakSigmaSec > 0) {
            const double z = (t[size_t(i)] - kCentre) * 60.0 / c.peakSigmaSec;
            y[size_t(i)] += c.peakHeight * kNoise * std::exp(-0.5 * z * z);
        }
    }
    if (c.peakSigmaSec <= 0)
        y[size_t(n / 2)] += c.peakHeight * kNoise;
    for (int at : {n / 6, n / 3, 2 * n / 3, 5 * n / 6})
        y[size_t(at)] += c.peakHeight * kNoise;
}

}  // namespace

TEST(NoiseSpikes, SpikesOfADenseTraceAreNoPeaksNarrowPeaksStay)
{
    bemrin::PeakDetector det;
    for (const SpikeCase& c : Cases())
        for (int algorithm : {0, 3})
            for (unsigned seed = 1; seed <= 5; ++seed) {
                std::vector<double> t, y;
                MakeTrace(c, seed, t, y);
                bemrin::DetectSettings s;
                s.algorithm = algorithm;
                s.expectedWidthSec = 10;
                const auto& peaks = det.Detect(t.data(), y.data(), int(t.size()), s);
                int near = 0;
                for (const bemrin::PeakResult& p : peaks)
                    near += !p.negative && std::fabs(p.apexRT - kCentre) * 60.0 < 3.0;
                EXPECT_EQ(near, c.kept ? 1 : 0) << c.name << ", algorithm " << algorithm << ", seed " << seed;
            }
}
