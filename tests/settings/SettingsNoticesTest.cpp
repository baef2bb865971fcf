// The four settings notices: which bit each answer clears (scripted), and their windows
// through real clicks and keys.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "SettingsQtEnvironment.h"
#include "app/core/MerovanApp.h"
#include "appgui/ModalDriver.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "platform/gui/QtPrompts.h"
#include "resources/Warnings.h"
#include "settings/SettingsNotices.h"

// Runs the same table of four notices through two kinds of prompt: a scripted one, which supplies
// the dialog's result and the state of its box, and real Qt windows, which are clicked and typed
// into. The fixture puts a document in theApp, and the tests read the outcome from that document's
// warning mask. The tests that open windows call RegisterSettingsNotices and put QtPrompts in
// scope before they run a notice. The environment is registered during static initialisation, so
// it is in place before the tests start, and the test framework owns it.
static ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SettingsQtEnvironment);

namespace {

using platform::IDCANCEL;
using platform::IDOK;

// The dialogs are separate classes, so run hides the type behind a callable, and each call builds
// a new dialog.
struct Notice {
    const char* id;
    unsigned bit;
    const char* box;
    std::function<int()> run;
};

// The order matters: the window cases below pick a notice by its index here.
const Notice kNotices[] = {
    {"10740", kWarnSharedSample, "check10777", [] { return CSharedSampleDlg().DoModal(); }},
    {"10957", kWarnDetectorType, "check10958", [] { return CPeakDetectionWarningDlg().DoModal(); }},
    {"10742", kWarnSmoothing, "check10774", [] { return CSmoothingDlg().DoModal(); }},
    {"10743", kWarnAutoAdjust, "check10773", [] { return CAutoAdjustDlg().DoModal(); }},
};

class SettingsNotices : public ::testing::Test {
protected:
    // The profile root points at the temporary folder before the document is built. theApp gets
    // only a plain pointer; the fixture keeps ownership.
    SettingsNotices() {
        platform::SetProfileRoot(m_profile.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        theApp.SetDocument(doc.get());
    }
    // The document goes while the temporary profile is still in force; the folder itself is
    // removed after this body, with the members.
    ~SettingsNotices() override {
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    QTemporaryDir m_profile;
    std::unique_ptr<CMerovanDoc> doc;
};

TEST_F(SettingsNotices, OnlyOkWithTheBoxClearsTheNoticesOwnBit) {
    struct Answer { int result; bool tick; bool cleared; };
    const Answer answers[] = {{IDOK, true, true}, {IDOK, false, false}, {IDCANCEL, true, false}, {IDCANCEL, false, false}};
    for (const Notice& n : kNotices) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(n.id) + (a.result == IDOK ? " OK" : " Cancel") + (a.tick ? " ticked" : ""));
            // Each answer starts from the full mask. Without this, the bit cleared by the first
            // answer (OK, ticked) would still be missing when the second (OK, unticked) expects it
            // set.
            doc->ResetWarnings();
            platform::ScriptedPrompts prompts;
            platform::ScopedPrompts scope(prompts);
            prompts.ExpectDialog(QString::fromLatin1(n.id), a.result, {{"DontShowAgain", a.tick}});
            EXPECT_EQ(n.run(), a.result);
            EXPECT_EQ(prompts.Failures(), QStringList());
            // The other bits of the mask stay as they were.
            EXPECT_EQ(doc->GetWarnings(), a.cleared ? (kWarningsAll & ~n.bit) : unsigned(kWarningsAll));
        }
    }
    // An id of no notice is never shown and never counts as accepted.
    EXPECT_EQ(RunSettingsNotice(10741), IDCANCEL);
}

