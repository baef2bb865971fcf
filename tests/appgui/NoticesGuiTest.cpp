// The notices' windows through real clicks and keys: each notice's bit (OK, Esc, the
// box), View Sample Types under forbidden, hidden and greyed rights, and their Help.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "ModalDriver.h"
#include "QtTestEnvironment.h"
#include "app/core/MerovanApp.h"
#include "app/help/HtmlHelp.h"
#include "app/notices/NoticeForms.h"
#include "document/MerovanDoc.h"
#include "document/NoticeDialogs.h"
#include "platform/Profile.h"
#include "platform/gui/QtPrompts.h"
#include "resources/Warnings.h"
#include "suite/kandor2/KWDialog.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tests/support/PolicyFile.h"


namespace {

// Runs the notices as real modal windows against a document, with the rights file and the profile
// kept in a temporary folder. A test arms its clicks with OnNextModal before DoModal blocks;
// Answer does the ticking and closing, and the checks then read the dialog, the document or the
// profile. SetUp installs the launcher declared here, so a Help click ends as a URL in its list. A
// test that needs other rights calls UseRights before it builds the dialog.
class RecordingLauncher : public CHelpLauncher {
public:
    QList<QUrl> opened;
    void Open(const QUrl& url, QWidget*) override { opened << url; }
};

enum class Close { Ok, Esc, Cancel };

class NoticesGui : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProfileRoot(m_dir.path());
        qputenv("MEROVAN_HELP_DIR", MV_SOURCE_DIR "/app/help/pages");
        RegisterNoticeDialogs();
        CKW_Dialog::SetHelpHook([](QWidget* w, int k, unsigned c, const QString& f) { ShowHtmlHelp(w, k, c, f); });
        // The earlier launcher is kept so that TearDown can put it back before this fixture's own
        // launcher is destroyed.
        m_previousLauncher = SetHelpLauncher(&launcher);
        UseRights({});
        doc = std::make_unique<CMerovanDoc>(&theApp);
    }
    // The document goes first, while the rights object it was built under still exists. The
    // pointer is nulled after the delete because the next SetUp deletes whatever it finds there
    // through UseRights.
    void TearDown() override {
        doc.reset();
        SetHelpLauncher(m_previousLauncher);
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = nullptr;
        platform::SetProfileRoot(QString());
    }
    // Swaps the rights object held by theApp. The file is written before CSecurityCheck is given
    // its path. A failed write leaves the old object in place, and ASSERT_TRUE then returns from
    // this function only, not from its caller.
    void UseRights(const QList<QPair<unsigned, QString>>& rights) {
        ASSERT_TRUE(testsupport::WritePolicy(m_dir.filePath("policy.json"), rights));
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = new CSecurityCheck(m_dir.filePath("policy.json"));
    }
    // Ticks the box when asked, then closes the dialog the way given.
    static void Answer(QWidget* dlg, const char* box, bool tick, Close how) {
        if (tick) {
            // On the indicator: a check box reacts to clicks on its indicator and text only.
            auto* pBox = dlg->findChild<QCheckBox*>(box);
            // A box 20 pixels high is clicked at (6, 10). Without a point, mouseClick takes the
            // widget's centre, which can lie beyond the text when the box is wide.
            QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(6, pBox->height() / 2));
        }
        if (how == Close::Ok)
            QTest::mouseClick(dlg->findChild<QPushButton*>("button1"), Qt::LeftButton);
        else if (how == Close::Cancel)
            QTest::mouseClick(dlg->findChild<QPushButton*>("button2"), Qt::LeftButton);
        else
            QTest::keyClick(dlg, Qt::Key_Escape);
    }

    QTemporaryDir m_dir;
    platform::QtPrompts prompts;
    // Built from prompts, so declared after it: members are destroyed in reverse order, and the
    // scope ends while prompts still exists.
    platform::ScopedPrompts scope{prompts};
    RecordingLauncher launcher;
    CHelpLauncher* m_previousLauncher = nullptr;
    std::unique_ptr<CMerovanDoc> doc;
};

TEST_F(NoticesGui, ManualToUserBoxCountsOnlyWithOk) {
    struct Case { bool tick; Close how; bool dontShowAgain; };
    for (const Case c : {Case{true, Close::Ok, true}, Case{false, Close::Ok, false}, Case{true, Close::Esc, false}}) {
        // Ok counts as 0 and Esc as 1, so the three rows trace as 1, 0 and 3.
        SCOPED_TRACE(int(c.how) * 2 + c.tick);
        OnNextModal([c](QWidget* dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Merovan - Reviewing Results"));
            Answer(dlg, "check10635", c.tick, c.how);
        });
        CDlgManualToUserWarning dlg;
        dlg.DoModal();
        EXPECT_EQ(dlg.m_bDontShowAgain, c.dontShowAgain);
    }
}

