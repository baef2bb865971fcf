// The property sheet and its pages through real clicks and keys: when pages initialise
// and exchange, leaving a page with a refused entry, Apply following the pages' changes,
// pages added and removed while the sheet is open, the button rows, Help and tooltips.
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "KandorTestSupport.h"
#include "platform/PromptService.h"
#include "suite/kandor2/KWDialog.h"

// Registered during static initialisation, so googletest sets it up before the first test runs.
// The framework owns the object and deletes it.
static ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_kandor2"));

namespace {

using platform::IDOK;

// Members are destroyed in reverse order: first the sheet, then the pages, then the fields that
// the pages point to. Moving the sheet above the pages would turn that round.
class PropSheetTest : public ::testing::Test {
protected:
    // Also called again by a test that needs a fresh sheet. Assigning the sheet first destroys the
    // old one while its pages still exist. The third page is built but left out of the sheet, for
    // tests that add it themselves.
    void SetUp() override {
        sheet = std::make_unique<CKW_PropSheet>(QStringLiteral("Settings"));
        page1 = std::make_unique<CountingPage>(10497, QStringLiteral("Identification"), &fields1);
        page2 = std::make_unique<CountingPage>(10498, QStringLiteral("Detection"), &fields2);
        page3 = std::make_unique<CountingPage>(10501, QStringLiteral("Flags"), &fields3);
        sheet->AddPage(page1.get());
        sheet->AddPage(page2.get());
    }
    // Waits until the window is active, because the focus checks and typed keys depend on it. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void Open() {
        ASSERT_TRUE(sheet->Create());
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    }
    // Sorts by x() so the names read from left to right, whatever order the buttons were created
    // in. Positions are relative to the parent, so this holds for buttons that share one.
    QStringList VisibleButtons() const {
        QStringList names;
        QList<QPushButton*> buttons = sheet->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : buttons)
            if (b->isVisible())
                names << b->text();
        return names;
    }

    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope{prompts};
    PageFields fields1, fields2, fields3;
    // Pages outlive the sheet, as their owners keep them.
    std::unique_ptr<CountingPage> page1, page2, page3;
    std::unique_ptr<CKW_PropSheet> sheet;
};

TEST_F(PropSheetTest, PagesInitialiseOnFirstShowAndExchangeOnEveryLaterOne) {
    EXPECT_EQ(page1->inits, 0);   // nothing before the window exists
    Open();
    EXPECT_EQ(sheet->GetActivePage(), page1.get());
    EXPECT_EQ(page1->inits, 1);
    EXPECT_EQ(page1->loads, 1);
    EXPECT_EQ(page2->inits, 0);   // never shown
    EXPECT_EQ(page1->m_pRT->text(), QStringLiteral("5.00"));

    ClickTab(*sheet, 1);
    EXPECT_EQ(sheet->GetActivePage(), page2.get());
    EXPECT_EQ(page2->inits, 1);
    EXPECT_EQ(page2->loads, 1);

    // A field changed behind the page's back shows when the page is next activated.
    fields1.rt = 12.345;
    // Coming back adds a load but no init: the page reads its field again without being set up
    // again.
    ClickTab(*sheet, 0);
    EXPECT_EQ(page1->inits, 1);
    EXPECT_EQ(page1->loads, 2);
    EXPECT_EQ(page1->m_pRT->text(), QStringLiteral("12.35"));
    EXPECT_EQ(prompts.Failures(), QStringList());
}

