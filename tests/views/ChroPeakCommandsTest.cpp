// The chromatogram's peak commands on the demo batch, whose bracket standards are
// shared by both brackets: the change reaches every bracket holding the sample, the
// bracket in use and the current component come back, and the records are read from
// the audit store.

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>

#include "ChroFixture.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "resources/Warnings.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/raw/Rawfile.h"

namespace {

const QString kCaffeine = QStringLiteral("Caffeine");

// Fixture for the peak commands. SetUp finds a standard held by brackets 0 and 1, makes it the
// current sample with Caffeine as the component, and empties the audit trail; each test then
// scripts the expected prompts, sends a command to the view, and compares both brackets' rows and
// the new records.
class ChroPeakCommandsTest : public ChroAuditFixture {
public:
    void SetUp() override {
        ChroAuditFixture::SetUp();
        // SetPrompts hands back the service it replaces, which TearDown puts back. The scripted
        // one goes in before Load(), so a question asked while loading meets it too.
        m_old = platform::SetPrompts(&prompts);
        Load();
        CKVRFile* kvr = doc->GetKVRFile();
        // The same sample can sit on a different row in each bracket, so its sample list number
        // links the two: n is read from row r of bracket 0 and looked up again in bracket 1. The
        // loop ends at the first match because row0 is then no longer negative.
        for (int r = 0; r < doc->GetTalloFile()->NumSeqRows() && row0 < 0; ++r) {
            const int n = kvr->GetSampleListNum(r, 0);
            if (IsStandardSampleType(doc->GetTalloFile()->SeqRow(r)->SampleType()) && n > 0
                && kvr->OccursInMultipleBrackets(n)) {
                row0 = r;
                row1 = kvr->GetSeqRowGivenSampleListNum(n, 1);
            }
        }
        // Without a shared standard the rows stay -1. A fatal failure in SetUp makes GoogleTest
        // skip the test body, so no test uses -1 as a row; TearDown still runs.
        ASSERT_GE(row0, 0);
        ASSERT_GE(row1, 0);
        doc->SetCurrentSampleIndex(row0);
        doc->ChooseListComponent(kCaffeine, nullptr);
        ASSERT_NE(doc->GetCurrentComponent(), nullptr);
        MakeView();
        // Takes the records written so far out of the way, so that the next call returns just what
        // the test itself caused. Tests repeat this after their own preparations.
        NewHistory();
    }
    void TearDown() override {
        // The scripted service is a member of this fixture, so the application must stop pointing
        // at it before the fixture is destroyed.
        platform::SetPrompts(m_old);
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(u'\n').toStdString();
        // A scripted answer left over fails the test as well, so each ExpectDialog or
        // ExpectMessage also proves that the prompt came.
        EXPECT_EQ(prompts.Pending(), 0);
        ChroAuditFixture::TearDown();
    }
    CTalloFile& File(int b) { return *doc->GetKVRFile()->Bracket(b)->GetTalloFile(); }
    // Takes bracket 0 or 1, since any other b would be paired with row1. The component is
    // dereferenced unchecked, so the name must exist in that bracket.
    CTalloResultsRow& Row(int b, const QString& name = kCaffeine) {
        return *File(b).GetComponent(name)->GetTalloResultsRow(b == 0 ? row0 : row1);
    }
    // Gives the sample's result in both brackets user settings and a user peak.
    void GiveUserResults(const QString& name, bool bPeak = true) {
        // Writes straight to the rows, past the view's commands, so neither the notice nor a
        // command's bracket walk is involved in the preparation.
        for (int b = 0; b < 2; ++b) {
            CTalloComponent* c = File(b).GetComponent(name);
            CTalloResultsRow& r = Row(b, name);
            r.Component(&c->MethodSettings(), kPeakTypeUser);
            if (bPeak) {
                // A row without a method peak gets a default CPeak, so with bPeak set the row has
                // a user peak in either case.
                const CPeak copy = r.Peak(kPeakTypeMethod) ? *r.Peak(kPeakTypeMethod) : CPeak();
                r.Peak(&copy, kPeakTypeUser);
            } else {
                r.Peak(nullptr, kPeakTypeUser);
            }
            // The type is switched last, when the user settings and the user peak (or its absence)
            // are already in place.
            r.PeakType(kPeakTypeUser);
        }
    }
    // A command that reaches other brackets must come back to where SetUp started: bracket 0,
    // row0, Caffeine. This suits just those tests that leave the current sample at row0.
    void ExpectStartRestored() {
        EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), 0);
        EXPECT_EQ(doc->GetCurrentSampleIndex(), row0);
        EXPECT_EQ(doc->GetCurrentComponentName(), kCaffeine);
    }

    // The expected retention time typed into the identification page of the open sheet.
    static void TypeExpectedRT(CIdentCompSheet& sheet, double rt) {
        // The page is opened with a click on its tab, as a user would. GetPageIndex turns the page
        // into its tab position, so the helper does not rely on page numbers and tab positions
        // being equal.
        QTabBar* tabs = sheet.GetTabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(sheet.GetPageIndex(sheet.Page(1))).center());
        // A failed ASSERT leaves this helper but not the calling test, which is marked as failed
        // and goes on.
        ASSERT_EQ(sheet.GetActivePage(), sheet.Page(1));
        auto* edit = sheet.findChild<QLineEdit*>(QStringLiteral("edit10467"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // Selecting the old text makes the first key replace it. Typing, unlike setText, also
        // sends the line edit's textEdited signal, as a real edit does.
        edit->selectAll();
        // Two decimals are typed, so the sheet can get a slightly different time than rt: 4.567
        // goes in as 4.57. Tests must not expect rt back exactly.
        QTest::keyClicks(edit, QString::number(rt, 'f', 2));
    }
    // A retention time as the peak records write it.
    QString RTText(double v) const {
        // Records hold text, so an expected time has to go through the same formatting, at the
        // document's precision, before the two can be compared.
        QString text;
        OV_STRING_FORMAT_NumberToString(v, text, 10, doc->m_nRTPrecision, 0x10002);
        return text;
    }

    platform::ScriptedPrompts prompts;
    // Row of the shared standard in bracket 0 and in bracket 1, counted from zero; -1 until SetUp
    // has found it.
    int row0 = -1, row1 = -1;

private:
    platform::PromptService* m_old = nullptr;
};