TEST_F(NoticesGui, MassPrecisionOkSetsTheBitByTheBoxCancelLeavesIt) {
    struct Case { unsigned before; bool tick; Close how; int result; unsigned after; };
    const unsigned all = kWarningsAll, cleared = kWarningsAll & ~0x1000u;
    const Case cases[] = {
        {all, true, Close::Ok, platform::IDOK, cleared},
        {cleared, false, Close::Ok, platform::IDOK, all},      // cleared elsewhere, OK with the box clear
        {cleared, true, Close::Cancel, platform::IDCANCEL, cleared},
        {all, true, Close::Esc, platform::IDCANCEL, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        doc->ResetWarnings();
        // Switches off the bits that before lacks. For cleared the mask includes 0x1000; for all
        // it holds only low bits outside kWarningsAll. The reset comes first because this call
        // only turns bits off and the previous row may have changed them.
        doc->SetWarningEnabled(~c.before & 0xFFFF, false);
        OnNextModal([c](QWidget* dlg) { Answer(dlg, "check10317", c.tick, c.how); });
        CMassPrecisionChangeWarning dlg(*doc);
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(doc->GetWarnings(), c.after);
    }
}

// In the greyed row the stored 1 cannot be kept: the dialog opens with the other radio selected,
// and a plain OK writes 0. In the Esc row both the radio and the box are clicked, yet the choice
// and the bit must stay as they were.
TEST_F(NoticesGui, ViewSampleTypesUnderViewRights) {
    struct Case {
        const char* name;
        QString allRight;       // right of 10782
        int viewAllBefore;
        bool allVisible, allEnabled;
        const char* click;      // radio clicked before OK, or null
        bool tick;
        Close how;
        int viewAllAfter;
        bool bitAfter;
    };
    const Case cases[] = {
        {"allowed, keeps all", "allowed", 1, true, true, nullptr, false, Close::Ok, 1, true},
        {"allowed, picks stds, box", "allowed", 1, true, true, "radio10781", true, Close::Ok, 0, false},
        {"greyed", "greyed", 1, true, false, nullptr, false, Close::Ok, 0, true},
        {"hidden", "hidden", 0, false, false, nullptr, false, Close::Ok, 0, true},
        {"Esc", "allowed", 1, true, true, "radio10781", true, Close::Esc, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The allowed rows pass an empty list, so a right with no entry counts as granted; the
        // others restrict 10782 alone.
        UseRights(c.allRight == "allowed" ? QList<QPair<unsigned, QString>>{}
                                          : QList<QPair<unsigned, QString>>{{10782u, c.allRight}});
        doc->ResetWarnings();
        doc->m_nViewAllSamples = c.viewAllBefore;
        OnNextModal([c](QWidget* dlg) {
            auto* all = dlg->findChild<QRadioButton*>("radio10782");
            auto* stds = dlg->findChild<QRadioButton*>("radio10781");
            EXPECT_EQ(all->isVisible(), c.allVisible);
            // The enabled state is compared only for a visible button; in the hidden row,
            // allEnabled serves just the selection check below.
            if (c.allVisible) {
                EXPECT_EQ(all->isEnabled(), c.allEnabled);
            }
            // A choice the rights forbid is never the one selected.
            EXPECT_EQ(all->isChecked(), c.allEnabled && c.viewAllBefore != 0);
            EXPECT_EQ(stds->isChecked(), !all->isChecked());
            if (c.click)
                QTest::mouseClick(dlg->findChild<QRadioButton*>(c.click), Qt::LeftButton);
            Answer(dlg, "check10776", c.tick, c.how);
            // Shows that the click landed. In the Esc row the bit stays on either way, so a missed
            // box would otherwise pass unnoticed.
            if (c.tick) {
                EXPECT_TRUE(dlg->findChild<QCheckBox*>("check10776")->isChecked());
            }
        });
        CViewSampleTypeDlg dlg(*doc);
        dlg.DoModal();
        EXPECT_EQ(doc->m_nViewAllSamples, c.viewAllAfter);
        EXPECT_EQ(doc->IsWarningEnabled(kWarnViewSampleType), c.bitAfter);
        if (c.how == Close::Ok) {
            // The default of -1 tells a missing key from a stored 0.
            EXPECT_EQ(platform::GetProfileInt("Options", "ViewAllSamples", -1), c.viewAllAfter);
        }
    }
}

TEST_F(NoticesGui, HelpButtonsOpenTheirTopics) {
    // Help leaves the dialog open, so Esc has to end it. Armed steps run once, so the second
    // notice needs its own.
    OnNextModal([](QWidget* dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton*>("button9"), Qt::LeftButton);
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    CDlgManualToUserWarning manual;
    manual.DoModal();
    OnNextModal([](QWidget* dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton*>("button9"), Qt::LeftButton);
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    CViewSampleTypeDlg view(*doc);
    view.DoModal();
    // A wrong count ends the test here, which keeps the two index accesses below in range.
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_TRUE(launcher.opened[0].path().endsWith("/10514.html")) << launcher.opened[0].toString().toStdString();
    EXPECT_TRUE(launcher.opened[1].path().endsWith("/10737.html"));
}

} // namespace
