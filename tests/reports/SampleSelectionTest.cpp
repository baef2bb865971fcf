// The report sample selection: the working selection without widgets, the document's
// road from the dialog's answer into the bracket, and the real dialog driven with the
// mouse on the demo batch.
#include "ReportFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>

#include "appgui/ModalDriver.h"
#include "document/ReportJobs.h"
#include "reports/SampleSelectDialog.h"
#include "resources/CommandIds.h"
#include "tests/support/ListCompare.h"

namespace {

// ---------------------------------------------------------------------------------
// The working selection

// Rows: 0 unknown, 1 QC, 2 blank, 3 standard, 4 unknown, 5 standard (type 7), 6 type 9.
QList<CSampleSelection::Row> SevenRows() {
    QList<CSampleSelection::Row> rows;
    // The codes run in a different order from the rows: blank is 1 and QC is 2, so row 1 holds
    // code 2 and row 2 holds code 1. Code 7 still counts as a standard, while 9 has no named type.
    const int types[] = {0, 2, 1, 3, 0, 7, 9};
    for (int i = 0; i < 7; ++i)
        rows.append({QStringLiteral("R%1").arg(i), types[i]});
    return rows;
}

// One line of the case table, filled by position, so the field order must match the initialisers
// below. The operation is matched by its text; a word outside the list runs nothing and leaves a
// case that tests just the constructor.
struct SelectionCase {
    const char* name;
    bool viewAll;
    QList<int> stored;      // the bracket's selection when the dialog opens
    const char* op;         // "add", "addall", "remove", "removeall" or "" (none)
    // Row numbers, not positions in a list: removing {2, 5} from {1, 2, 3, 5} leaves {1, 3}. Add
    // All, Remove All and the empty operation do not read this field.
    QList<int> rows;        // the rows the operation is given
    QList<int> choices;     // offered rows
    QList<int> selected;    // the working selection afterwards
};

class SampleSelection : public ::testing::TestWithParam<SelectionCase> {};

// Runs at most one operation and compares both lists, so an operation that disturbed the offered
// rows fails as well as one that chose wrongly.
TEST_P(SampleSelection, Operation) {
    const SelectionCase& c = GetParam();
    // The constructor already tidies the stored rows: {5, 40, -1, 5, 7, 2} becomes {2, 5}, because
    // seven rows end at index 6, the repeated 5 counts once and the rest is sorted. With viewAll
    // false the offered rows are narrowed, but a stored row that is not offered stays selected.
    CSampleSelection s(SevenRows(), c.stored, c.viewAll);
    const QString op = QString::fromLatin1(c.op);
    if (op == "add")
        s.Add(c.rows);
    else if (op == "addall")
        s.AddAll();
    else if (op == "remove")
        s.Remove(c.rows);
    else if (op == "removeall")
        s.RemoveAll();
    EXPECT_EQ(AsVector(s.Choices()), AsVector(c.choices));
    EXPECT_EQ(AsVector(s.Selected()), AsVector(c.selected));
}

const QList<int> kAll{0, 1, 2, 3, 4, 5, 6};
// The rows offered when viewAll is false, with codes 2, 3 and 7. The unknowns in rows 0 and 4, the
// blank in row 2 and code 9 in row 6 are left out.
const QList<int> kQCsAndStandards{1, 3, 5};

// Add merges, so {3} with {5, 2} gives {2, 3, 5}; Add All replaces, so the stored unknowns 0 and 4
// are gone once {1, 3, 5} is taken. The case name becomes part of the test's name, which
// GoogleTest wants unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleSelection,
    ::testing::Values(
        SelectionCase{"stds_and_qcs_offered_add_the_standard", false, {}, "add", {3}, kQCsAndStandards, {3}},
        SelectionCase{"adding_a_selected_row_adds_nothing", true, {3}, "add", {3}, kAll, {3}},
        SelectionCase{"add_5_and_2_to_3_sorts", true, {3}, "add", {5, 2}, kAll, {2, 3, 5}},
        SelectionCase{"add_all_replaces_with_offered_rows", false, {4, 0}, "addall", {}, kQCsAndStandards, {1, 3, 5}},
        SelectionCase{"stored_unknown_kept_when_not_offered", false, {4}, "", {}, kQCsAndStandards, {4}},
        SelectionCase{"stored_selection_sorted", true, {5, 1, 3}, "", {}, kAll, {1, 3, 5}},
        SelectionCase{"stored_rows_outside_and_repeats_dropped", true, {5, 40, -1, 5, 7, 2}, "", {}, kAll, {2, 5}},
        SelectionCase{"add_outside_the_rows_refused", true, {}, "add", {7, -2, 6}, kAll, {6}},
        SelectionCase{"remove_items_1_and_3_by_row", true, {1, 2, 3, 5}, "remove", {2, 5}, kAll, {1, 3}},
        SelectionCase{"remove_all", true, {1, 2}, "removeall", {}, kAll, {}}),
    [](const ::testing::TestParamInfo<SelectionCase>& i) { return std::string(i.param.name); });

