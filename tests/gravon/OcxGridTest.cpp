// The grid control through real widgets, mouse and keys, on a small table of records:
// each row a record (on, format, name, amount), a blank row below them for a new one.
#include "GridTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

using namespace gridtest;

struct Record {
    int on = 0;
    int format = 0;
    QString name;
    double amount = 0.0;
};

// Backs the grid with a plain list of records and logs what the grid asks of it. The read hooks go
// through Get and leave the list alone; the two write hooks go through Store, which may append,
// and then call AddRow. The tests compare the list and the logs with what the cells show.
class TableGrid : public COcxGrid {
public:
    // The row count is taken from the member records, since the parameter has been moved from by
    // then. One row more than the records is set up for the blank row, and the columns are
    // described before OcxCreate.
    explicit TableGrid(QList<Record> rows) : records(std::move(rows)) {
        SetupSheet(int(records.size()) + 1, 4, 0);
        SetAutoRowAddition(1, 4, 0);
        SetupColumn(0, 0, 10842, "On", kOcxCellCheckBox, 0, 100, 2, 0);
        AddOcxControl(0, 0, 1);
        SetupColumn(0, 1, 11318, "Format", kOcxCellList, 0, 100, 2, 0);
        AddOcxControl(0, 1, 1);
        SetupColumn(0, 2, 0, "Name", kOcxCellText, 0, 100, 2, 0);
        SetupColumn(0, 3, 0, "Amount", kOcxCellNumber, 0.0, 100.0, 2, 0);
        OcxCreate(0);
    }

    // The blank row has no record, so a row past the end reads as a default one instead of
    // indexing outside the list.
    Record Get(int row) const { return row < records.size() ? records[row] : Record(); }
    // A row at or past the end appends just one record and the index is clamped to it: with 1
    // record, row 5 yields record 1. The reference holds only until the list next changes.
    Record& Store(int row) {
        if (row >= records.size())
            records.append(Record());
        return records[std::min<int>(row, records.size() - 1)];
    }

    int GetCellNumericValue(double& v, int row, int col, int) override {
        v = col == 3 ? Get(row).amount : 0.0;
        return 1;
    }
    int GetCellStringValue(QString& v, int row, int col, int) override {
        v = col == 2 ? Get(row).name : QString();
        return 1;
    }
    int GetCellListboxValue(QString& v, int row, int col, int) override {
        v = col == 0 ? (Get(row).on ? "Yes" : "") : col == 1 ? kFormats[Get(row).format] : QString();
        return 1;
    }
    int GetControlObjIndex(int row, int col) override {
        return col == 0 ? Get(row).on : col == 1 ? Get(row).format : 0;
    }
    // The items are added in the order of kFormats, because the chosen position is stored as the
    // record's format and later used as an index into that array. The return value is the number
    // of items.
    int GetListboxObjData(int col, COcxListObject& list, int) override {
        if (col != 1)
            return 0;
        for (const char* f : kFormats)
            OcxObjAddItem(list, f);
        return 3;
    }
    // Column comes before row here, the reverse of SetCellValue. The log puts the row first in
    // both, so "obj 0,1=1" is row 0, column 1.
    int SetListboxObjData(int col, int row, int value) override {
        stores.append(QString("obj %1,%2=%3").arg(row).arg(col).arg(value));
        if (col == 0)
            Store(row).on = value;
        else if (col == 1)
            Store(row).format = value;
        else
            return 0;
        // The record is stored first, so GetRecordCount already includes a new one when AddRow
        // runs.
        AddRow(row);
        return 1;
    }
    int SetCellValue(const QString& text, COcxCell& cell, int row, int col) override {
        stores.append(QString("cell %1,%2=%3").arg(row).arg(col).arg(text));
        if (col == 2) {
            Store(row).name = text;
            cell.SetValue(text.left(5));   // shows less than it stores
        } else {
            Store(row).amount = text.toDouble();
            cell.SetValue(text.toDouble());
        }
        AddRow(row);
        return 1;
    }
    // Refuses one exact text without showing a message, which lets a test tell this refusal from
    // the number columns' range check.
    int ValidateStringCellContents(const QString& text, int, int, bool) override {
        return text == "bad" ? kOcxInvalid : kOcxValid;
    }
    // Relies on the rows coming highest first: removing 2 and then 0 from a, b, c leaves b, while
    // removing 0 first would shift c down to row 1 and out of reach of index 2. A marked blank row
    // has no record, hence the size check.
    bool OnDeleteRows() override {
        deleted = GetRowsToDelete();
        for (int row : GetRowsToDelete()) {
            GetCurrentSheet()->DeleteRow(row);
            if (row < records.size())
                records.removeAt(row);
        }
        ResizeGrid(int(records.size()), 0);
        return true;
    }
    int GetRecordCount(int) override { return int(records.size()); }
    void OnCellDblClick(int row, int col) override { dblClicks.append(QString("%1,%2").arg(row).arg(col)); }

