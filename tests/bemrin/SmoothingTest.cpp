// Two moving averages made in one pass give the bits each gives alone: windows of either
// width first, equal and even widths, and traces shorter than one or both windows.

#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct TwoWidths {
    int n, pointsA, pointsB;
};

TEST(Smoothing, TwoMovingAveragesInOnePassGiveTheBitsOfEachAlone)
{
    const TwoWidths cases[] = {
        {3000, 3, 11}, {3000, 11, 3}, {200, 4, 9}, {50, 3, 3}, {50, 1, 11},
        {12, 3, 13},   {7, 7, 5},     {5, 3, 7},   {3, 3, 5}, {2, 3, 5},
    };
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 37.0);
    for (const TwoWidths& c : cases) {
        // A large level under the noise: every addition rounds, so a sum taken in
        // another order shows in the last bits.
        std::vector<double> y(size_t(c.n));
        for (double& v : y)
            v = 1e6 + noise(gen);
        std::vector<double> a1(y.size(), -1), b1(y.size(), -1), a2(y.size(), -2), b2(y.size(), -2);
        bemrin::MovingAverage(y.data(), a1.data(), c.n, c.pointsA);
        bemrin::MovingAverage(y.data(), b1.data(), c.n, c.pointsB);
        bemrin::MovingAverages(y.data(), c.n, a2.data(), c.pointsA, b2.data(), c.pointsB);
        const std::string what = std::to_string(c.n) + " points, widths " + std::to_string(c.pointsA) + " and "
                                 + std::to_string(c.pointsB);
        EXPECT_EQ(0, std::memcmp(a1.data(), a2.data(), y.size() * sizeof(double))) << what;
        EXPECT_EQ(0, std::memcmp(b1.data(), b2.data(), y.size() * sizeof(double))) << what;
    }
}

}  // namespace