// The type code is the index into the list. Codes 3 to 7 all read as standards, while 8 and -1 lie
// outside the named range at either end.
TEST(SampleSelectionTypes, NamesOfTheSampleTypes) {
    const QStringList names{"Unknown", "Blank", "QC", "Standard", "Standard", "Standard",
                            "Standard", "Standard", "Undefined", "Undefined"};
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(CSampleSelection::SampleTypeName(t), names[t]) << t;
    EXPECT_EQ(CSampleSelection::SampleTypeName(-1), QStringLiteral("Undefined"));
}

// ---------------------------------------------------------------------------------
// The document's side, on the demo batch

class SampleSelectionOnDemo : public ReportFixture {
protected:
    // Keeps the bracket's own order, so the comparisons check the order as well as the rows.
    QList<int> Selection() const {
        QList<int> rows;
        for (int i = 0; i < bracket->NumSelectedSamples(); ++i)
            rows << bracket->SelectedSample(i);
        return rows;
    }
    int NumRows() const { return bracket->GetTalloFile()->NumSeqRows(); }
    // Finds a row of the type after passing over nSkip earlier ones. The countdown sits behind the
    // type test, so it moves on matching rows alone: RowOfType(3, 1) passes the first standard as
    // nSkip drops from 1 to 0 and returns the second. With too few matches the result is -1, which
    // callers must check.
    int RowOfType(int nType, int nSkip = 0) const {
        for (int i = 0; i < NumRows(); ++i)
            if (bracket->GetTalloFile()->SeqRow(i)->SampleType() == nType && nSkip-- == 0)
                return i;
        return -1;
    }
};

TEST_F(SampleSelectionOnDemo, TheAnswerBecomesTheBracketsSelection) {
    Select({3, 1});
    // Clears whatever the setup did to the flag, so that a modified document afterwards comes from
    // the dialog's answer.
    doc->SetModifiedFlag(false);
    platform::DialogRequest asked;
    prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, [&](platform::DialogRequest& r) {
        // Copied before the answer is written, so the checks after the call see the request as the
        // document sent it.
        asked = r;
        // NumRows() is one past the last row and -1 lies before the first; with the second 2
        // dropped too, {2, 5} remains.
        r.out.insert("selected", QVariantList{2, NumRows(), 2, -1, 5});
        return int(platform::IDOK);
    });
    ASSERT_TRUE(doc->SelectReportSamples());
    EXPECT_EQ(asked.in.value("rows").toList().size(), NumRows());
    // Names and types travel as two parallel lists indexed by row, and row 4 is the sample checked
    // in both.
    EXPECT_EQ(asked.in.value("rows").toList().value(4).toString(), RawName(4));
    EXPECT_EQ(asked.in.value("types").toList().value(4).toInt(), bracket->GetTalloFile()->SeqRow(4)->SampleType());
    // The stored selection goes out in its stored order, not sorted.
    EXPECT_EQ(asked.in.value("selected").toList(), (QVariantList{3, 1}));
    EXPECT_EQ(asked.in.value("viewAll").toInt(), doc->m_nViewAllSamples);
    EXPECT_EQ(Selection(), (QList<int>{2, 5})) << "rows outside the bracket and repeats are dropped";
    EXPECT_TRUE(doc->IsModified()) << "a changed selection is saved with the bracket";
}

