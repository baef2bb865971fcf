// The options dialog runs through the prompt service by id; accepted values reach the
// display, a cancelled dialog changes nothing.
#include "PlotFixture.h"

#include "platform/PromptService.h"
#include "platform/gui/QtPrompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Options() on a display set is run against two prompt services: a scripted one that returns
// prepared values, and the Qt one whose real dialogs are worked by timers. A ScopedPrompts object
// puts the service in place for the rest of the test, and the outcome is read back from the
// display's look and normalization mode. The record tests skip the dialog and pass whole option
// records through the displays.
TEST(OptionsTest, AcceptedChangesTheDisplayCancelledChangesNothing)
{
    CrawDisplaySet set;
    // A copy, so later changes to the look do not alter the values compared against.
    const ChroDisplayOptions before = set.Chro().Look();
    platform::ScriptedPrompts prompts;
    // Declared after the service it installs, so it is destroyed first and the service outlives
    // its use.
    platform::ScopedPrompts scope(prompts);
    // The cancelled answer carries values that differ from the current ones; applying them would
    // show in the comparison below.
    prompts.ExpectDialog(QStringLiteral("ChroDisplayOptions"), platform::IDCANCEL,
                         {{"labelArea", 1}, {"normMode", 2}});
    EXPECT_EQ(set.Options(), 0);
    ChroDisplayOptions after;
    set.Chro().GetDisplayOptions(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(set.Chro().GetNormMode(), 0);

    // The value 9 for the decimals is out of range on purpose, and labelTime is left out to show
    // that a missing value keeps the old setting.
    prompts.ExpectDialog(QStringLiteral("ChroDisplayOptions"), platform::IDOK,
                         {{"labelArea", 1}, {"labelDecimals", 9}, {"normMode", 2}, {"traceColor", 0xFF0000u},
                          {"yAxisName", QStringLiteral("Counts")}});
    EXPECT_EQ(set.Options(), 1);
    EXPECT_EQ(set.Chro().Look().m_nLabelArea, 1);
    EXPECT_EQ(set.Chro().Look().m_nRTLabelDecimals, 6) << "decimals are kept within 0..6";
    EXPECT_EQ(set.Chro().Look().m_crTrace[0], 0xFF0000u);
    EXPECT_EQ(set.Chro().Look().m_strYAxisName, QStringLiteral("Counts"));
    EXPECT_EQ(set.Chro().GetNormMode(), 2);
    EXPECT_EQ(set.Chro().Look().m_nLabelTime, before.m_nLabelTime) << "values the dialog did not hand back stay";
    EXPECT_TRUE(prompts.Failures().isEmpty());
    // The count is asserted first because the next line reads the second question.
    ASSERT_EQ(prompts.Questions().size(), 2);
    // The dialog is handed the current settings as its starting values.
    EXPECT_EQ(prompts.Questions()[1].in.value("labelTime").toInt(), before.m_nLabelTime);
}

}  // namespace

// The records the application keeps go in and out unchanged; the normalization is the
// display's mode.
TEST(OptionsTest, RecordsRoundTripThroughTheDisplays)
{
    CrawDisplaySet set;
    ChroDisplayOptions chro = DefaultChroDisplayOptions();
    chro.m_nLabelArea = 1;
    chro.m_crTrace[5] = 0x123456;
    chro.m_strYAxisName = QStringLiteral("Counts");
    chro.m_nNormalMode = 2;
    set.Chro().SetDisplayOptions(chro);
    EXPECT_EQ(set.Chro().GetNormMode(), 2);
    ChroDisplayOptions back;
    set.Chro().GetDisplayOptions(back);
    EXPECT_EQ(back, chro);
    // The stored record said 2. Reading back 0 shows that the mode comes from the display and not
    // from a kept copy of the record.
    set.Chro().SetNormMode(0);
    set.Chro().GetDisplayOptions(back);
    EXPECT_EQ(back.m_nNormalMode, 0);

    SpecDisplayOptions spec = DefaultSpecDisplayOptions();
    spec.m_nLabelDecimals = 4;
    spec.m_dMaxY = 55.0;
    set.Spec().SetDisplayOptions(spec);
    EXPECT_EQ(set.Spec().DisplayDecimal(), 4);
    SpecDisplayOptions specBack;
    set.Spec().GetDisplayOptions(specBack);
    EXPECT_EQ(specBack, spec);
}

namespace {

// The real options dialog: its background button opens the colour dialog, which is
// drawn in the platform's style (light, readable) even while the chosen background is
// black, and its choice becomes the button's colour.
TEST(OptionsTest, TheColourDialogIsReadableOverABlackBackgroundSetting)
{
    platform::QtPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    CrawDisplaySet set;
    set.Chro().Look().m_crBack = 0x000000;
    set.Chro().Look().m_crTrace[0] = 0x000000;

    bool sawColourDialog = false;
    double lightShare = 0.0;
    // Queued before Options(), which does not return until its modal dialog closes. The timer
    // fires inside the dialog's own event loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        QDialog* options = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(options, nullptr);
        auto* back = options->findChild<QPushButton*>(QStringLiteral("backColor"));
        ASSERT_NE(back, nullptr);
        // The same order again: the click below blocks in the colour dialog, so the code that
        // works that dialog must be queued before the click.
        QTimer::singleShot(0, [&, options] {
            auto* colour = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(colour, nullptr);
            sawColourDialog = true;
            const QImage shot = colour->grab().toImage();
            // Samples every fourth pixel in both directions and takes the share with a grey value
            // above 128; an empty grab gives 0.
            int light = 0, all = 0;
            for (int y = 0; y < shot.height(); y += 4)
                for (int x = 0; x < shot.width(); x += 4, ++all)
                    light += qGray(shot.pixel(x, y)) > 128 ? 1 : 0;
            lightShare = all ? double(light) / all : 0.0;
            colour->setCurrentColor(QColor(10, 20, 30));
            colour->accept();
            // Put off once more so that the colour dialog can return and the button can take its
            // colour before it is read.
            QTimer::singleShot(0, [options] {
                auto* back = options->findChild<QPushButton*>(QStringLiteral("backColor"));
                // QColor(10, 20, 30) is 0x0A, 0x14, 0x1E, and red is the low byte, so the word is
                // 0x1E140A.
                EXPECT_EQ(back->property("colorRef").toUInt(), 0x1E140Au);
                options->accept();
            });
        });
        QTest::mouseClick(back, Qt::LeftButton);
    });
    EXPECT_EQ(set.Options(), 1);
    EXPECT_TRUE(sawColourDialog);
    EXPECT_GT(lightShare, 0.5) << "the colour dialog is drawn dark";
    EXPECT_EQ(set.Chro().Look().m_crBack, 0x1E140Au);
}

}  // namespace