// The cases build on each other, so their order matters: each starts from the peak type the one
// before left. Cancelling leaves the method type, asking for the type the row already has brings
// no notice, OK switches to user, and the double-click switches back once.
TEST_F(ChroPeakCommandsTest, PeakTypeCommandsReachBothBracketsAfterTheNotice) {
    struct Case {
        const char* name;
        // Zero stands for a double-click on the view instead of a command.
        unsigned command;
        int answer;          // to the notice; 0: no notice expected
        int expectedType;
    };
    const Case cases[] = {
        {"user settings, notice cancelled", ID_USER_SETTINGS, platform::IDCANCEL, kPeakTypeMethod},
        {"the type the row has", ID_METHOD_SETTINGS, 0, kPeakTypeMethod},
        {"user settings", ID_USER_SETTINGS, platform::IDOK, kPeakTypeUser},
        {"double-click goes back to method settings", 0, platform::IDOK, kPeakTypeMethod},
        {"double-click on a method result", 0, 0, kPeakTypeMethod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer)
            prompts.ExpectDialog(QStringLiteral("10740"), c.answer);
        // The list of questions grows over the whole loop, so each case looks at the difference:
        // one more question where an answer was scripted, none otherwise.
        const int before = int(prompts.Questions().size());
        if (c.command)
            view->OnCommand(c.command);
        else
            view->OnLButtonDblClk();
        EXPECT_EQ(int(prompts.Questions().size()) - before, c.answer ? 1 : 0);
        EXPECT_EQ(Row(0).PeakType(), c.expectedType);
        // After a cancelled notice the second bracket must be as untouched as the first, and after
        // OK as changed.
        EXPECT_EQ(Row(1).PeakType(), c.expectedType);
        ExpectStartRestored();
    }
}

