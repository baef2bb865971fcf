// The identification sheet on the demo batch, offscreen through its real widgets: Apply,
// OK and Cancel with their history records and re-detection, a refused entry, the
// detector notice, the swap of the integration pages, a sample shared by two brackets.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "IdentSheetFixture.h"
#include "SettingsQtEnvironment.h"
#include "app/core/MerovanApp.h"
#include "appgui/ModalDriver.h"
#include "gravon/GridTestSupport.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "resources/Warnings.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "settings/IntegrationRules.h"
#include "settings/SettingsGrids.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/kandor2/EditCtrls.h"
#include "tests/auditquery/AuditQuery.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/RecordingEngine.h"

namespace {

using namespace identsheettest;

// Open() defaults to row index 1, and the record's columns follow the SELECT in ReadHistory: old
// value, new value, item, action, first row, last row, file, component.
TEST_F(IdentSheetTest, ApplyANewExpectedRetentionTimeOnceThenNothing) {
    Open();
    const QString component = doc->GetCurrentComponentName();
    ShowPage(1);
    Type("edit10467", QStringLiteral("2.5"));
    EXPECT_TRUE(sheet->GetButton(CKW_PropSheet::ID_APPLY_NOW)->isEnabled());
    Click(CKW_PropSheet::ID_APPLY_NOW);
    // This reads the document's settings for the row, not the sheet's working copy, so it shows
    // that Apply carried the value through.
    EXPECT_DOUBLE_EQ(UserSettings(1)->ExpectedRT(), 2.5);
    EXPECT_FALSE(engine->CallsOf("DetectThisComponentThisSample").isEmpty());
    std::vector<QStringList> records = History();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][1], QStringLiteral("2.50"));   // as the edit shows the value
    EXPECT_EQ(records[0][2], QStringLiteral("Expected Retention Time (min)"));
    EXPECT_EQ(records[0][3], QStringLiteral("Edit"));
    // Record rows count from one while the document's rows count from zero: row index 1 is
    // recorded as "2", as first and as last row.
    EXPECT_EQ(records[0][4], QStringLiteral("2"));
    EXPECT_EQ(records[0][5], QStringLiteral("2"));
    EXPECT_FALSE(records[0][6].isEmpty());
    EXPECT_EQ(records[0][7], component);
    // The peak the new time gives is recorded with the sample's row.
    const std::vector<QStringList> peaks = PeakHistory();
    // The loop below would pass on an empty list, so this check makes sure that the re-detection
    // left peak records at all.
    ASSERT_FALSE(peaks.empty());
    for (const QStringList& r : peaks)
        EXPECT_EQ(r.mid(4, 2), QStringList({"2", "2"})) << r[2].toStdString();

    // Nothing further to apply: no record, no detection.
    engine->Clear();
    // The first click applies with nothing typed since, the second after a reload from the
    // document. History() counts from Open(), so the total has to stay at 1 through both.
    Click(CKW_PropSheet::ID_APPLY_NOW);
    sheet->LoadComponent(true);
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(History().size(), 1u);
    EXPECT_TRUE(engine->CallsOf("DetectThisComponentThisSample").isEmpty());
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// The same entry is made twice, first ended with Cancel and then with OK. The second Open() counts
// records afresh, so the single record checked at the end comes from the OK alone.
TEST_F(IdentSheetTest, OkAppliesAndClosesCancelDoesNot) {
    Open();
    ShowPage(5);
    Type("edit10794", QStringLiteral("12345.6"));
    Click(CKW_PropSheet::IDCANCEL_BUTTON);
    // Closing may already have destroyed the sheet or only hidden it, so both states are accepted
    // here; the QPointer makes the null test possible.
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_NE(UserSettings(1)->AreaThreshold(), 12345.6);
    // A deferred delete waits for the event loop, which does not run between these statements.
    // Sending those events by hand completes the deletion, so the pointer can be checked before
    // the next Open() overwrites it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());

    Open();
    ShowPage(5);
    Type("edit10794", QStringLiteral("12345.6"));
    Click(CKW_PropSheet::IDOK_BUTTON);
    EXPECT_DOUBLE_EQ(UserSettings(1)->AreaThreshold(), 12345.6);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    const std::vector<QStringList> records = History();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][2], QStringLiteral("Area Threshold"));
    EXPECT_EQ(records[0][1], QStringLiteral("12345.6"));
}