// The three answers build on each other: the first two must leave {1, 3} and an unset flag for the
// next, and the one that changes the selection comes last because it sets the flag.
TEST_F(SampleSelectionOnDemo, UnchangedOrCancelledLeavesTheDocumentUnmodified) {
    Select({1, 3});
    doc->SetModifiedFlag(false);
    prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, platform::IDOK, {{"selected", QVariantList{1, 3}}});
    EXPECT_TRUE(doc->SelectReportSamples());
    EXPECT_FALSE(doc->IsModified());
    // The cancelled answer carries an empty list, so a document that read it in spite of Cancel
    // would lose {1, 3} and fail below.
    prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, platform::IDCANCEL, {{"selected", QVariantList{}}});
    EXPECT_FALSE(doc->SelectReportSamples());
    EXPECT_EQ(Selection(), (QList<int>{1, 3}));
    EXPECT_FALSE(doc->IsModified());
    prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, platform::IDOK, {{"selected", QVariantList{}}});
    EXPECT_TRUE(doc->SelectReportSamples()) << "OK with nothing chosen is still OK";
    EXPECT_EQ(Selection(), QList<int>());
    EXPECT_TRUE(doc->IsModified());
}

// ---------------------------------------------------------------------------------
// The real dialog

template <class T>
T* Child(QWidget* dlg, const char* name) {
    // ASSERT_NE needs a void function, so a missing child is recorded here by name and the null
    // goes back to the caller.
    T* w = dlg->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Joins the two columns with a bar, so the type column can be checked by the end of the text, as
// with "|QC".
QStringList Texts(const QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0) + '|' + list->topLevelItem(i)->text(1);
    return texts;
}

// The row number is kept in the item's data, because in a filtered list an item's position is not
// its row.
QList<int> Rows(const QTreeWidget* list) {
    QList<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    return rows;
}

void ClickItem(QTreeWidget* list, int nPosition, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A row that is not listed arrives as position -1 from indexOf; topLevelItem then gives null
    // and the helper stops here without clicking.
    QTreeWidgetItem* item = list->topLevelItem(nPosition);
    ASSERT_NE(item, nullptr);
    // The item's rectangle is in viewport coordinates, so an item scrolled out of sight would have
    // its centre outside the area that takes the click.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(item).center());
}

void Click(QWidget* dlg, const char* button) {
    if (auto* b = Child<QPushButton>(dlg, button))
        QTest::mouseClick(b, Qt::LeftButton);
}

class SampleSelectDialogOnDemo : public SampleSelectionOnDemo {
protected:
    // The dialog is answered by the real one, driven by steps once it is up.
    void ExpectRealDialog(std::function<void(QWidget*)> steps) {
        // The steps are captured by value because this answer runs after ExpectRealDialog has
        // returned, when the document asks its question.
        prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, [steps](platform::DialogRequest& r) {
            // The driver is armed before the dialog runs, since the dialog call returns only after
            // these steps have closed it.
            OnNextModal([steps](QWidget* dlg) {
                steps(dlg);
                if (dlg->isVisible())   // a failed step leaves the dialog open
                    static_cast<QDialog*>(dlg)->reject();
            });
            return RunSampleSelectDialog(r, nullptr);
        });
    }
};