TEST_F(ChroPeakCommandsTest, DontShowAgainClearsTheSharedSampleWarning) {
    // One answer is scripted for three commands. If the notice came again for the second or third,
    // there would be no answer left for it.
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK, {{QStringLiteral("DontShowAgain"), true}});
    view->OnCommand(ID_USER_SETTINGS);
    EXPECT_FALSE(doc->IsWarningEnabled(kWarnSharedSample));
    view->OnCommand(ID_MANUAL_INTEGRATION);  // no notice any more (manual peak: none yet)
    // Going back to method settings in both brackets shows that the commands still reach the
    // shared sample when the notice is switched off.
    view->OnCommand(ID_METHOD_SETTINGS);
    EXPECT_EQ(Row(0).PeakType(), kPeakTypeMethod);
    EXPECT_EQ(Row(1).PeakType(), kPeakTypeMethod);
}

// The user peak's apex becomes the expected retention time of the user settings in both brackets,
// while the trail gets at most one record for it.
TEST_F(ChroPeakCommandsTest, ExpectedRTOfOneComponentIsCopiedToEveryBracketButRecordedOnce) {
    GiveUserResults(kCaffeine);
    doc->SetCurrentComponent(File(0).GetComponent(kCaffeine), true);
    const double apex = Row(0).Peak(kPeakTypeUser)->ApexRT();
    // Read before the command, which overwrites this value; the expected record needs it as its
    // old text.
    const double old = Row(0).Component(kPeakTypeUser)->ExpectedRT();
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
    view->OnCommand(ID_EXPECTED_RT_COMPONENT);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        ASSERT_NE(Row(b).Component(kPeakTypeUser), nullptr);
        // Both brackets are held to the apex read from bracket 0. The comparison is exact because
        // the value is taken over, not calculated.
        EXPECT_EQ(Row(b).Component(kPeakTypeUser)->ExpectedRT(), apex);
        EXPECT_EQ(Row(b).PeakType(), kPeakTypeUser);
    }
    const int d = doc->m_nRTPrecision;
    std::vector<QStringList> expected;
    // A record is due just when the two times differ as written. With a precision of 2, a change
    // from 4.561 to 4.564 reads 4.56 both times and no record is expected.
    if (QString::number(old, 'f', d) != QString::number(apex, 'f', d))
        expected.push_back({QString::number(old, 'f', d), QString::number(apex, 'f', d), QStringLiteral("Expected RT"),
                            QStringLiteral("Edit"), QString::number(row0 + 1), QString::number(row0 + 1),
                            QStringLiteral("NA"), kCaffeine});
    std::vector<QStringList> records;
    // The fields are old value, new value, item, action, first and last row counted from one, raw
    // file and component. Field 2 picks out the item, so other records of the command do not
    // disturb the comparison.
    for (const QStringList& r : NewHistory())
        if (r[2] == QStringLiteral("Expected RT"))
            records.push_back(r);
    EXPECT_EQ(records, expected);
    ExpectStartRestored();
}

TEST_F(ChroPeakCommandsTest, ExpectedRTWithoutAComponentOrUserPeak) {
    // Without a user peak the command stops with its message.
    GiveUserResults(kCaffeine, false);
    doc->SetCurrentComponent(File(0).GetComponent(kCaffeine), true);
    const double old = Row(0).Component(kPeakTypeUser)->ExpectedRT();
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral(
        "The current component Caffeine has no detected peak.\nCannot get new Retention Time. This component will not be updated."));
    // The settings must keep their old time: without an apex there is nothing to take over, even
    // though the notice was accepted.
    view->OnCommand(ID_EXPECTED_RT_COMPONENT);
    EXPECT_EQ(Row(0).Component(kPeakTypeUser)->ExpectedRT(), old);

    // Without a component: the message, and the peak type is left alone.
    const int type = Row(0).PeakType();
    doc->SetCurrentComponent(nullptr, false);
    // Both commands need a current component. Each is expected to bring the notice as well as the
    // message, so both prompts are scripted anew on each pass.
    for (unsigned id : {ID_EXPECTED_RT_COMPONENT, ID_SET_PEAK_NOT_FOUND}) {
        prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
        prompts.ExpectMessage(platform::IDOK, QStringLiteral("No component set as the current component. Unable to apply changes."));
        view->OnCommand(id);
    }
    EXPECT_EQ(Row(0).PeakType(), type);
}