TEST_F(IdentSheetTest, ApplyOnAMethodResultSwitchesItToUserSettings) {
    Open();
    CTalloResultsRow* result = doc->GetCurrentComponent()->GetTalloResultsRow(1);
    // Open() has just put the row on user settings (peak type 1), so the type must be set back to
    // 0 after it, not before.
    result->PeakType(0);
    ShowPage(5);
    Type("edit10796", QStringLiteral("321.5"));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(doc->GetCurrentComponent()->GetTalloResultsRow(1)->PeakType(), 1);
    EXPECT_DOUBLE_EQ(UserSettings(1)->HeightThreshold(), 321.5);
    QStringList items;
    // AllHistory() is needed because "Peak Type" counts as a peak record, which History() would
    // filter out. Only the first two items are compared, since records of the peak's values may
    // follow.
    for (const QStringList& r : AllHistory())
        items << r[2];
    // The page's record, then the switch's (its type and the peak's values).
    EXPECT_EQ(items.mid(0, 2), (QStringList{"Height Threshold", "Peak Type"}));
}

TEST_F(IdentSheetTest, ARefusedWindowKeepsEverythingAndCancelStillCloses) {
    Open();
    ShowPage(1);
    // The document's value is kept for comparison, so the test does not depend on what the demo
    // batch holds.
    const double before = UserSettings(1)->RTWindow();
    Type("edit10468", QStringLiteral("0.5"));
    // The answer must be scripted before the click, because the message comes up and is answered
    // while the click is being handled.
    prompts.ExpectMessage(IDOK, QStringLiteral("between"));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(prompts.Pending(), 0);
    // A refusal leads the user back to the field at fault: the edit has the focus and its page
    // stays the active one.
    EXPECT_EQ(QApplication::focusWidget(), Ctrl<QWidget>("edit10468"));
    EXPECT_EQ(sheet->GetActivePage(), sheet->Page(1));
    EXPECT_DOUBLE_EQ(UserSettings(1)->RTWindow(), before);
    // The whole call list is checked, not just the detections, so a refused entry must not reach
    // the engine in any way.
    EXPECT_TRUE(engine->Calls().isEmpty());
    EXPECT_TRUE(History().empty());
    // OK is refused the same way and keeps the sheet open.
    prompts.ExpectMessage(IDOK, QStringLiteral("between"));
    Click(CKW_PropSheet::IDOK_BUTTON);
    EXPECT_TRUE(sheet->isVisible());
    // The refused 0.5 is still in the edit, yet no message is scripted here: Cancel has to close
    // without checking the field.
    Click(CKW_PropSheet::IDCANCEL_BUTTON);
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_EQ(prompts.Failures(), QStringList());
}