    static constexpr const char* kFormats[3] = {"None", "Text", "PDF"};
    QList<Record> records;
    // The write hooks' calls in order; an empty list shows that a refused entry did not reach
    // them.
    QStringList stores;
    QStringList dblClicks;
    QList<int> deleted;
};

class OcxGridTest : public ::testing::Test {
protected:
    platform::ScriptedPrompts prompts;
    // Declared after prompts, so it is destroyed before the script it refers to.
    platform::ScopedPrompts scope{prompts};
};

TEST_F(OcxGridTest, ShowsTheRecordsAndOneBlankRowWithinTheLimit) {
    struct Case { int records; int rows; };
    // The limit of 4 rows holds back only the blank row: 2 records give 3 rows, 4 records stay at
    // 4, and 6 records are still all shown.
    for (const Case& c : {Case{0, 1}, Case{2, 3}, Case{4, 4}, Case{6, 6}}) {
        TableGrid grid(QList<Record>(c.records, Record{1, 2, "x", 5.0}));
        grid.DDX_FillOcxControl();
        EXPECT_EQ(grid.model()->rowCount(), c.rows) << c.records << " records";
        if (c.records) {
            EXPECT_EQ(Shown(grid, 0, 3), "5.00");
        }
    }
}

TEST_F(OcxGridTest, TypedEditsGoThroughTheHooksAndTheCellShowsWhatTheClassSet) {
    TableGrid grid({{0, 0, "alpha", 1.0}});
    Show(grid);
    QSignalSpy modified(&grid, &COcxGrid::GridModified);
    TypeIntoCell(grid, 0, 2, "abcdefgh");
    EXPECT_EQ(grid.records[0].name, "abcdefgh");
    // The cell keeps the five characters that SetCellValue gave it, although the record holds all
    // eight; the grid must not put the typed text back.
    EXPECT_EQ(Shown(grid, 0, 2), "abcde");
    EXPECT_EQ(modified.count(), 1);

    // Into the blank row: a new record, and a new blank row below it.
    TypeIntoCell(grid, 1, 3, "42.5");
    // Stops the test here if no record was appended, since the next line indexes record 1.
    ASSERT_EQ(grid.records.size(), 2);
    EXPECT_EQ(grid.records[1].amount, 42.5);
    EXPECT_EQ(Shown(grid, 1, 3), "42.50");
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
}

TEST_F(OcxGridTest, RefusedEntriesStoreNothing) {
    struct Case { int col; const char* text; bool message; };
    // The amounts lie just above the range, below it, or are no number, and each brings up the
    // range message. The text "bad" is turned down by the validation hook, without a message.
    for (const Case& c : {Case{3, "100.01", true}, Case{3, "-1", true}, Case{3, "abc", true},
                          Case{2, "bad", false}}) {
        TableGrid grid({{0, 0, "alpha", 1.0}});
        Show(grid);
        platform::ScriptedPrompts local;
        // Takes over from the fixture's prompts for one case, so pending and failed prompts are
        // counted for that case alone.
        platform::ScopedPrompts s(local);
        if (c.message)
            local.ExpectMessage(platform::IDOK, "from 0.00 to 100.00");
        QSignalSpy modified(&grid, &COcxGrid::GridModified);
        TypeIntoCell(grid, 0, c.col, c.text);
        EXPECT_TRUE(grid.stores.isEmpty()) << c.text;
        EXPECT_EQ(modified.count(), 0) << c.text;
        EXPECT_EQ(Shown(grid, 0, 2), "alpha");
        EXPECT_EQ(Shown(grid, 0, 3), "1.00");
        EXPECT_EQ(local.Pending(), 0) << c.text;
        EXPECT_TRUE(local.Failures().isEmpty()) << c.text;
    }
}

TEST_F(OcxGridTest, CheckBoxAndListCommitAtOnce) {
    TableGrid grid({{0, 0, "alpha", 1.0}});
    Show(grid);
    QSignalSpy modified(&grid, &COcxGrid::GridModified);
    // One click switches the box and stores the value; no Enter is needed.
    ClickCell(grid, 0, 0);
    EXPECT_EQ(grid.records[0].on, 1);
    EXPECT_EQ(grid.model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Space on the current check box switches it back.
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.records[0].on, 0);
    // The handled Space press is reported once: the first call returns true and uses it up, so the
    // second returns false.
    EXPECT_TRUE(grid.OnOcxKeyUp(Qt::Key_Space, 0, true));
    EXPECT_FALSE(grid.OnOcxKeyUp(Qt::Key_Space, 0, true));

    // A click opens the list; the choice is stored before the editor closes.
    ClickCell(grid, 0, 1);
    auto* pCombo = qobject_cast<QComboBox*>(Editor(grid));
    ASSERT_NE(pCombo, nullptr);
    // Down moves the list from item 0 to item 1, and that alone stores the choice and closes the
    // editor.
    QTest::keyClick(pCombo, Qt::Key_Down);
    EXPECT_EQ(grid.records[0].format, 1);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.stores, QStringList({"obj 0,0=1", "obj 0,0=0", "obj 0,1=1"}));
    EXPECT_EQ(Shown(grid, 0, 1), "Text");
    // Two switches of the check box and one list choice, each signalled once.
    EXPECT_EQ(modified.count(), 3);
}