TEST_F(ChroPeakCommandsTest, ExpectedRTOfAllComponentsSkipsOneWithoutAUserPeak) {
    const QString first = File(0).GetComponentAt(0)->MethodSettings().ComponentName();
    // The condition i != 0 leaves component 0 with user settings but no user peak, while the
    // others get both.
    for (int i = 0; i < File(0).NumComponents(); ++i)
        GiveUserResults(File(0).GetComponentAt(i)->MethodSettings().ComponentName(), i != 0);
    doc->SetCurrentComponent(File(0).GetComponent(kCaffeine), true);
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
    // Exactly one message is scripted, naming component 0; the command must pass over it and still
    // update the rest.
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("The component %1 has no detected peak.\n").arg(first));
    view->OnCommand(ID_EXPECTED_RT_ALL_COMPONENTS);
    // Starts at 1 because component 0 has no user peak whose apex could be read. Components are
    // matched by name, so their order in bracket 1 does not matter.
    for (int i = 1; i < File(0).NumComponents(); ++i) {
        const QString name = File(0).GetComponentAt(i)->MethodSettings().ComponentName();
        SCOPED_TRACE(name.toStdString());
        const double apex = Row(0, name).Peak(kPeakTypeUser)->ApexRT();
        EXPECT_EQ(Row(0, name).Component(kPeakTypeUser)->ExpectedRT(), apex);
        EXPECT_EQ(Row(1, name).Component(kPeakTypeUser)->ExpectedRT(), apex);
    }
    ExpectStartRestored();
}

// A peak set to not found is kept as a manual result that has settings but no peak, with status,
// response and retention time at zero.
TEST_F(ChroPeakCommandsTest, NotFoundClearsTheResultInEveryBracketAndRecordsEach) {
    ASSERT_EQ(Row(0).PeakType(), kPeakTypeMethod);
    // The specified amount belongs to the standard and not to the detected peak, so clearing the
    // result must leave it as it was.
    const double specified = Row(0).SpecifiedAmount();
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
    view->OnCommand(ID_SET_PEAK_NOT_FOUND);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const CTalloResultsRow& r = Row(b);
        EXPECT_EQ(r.PeakType(), kPeakTypeManual);
        EXPECT_EQ(r.Peak(kPeakTypeManual), nullptr);
        EXPECT_NE(r.Component(kPeakTypeManual), nullptr);
        EXPECT_EQ(r.PeakStatus(), 0);
        EXPECT_EQ(r.Response(), 0.0);
        EXPECT_EQ(r.RetentionTime(), 0.0);
    }
    EXPECT_EQ(Row(0).SpecifiedAmount(), specified);
    EXPECT_TRUE(doc->IsModified());
    ExpectStartRestored();
    EXPECT_EQ(doc->GetCurrentPeak(), nullptr);
    // Unlike the expected time, this change is recorded once per bracket, each record with that
    // bracket's own row number and raw file path.
    const QString file0 = CMerovanDoc::RecordRawFilePath(*File(0).SeqRow(row0));
    const QString file1 = CMerovanDoc::RecordRawFilePath(*File(1).SeqRow(row1));
    std::vector<QStringList> records;
    for (const QStringList& r : NewHistory())
        if (r[2] == QStringLiteral("Peak Status"))
            records.push_back(r);
    const std::vector<QStringList> expected = {
        {QStringLiteral("Integrate with Method Settings"), QStringLiteral("Peak Not found"), QStringLiteral("Peak Status"),
         QStringLiteral("Edit"), QString::number(row0 + 1), QString::number(row0 + 1), file0, kCaffeine},
        {QStringLiteral("Integrate with Method Settings"), QStringLiteral("Peak Not found"), QStringLiteral("Peak Status"),
         QStringLiteral("Edit"), QString::number(row1 + 1), QString::number(row1 + 1), file1, kCaffeine},
    };
    // Comparing whole vectors also checks the number of records and their order, bracket 0 before
    // bracket 1.
    EXPECT_EQ(records, expected);
}