TEST_F(IdentSheetTest, DetectorNoticeOnPdaWithSpectrum) {
    Open();
    // The test prepares and inspects the sheet's working copy directly. Nothing is applied, so the
    // document's settings play no part in these checks.
    CComponentIO* work = sheet->m_pWorkComponent;
    work->peak_det_index(0);
    ShowPage(1);
    // This is a copy by value, so it keeps the state from before the choice and can be compared
    // with the working copy after the dialog is cancelled.
    const CComponentIO kept = *work;
    struct Case { int answer; bool changed; };
    // Cancel has to come first: it leaves everything as it was, so the OK case starts from the
    // same working copy and the same unmodified page.
    for (const Case c : {Case{IDCANCEL, false}, Case{IDOK, true}}) {
        SCOPED_TRACE(c.answer);
        prompts.ExpectDialog(QStringLiteral("10957"), c.answer);
        Choose("combo10799", 3);
        EXPECT_EQ(prompts.Pending(), 0);
        if (!c.changed) {
            // Choose() has already moved the combo to 3, so finding 0 here means that the
            // cancelled notice put the old choice back.
            EXPECT_EQ(Ctrl<QComboBox>("combo10799")->currentIndex(), 0);
            EXPECT_TRUE(*work == kept);
            EXPECT_FALSE(sheet->Page(1)->m_bModified);
        } else {
            // Accepting changes more than the detector: peak_det_index goes from the 0 set above
            // to 2, and the trace type and operator are set along with it.
            EXPECT_EQ(work->DetectorType(), 3);
            EXPECT_EQ(work->peak_det_index(), 2);
            EXPECT_EQ(work->ChroTraceTypes(), 22);
            EXPECT_EQ(work->TraceOperator(), 0);
            EXPECT_TRUE(sheet->Page(1)->m_bModified);
        }
    }
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// Page numbers are fixed while tab positions move with the algorithm. Page 8, for instance, is the
// third of four tabs once index 2 is chosen.
TEST_F(IdentSheetTest, AnAlgorithmChangeSwapsTheIntegrationPages) {
    Open();
    EXPECT_EQ(Tabs(), (QStringList{"Identification", "Detection", "Sorvane Integration", "Sorvane Advanced", "Flags"}));
    ShowPage(1);
    Choose("combo11359", 1);
    EXPECT_EQ(Tabs(), (QStringList{"Identification", "Detection", "Kelvo Integration", "Kelvo Advanced", "Flags"}));
    // The combo is on page 1, which belongs to each of the sets, so the swap must not move the
    // user away from it.
    EXPECT_EQ(sheet->GetActivePage(), sheet->Page(1));
    ShowPage(7);
    // Ctrl() finds the combo by object name whether or not its page is showing, so the algorithm
    // can be changed while page 7 is active.
    Choose("combo11359", 2);   // not on page 1: the combo still answers
    EXPECT_EQ(Tabs(), (QStringList{"Identification", "Detection", "Mirren Integration", "Flags"}));
    // Page 7 goes away with the Kelvo set, so the sheet has to activate another page, and it takes
    // the new set's integration page.
    EXPECT_EQ(sheet->GetActivePage(), sheet->Page(8));
    EXPECT_EQ(sheet->m_pWorkComponent->PeakDetectionAlgorithm(), 2);
}

TEST_F(IdentSheetTest, ASharedStandardIsWrittenAndDetectedInBothBrackets) {
    CKVRFile* kvr = doc->GetKVRFile();
    // Without a second bracket the search below could find no shared sample, so the test stops
    // here with a clear cause.
    ASSERT_GT(kvr->NumBrackets(), 1);
    // The first row of bracket 0 whose sample is also in bracket 1.
    int row = -1;
    for (int i = 0; i < kvr->SizeOfSampleList(0) && row < 0; ++i)
        if (kvr->OccursInMultipleBrackets(kvr->GetSampleListNum(i, 0)) &&
            kvr->GetSeqRowGivenSampleListNum(kvr->GetSampleListNum(i, 0), 1) != -1)
            row = i;
    ASSERT_GE(row, 0);
    // The same sample can stand at different rows in the two brackets, so its row in bracket 1 is
    // looked up through the sample list number.
    const int other = kvr->GetSeqRowGivenSampleListNum(kvr->GetSampleListNum(row, 0), 1);
    // With the warning off, Apply goes through without the shared-sample dialog. The dialog itself
    // is the subject of SharedSampleNoticeCancelAppliesNothing.
    doc->SetWarningEnabled(kWarnSharedSample, false);
    Open(row);
    // Bracket 1 shows another sample than the shared one.
    doc->SelectBracket(1);
    // The row picked must differ from the shared sample's: if that is row 2, row 3 is taken,
    // otherwise row 2. Only then can the later check tell whether Apply put bracket 1's selection
    // back.
    const int otherCurrent = other == 2 ? 3 : 2;
    doc->SetCurrentSampleIndex(otherCurrent);
    doc->SelectBracket(0);
    ShowPage(5);
    Type("edit10796", QStringLiteral("777.5"));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    // Writing to bracket 1 must not show from outside: the bracket in use and its current sample
    // are the same as before the click.
    EXPECT_EQ(kvr->GetBracketNumInUse(), 0);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), row);
    EXPECT_DOUBLE_EQ(UserSettings(row)->HeightThreshold(), 777.5);
    // One detection is expected for each bracket that holds the sample.
    EXPECT_EQ(engine->CallsOf("DetectThisComponentThisSample").size(), 2);
    doc->SelectBracket(1);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), otherCurrent);
    // GetCurrentComponent() belongs to the selected bracket, so bracket 1 has to be selected
    // before its copy of the setting can be read.
    EXPECT_DOUBLE_EQ(doc->GetCurrentComponent()->GetComponent(1, other)->HeightThreshold(), 777.5);
    doc->SelectBracket(0);

    // In group mode no other bracket is touched.
    kvr->GetOptions().BracketMode(kGroupMode);
    // The recorder is emptied so that the count below covers the second Apply only, without the
    // two detections of the first.
    engine->Clear();
    Type("edit10796", QStringLiteral("888.5"));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(engine->CallsOf("DetectThisComponentThisSample").size(), 1);
    doc->SelectBracket(1);
    // Bracket 1 keeps the 777.5 from the first Apply although 888.5 was applied in bracket 0.
    EXPECT_DOUBLE_EQ(doc->GetCurrentComponent()->GetComponent(1, other)->HeightThreshold(), 777.5);
    doc->SelectBracket(0);
}

