// A found peak must stand out of its local background for several readings: a lone high
// reading or a cluster of two at S/N about 5 on a flat noisy trace is no peak, with no
// other spike on the trace to compare it with, while a real narrow peak of five readings
// and more above half its height stays; on a trace of single ions a reading of four ions
// among scattered single ones is no peak, and a weak peak of counts whose readings hold an
// empty one stays.

#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kCentre = 2.0;           // minutes
constexpr double kSecondsPerPoint = 0.6;  // the expected width (10 s) holds about 17 points

struct TopCase {
    const char* name;
    bool counts;                // whole ions of kIon (else Gaussian noise of kNoise on 1000)
    std::vector<double> top;    // added at the centre, reading by reading (noise units or ions)
    double peakSigmaSec;        // > 0: a Gaussian peak of top[0] at the centre instead
    bool kept;
};

constexpr double kNoise = 100.0;
constexpr double kIon = 54.5;

std::vector<TopCase> Cases()
{
    return {
        {"one reading at S/N 5", false, {5.0}, 0, false},
        {"two readings at S/N 5", false, {5.0, 5.0}, 0, false},
        // FWHM 2.8 s: about five readings above half its height.
        {"narrow real peak, S/N 7", false, {7.0}, 1.2, true},
        {"one reading of four ions among single ions", true, {4.0}, 0, false},
        {"weak peak of counts with an empty reading", true, {2, 3, 0, 4, 3, 2, 2}, 0, true},
    };
}

void MakeTrace(const TopCase& c, unsigned seed, std::vector<double>& t, std::vector<double>& y)
{
    const int n = int(std::lround(120.0 / kSecondsPerPoint));
    std::mt19937 gen(seed);
    std::normal_distribution<double> gauss(0.0, kNoise);
    std::bernoulli_distribution ion(0.08);
    t.assign(size_t(n), 0);
    y.assign(size_t(n), 0);
    const int mid = n / 2;
    for (int i = 0; i < n; ++i) {
        t[size_t(i)] = kCentre + (i - mid) * kSecondsPerPoint / 60.0;
        y[size_t(i)] = c.counts ? (ion(gen) ? kIon : 0.0) : 1000.0 + gauss(gen);
        if (c.peakSigmaSec > 0) {
            const double z = (t[size_t(i)] - kCentre) * 60.0 / c.peakSigmaSec;
            y[size_t(i)] += c.top[0] * kNoise * std::exp(-0.5 * z * z);
        }
    }
    if (c.peakSigmaSec > 0)
        return;
    const int from = mid - int(c.top.size()) / 2;
    for (size_t k = 0; k < c.top.size(); ++k) {
        double& v = y[size_t(from) + k];
        v = c.counts ? c.top[k] * kIon : v + c.top[k] * kNoise;
    }
}

}  // namespace

TEST(Standout, ATopOfOneOrTwoReadingsIsNoPeakANarrowPeakStays)
{
    bemrin::PeakDetector det;
    for (const TopCase& c : Cases())
        for (int algorithm : {0, 3})
            for (unsigned seed = 1; seed <= 5; ++seed) {
                std::vector<double> t, y;
                MakeTrace(c, seed, t, y);
                bemrin::DetectSettings s;
                s.algorithm = algorithm;
                s.expectedWidthSec = 10;
                s.snThreshold = 3;
                const auto& peaks = det.Detect(t.data(), y.data(), int(t.size()), s);
                int near = 0;
                for (const bemrin::PeakResult& p : peaks)
                    near += !p.negative && std::fabs(p.apexRT - kCentre) * 60.0 < 3.0;
                EXPECT_EQ(near, c.kept ? 1 : 0) << c.name << ", algorithm " << algorithm << ", seed " << seed;
            }
}
