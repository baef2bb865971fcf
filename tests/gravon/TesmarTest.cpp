// The post-processing mass limits from the suite's settings, and shortened texts.
#include "GridTestSupport.h"

#include "platform/Profile.h"
#include "suite/setlan/Setlan.h"
#include "suite/tesmar/FitStringToWidth.h"
#include "suite/tesmar/core/PostProcessingMassLimits.h"

#include <QFontMetrics>
#include <QTemporaryDir>

namespace {

// Limits are accepted or rejected as a pair: for "-5" and "100" the expected maximum is 10000, not
// 100, though only the minimum is bad.
TEST(PostProcessingMassLimits, FromTheSettingsOrTheDefaults) {
    struct Case { const char* lo; const char* hi; double min; double max; };
    const Case cases[] = {
        {nullptr, nullptr, 1.0, 10000.0},
        {"50", "1500", 50.0, 1500.0},
        {"1500", "50", 1.0, 10000.0},     // crossed
        {"-5", "100", 1.0, 10000.0},      // negative
        {"abc", "100", 1.0, 10000.0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        platform::SetProfileRoot(dir.path());
        // A null minimum writes neither value, so that row tests the defaults; the inner scope
        // destroys the key before the limits are built.
        if (c.lo) {
            CFRegKey key(HKEY_CURRENT_USER, "Suite Settings\\Post Processing", 1, 1);
            key.WriteStr("Minimum Mass", c.lo);
            key.WriteStr("Maximum Mass", c.hi);
        }
        const CPostProcessingMassLimits limits;
        EXPECT_EQ(limits.GetMinMassLimit(), c.min) << (c.lo ? c.lo : "none");
        EXPECT_EQ(limits.GetMaxMassLimit(), c.max) << (c.lo ? c.lo : "none");
        // The root is reset while the directory still exists, since QTemporaryDir deletes it when
        // the iteration ends.
        platform::SetProfileRoot(QString());
    }
}

TEST(FitStringToWidth, ShortensWithDotsOnlyWhenNeeded) {
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const QString name = "Benzo[a]pyrene-d12 internal standard";
    const int full = fm.horizontalAdvance(name);
    // A width exactly equal to the text's counts as fitting.
    EXPECT_EQ(FitStringToWidth(name, font, full), name);
    const QString half = FitStringToWidth(name, font, full / 2);
    EXPECT_TRUE(half.endsWith("...")) << half.toStdString();
    // Without its three dots, the result must be an unaltered beginning of the name.
    EXPECT_TRUE(name.startsWith(half.chopped(3)));
    EXPECT_LE(fm.horizontalAdvance(half), full / 2);
    // With no room even for the dots, the result is empty.
    EXPECT_EQ(FitStringToWidth(name, font, 0), "");
    EXPECT_EQ(FitStringToWidth("", font, 0), "");
}

} // namespace