TEST_F(PropSheetTest, LeavingAPageWithARefusedEntryKeepsItAndWritesNothing) {
    Open();
    // Typed first but exchanged second, since DoDataExchange takes the time before the points.
    // Whichever order is used, neither value may reach the fields.
    TypeInto(page1->m_pPoints, QStringLiteral("9"));
    TypeInto(page1->m_pRT, QStringLiteral("0.5"));
    // Queued before the click, because the message comes up while the click is being handled.
    prompts.ExpectMessage(IDOK, QStringLiteral("between 1.00 and 999.00"));
    ClickTab(*sheet, 1);
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(sheet->GetActivePage(), page1.get());
    EXPECT_EQ(sheet->GetTabControl()->currentIndex(), 0);
    // The refused edit gets the focus back, so the user can correct it at once; the tab bar is
    // back on the first tab as well.
    EXPECT_EQ(QApplication::focusWidget(), page1->m_pRT);
    // The valid entry before the refused one stays out of the fields as well.
    EXPECT_EQ(fields1.points, 7);
    EXPECT_EQ(fields1.rt, 5.0);

    // Once corrected, the page is left and both entries are written.
    TypeInto(page1->m_pRT, QStringLiteral("6.5"));
    // The points were not typed again: the 9 from before the refusal stayed in its edit and is
    // written now.
    ClickTab(*sheet, 1);
    EXPECT_EQ(sheet->GetActivePage(), page2.get());
    EXPECT_EQ(fields1.points, 9);
    EXPECT_EQ(fields1.rt, 6.5);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

TEST_F(PropSheetTest, CancelIsReachedWithoutTheChecksOfTheNoValidateIds) {
    // Without this registration, the 2000 typed below, above the limit of 999, could bring up the
    // range message on the way to Cancel.
    sheet->AddNoValidateId(CKW_PropSheet::IDCANCEL_BUTTON);
    Open();
    TypeInto(page1->m_pRT, QStringLiteral("2000"));
    QPointer<CKW_PropSheet> guard(sheet.get());
    QTest::mouseClick(sheet->GetButton(CKW_PropSheet::IDCANCEL_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(prompts.Questions().isEmpty());   // no range message
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(page1->cancels, 1);
    EXPECT_EQ(page2->cancels, 0);                 // never shown
    EXPECT_EQ(fields1.rt, 5.0);
}

TEST_F(PropSheetTest, ApplyFollowsThePagesChangesAndAppliesOnlyModifiedOnes) {
    Open();
    QPushButton* apply = sheet->GetButton(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_FALSE(apply->isEnabled());
    ClickTab(*sheet, 1);
    ClickTab(*sheet, 0);
    EXPECT_FALSE(apply->isEnabled());   // looking at pages changes nothing

    // Clicks near the left edge, on the box itself, because the layout can make the widget wider
    // than the area where a check box reacts.
    QTest::mouseClick(page1->m_pUse, Qt::LeftButton, {}, QPoint(6, page1->m_pUse->height() / 2));
    EXPECT_TRUE(apply->isEnabled());
    // With the first page's mark cleared, the second page's alone must keep Apply enabled. The
    // button therefore follows all pages together and not just the latest call.
    page2->SetModified(true);
    page1->SetModified(false);
    EXPECT_TRUE(apply->isEnabled());
    page1->SetModified(true);

    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(page1->applies, 1);
    EXPECT_EQ(page2->applies, 1);
    EXPECT_EQ(fields1.use, 1);
    EXPECT_FALSE(page1->IsPageModified());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(sheet->isVisible());

    // OK applies every shown page and ends the sheet.
    QTest::mouseClick(sheet->GetButton(CKW_PropSheet::IDOK_BUTTON), Qt::LeftButton);
    // The count rises from 1 to 2 although Apply had cleared the page's mark, so OK does not skip
    // unmodified pages.
    EXPECT_EQ(page1->applies, 2);
    // This page was never added to the sheet.
    EXPECT_EQ(page3->applies, 0);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(PropSheetTest, PagesAddedAndRemovedWhileOpen) {
    Open();
    ClickTab(*sheet, 1);
    EXPECT_EQ(sheet->GetPageIndex(page3.get()), -1);
    sheet->AddPage(page3.get());
    EXPECT_EQ(sheet->GetPageIndex(page3.get()), 2);
    EXPECT_EQ(page3->inits, 0);   // not shown yet
    sheet->SetPageTitle(2, QStringLiteral("Peak Flags"));
    EXPECT_EQ(sheet->GetTabControl()->tabText(2), QStringLiteral("Peak Flags"));

    // Removing the active page lets it exchange first, then another page is shown.
    TypeInto(page2->m_pPoints, QStringLiteral("11"));
    // The entry of 11 lies within 1 to 15, so the exchange made on removal succeeds and reaches
    // the field.
    sheet->RemovePage(page2.get());
    EXPECT_EQ(fields2.points, 11);
    EXPECT_EQ(sheet->GetPageIndex(page2.get()), -1);
    EXPECT_EQ(sheet->GetPageCount(), 2);
    ASSERT_NE(sheet->GetActivePage(), nullptr);
    // Which page takes over is left open; it only must not be the removed one.
    EXPECT_NE(sheet->GetActivePage(), page2.get());
    EXPECT_EQ(page2->GetSheet(), nullptr);

    // Shown again, a removed page starts a new window: it initialises again.
    sheet->AddPage(page2.get());
    EXPECT_TRUE(sheet->SetActivePage(page2.get()));
    // The first init came from the click on its tab, the second from being shown after its return.
    // The text 11 is read back from the field written on removal.
    EXPECT_EQ(page2->inits, 2);
    EXPECT_EQ(page2->m_pPoints->text(), QStringLiteral("11"));

    // Index 7 lies past the three pages; a bad index and a null page are both answered with false.
    EXPECT_FALSE(sheet->SetActivePage(7));
    EXPECT_FALSE(sheet->SetActivePage(static_cast<CKW_PropPage*>(nullptr)));
}

TEST_F(PropSheetTest, PagesDeletedInOrAfterTheSheet) {
    Open();
    ClickTab(*sheet, 1);
    // The page is deleted without RemovePage, so the sheet has to drop it from its list and show
    // the remaining page by itself.
    page2.reset();   // the active page goes away while shown
    EXPECT_EQ(sheet->GetPageCount(), 1);
    EXPECT_EQ(sheet->GetActivePage(), page1.get());
    // The sheet must release the page before it goes: Qt deletes a widget's children with it, and
    // page1 is owned by its unique_ptr, so it would be deleted twice.
    sheet.reset();   // the remaining page survives its sheet
    EXPECT_EQ(page1->GetSheet(), nullptr);
    EXPECT_EQ(page1->parent(), nullptr);
}

TEST_F(PropSheetTest, ButtonRowsStandardWithAnInsertedButtonAndCloseOnly) {
    // The last argument names the button it follows, which puts it between Apply and Help.
    sheet->InsertButton(10319, QStringLiteral("Apply To A&ll"), CKW_PropSheet::ID_APPLY_NOW);
    Open();
    EXPECT_EQ(VisibleButtons(), (QStringList{"OK", "Cancel", "&Apply", "Apply To A&ll", "&Help"}));

    CKW_PropSheet info(QStringLiteral("Peak Information"));
    CountingPage page(10746, QStringLiteral("Info"), &fields3);
    info.AddPage(&page);
    // Replaces OK, Cancel and Apply, so only two buttons remain visible, with Close on the left.
    QPushButton* close = info.UseCloseButton();
    ASSERT_TRUE(info.Create());
    QList<QPushButton*> shown;
    for (QPushButton* b : info.findChildren<QPushButton*>())
        if (b->isVisible())
            shown << b;
    std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], close);
    EXPECT_EQ(close->text(), QStringLiteral("&Close"));
    EXPECT_EQ(close->objectName(), QStringLiteral("button11317"));
    EXPECT_EQ(GetCtrlId(shown[1]), 9u);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(info.isVisible());
    // Locals are destroyed in reverse order, so the page would go before its sheet; it is taken
    // out first.
    info.RemovePage(&page);
}

TEST_F(PropSheetTest, HelpAndF1AskForTheActivePagesTopic) {
    QList<unsigned> asked;
    // The hook is shared by all dialogs and captures a local list by reference, so it must be
    // cleared before this test returns.
    CKW_Dialog::SetHelpHook([&](QWidget*, int nKind, unsigned nContext, const QString&) {
        EXPECT_EQ(nKind, 1);
        asked << nContext;
    });
    Open();
    QTest::mouseClick(sheet->GetButton(CKW_PropSheet::IDHELP_BUTTON), Qt::LeftButton);
    ClickTab(*sheet, 1);
    QTest::keyClick(sheet.get(), Qt::Key_F1);
    CKW_Dialog::SetHelpHook({});
    // The topic is the id each page was built with: the button asks for the first page's, and F1
    // for the second's after the tab change.
    EXPECT_EQ(asked, (QList<unsigned>{10497, 10498}));
}

TEST_F(PropSheetTest, CloseBoxAndEscapeCancel) {
    struct Case { const char* name; bool escape; };
    for (const Case c : {Case{"close box", false}, Case{"escape", true}}) {
        SCOPED_TRACE(c.name);
        // A closed sheet is not reused, so every case builds its own. The fields are not reset,
        // which works because cancelling writes nothing to them.
        SetUp();
        Open();
        // A valid entry, so the field staying at 5.0 shows that cancelling discards it and not
        // that a check refused it.
        TypeInto(page1->m_pRT, QStringLiteral("8"));
        if (c.escape)
            QTest::keyClick(page1->m_pRT, Qt::Key_Escape);
        else
            sheet->close();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(page1->cancels, 1);
        EXPECT_EQ(fields1.rt, 5.0);
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
    }
}

TEST_F(PropSheetTest, TooltipsComeFromTheStringTableByControlId) {
    // Set before the window exists, and it wins for this control id; the other two controls take
    // their texts from the string table.
    page1->SetToolTipText(10461, QStringLiteral("Number of points"));
    Open();
    EXPECT_EQ(page1->m_pRT->toolTip(), QStringLiteral("Expected retention time of component"));
    EXPECT_EQ(page1->m_pUse->toolTip(),
              QStringLiteral("Check if this component is to be used as a retention time reference"));
    EXPECT_EQ(page1->m_pPoints->toolTip(), QStringLiteral("Number of points"));
}

} // namespace
