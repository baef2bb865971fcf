// The Mirren event list page on the demo batch, Mirren chosen on the Identification page:
// rows clicked, edits typed, Add / Change / Delete with their pending history records,
// logged by Apply and dropped by Cancel, the value rules per event type, the initial rows,
// Auto Calc and the smoothing points.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "IdentSheetFixture.h"
#include "compliance/AppServices.h"
#include "resources/Warnings.h"
#include "settings/IntegrationRules.h"
#include "suite/ambrel/AuditRecords.h"
#include "suite/dorvex/PestraEvents.h"

namespace {

using namespace identsheettest;

const QString kListItem = QStringLiteral("Mirren Event List:Time,Event,Value");

class EventListPageTest : public IdentSheetTest {
protected:
    // The sheet on row 1 with Mirren chosen on the Identification page, page 8 shown.
    void OpenMirren() {
        Open();
        ShowPage(1);
        Choose("combo11359", 2);
        ShowPage(8);
        list = Ctrl<QTreeWidget>("list11349");
        ASSERT_NE(list, nullptr);
    }
    QString Cell(int row, int column) { return list->topLevelItem(row)->text(column); }
    int Rows() { return list->topLevelItemCount(); }
    int SelectedRow() {
        const QList<QTreeWidgetItem*> s = list->selectedItems();
        return s.isEmpty() ? -1 : list->indexOfTopLevelItem(s.first());
    }
    void ClickRow(int row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    void ChooseEvent(const QString& label) {
        auto* combo = Ctrl<QComboBox>("combo11358");
        const int index = combo->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void Press(unsigned id) {
        QTest::mouseClick(Ctrl<QAbstractButton>(QStringLiteral("button%1").arg(id).toLatin1().constData()),
                          Qt::LeftButton);
    }
    // Time, event and value (a number typed, or "On" / "Off" chosen), then a button.
    void Enter(const QString& time, const QString& label, const QString& value, unsigned button) {
        Type("edit11360", time);
        ChooseEvent(label);
        if (value == QLatin1String("On") || value == QLatin1String("Off")) {
            auto* combo = Ctrl<QComboBox>("combo10752");
            combo->setCurrentIndex(combo->findText(value));
        } else if (!value.isEmpty()) {
            Type("edit11361", value);
        }
        Press(button);
    }
    QString Time(double t) { return QString::asprintf("%.*f", doc->m_nRTPrecision, t); }
    // The records of the event list written since the sheet was opened.
    std::vector<QStringList> ListRecords() {
        std::vector<QStringList> out;
        for (const QStringList& r : History())
            if (r[2] == kListItem)
                out.push_back(r);
        return out;
    }
    int PendingRecords() {
        CDBHistoryArray* batch = AppServices().GetSheetHistory();
        return batch ? int(batch->GetSize()) : -1;
    }

    QTreeWidget* list = nullptr;
    const CPestraEventDefinitions defs;
};

// The list shows the working copy's events, the opcode and second value in hidden
// columns; the edits follow a click only, not the keyboard.
TEST_F(EventListPageTest, RowsShowTheEventsAndOnlyAClickLoadsTheEdits) {
    OpenMirren();
    const CPestraEventList& events = sheet->m_pWorkComponent->PestraEventList();
    ASSERT_GT(events.NumEvents(), 2);
    ASSERT_EQ(Rows(), events.NumEvents());
    EXPECT_TRUE(list->isColumnHidden(1));
    EXPECT_TRUE(list->isColumnHidden(4));
    EXPECT_FALSE(list->isColumnHidden(0));
    EXPECT_EQ(SelectedRow(), Rows() - 1);   // a refill selects the last row
    for (int i = 0; i < events.NumEvents(); ++i) {
        SCOPED_TRACE(i);
        const CPestraEvent& e = events[i];
        EXPECT_EQ(Cell(i, 0), e.Timed() ? Time(e.Time()) : QStringLiteral("Initial Value"));
        EXPECT_EQ(Cell(i, 1).trimmed().toInt(), e.OPCode());
        EXPECT_EQ(Cell(i, 2), defs.EventLabel(e.OPCode()));
    }
    // Row 1 is the initial threshold: its time shows 0, its value three decimals.
    ASSERT_EQ(events[1].OPCode(), kPestraInitThreshold);
    ClickRow(1);
    EXPECT_EQ(Ctrl<QLineEdit>("edit11360")->text(), Time(0.0));
    EXPECT_EQ(Ctrl<QComboBox>("combo11358")->currentText(), QStringLiteral("Threshold"));
    EXPECT_EQ(Ctrl<QLineEdit>("edit11361")->text(), QString::asprintf("%.3f", events[1].Value()));
    EXPECT_TRUE(Ctrl<QLineEdit>("edit11361")->isVisible());
    EXPECT_FALSE(Ctrl<QComboBox>("combo10752")->isVisible());
    // The keyboard moves the selection and leaves the edits.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_EQ(Ctrl<QComboBox>("combo11358")->currentText(), QStringLiteral("Threshold"));
    EXPECT_FALSE(sheet->Page(8)->m_bModified);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// Add, Change and Delete write one pending record each; Apply logs the three and Cancel
// drops them, so a later Apply does not log them either.
TEST_F(EventListPageTest, AddChangeDeleteRecordsAreLoggedByApplyAndDroppedByCancel) {
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "Apply" : "Cancel");
        OpenMirren();
        const CPestraEventList before = UserSettings(1)->PestraEventList();
        const int n = Rows();
        Enter(QStringLiteral("1.5"), QStringLiteral("Threshold"), QStringLiteral("20"), 11350);
        ASSERT_EQ(Rows(), n + 1);
        EXPECT_EQ(SelectedRow(), n);
        EXPECT_EQ(Cell(n, 0), Time(1.5));
        EXPECT_EQ(Cell(n, 3), QStringLiteral("20.000"));
        const QString added = Time(1.5) + QStringLiteral(":Threshold:20.000");

        ClickRow(n);
        EXPECT_EQ(Ctrl<QLineEdit>("edit11361")->text(), QStringLiteral("20.000"));
        Type("edit11361", QStringLiteral("30"));
        Press(11352);
        EXPECT_EQ(Cell(n, 3), QStringLiteral("30.000"));
        const QString changed = Time(1.5) + QStringLiteral(":Threshold:30.000");

        Press(11351);
        EXPECT_EQ(Rows(), n);
        EXPECT_EQ(SelectedRow(), n - 1);   // the new last row
        EXPECT_TRUE(sheet->Page(8)->m_bModified);
        EXPECT_EQ(PendingRecords(), 3);
        EXPECT_TRUE(ListRecords().empty());   // nothing logged before Apply

        if (apply) {
            Click(CKW_PropSheet::ID_APPLY_NOW);
            const std::vector<QStringList> records = ListRecords();
            ASSERT_EQ(records.size(), 3u);
            const QString rows = QString::number(n + 1);
            const std::vector<QStringList> expected = {
                {"", added, kListItem, "Add", "NA", rows},   // the old value as given
                {added, changed, kListItem, "Edit", rows, rows},
                {changed, "NA", kListItem, "Delete", rows, "NA"},
            };
            for (size_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(records[i].mid(0, 6), expected[i]);
                EXPECT_EQ(records[i][7], doc->GetCurrentComponentName());
            }
            EXPECT_EQ(UserSettings(1)->PestraEventList(), before);
            EXPECT_EQ(PendingRecords(), 0);
        } else {
            Click(CKW_PropSheet::IDCANCEL_BUTTON);
            EXPECT_EQ(PendingRecords(), 0);
            EXPECT_TRUE(ListRecords().empty());
            EXPECT_EQ(UserSettings(1)->PestraEventList(), before);
            // The dropped records do not come back with the next Apply.
            OpenMirren();
            Click(CKW_PropSheet::ID_APPLY_NOW);
            EXPECT_TRUE(ListRecords().empty());
        }
        delete sheet.data();
    }
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// An added event goes into the sample's settings on Apply as its row shows it: timed,
// the time to the retention-time decimals, the value by its type; a tab change keeps the
// rows (they pass through the working copy).
TEST_F(EventListPageTest, AnAddedEventIsStoredAsItsRowShowsIt) {
    OpenMirren();
    const int n = Rows();
    Enter(QStringLiteral("2.34567"), QStringLiteral("Integration"), QStringLiteral("Off"), 11350);
    Enter(QStringLiteral("3"), QStringLiteral("Peak Width"), QStringLiteral("0.12345"), 11350);
    Enter(QStringLiteral("4"), QStringLiteral("Force Baseline"), QString(), 11350);
    EXPECT_FALSE(Ctrl<QComboBox>("combo10752")->isEnabled());
    EXPECT_EQ(Cell(n, 3), QStringLiteral("Off"));
    EXPECT_EQ(Cell(n + 2, 3), QStringLiteral("NA"));
    ShowPage(1);
    ShowPage(8);
    ASSERT_EQ(Rows(), n + 3);
    Click(CKW_PropSheet::ID_APPLY_NOW);
    const CPestraEventList& stored = UserSettings(1)->PestraEventList();
    ASSERT_EQ(stored.NumEvents(), n + 3);
    struct Want { int opcode; double time; double value; };
    const Want want[] = {
        {kPestraIntegration, Time(2.34567).toDouble(), 0.0},
        {kPestraPeakWidth, 3.0, 0.123},
        {kPestraForceBaseline, 4.0, defs.EventDefault(kPestraForceBaseline)},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CPestraEvent& e = stored[n + i];
        EXPECT_EQ(e.OPCode(), want[i].opcode);
        EXPECT_EQ(e.Timed(), 1);
        EXPECT_DOUBLE_EQ(e.Time(), want[i].time);
        EXPECT_DOUBLE_EQ(e.Value(), want[i].value);
    }
    EXPECT_FALSE(engine->CallsOf("DetectThisComponentThisSample").isEmpty());
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// The ends of an event's range are accepted; a value just outside is refused with the
// range message in three decimals, the rows unchanged and nothing recorded.
TEST_F(EventListPageTest, EventValuesAtTheirRangeEndsAndJustOutside) {
    struct Case { const char* label; const char* value; bool accepted; const char* shown; };
    const Case cases[] = {
        {"Peak Width", "0.001", true, "0.001"},
        {"Peak Width", "10", true, "10.000"},
        {"Peak Width", "0.0009", false, "Out of range for event: Peak Width . Please enter a value between 0.001 and 10.000"},
        {"Peak Width", "10.001", false, "Out of range for event: Peak Width . Please enter a value between 0.001 and 10.000"},
        {"Bunch Factor", "64", true, "64.000"},
        {"Bunch Factor", "0.999", false, "Out of range for event: Bunch Factor . Please enter a value between 1.000 and 64.000"},
        {"Threshold", "abc", false, "Out of range for event: Threshold . Please enter a value between 0.100 and 1000.000"},
        {"Valley Detection", "On", true, "On"},
        {"Split Peak", "", true, "NA"},     // no value, never checked
    };
    OpenMirren();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " " << c.value);
        const int n = Rows();
        const int pending = PendingRecords();
        if (!c.accepted)
            prompts.ExpectMessage(IDOK, QString::fromLatin1(c.shown));
        Enter(QStringLiteral("1"), QString::fromLatin1(c.label), QString::fromLatin1(c.value), 11350);
        EXPECT_EQ(prompts.Pending(), 0);
        EXPECT_EQ(Rows(), c.accepted ? n + 1 : n);
        EXPECT_EQ(PendingRecords(), c.accepted ? pending + 1 : pending);
        if (c.accepted) {
            EXPECT_EQ(Cell(n, 3), QString::fromLatin1(c.shown));
        }
    }
    // Change with an out-of-range value leaves the row as it was.
    ClickRow(0);
    const QString kept = Cell(0, 3);
    prompts.ExpectMessage(IDOK, QStringLiteral("Out of range for event: Peak Width"));
    Type("edit11361", QStringLiteral("11"));
    Press(11352);
    EXPECT_EQ(Cell(0, 3), kept);
    EXPECT_EQ(prompts.Failures(), QStringList());
    ASSERT_FALSE(prompts.Questions().isEmpty());
    EXPECT_EQ(prompts.Questions().last().caption, QStringLiteral("Error"));
    // An OK button and no icon.
    EXPECT_EQ(prompts.Questions().last().flags, unsigned(platform::kMB_OK));
}

// An initial row is never deleted and keeps its time and event; its value alone may
// change. The keyboard's selection counts: an initial row reached with the arrow keys
// is not deleted either.
TEST_F(EventListPageTest, InitialRowsKeepTheirPlaceTimeAndEvent) {
    OpenMirren();
    const int n = Rows();
    ASSERT_EQ(Cell(0, 0), QStringLiteral("Initial Value"));
    ASSERT_EQ(Cell(0, 2), QStringLiteral("Peak Width"));

    ClickRow(0);
    prompts.ExpectMessage(IDOK, QStringLiteral("Cannot delete an initial entry."));
    Press(11351);
    EXPECT_EQ(Rows(), n);
    ASSERT_FALSE(prompts.Questions().isEmpty());
    EXPECT_EQ(prompts.Questions().last().caption, QStringLiteral("Error"));
    EXPECT_EQ(prompts.Questions().last().flags, unsigned(platform::kMB_OK));

    Type("edit11361", QStringLiteral("0.2"));
    Press(11352);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("0.200"));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Initial Value"));
    EXPECT_EQ(PendingRecords(), 1);