TEST_F(OcxGridTest, DeleteRemovesTheSelectedRowsHighestFirst) {
    TableGrid grid({{0, 0, "a", 1}, {0, 0, "b", 2}, {0, 0, "c", 3}});
    Show(grid);
    QSignalSpy deleted(&grid, &COcxGrid::RowsDeleted);
    SelectRows(grid, {0, 2});
    // Only the press is sent, so that OnOcxKeyUp can be asked about the key before the release at
    // the end.
    QTest::keyPress(&grid, Qt::Key_Delete);
    // The rows were marked as 0 and then 2, yet the hook gets them highest first, as its removal
    // loop needs.
    EXPECT_EQ(grid.deleted, QList<int>({2, 0}));
    ASSERT_EQ(grid.records.size(), 1);
    EXPECT_EQ(grid.records[0].name, "b");
    // One record is left, with the blank row below it.
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(Shown(grid, 0, 2), "b");
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_TRUE(grid.OnOcxKeyUp(Qt::Key_Delete, 0, true));
    QTest::keyRelease(&grid, Qt::Key_Delete);
}

TEST_F(OcxGridTest, DoubleClickGoesToAListeningHostElseEditsTheCell) {
    TableGrid grid({{0, 0, "alpha", 1.0}});
    Show(grid);
    DoubleClickCell(grid, 0, 2);
    // Nothing is connected to DblClick yet, so the hook is called, with row and column counted
    // from 0, and the editor opens.
    EXPECT_EQ(grid.dblClicks, QStringList({"0,2"}));
    EXPECT_TRUE(grid.IsEditing());
    // Saving also closes the editor, so the second double click starts from a grid that is not
    // editing.
    ASSERT_TRUE(grid.DDX_SaveOcxControl());   // nothing typed: nothing stored
    EXPECT_TRUE(grid.stores.isEmpty());

    QList<QPair<long, long>> heard;
    QObject::connect(&grid, &COcxGrid::DblClick, [&](long r, long c) { heard.append({r, c}); });
    DoubleClickCell(grid, 0, 3);
    // The signal counts from 1, unlike the hook: the cell at row 0, column 3 is heard as 1, 4.
    EXPECT_EQ(heard, (QList<QPair<long, long>>{{1, 4}}));
    EXPECT_FALSE(grid.IsEditing());
}

// A reload makes row 0 current and selected; a click on that cell and a key at once (well
// inside the double-click interval) open its editor like a click on any other cell.
TEST_F(OcxGridTest, AKeyRightAfterAClickOnTheCurrentCellEdits) {
    struct Case { Qt::Key key; const char* typed; double stored; };
    // F2 followed by Enter keeps 1.0, and the key 7 replaces the value. After F2, typing 5 gives
    // 5.0 and not 1.005, so the editor must open with its old text selected.
    for (const Case& c : {Case{Qt::Key_F2, "", 1.0}, Case{Qt::Key_7, "", 7.0}, Case{Qt::Key_F2, "5", 5.0}}) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << ", then \"" << c.typed << "\"");
        TableGrid grid({{0, 0, "alpha", 1.0}, {0, 0, "beta", 2.0}});
        Show(grid);
        ClickCell(grid, 1, 3);
        // Brings the current row back to 0 after the click in row 1, so the next click lands on a
        // cell that is already selected.
        grid.OnOcxRowChange(0, false);
        ASSERT_TRUE(grid.selectionModel()->isSelected(grid.model()->index(0, 3)));
        ClickCell(grid, 0, 3);
        QTest::keyClick(&grid, c.key);
        auto* pEdit = qobject_cast<QLineEdit*>(Editor(grid));
        ASSERT_NE(pEdit, nullptr) << "the key opened no editor";
        QTest::keyClicks(pEdit, c.typed);
        QTest::keyClick(pEdit, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(grid.IsEditing());
        EXPECT_DOUBLE_EQ(grid.records[0].amount, c.stored);
    }
}

TEST_F(OcxGridTest, SavingCommitsAPendingEditOrFailsWithTheEditorOpen) {
    TableGrid grid({{0, 0, "alpha", 1.0}});
    Show(grid);
    ClickCell(grid, 0, 2);
    QTest::keyClicks(&grid, "b");
    // Completes the text "bad", which the validation hook refuses, so saving must fail and leave
    // the editor open.
    QTest::keyClicks(Editor(grid), "ad");
    EXPECT_FALSE(grid.DDX_SaveOcxControl());
    EXPECT_TRUE(grid.IsEditing());
    auto* pEdit = qobject_cast<QLineEdit*>(Editor(grid));
    ASSERT_NE(pEdit, nullptr);
    // Selects the refused text so that "beta" replaces it instead of being added to it.
    QTest::keyClick(pEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pEdit, "beta");
    EXPECT_TRUE(grid.DDX_SaveOcxControl());
    EXPECT_EQ(grid.records[0].name, "beta");
}

} // namespace
