// The options dialog runs through the prompt service by id; accepted values reach the
// display, a cancelled dialog changes nothing.
#include "PlotFixture.h"

#include "platform/PromptService.h"

namespace {

TEST(OptionsTest, AcceptedChangesTheDisplayCancelledChangesNothing)
{
    CrawDisplaySet set;
    const ChroLook before = set.Chro().Look();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    prompts.ExpectDialog(QStringLiteral("ChroDisplayOptions"), platform::IDCANCEL,
                         {{"labelArea", 1}, {"normMode", 2}});
    EXPECT_EQ(set.Options(), 0);
    EXPECT_EQ(set.Chro().Look(), before);
    EXPECT_EQ(set.Chro().GetNormMode(), 0);

    prompts.ExpectDialog(QStringLiteral("ChroDisplayOptions"), platform::IDOK,
                         {{"labelArea", 1}, {"labelDecimals", 9}, {"normMode", 2}, {"traceColor", 0xFF0000u},
                          {"yAxisName", QStringLiteral("Counts")}});
    EXPECT_EQ(set.Options(), 1);
    EXPECT_EQ(set.Chro().Look().labelArea, 1);
    EXPECT_EQ(set.Chro().Look().labelDecimals, 6) << "decimals are kept within 0..6";
    EXPECT_EQ(set.Chro().Look().traceColor, 0xFF0000u);
    EXPECT_EQ(set.Chro().Look().yAxisName, QStringLiteral("Counts"));
    EXPECT_EQ(set.Chro().GetNormMode(), 2);
    EXPECT_EQ(set.Chro().Look().labelTime, before.labelTime) << "values the dialog did not hand back stay";
    EXPECT_TRUE(prompts.Failures().isEmpty());
    ASSERT_EQ(prompts.Questions().size(), 2);
    EXPECT_EQ(prompts.Questions()[1].in.value("labelTime").toInt(), before.labelTime);
}

}  // namespace