TEST_F(ChroPeakCommandsTest, WithTheSheetOpenAHintOnlyReloadsItAndApplySwitchesTheResult) {
    // Every row with user settings of its own, as a loaded batch has them.
    for (int b = 0; b < 2; ++b) {
        // GetNextComponent moves pos on, so the walk is bounded by NumComponents. Rows that are
        // missing or already have user settings are left alone.
        POSITION pos = File(b).GetStartComponentPos();
        for (int c = 0; c < File(b).NumComponents(); ++c) {
            CTalloComponent* component = File(b).GetNextComponent(pos);
            for (int r = 0; r < File(b).NumSeqRows(); ++r)
                if (CTalloResultsRow* row = component->GetTalloResultsRow(r); row && !row->Component(kPeakTypeUser))
                    row->Component(&component->MethodSettings(), kPeakTypeUser);
        }
    }
    // Opening the sheet puts the shared standard on user settings (after the notice).
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
    view->OnCommand(ID_USER_PEAK_DETECTION_SETTINGS);
    // A QPointer turns null when the sheet is destroyed, so the later checks notice a hint that
    // closes it instead of using a dangling pointer.
    QPointer<CIdentCompSheet> sheet = view->m_pIdentSheet;
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(Row(0).PeakType(), kPeakTypeUser);
    QApplication::processEvents();
    NewHistory();

    // An unknown of bracket 0 that no other bracket holds.
    CKVRFile* kvr = doc->GetKVRFile();
    // No further notice is scripted in this test, so the sample has to be one that a single
    // bracket holds.
    int unknown = -1;
    for (int r = 0; r < File(0).NumSeqRows() && unknown < 0; ++r)
        if (File(0).SeqRow(r)->SampleType() == kSampleUnknown && !kvr->OccursInMultipleBrackets(kvr->GetSampleListNum(r, 0)))
            unknown = r;
    ASSERT_GE(unknown, 0);
    CTalloResultsRow& result = *File(0).GetComponent(kCaffeine)->GetTalloResultsRow(unknown);
    ASSERT_NE(result.Peak(kPeakTypeMethod), nullptr);
    const CPeak manual = *result.Peak(kPeakTypeMethod);
    result.Peak(&manual, kPeakTypeManual);
    result.Component(&File(0).GetComponent(kCaffeine)->MethodSettings(), kPeakTypeManual);

    // The grid's selection of that sample (and a plain redraw): the sheet reloads, the
    // result keeps its peak type, nothing is written.
    struct Case {
        const char* name;
        int type;
        long hint;
    };
    const Case cases[] = {{"manual result, sample selected", kPeakTypeManual, kHintSampleSelected},
                          {"method result, sample selected", kPeakTypeMethod, kHintSampleSelected},
                          {"method result, redraw", kPeakTypeMethod, kHintRedrawPlots}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly on the row, so the type itself leaves no record and the empty history below
        // speaks for the hint alone.
        result.PeakType(c.type);
        const int loads = sheet->LoadCount();
        // The order counts: the sample is made current and its component reloaded before the views
        // are told, so that the sheet finds the new state when the hint arrives.
        doc->SetCurrentSampleIndex(unknown);
        doc->ReloadCurrentComponent();
        doc->UpdateViews(nullptr, c.hint, nullptr);
        QApplication::processEvents();
        ASSERT_FALSE(sheet.isNull());
        // One hint must cause exactly one load. The count is read after processEvents, so a reload
        // put off to the event loop is included.
        EXPECT_EQ(sheet->LoadCount(), loads + 1);
        EXPECT_FALSE(sheet->IsModifiedPages());
        EXPECT_EQ(result.PeakType(), c.type);
        EXPECT_TRUE(NewHistory().empty());
    }

    // Apply of a changed setting switches the method result, with its records.
    QTabBar* tabs = sheet->GetTabControl()->tabBar();
    // The last case left the row on the method type, which is the state Apply has to switch from.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(sheet->GetPageIndex(sheet->Page(5))).center());
    ASSERT_EQ(sheet->GetActivePage(), sheet->Page(5));
    auto* edit = sheet->findChild<QLineEdit*>(QStringLiteral("edit10796"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("321.5"));
    QTest::mouseClick(sheet->GetButton(CKW_PropSheet::ID_APPLY_NOW), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(result.PeakType(), kPeakTypeUser);
    ASSERT_NE(result.Component(kPeakTypeUser), nullptr);
    EXPECT_DOUBLE_EQ(result.Component(kPeakTypeUser)->HeightThreshold(), 321.5);
    QStringList items;
    for (const QStringList& r : NewHistory())
        items << r[2];
    // The changed setting is recorded first, then the peak type. Whatever records follow these two
    // are left unchecked.
    EXPECT_EQ(items.mid(0, 2), (QStringList{QStringLiteral("Height Threshold"), QStringLiteral("Peak Type")}));
    // Apply leaves the sheet open, so the test removes it before the fixture takes down the view
    // and the document.
    delete sheet.data();
}

TEST_F(ChroPeakCommandsTest, AskedAgainTheOpenSheetIsCentredOnTheView) {
    // The view inside a window, away from the window's corner, as the main window holds
    // it, and the window away from the screen's corner.
    QWidget frame;
    frame.resize(1400, 900);
    frame.move(130, 70);
    view->setParent(&frame);
    view->move(300, 200);
    frame.show();
    // Until the window is exposed its position on the screen may not be final, and the global
    // coordinates compared below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
    view->OnCommand(ID_USER_PEAK_DETECTION_SETTINGS);
    QPointer<CIdentCompSheet> sheet = view->m_pIdentSheet;
    ASSERT_FALSE(sheet.isNull());
    ASSERT_TRUE(sheet->isWindow());
    // Moved off the centre first, so that the second command has to bring it back. That command
    // gets no scripted notice, as the row is already on user settings.
    sheet->move(5, 5);
    view->OnCommand(ID_USER_PEAK_DETECTION_SETTINGS);
    EXPECT_EQ(view->m_pIdentSheet, sheet.data()) << "the open sheet, not a second one";
    const QPoint centre = view->mapToGlobal(view->rect().center());
    const QPoint sheetCentre = sheet->frameGeometry().center();
    // Centres are whole pixels, so odd and even sizes can differ by one on each axis; one in x and
    // one in y add up to the allowed 2.
    EXPECT_LE((sheetCentre - centre).manhattanLength(), 2) << sheetCentre.x() << "," << sheetCentre.y() << " for "
                                                           << centre.x() << "," << centre.y();
    delete sheet.data();
    // A widget deletes its children. The view belongs to the fixture, so it has to leave the frame
    // before the frame goes out of scope.
    view->setParent(nullptr);
}

TEST_F(ChroPeakCommandsTest, UserSettingsReproduceTheMethodResultAndEveryRedetectionIsRecorded) {
    // An unknown of bracket 0 that no other bracket holds, on method settings, with
    // user settings of its own as a loaded batch has them (a copy of the method's).
    CKVRFile* kvr = doc->GetKVRFile();
    int unknown = -1;
    for (int r = 0; r < File(0).NumSeqRows() && unknown < 0; ++r)
        if (File(0).SeqRow(r)->SampleType() == kSampleUnknown && !kvr->OccursInMultipleBrackets(kvr->GetSampleListNum(r, 0)))
            unknown = r;
    ASSERT_GE(unknown, 0);
    CTalloComponent* caffeine = File(0).GetComponent(kCaffeine);
    CTalloResultsRow& result = *caffeine->GetTalloResultsRow(unknown);
    if (!result.Component(kPeakTypeUser))
        result.Component(&caffeine->MethodSettings(), kPeakTypeUser);
    ASSERT_EQ(result.PeakType(), kPeakTypeMethod);
    ASSERT_EQ(result.PeakStatus(), kPeakFound);
    // Copied by value, because the row's results change below while the method's peak is still
    // needed for comparison.
    const CPeak method = *result.Peak(kPeakTypeMethod);
    const double amount = result.CalculatedAmount();
    doc->SetCurrentSampleIndex(unknown);
    doc->ReloadCurrentComponent();
    doc->UpdateViews(nullptr, kHintSampleSelected, nullptr);
    NewHistory();

    // The sheet's command switches the row to user settings: the method's peak and
    // amount, and only the peak type is recorded.
    view->OnCommand(ID_USER_PEAK_DETECTION_SETTINGS);
    QPointer<CIdentCompSheet> sheet = view->m_pIdentSheet;
    ASSERT_FALSE(sheet.isNull());
    QApplication::processEvents();
    EXPECT_EQ(result.PeakType(), kPeakTypeUser);
    ASSERT_NE(result.Peak(), nullptr);
    EXPECT_EQ(result.PeakStatus(), kPeakFound);
    // Equal settings on the same data must give the very same peak, so area, apex and amount are
    // compared without a tolerance.
    EXPECT_EQ(result.Peak()->Area(), method.Area());
    EXPECT_EQ(result.Peak()->ApexRT(), method.ApexRT());
    EXPECT_EQ(result.CalculatedAmount(), amount);
    // The pointers are compared, not the values: the document must show the row's own peak object.
    EXPECT_EQ(doc->GetCurrentPeak(), result.Peak());
    auto items = [](const std::vector<QStringList>& records) {
        QStringList out;
        for (const QStringList& r : records)
            out << r[2];
        return out;
    };
    EXPECT_EQ(items(NewHistory()), QStringList{QStringLiteral("Peak Type")});

    // The expected time moved through the identification page far from the peak: OK
    // detects again, and every peak value that changed is recorded.
    TypeExpectedRT(*sheet, method.ApexRT() - 0.8);
    QTest::mouseClick(sheet->GetButton(CKW_PropSheet::IDOK_BUTTON), Qt::LeftButton);
    QApplication::processEvents();
    const CPeak detected = result.Peak() ? *result.Peak() : CPeak();
    // The rest of the test has meaning just when the new detection gave a clearly different apex.
    // A result without a peak counts here as a default CPeak.
    ASSERT_GT(std::fabs(detected.ApexRT() - method.ApexRT()), 0.1);
    const QString row = QString::number(unknown + 1);
    const QString file = CMerovanDoc::RecordRawFilePath(*File(0).SeqRow(unknown));
    std::vector<QStringList> peakRecords;
    // Peak Type is let through the filter although none is expected: the row is already on user
    // settings, so a second such record would make the comparison fail.
    for (const QStringList& r : NewHistory())
        if (r[2] == QStringLiteral("Apex peak retention time") || r[2] == QStringLiteral("Peak Type"))
            peakRecords.push_back(r);
    const std::vector<QStringList> expected = {{RTText(method.ApexRT()), RTText(detected.ApexRT()),
                                                QStringLiteral("Apex peak retention time"), QStringLiteral("Edit"), row,
                                                row, file, kCaffeine}};
    EXPECT_EQ(peakRecords, expected);
    // If OK has already destroyed the sheet, the QPointer gives null and the delete does nothing.
    delete sheet.data();
}

// Apply To All on the Unknowns tab: the sheet's settings (an expected time a little off)
// go to every unknown, which are then detected again; the trail's last apex record of
// each names the peak it now has (before the detection the rows had no user peak).
TEST_F(ChroPeakCommandsTest, ApplyToAllRecordsThePeaksItsDetectionLeaves) {
    CKVRFile* kvr = doc->GetKVRFile();
    std::vector<int> unknowns;
    for (int r = 0; r < File(0).NumSeqRows(); ++r)
        if (File(0).SeqRow(r)->SampleType() == kSampleUnknown && !kvr->OccursInMultipleBrackets(kvr->GetSampleListNum(r, 0)))
            unknowns.push_back(r);
    // With a single unknown, Apply To All could not be told from a plain Apply to the row shown.
    ASSERT_GE(unknowns.size(), 2u);
    CTalloComponent* caffeine = File(0).GetComponent(kCaffeine);
    // Runs parallel to unknowns: entry i is the apex of row unknowns[i] before the sheet changes
    // anything.
    std::vector<double> methodApex;
    for (int r : unknowns) {
        // User settings of its own as a loaded batch has them (a copy of the method's).
        CTalloResultsRow* result = caffeine->GetTalloResultsRow(r);
        if (!result->Component(kPeakTypeUser))
            result->Component(&caffeine->MethodSettings(), kPeakTypeUser);
        ASSERT_EQ(result->PeakType(), kPeakTypeMethod) << r;
        ASSERT_NE(result->Peak(), nullptr) << r;
        methodApex.push_back(result->Peak()->ApexRT());
    }
    // Selects the results type that Apply To All works on, before the sheet is opened.
    File(0).GetTalloInfo().SetWord(CTalloInfo::kResultsType, kResultsUnknown);
    doc->SetCurrentSampleIndex(unknowns[0]);
    doc->ReloadCurrentComponent();
    doc->UpdateViews(nullptr, kHintSampleSelected, nullptr);
    view->OnCommand(ID_USER_PEAK_DETECTION_SETTINGS);
    QPointer<CIdentCompSheet> sheet = view->m_pIdentSheet;
    ASSERT_FALSE(sheet.isNull());
    QApplication::processEvents();
    NewHistory();

    // The shift is small so that the peaks can still be found. An apex of 4.567 gives 4.587, typed
    // as 4.59.
    TypeExpectedRT(*sheet, methodApex[0] + 0.02);
    QPushButton* applyToAll = sheet->GetButton(CIdentCompSheet::IDC_APPLY_TO_ALL);
    ASSERT_NE(applyToAll, nullptr);
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);   // the bracket shares samples
    QTest::mouseClick(applyToAll, Qt::LeftButton);
    QApplication::processEvents();
    const std::vector<QStringList> records = NewHistory();
    int found = 0;
    for (size_t i = 0; i < unknowns.size(); ++i) {
        const int r = unknowns[i];
        CTalloResultsRow* result = caffeine->GetTalloResultsRow(r);
        EXPECT_EQ(result->PeakType(), kPeakTypeUser) << r;
        const double apex = result->Peak() ? result->Peak()->ApexRT() : 0.0;
        found += result->PeakStatus() == kPeakFound;
        const QString file = CMerovanDoc::RecordRawFilePath(*File(0).SeqRow(r));
        QString last;
        // The loop keeps the new value of the last matching record, since an earlier one may name
        // a peak that a later detection replaced. Records are matched to the row by raw file.
        for (const QStringList& record : records)
            if (record[2] == QStringLiteral("Apex peak retention time") && record[6] == file)
                last = record[1];
        // No record where the apex stayed.
        EXPECT_EQ(last.isEmpty() ? RTText(methodApex[i]) : last, RTText(apex)) << file.toStdString();
    }
    // Rows without a peak compare as an apex of 0.0, so the loop alone could pass with nothing
    // detected.
    EXPECT_GT(found, 0) << "the detection found no peak";
    delete sheet.data();
}

} // namespace
