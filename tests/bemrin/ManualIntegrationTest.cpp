// Manual integration between two drawn baseline points: which point is the apex when the
// signal both rises over and dips under the drawn line.

#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct ApexCase {
    const char* name;
    double rise;    // height of a gaussian hump at 2.0 min over the drawn line
    double dip;     // depth of a gaussian dip at 2.3 min under it
    double wobble;  // amplitude of a sine ripple over the whole trace
    double apexRT;  // expected apex time
    bool positive;  // expected sign of the height
};

TEST(ManualIntegration, TheApexIsTheHighestPointOverTheLineUnlessThePeakIsNegative)
{
    const ApexCase cases[] = {
        // A hump beside a dip about as deep (a noisy trace, the line drawn under the hump).
        {"hump-beside-dip", 1754.0, 1922.0, 0.0, 2.0, true},
        {"hump-beside-deeper-dip", 1000.0, 1900.0, 0.0, 2.0, true},
        {"hump-alone", 5000.0, 0.0, 0.0, 2.0, true},
        // A line drawn over a negative peak: the ripple rises a little over the line.
        {"negative-peak", 0.0, 1000.0, 5.0, 2.3, false},
        {"dip-beside-small-hump", 300.0, 1000.0, 0.0, 2.3, false},
    };
    std::vector<double> t, y;
    for (int i = 0; i <= 300; ++i) {
        const double ti = 1.5 + i * 0.005;
        t.push_back(ti);
    }
    for (const ApexCase& c : cases) {
        SCOPED_TRACE(c.name);
        y.clear();
        for (double ti : t)
            y.push_back(1000.0 + c.rise * std::exp(-0.5 * std::pow((ti - 2.0) / 0.03, 2))
                        - c.dip * std::exp(-0.5 * std::pow((ti - 2.3) / 0.03, 2))
                        + c.wobble * std::sin(ti * 200.0));
        bemrin::PeakResult p;
        ASSERT_TRUE(bemrin::ManualIntegrate(t.data(), y.data(), int(t.size()), 1.8, 1000.0, 2.5, 1000.0, 10.0, p));
        EXPECT_NEAR(p.apexRT, c.apexRT, 0.006);
        EXPECT_EQ(p.height > 0, c.positive) << p.height;
    }
}

}  // namespace
