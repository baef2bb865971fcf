// Peaks on traces of sparse counts (an SRM transition that records single ions): a burst
// of a few single ions is no peak for any detector that judges by S/N, a small peak of
// counts is found, and a trace that is not counts is judged by its S/N alone.

#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kIon = 109.7;  // the signal of one ion, recorded rounded

struct CountCase {
    const char* name;
    double background;      // ions a point
    double peakIons;        // ions of a Gaussian peak at 2.0 min (0: none)
    double peakSigmaMin;
    std::vector<std::pair<int, int>> burst;  // (point, ions) added over the background
    bool counts;            // recorded as whole ions (else Gaussian noise of the same spread)
    int expected;           // peaks within 0.1 min of 2.0 min
    std::vector<int> algorithms = {0, 1, 3};
};

// Kelvo asks a peak for ten times the noise (its own setting): the small peaks are below it.
const std::vector<int> kNotKelvo = {0, 3};

std::vector<CountCase> Cases()
{
    return {
        {"burst of 2, 2 and 1 ions, one ion in ten points", 0.1, 0, 0, {{150, 2}, {151, 2}, {153, 1}}, true, 0},
        {"small peak of 40 ions on single ions", 0.3, 40, 0.06, {}, true, 1, kNotKelvo},
        {"small peak of 25 ions, almost no background", 0.05, 25, 0.06, {}, true, 1, kNotKelvo},
        {"small peak of 150 ions on 5 ions a point", 5.0, 150, 0.06, {}, true, 1, kNotKelvo},
        {"not counts: small peak on Gaussian noise", 0.3, 40, 0.06, {}, false, 1, kNotKelvo},
    };
}

void MakeTrace(const CountCase& c, unsigned seed, std::vector<double>& t, std::vector<double>& y)
{
    constexpr int n = 300;
    std::mt19937 gen(seed);
    t.assign(n, 0);
    y.assign(n, 0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        t[size_t(i)] = 1.0 + i / 150.0;  // 0.4 s a point
        const double z = (t[size_t(i)] - 2.0) / std::max(1e-9, c.peakSigmaMin);
        // Ions expected at the point: the peak's share of its ions, and the background.
        const double share = c.peakIons > 0 ? c.peakIons * std::exp(-0.5 * z * z) / (c.peakSigmaMin * 150.0 * 2.5066) : 0;
        const double mean = c.background + share;
        double v;
        if (c.counts) {
            std::poisson_distribution<int> pois(mean);
            v = std::round(pois(gen) * kIon);
        } else {
            v = 1000.0 + (mean + 0.25 * gauss(gen)) * kIon;
        }
        y[size_t(i)] = v;
    }
    for (const auto& [i, ions] : c.burst)
        y[size_t(i)] += std::round(ions * kIon);
}

}  // namespace

TEST(CountSignificance, BurstsAreNoPeaksSmallPeaksStay)
{
    bemrin::PeakDetector det;
    for (const CountCase& c : Cases())
        for (int algorithm : c.algorithms)
            for (unsigned seed = 1; seed <= 5; ++seed) {
                std::vector<double> t, y;
                MakeTrace(c, seed, t, y);
                bemrin::DetectSettings s;
                s.algorithm = algorithm;
                s.expectedWidthSec = 20;
                const auto& peaks = det.Detect(t.data(), y.data(), int(t.size()), s);
                int near = 0;
                for (const bemrin::PeakResult& p : peaks)
                    near += !p.negative && std::fabs(p.apexRT - 2.0) < 0.1;
                EXPECT_EQ(near, c.expected) << c.name << ", algorithm " << algorithm << ", seed " << seed;
            }
}

TEST(CountSignificance, QuantumOfACountingTrace)
{
    struct QuantumCase {
        const char* name;
        std::vector<double> y;
        double expected;  // 0: not counts
    };
    std::vector<QuantumCase> cases;
    auto ions = [](std::vector<int> k, double q) {
        std::vector<double> v;
        for (int x : k)
            v.push_back(std::round(x * q));
        return v;
    };
    const std::vector<int> sparse = {0, 1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 1, 0, 2, 0,
                                     0, 1, 0, 5, 1, 0, 40, 0, 1, 0, 2, 0, 0, 1, 0, 3, 0};
    cases.push_back({"single ions of 109.7, rounded", ions(sparse, 109.7), 109.7});
    cases.push_back({"whole numbers", ions(sparse, 1.0), 1.0});
    // No single ion recorded: the smallest value is several.
    cases.push_back({"no value below six ions", ions({6, 7, 9, 12, 8, 6, 10, 7, 11, 9, 8, 13, 7, 6, 14}, 104.4), 104.4});
    std::vector<double> noisy;
    std::mt19937 gen(3);
    std::normal_distribution<double> nd(500.0, 80.0);
    for (int i = 0; i < 200; ++i)
        noisy.push_back(nd(gen));
    cases.push_back({"Gaussian noise", noisy, 0});
    // Every value near one level (a baseline far above zero): one multiple only.
    std::vector<double> level;
    std::normal_distribution<double> small(1000.0, 27.0);
    for (int i = 0; i < 200; ++i)
        level.push_back(small(gen));
    cases.push_back({"a baseline far above zero", level, 0});
    std::vector<double> negative = ions(sparse, 50.0);
    negative[3] = -50;
    cases.push_back({"a negative value", negative, 0});
    cases.push_back({"too few points", ions({0, 1, 0, 2, 1}, 50.0), 0});
    for (const QuantumCase& c : cases) {
        const double q = bemrin::CountQuantum(c.y.data(), int(c.y.size()));
        if (c.expected > 0) {
            EXPECT_NEAR(q, c.expected, 0.01 * c.expected) << c.name;
        } else {
            EXPECT_EQ(q, 0.0) << c.name;
        }
    }
}

TEST(CountSignificance, TailOfTheCountsOnAPeak)
{
    struct TailCase {
        double s, total, share, expected;
    };
    // Exact binomial tails, the normal regime, and the cases without any excess.
    const std::vector<TailCase> cases = {
        {8, 10, 0.5, 56.0 / 1024.0},
        {10, 10, 0.5, 1.0 / 1024.0},
        {3, 3, 0.1, 0.001},
        {5, 10, 0.5, 1.0},       // at the mean: no excess
        {0, 10, 0.5, 1.0},
        {11, 10, 0.5, 0.0},
        {600, 1000, 0.5, 0.5 * std::erfc((599.5 - 500.0) / std::sqrt(250.0) / std::sqrt(2.0))},
    };
    for (const TailCase& c : cases) {
        const double p = bemrin::CountTail(c.s, c.total, c.share);
        EXPECT_NEAR(p, c.expected, 1e-9 + 1e-6 * c.expected) << c.s << " of " << c.total << " at " << c.share;
    }
}