TEST_F(SampleSelectDialogOnDemo, ChooseAddRemoveAndOk) {
    // With 0 the dialog offers just QCs and standards, which the check of the choices below
    // depends on.
    std::atomic_ref<int>(doc->m_nViewAllSamples).store(0);
    const int unknown = RowOfType(0);
    const int qc = RowOfType(2), std2 = RowOfType(3, 1);
    ASSERT_TRUE(unknown >= 0 && qc >= 0 && std2 >= 0);
    // An unknown is not among the offered rows here, so it can appear in the right list only
    // because it was stored.
    Select({unknown});
    doc->SetModifiedFlag(false);
    QStringList choices, selectedAtStart, selectedAfterAdd;
    QList<int> rowsAfterAdd;
    QString title;
    ExpectRealDialog([&](QWidget* dlg) {
        title = dlg->windowTitle();
        // The left list holds the offered rows and the right one the working selection. The
        // buttons are 10787 Add, 10788 Remove, 10789 Add All, 10790 Remove All, 1 OK, 2 Cancel and
        // 9 Help.
        auto* left = Child<QTreeWidget>(dlg, "list10783");
        auto* right = Child<QTreeWidget>(dlg, "list10786");
        // A failed assertion leaves just this lambda. The dialog is then rejected, and the
        // assertion on SelectReportSamples stops the test.
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(left->headerItem()->text(0), QStringLiteral("Raw File"));
        EXPECT_EQ(right->headerItem()->text(1), QStringLiteral("Sample Type"));
        choices = Texts(left);
        selectedAtStart = Texts(right);
        // The QC and the second standard, by the choices' positions; then Add.
        const QList<int> offered = Rows(left);
        ClickItem(left, int(offered.indexOf(std2)));
        // Control extends the selection; a plain click would replace the standard chosen before
        // it.
        ClickItem(left, int(offered.indexOf(qc)), Qt::ControlModifier);
        Click(dlg, "button10787");
        EXPECT_TRUE(left->selectedItems().isEmpty()) << "added items are deselected";
        Click(dlg, "button10787");   // nothing chosen: nothing happens
        selectedAfterAdd = Texts(right);
        rowsAfterAdd = Rows(right);
        // Remove the unknown, by its position in the selected list, and OK.
        ClickItem(right, int(rowsAfterAdd.indexOf(unknown)));
        Click(dlg, "button10788");
        Click(dlg, "button1");
    });
    ASSERT_TRUE(doc->SelectReportSamples());
    EXPECT_EQ(title, QStringLiteral("Select Report Samples"));
    ASSERT_FALSE(choices.isEmpty());
    for (const QString& c : choices)
        EXPECT_TRUE(c.endsWith("|QC") || c.endsWith("|Standard")) << c.toStdString();
    EXPECT_EQ(selectedAtStart, QStringList{RawName(unknown) + "|Unknown"}) << "a stored unknown stays listed";
    // Sorted because the working selection is kept in row order, whatever order the types have in
    // the batch.
    QList<int> expected{unknown, qc, std2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rowsAfterAdd, expected);
    EXPECT_EQ(selectedAfterAdd.size(), 3);
    expected.removeOne(unknown);
    EXPECT_EQ(Selection(), expected);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(SampleSelectDialogOnDemo, AddAllRemoveAllAndCancel) {
    Select({2});
    doc->SetModifiedFlag(false);
    // The starting values differ from the expected results, so steps that never ran cannot pass.
    int afterAddAll = 0, afterRemoveAll = -1;
    QList<QPair<int, unsigned>> help;
    CKW_Dialog::SetHelpHook([&help](QWidget*, int kind, unsigned context, const QString&) { help << qMakePair(kind, context); });
    QString addTip;
    ExpectRealDialog([&](QWidget* dlg) {
        auto* right = Child<QTreeWidget>(dlg, "list10786");
        Click(dlg, "button9");
        if (auto* add = Child<QPushButton>(dlg, "button10787"))
            addTip = add->toolTip();
        Click(dlg, "button10789");
        afterAddAll = right->topLevelItemCount();
        Click(dlg, "button10790");
        afterRemoveAll = right->topLevelItemCount();
        Click(dlg, "button2");
    });
    EXPECT_FALSE(doc->SelectReportSamples());
    // The hook refers to the local list above, so it must be removed before that list goes out of
    // scope.
    CKW_Dialog::SetHelpHook(nullptr);
    EXPECT_EQ(help, (QList<QPair<int, unsigned>>{{1, 10738u}}));
    EXPECT_EQ(addTip, QStringLiteral("Add selected samples to list"));
    EXPECT_EQ(afterAddAll, NumRows()) << "View All offers every row";
    EXPECT_EQ(afterRemoveAll, 0);
    EXPECT_EQ(Selection(), QList<int>{2}) << "Cancel leaves the bracket's list";
    EXPECT_FALSE(doc->IsModified());

    // Remove All and OK: no selected sample, and the sample reports are refused.
    SetReports({Report("A.mrt", kSaveAsPDF, true)});
    ExpectRealDialog([&](QWidget* dlg) {
        Click(dlg, "button10790");
        Click(dlg, "button1");
    });
    ASSERT_TRUE(doc->SelectReportSamples());
    EXPECT_EQ(bracket->NumSelectedSamples(), 0);
    EXPECT_TRUE(doc->IsModified());
    // With a report enabled but no sample selected, printing first opens the selection dialog.
    // Cancelling it leaves the selection empty, and the message follows.
    ExpectRealDialog([&](QWidget* dlg) { Click(dlg, "button2"); });
    prompts.ExpectMessage(platform::IDOK, "No samples selected for sample report printing.");
    doc->OnCommand(ID_PRINT_SAMPLE_REPORTS);
}

// Raw file names longer than their column, alike but for their ends (a real run's), are
// told apart in both lists, and each item names its file whole in its tooltip: both read
// "170808_Jonathan..." before.
TEST(SampleSelectDialogNames, LongRawFileNamesAreToldApart) {
    // The first two differ by one character near the end, and the third begins with the whole of
    // the first, so a text cut at its end would look the same for all three.
    const QStringList names = {"170808_Jonathan_yeast_Sacc2_1x", "170808_Jonathan_yeast_Sacc3_1x",
                               "170808_Jonathan_yeast_Sacc2_1x_rerun"};
    platform::DialogRequest request;
    // All three rows are unknowns, so viewAll must be 1 for them to be offered.
    request.in = {{"rows", QVariantList(names.begin(), names.end())}, {"types", QVariantList{0, 0, 0}},
                  {"selected", QVariantList{1}}, {"viewAll", 1}};
    // The checks live inside the callback, so without this flag a dialog that never opened would
    // pass.
    bool seen = false;
    OnNextModal([&](QWidget* dlg) {
        seen = true;
        for (const char* name : {"list10783", "list10786"}) {
            SCOPED_TRACE(name);
            auto* list = Child<QTreeWidget>(dlg, name);
            ASSERT_NE(list, nullptr);
            // A highlight or focus frame would make two cells differ even where their text looks
            // the same, so both are removed before the pictures are taken.
            list->clearSelection();
            list->setCurrentItem(nullptr);
            QCoreApplication::processEvents();
            QList<QImage> cells;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                EXPECT_EQ(item->toolTip(0), item->text(0));
                QRect cell = list->visualItemRect(item);
                // The item's rectangle spans both columns; narrowing it keeps the type column out
                // of the picture.
                cell.setWidth(list->columnWidth(0));
                // Pixels are compared because text(0) returns the full name even when the painted
                // cell shortens it.
                cells << list->viewport()->grab(cell).toImage();
            }
            for (int i = 0; i < cells.size(); ++i)
                for (int j = i + 1; j < cells.size(); ++j)
                    EXPECT_NE(cells[i], cells[j]) << list->topLevelItem(i)->text(0).toStdString() << " reads as "
                                                  << list->topLevelItem(j)->text(0).toStdString();
        }
        static_cast<QDialog*>(dlg)->reject();
    });
    RunSampleSelectDialog(request, nullptr);
    EXPECT_TRUE(seen);
}

} // namespace