// Here the shared-sample warning is left as the document has it, so OK brings up the dialog. Its
// Cancel has to stop the whole action: the sheet stays open and neither a setting nor a record is
// written.
TEST_F(IdentSheetTest, SharedSampleNoticeCancelAppliesNothing) {
    CKVRFile* kvr = doc->GetKVRFile();
    int row = -1;
    for (int i = 0; i < kvr->SizeOfSampleList(0) && row < 0; ++i)
        if (kvr->OccursInMultipleBrackets(kvr->GetSampleListNum(i, 0)))
            row = i;
    ASSERT_GE(row, 0);
    Open(row);
    const double before = UserSettings(row)->HeightThreshold();
    ShowPage(5);
    Type("edit10796", QStringLiteral("555.5"));
    prompts.ExpectDialog(QStringLiteral("10740"), IDCANCEL);
    Click(CKW_PropSheet::IDOK_BUTTON);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_DOUBLE_EQ(UserSettings(row)->HeightThreshold(), before);
    EXPECT_TRUE(History().empty());
}

TEST_F(IdentSheetTest, AGridEditOrDeleteMarksTheDetectionPage) {
    Open();
    // Nearest RT on the mass spectrometer with a weighted target: the two-column grid.
    CComponentIO* user = doc->GetCurrentComponent()->GetComponent(1, 1);
    user->peak_det_index(2);
    user->IonRatioTargetMethod(0);
    // With no entries, grid row 0 is the empty row for a new one, so typing a mass there creates
    // the first entry.
    user->NumIonRatioConfirmIons(0);
    doc->GetOptions()->SpectralSwitchOff(0);
    sheet->LoadComponent(true);
    ShowPage(2);
    auto* grid = Ctrl<CIRCGrid>("grid10104");
    ASSERT_TRUE(grid->isVisible());
    EXPECT_FALSE(Ctrl<QWidget>("grid10103")->isVisible());
    EXPECT_FALSE(sheet->Page(2)->m_bModified);
    gridtest::TypeIntoCell(*grid, 0, 0, QStringLiteral("150"));
    EXPECT_TRUE(sheet->Page(2)->m_bModified);
    // This stops the test before IonRatioTest(0) is read from a list that may be empty.
    ASSERT_EQ(sheet->m_pWorkComponent->NumIonRatioConfirmIons(), 1);
    EXPECT_DOUBLE_EQ(sheet->m_pWorkComponent->IonRatioTest(0)->Mass(), 150.0);

    // The flag is cleared by hand so that the deletion alone has to set it again.
    sheet->Page(2)->SetModified(false);
    gridtest::SelectRows(*grid, {0});
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_TRUE(sheet->Page(2)->m_bModified);
    EXPECT_EQ(sheet->m_pWorkComponent->NumIonRatioConfirmIons(), 0);
    // A reload takes the document's settings and the page is no longer modified.
    sheet->LoadComponent(true);
    EXPECT_FALSE(sheet->Page(2)->m_bModified);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// Rows added, edited and deleted in both grids give one record each at Apply, in the
// grid's texts; a second Apply gives none, nor does an edit the user cancels.
TEST_F(IdentSheetTest, GridRowsAreAuditedAtApplyNotAtCancel) {
    // One cell typed into, named in a failure; the click's focus and selection are
    // handled before the first key.
    auto Enter = [](COcxGrid& grid, int row, int col, const char* text) {
        SCOPED_TRACE(testing::Message() << grid.objectName().toStdString() << " " << row << "," << col);
        gridtest::ClickCell(grid, row, col);
        QCoreApplication::processEvents();
        const QString t = QString::fromLatin1(text);
        QTest::keyClick(&grid, Qt::Key_F2);
        auto* pEditor = qobject_cast<QLineEdit*>(gridtest::Editor(grid));
        // A failed ASSERT returns from this lambda only, so the test carries on with the next
        // cell. The trace above says which cell failed.
        ASSERT_NE(pEditor, nullptr) << "F2 opened no editor";
        // With the old text selected, the keys replace it instead of adding to it.
        pEditor->selectAll();
        QTest::keyClicks(pEditor, t);
        QTest::keyClick(pEditor, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    Open();
    CComponentIO* user = doc->GetCurrentComponent()->GetComponent(1, 1);
    user->peak_det_index(0);
    // Three decimals of mass precision give the record texts their form: 110.06 is written as
    // "110.060".
    user->MassPrecision(3);
    user->NumMIPairs(0);
    user->InsertMIPair(0, CMIPair(110.06, 100.0));
    user->InsertMIPair(1, CMIPair(150.0, 50.0));
    user->IonRatioTargetMethod(0);
    user->NumIonRatioConfirmIons(0);
    // The third argument is the window percentage: this entry is recorded as "120.000, 20.00", and
    // the middle value does not appear in the text.
    user->InsertIRCEntry(0, CIonRatioTest(120.0, 0.0, 20.0));
    doc->GetOptions()->SpectralSwitchOff(0);
    sheet->LoadComponent(true);
    ShowPage(2);

    auto* pairs = Ctrl<CMassIntGrid>("grid10524");
    ASSERT_TRUE(pairs->isVisible());
    Enter(*pairs, 0, 1, "80");
    // The grid holds two pairs, so row 2 is the empty row after them. The mass typed there starts
    // a third pair and the next call fills in its intensity.
    Enter(*pairs, 2, 0, "200.5");
    Enter(*pairs, 2, 1, "25");
    // Removing the 150.0 pair moves the new 200.5 pair from index 2 to index 1, which is where the
    // check after Apply looks for it.
    gridtest::SelectRows(*pairs, {1});
    QTest::keyClick(pairs, Qt::Key_Delete);
    // Nearest RT shows the ion ratio tests (weighted target: mass and window %).
    QTest::mouseClick(Ctrl<QRadioButton>("radio10476"), Qt::LeftButton);
    QCoreApplication::processEvents();   // the layout gives the grid shown its place
    auto* tests = Ctrl<CIRCGrid>("grid10104");
    ASSERT_TRUE(tests->isVisible());
    Enter(*tests, 0, 1, "30");
    Enter(*tests, 1, 0, "130");
    Enter(*tests, 1, 1, "15");
    Click(CKW_PropSheet::ID_APPLY_NOW);

    // Other settings may be recorded by the same Apply, so only the two grid items are kept. The
    // file and component columns are cut off, leaving the six that are compared.
    auto gridRecords = [this] {
        std::vector<QStringList> out;
        for (const QStringList& r : History())
            if (r[2] == QStringLiteral("Mass/Intensity Pair") || r[2] == QStringLiteral("Ion Ratio Test"))
                out.push_back(r.mid(0, 6));
        return out;
    };
    // This is the sample's row in the batch, index 1 counted from one. It has nothing to do with
    // the grid row that was edited.
    const QString row = QStringLiteral("2");
    // The order is part of the check. The pair at 150 was deleted after 200.5 was added, yet its
    // Delete record stands before the Add, and the pairs come before the ion ratio tests.
    const std::vector<QStringList> expected = {
        {"110.060, 100.00", "110.060, 80.00", "Mass/Intensity Pair", "Edit", row, row},
        {"150.000, 50.00", "NA", "Mass/Intensity Pair", "Delete", row, row},
        {"NA", "200.500, 25.00", "Mass/Intensity Pair", "Add", row, row},
        {"120.000, 20.00", "120.000, 30.00", "Ion Ratio Test", "Edit", row, row},
        {"NA", "130.000, 15.00", "Ion Ratio Test", "Add", row, row},
    };
    EXPECT_EQ(gridRecords(), expected);
    ASSERT_EQ(UserSettings(1)->NumMIPairs(), 2);
    EXPECT_EQ(*UserSettings(1)->GetMIPair(1), CMIPair(200.5, 25.0));

    // After the Apply the reload makes row 0 current again: its window % edits as any cell.
    Click(CKW_PropSheet::ID_APPLY_NOW);
    Enter(*tests, 0, 1, "40");
    // The edit reaches the working copy at once. The document still has 30 from the Apply, as the
    // check after Cancel confirms.
    EXPECT_DOUBLE_EQ(sheet->m_pWorkComponent->IonRatioTest(0)->WindowPercent(), 40.0);
    Click(CKW_PropSheet::IDCANCEL_BUTTON);
    // An unchanged list covers two things together: the second Apply wrote no grid record, and
    // neither did the cancelled edit to 40.
    EXPECT_EQ(gridRecords(), expected);
    EXPECT_DOUBLE_EQ(UserSettings(1)->IonRatioTest(0)->WindowPercent(), 30.0);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// Each page of the three algorithms' sets shows the working copy (the sample's settings
// switched to Kelvo and Mirren, then the sheet reloaded); with MEROVAN_IDENT_SNAPSHOT set
// to a folder (and a real display) the screen is taken once per page for a look by eye.
TEST_F(IdentSheetTest, EveryPageShowsTheSamplesSettings) {
    // The result is empty when the variable is not set, and then no screen is taken.
    const QString folder = qEnvironmentVariable("MEROVAN_IDENT_SNAPSHOT");
    struct Set { int algorithm; std::vector<int> pages; };
    // Each algorithm is paired with the page numbers to visit. Pages 1, 2 and 5 are visited under
    // algorithm 0 only, so the other two sets list just their own integration pages.
    const Set sets[] = {{0, {1, 2, 3, 4, 5}}, {1, {6, 7}}, {2, {8}}};
    Open();
    CComponentIO* user = doc->GetCurrentComponent()->GetComponent(1, 1);
    for (const Set& set : sets) {
        // The algorithm is written to the document's settings. The sheet swaps its pages only when
        // LoadComponent(true) reads them, so ShowPage() would fail for pages 6 to 8 without the
        // reload.
        user->PeakDetectionAlgorithm(set.algorithm);
        sheet->LoadComponent(true);
        sheet->resize(sheet->sizeHint().expandedTo(QSize(640, 520)));
        for (int n : set.pages) {
            SCOPED_TRACE(n);
            ShowPage(n);
            if (n == 1) {
                // The expected text is formatted by the control itself, so the comparison follows
                // its number format and does not fix the decimals here.
                EXPECT_EQ(Ctrl<QLineEdit>("edit10467")->text(),
                          Ctrl<CKW_DoubleEditCtrl>("edit10467")->FormatValue(user->ExpectedRT()));
                EXPECT_EQ(Ctrl<QComboBox>("combo11359")->currentIndex(), user->PeakDetectionAlgorithm());
                EXPECT_EQ(Ctrl<QComboBox>("combo10799")->currentIndex(), user->DetectorType());
            } else if (n == 2) {
                EXPECT_EQ(Ctrl<QAbstractButton>("radio10474")->isChecked(), user->peak_det_index() == 0);
            } else if (n == 5) {
                EXPECT_EQ(Ctrl<QLineEdit>("edit10794")->text(),
                          Ctrl<CKW_DoubleEditCtrl>("edit10794")->FormatValue(user->AreaThreshold()));
                EXPECT_FALSE(Ctrl<QWidget>("edit10795")->isVisible());
            } else if (n == 8) {
                auto* list = Ctrl<QTreeWidget>("list11349");
                EXPECT_EQ(list->topLevelItemCount(), user->PestraEventList().NumEvents());
                EXPECT_EQ(Ctrl<QLineEdit>("edit11357")->text(), QString::number(user->SmoothingPoints()));
            }
            // Loading and showing a page must not count as an edit, otherwise a mere look through
            // the tabs would leave something to apply.
            EXPECT_FALSE(sheet->IsModifiedPages());
            if (!folder.isEmpty()) {
                // The wait runs the event loop, so the page can be painted before the screen is
                // taken. The import command grabs the root window, and its exit code is ignored,
                // so a missing tool does not fail the test.
                QTest::qWait(300);
                QProcess::execute(QStringLiteral("import"),
                                  {QStringLiteral("-window"), QStringLiteral("root"),
                                   folder + QStringLiteral("/page%1.png").arg(n)});
            }
        }
    }
}

// Every integration setting of the demo batch, in every bracket, lies inside its page's
// range, so Apply on the demo refuses nothing the analyst did not type.
TEST_F(IdentSheetTest, DemoValuesLieInsideTheIntegrationPagesRanges) {
    CKVRFile* kvr = doc->GetKVRFile();
    for (int b = 0; b < kvr->NumBrackets(); ++b) {
        CTalloFile* file = kvr->Bracket(b)->GetTalloFile();
        // GetNextComponent() moves this position on with each call, so it is called exactly once
        // per pass and the count ends the loop.
        POSITION pos = file->GetStartComponentPos();
        for (int c = 0; c < file->NumComponents(); ++c) {
            const CComponentIO& settings = file->GetNextComponent(pos)->MethodSettings();
            for (const integration::SettingRange& r : integration::IntegrationRanges()) {
                SCOPED_TRACE(testing::Message() << "bracket " << b << ", " << settings.ComponentName().toStdString()
                                                << ", " << r.pszName);
                // The value is obtained through the rule's own function, which is given the
                // settings and the file's options. Both limits are included: a value equal to dMin
                // or dMax passes.
                const double v = r.pfnShown(settings, file->GetOptions());
                EXPECT_GE(v, r.dMin);
                EXPECT_LE(v, r.dMax);
            }
        }
    }
}

// Smoothing takes odd numbers: an even entry is raised when the field is left by Apply
// or by another tab, with one notice while the warning is on; Cancel leaves it alone.
TEST_F(IdentSheetTest, SorvaneSmoothingIsRaisedOnceWithOneNotice) {
    enum Leave { kApply, kOtherTab, kCancel };
    // The field shown is the text left in the edit. The field stored is checked in the document
    // after Apply and Cancel, but in the working copy after a change of tab. In the last case it
    // is 15, applied by the 14 two cases earlier, because the 7 in between never left the working
    // copy.
    struct Case { const char* typed; Leave leave; bool warn; const char* shown; int stored; bool notice; };
    const Case cases[] = {
        // Each case starts from what the one before applied.
        {"15", kApply, true, "15", 15, false},
        {"4", kApply, true, "5", 5, true},
        {"8", kApply, false, "9", 9, false},
        {"14", kApply, true, "15", 15, true},
        {"6", kOtherTab, true, "7", 7, true},
        {"6", kCancel, true, "6", 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " leave " << c.leave << " warn " << c.warn);
        // A new sheet for each case also resets the record count and the recorded engine calls, so
        // the checks below concern this case alone.
        Open();
        doc->SetWarningEnabled(kWarnSmoothing, c.warn);
        ShowPage(3);
        // The dialog is scripted only where one is due, and the Pending() check below fails if it
        // did not come up.
        if (c.notice)
            prompts.ExpectDialog(QStringLiteral("10742"), IDOK);
        Type("edit10461", QString::fromLatin1(c.typed));
        if (c.leave == kApply) {
            Click(CKW_PropSheet::ID_APPLY_NOW);
            EXPECT_EQ(UserSettings(1)->SmoothingPoints(), c.stored);
            EXPECT_FALSE(engine->CallsOf("DetectThisComponentThisSample").isEmpty());
            std::vector<QStringList> records = History();
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0][1], QString::number(c.stored));
            EXPECT_EQ(records[0][2], QStringLiteral("Smoothing Points"));
        } else if (c.leave == kOtherTab) {
            ShowPage(4);
            EXPECT_EQ(sheet->m_pWorkComponent->SmoothingPoints(), c.stored);
        } else {
            Click(CKW_PropSheet::IDCANCEL_BUTTON);
            EXPECT_EQ(UserSettings(1)->SmoothingPoints(), c.stored);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(prompts.Pending(), 0);
        // After Cancel the sheet may be gone already, so its edit is read only while the sheet
        // still exists.
        if (!sheet.isNull()) {
            EXPECT_EQ(Ctrl<QLineEdit>("edit10461")->text(), QString::fromLatin1(c.shown));
            // The next Open() overwrites the pointer without deleting, so a sheet left open by
            // Apply or a change of tab is removed here.
            delete sheet.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// The valley and constraint check boxes enable their settings, and a switched box is one
// "Modify" record from "Enabled" to "Disabled" or back; a second Apply writes nothing.
TEST_F(IdentSheetTest, SorvaneCheckBoxesEnableTheirSettingsAndAreAudited) {
    Open();
    ShowPage(3);
    // The starting state is read rather than assumed, so the test holds whether the demo batch has
    // valley detection on or off.
    const bool valley = sheet->m_pWorkComponent->SorvaneValley() != 0;
    EXPECT_EQ(Ctrl<QLineEdit>("edit10488")->isEnabled(), valley);
    QTest::mouseClick(Ctrl<QAbstractButton>("check10479"), Qt::LeftButton);
    EXPECT_EQ(Ctrl<QLineEdit>("edit10488")->isEnabled(), !valley);
    const bool constrain = sheet->m_pWorkComponent->SorvaneConstrain() != 0;
    EXPECT_EQ(Ctrl<QLineEdit>("edit10482")->isEnabled(), constrain);
    EXPECT_EQ(Ctrl<QLineEdit>("edit10484")->isEnabled(), constrain);
    Click(CKW_PropSheet::ID_APPLY_NOW);
    // The document must have the opposite of the starting state, since the box was clicked exactly
    // once.
    EXPECT_EQ(UserSettings(1)->SorvaneValley() != 0, !valley);
    std::vector<QStringList> records = History();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], valley ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    EXPECT_EQ(records[0][1], valley ? QStringLiteral("Disabled") : QStringLiteral("Enabled"));
    EXPECT_EQ(records[0][2], QStringLiteral("Sorvane: Valley Detection Enabled"));
    EXPECT_EQ(records[0][3], QStringLiteral("Modify"));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(History().size(), 1u);

    // A tailing factor outside 0.5 to 9 is refused with the constraint on; nothing stored.
    QTest::mouseClick(Ctrl<QAbstractButton>("check10480"), Qt::LeftButton);
    // The click above switches the constraint over from a state that may be either. If that turned
    // it off, the edit is disabled and a second click turns it on again.
    if (!Ctrl<QLineEdit>("edit10484")->isEnabled())
        QTest::mouseClick(Ctrl<QAbstractButton>("check10480"), Qt::LeftButton);
    const double tailing = UserSettings(1)->SorvaneTailingFactor();
    prompts.ExpectMessage(IDOK, QStringLiteral("between"));
    Type("edit10484", QStringLiteral("9.5"));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    // Exact equality is meant here: the refused 9.5 must leave the stored number untouched.
    EXPECT_EQ(UserSettings(1)->SorvaneTailingFactor(), tailing);
    EXPECT_EQ(prompts.Pending(), 0);
}

// The Flags page's threshold edits carry their tooltips, the two hidden percentage edits
// too (shown nowhere, but the page's texts are complete).
TEST_F(IdentSheetTest, TheFlagsPageEditsHaveTheirTooltips) {
    Open();
    ShowPage(5);
    const struct {
        const char* edit;
        const char* tip;
    } cases[] = {
        {"edit10794", "Area threshold for valid peak"},
        {"edit10795", "Area threshold (as a percentage of peak with the largest area) for valid peak"},
        {"edit10796", "Height threshold for valid peak"},
        {"edit10797", "Height threshold (as a percentage of peak with the largest height) for valid peak"},
    };
    // Ctrl() itself reports an edit that is missing; the condition only keeps the loop from using
    // a null pointer. Hidden edits are found as well, because the search goes by object name.
    for (const auto& c : cases)
        if (QLineEdit* e = Ctrl<QLineEdit>(c.edit)) {
            EXPECT_EQ(e->toolTip().toStdString(), c.tip) << c.edit;
        }
    // Each percentage edit has its label, hidden with it; the shown labels are the two
    // absolute thresholds'.
    const struct {
        const char* edit;
        const char* label;
        bool shown;
    } labels[] = {{"edit10794", "&Area Threshold:", true},
                  {"edit10795", "A&rea Threshold (%):", false},
                  {"edit10796", "&Height Threshold:", true},
                  {"edit10797", "H&eight Threshold (%):", false}};
    for (const auto& c : labels) {
        QLineEdit* e = Ctrl<QLineEdit>(c.edit);
        ASSERT_NE(e, nullptr) << c.edit;
        const QLabel* found = nullptr;
        // A label is tied to its edit by its buddy, not by its position, so this also proves that
        // the label's mnemonic (the letter after the ampersand) leads to the right field.
        for (const QLabel* l : e->parentWidget()->findChildren<QLabel*>())
            if (l->buddy() == e)
                found = l;
        ASSERT_NE(found, nullptr) << c.edit;
        EXPECT_EQ(found->text().toStdString(), c.label);
        // A widget counts as visible only if its parents are too, so these checks depend on page 5
        // being the one shown.
        EXPECT_EQ(found->isVisible(), c.shown) << c.edit;
        EXPECT_EQ(e->isVisible(), c.shown) << c.edit;
    }
}

} // namespace