TEST_F(SettingsNotices, WindowsThroughClicksAndKeys) {
    RegisterSettingsNotices();
    platform::QtPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // notice is an index into kNotices, and cancel tells whether the window must have a second
    // button. how holds an optional "tick" and then the way the window is closed.
    struct Case { int notice; const char* caption; bool cancel; const char* how; int result; bool cleared; };
    const Case cases[] = {
        {0, "Changing Shared Sample", true, "tick+ok", IDOK, true},
        {0, "Changing Shared Sample", true, "tick+cancel", IDCANCEL, false},
        {1, "Detector Type", true, "tick+esc", IDCANCEL, false},
        {1, "Detector Type", true, "ok", IDOK, false},
        {2, "Smoothing Points must be Odd", false, "tick+ok", IDOK, true},
        {3, "Automatic Adjustment", false, "tick+enter", IDOK, true},
    };
    for (const Case& c : cases) {
        const Notice& n = kNotices[c.notice];
        SCOPED_TRACE(std::string(n.id) + " " + c.how);
        doc->ResetWarnings();
        // The checks sit in a callback, so they would be skipped silently if no window opened;
        // this flag makes that a failure.
        bool seen = false;
        // Set up before run, because DoModal does not return until the window is closed, which the
        // callback's last click or key does.
        OnNextModal([&](QWidget* dlg) {
            seen = true;
            EXPECT_EQ(dlg->windowTitle(), QString::fromLatin1(c.caption));
            EXPECT_EQ(dlg->findChild<QPushButton*>("button2") != nullptr, c.cancel);
            auto* box = dlg->findChild<QCheckBox*>(n.box);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("Don't show again"));
            EXPECT_FALSE(box->isChecked());
            const QString how = QString::fromLatin1(c.how);
            // The click lands 6 pixels from the left edge, on the box itself, since a check box
            // wider than its text does not react in the empty part.
            if (how.startsWith("tick"))
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            // Endings decide: "tick+ok" and plain "ok" both press button1, while "tick+enter"
            // matches none of the three and falls through to Return.
            if (how.endsWith("ok"))
                QTest::mouseClick(dlg->findChild<QPushButton*>("button1"), Qt::LeftButton);
            else if (how.endsWith("cancel"))
                QTest::mouseClick(dlg->findChild<QPushButton*>("button2"), Qt::LeftButton);
            else if (how.endsWith("esc"))
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                QTest::keyClick(dlg, Qt::Key_Return);
        });
        EXPECT_EQ(n.run(), c.result);
        EXPECT_TRUE(seen);
        EXPECT_EQ(doc->IsWarningEnabled(n.bit), !c.cleared);
    }
}

} // namespace

// Every notice shows its texts whole at the size it opens with: the automatic-adjustment
// notice cut its first text after "each value" (the window kept the template's height
// while the wrapped lines asked for more).
TEST_F(SettingsNotices, EveryTextIsShownWhole) {
    RegisterSettingsNotices();
    platform::QtPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    for (const Notice& n : kNotices) {
        SCOPED_TRACE(n.id);
        bool seen = false;
        OnNextModal([&](QWidget* dlg) {
            seen = true;
            const QList<QLabel*> labels = dlg->findChildren<QLabel*>();
            ASSERT_FALSE(labels.isEmpty());
            for (QLabel* label : labels) {
                SCOPED_TRACE(label->text().toStdString());
                EXPECT_TRUE(label->isVisible());
                // A wrapped label needs more height the narrower it is, so the height is compared
                // with what its text takes at the present width.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                // A label's position is relative to its parent, which may be a nested widget, so
                // it is mapped to the dialog first.
                const QRect inDialog(label->mapTo(dlg, QPoint(0, 0)), label->size());
                EXPECT_TRUE(dlg->rect().contains(inDialog)) << inDialog.bottom() << " > " << dlg->height();
            }
            // Nothing overlaps the button row.
            auto* ok = dlg->findChild<QPushButton*>("button1");
            ASSERT_NE(ok, nullptr);
            // Touching is allowed: a label at 40 with height 30 ends at 70 and passes with the
            // button's top at 70.
            for (QLabel* label : labels)
                EXPECT_LE(label->mapTo(dlg, QPoint(0, label->height())).y(), ok->mapTo(dlg, QPoint(0, 0)).y());
            // Escape also closes the notices that have no Cancel button; the result does not
            // matter here.
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        n.run();
        EXPECT_TRUE(seen);
    }
}