    prompts.ExpectMessage(IDOK, QStringLiteral("Cannot change an initial entry time or event."));
    Type("edit11360", QStringLiteral("1.0"));
    Type("edit11361", QStringLiteral("0.3"));
    Press(11352);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("0.200"));
    EXPECT_EQ(PendingRecords(), 1);

    // A timed row clicked, then the arrow keys up to an initial row: Delete refuses.
    Enter(QStringLiteral("2"), QStringLiteral("Threshold"), QStringLiteral("9"), 11350);
    ClickRow(n);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(SelectedRow(), n - 1);
    prompts.ExpectMessage(IDOK, QStringLiteral("Cannot delete an initial entry."));
    Press(11351);
    EXPECT_EQ(Rows(), n + 1);
    // The timed row itself goes.
    ClickRow(n);
    Press(11351);
    EXPECT_EQ(Rows(), n);
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// A new event takes its second value from the hidden controls, which hold the second
// value of the row last clicked; an initial event whose label no timed event has cannot
// be chosen, so it cannot be changed; without events Delete removes and records nothing.
TEST_F(EventListPageTest, SecondValuesInitialOnlyLabelsAndAnEmptyList) {
    Open();
    CComponentIO* user = doc->GetCurrentComponent()->GetComponent(1, 1);
    CPestraEventList events = defs.DefaultInitialEvents();
    events.Add(CPestraEvent(kPestraThreshold, 1.0, 8.0, 7.5));
    events[events.NumEvents() - 1].Timed(1);
    user->PeakDetectionAlgorithm(2);
    user->PestraEventList(events);
    sheet->LoadComponent(true);
    ShowPage(8);
    list = Ctrl<QTreeWidget>("list11349");
    const int n = Rows();
    ASSERT_EQ(Cell(n - 1, 4), QStringLiteral("7.500"));
    ClickRow(n - 1);
    EXPECT_EQ(Ctrl<QLineEdit>("edit11356")->text(), QStringLiteral("7.500"));
    EXPECT_FALSE(Ctrl<QLineEdit>("edit11356")->isVisible());
    Enter(QStringLiteral("2"), QStringLiteral("Threshold"), QStringLiteral("9"), 11350);
    EXPECT_EQ(Cell(n, 4), QStringLiteral("7.500"));

    // "Tension" is an initial event only: clicked, no event is chosen and Change refuses.
    int tension = -1;
    for (int i = 0; i < Rows(); ++i)
        if (Cell(i, 2) == QLatin1String("Tension"))
            tension = i;
    ASSERT_GE(tension, 0);
    ClickRow(tension);
    EXPECT_EQ(Ctrl<QComboBox>("combo11358")->currentIndex(), -1);
    const QString kept = Cell(tension, 3);
    prompts.ExpectMessage(IDOK, QString::fromLatin1(integration::kChooseEvent));
    Press(11352);
    EXPECT_EQ(Cell(tension, 3), kept);
    EXPECT_EQ(PendingRecords(), 1);
    Click(CKW_PropSheet::ID_APPLY_NOW);
    ASSERT_EQ(UserSettings(1)->PestraEventList().NumEvents(), n + 1);
    EXPECT_DOUBLE_EQ(UserSettings(1)->PestraEventList()[n].Value2(), 7.5);

    // No events at all.
    user->PestraEventList(CPestraEventList());
    sheet->LoadComponent(true);
    EXPECT_EQ(Rows(), 0);
    Press(11351);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(PendingRecords(), 0);
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// Auto Calc computes the initial events into the working copy and shows them; its event
// record is the trail's at once and stays after Cancel, while the settings are dropped.
TEST_F(EventListPageTest, AutoCalcEventStaysAfterCancel) {
    OpenMirren();
    const CPestraEventList before = UserSettings(1)->PestraEventList();
    const QString component = doc->GetCurrentComponentName();
    Press(11353);
    EXPECT_EQ(engine->CallsOf("AutoDetectPestraInitialValuesCurrentComponent").size(), 1);
    EXPECT_TRUE(sheet->Page(8)->m_bModified);
    const CPestraEventList& computed = sheet->m_pWorkComponent->PestraEventList();
    ASSERT_EQ(Rows(), computed.NumEvents());
    EXPECT_NE(computed, before);
    for (int i = 0; i < computed.NumEvents(); ++i)
        EXPECT_EQ(Cell(i, 3), integration::FormatEventValue(defs.EventType(computed[i].OPCode()), computed[i].Value())) << i;
    Click(CKW_PropSheet::IDCANCEL_BUTTON);
    EXPECT_EQ(UserSettings(1)->PestraEventList(), before);
    EXPECT_TRUE(History().empty());
    const std::vector<QStringList> events = auditquery::Query(
        m_db, QStringLiteral("SELECT event, detail FROM events WHERE event LIKE 'Auto-calculate%'"));
    EXPECT_EQ(events, (std::vector<QStringList>{{"Auto-calculate initial event (Mirren)", component}}));
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// The smoothing points are raised to the next odd number when the field is left, with
// one notice, and the record shows the raised number.
TEST_F(EventListPageTest, SmoothingIsRaisedWhenTheFieldIsLeft) {
    OpenMirren();
    doc->SetWarningEnabled(kWarnSmoothing, true);
    prompts.ExpectDialog(QStringLiteral("10742"), IDOK);
    Type("edit11357", QStringLiteral("6"));
    QTest::keyClick(Ctrl<QLineEdit>("edit11357"), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(Ctrl<QLineEdit>("edit11357")->text(), QStringLiteral("7"));
    EXPECT_EQ(prompts.Pending(), 0);
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(UserSettings(1)->SmoothingPoints(), 7);
    bool found = false;
    for (const QStringList& r : History())
        if (r[2] == QLatin1String("Smoothing Points")) {
            EXPECT_EQ(r[1], QStringLiteral("7"));
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

} // namespace
