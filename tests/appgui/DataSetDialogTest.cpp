// The data-set dialog through real clicks and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "QtTestEnvironment.h"
#include "app/DataSetListDialog.h"
#include "app/GuiShell.h"

static ::testing::Environment* const g_qtEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

namespace {

class DataSetDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<CDataSetListDialog> Make(bool bNewEnabled = true, bool bNewHidden = false,
                                             const QString& selected = QString(),
                                             const QStringList& dataSets = {"Study A", "Study B"}) {
        auto dlg = std::make_unique<CDataSetListDialog>(
            dataSets, selected, bNewEnabled, bNewHidden,
            [this](const QString& name) {
                created << name;
                return createError;
            });
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }
    void ClickItem(QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    QStringList created;
    QString createError;
};

TEST_F(DataSetDialogTest, OkNeedsAChosenDataSet) {
    auto dlg = Make();
    EXPECT_EQ(dlg->List()->count(), 2);
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    ClickItem(dlg->List(), 1);
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->SelectedName(), QStringLiteral("Study B"));
}

TEST_F(DataSetDialogTest, StoredNameIsProposedAndDoubleClickAccepts) {
    auto dlg = Make(true, false, "Study A");
    EXPECT_EQ(dlg->SelectedName(), QStringLiteral("Study A"));
    const QPoint p = dlg->List()->visualItemRect(dlg->List()->item(1)).center();
    QTest::mouseClick(dlg->List()->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(dlg->List()->viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->SelectedName(), QStringLiteral("Study B"));
}

TEST_F(DataSetDialogTest, NewCreatesSelectsAndRefusesDuplicates) {
    auto dlg = Make();
    EXPECT_FALSE(dlg->NewButton()->isEnabled());   // no name yet
    QTest::keyClicks(dlg->NameEdit(), "  Study C ");
    ASSERT_TRUE(dlg->NewButton()->isEnabled());
    QTest::mouseClick(dlg->NewButton(), Qt::LeftButton);
    EXPECT_EQ(created, QStringList{"Study C"});
    EXPECT_EQ(dlg->List()->count(), 3);
    EXPECT_EQ(dlg->SelectedName(), QStringLiteral("Study C"));
    EXPECT_TRUE(dlg->NameEdit()->text().isEmpty());

    QTest::keyClicks(dlg->NameEdit(), "study a");   // names are compared ignoring case
    QTest::mouseClick(dlg->NewButton(), Qt::LeftButton);
    EXPECT_EQ(created.size(), 1);
    EXPECT_TRUE(dlg->ErrorLabel()->isVisible());
    EXPECT_EQ(dlg->List()->count(), 3);
}

TEST_F(DataSetDialogTest, FailedCreationShowsTheErrorAndAddsNothing) {
    createError = "database is read only";
    auto dlg = Make();
    QTest::keyClicks(dlg->NameEdit(), "Study D");
    QTest::mouseClick(dlg->NewButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->ErrorLabel()->text(), createError);
    EXPECT_EQ(dlg->List()->count(), 2);
    EXPECT_TRUE(dlg->SelectedName().isEmpty());
}

TEST_F(DataSetDialogTest, NewButtonFollowsTheRights) {
    struct Case { bool enabled, hidden, visible; };
    for (const Case c : {Case{true, false, true}, Case{false, false, true}, Case{false, true, false}}) {
        auto dlg = Make(c.enabled, c.hidden);
        QTest::keyClicks(dlg->NameEdit(), "X");
        EXPECT_EQ(dlg->NewButton()->isEnabled(), c.enabled);
        EXPECT_EQ(dlg->NewButton()->isVisible(), c.visible);
        EXPECT_EQ(dlg->NameEdit()->isVisible(), c.visible);
    }
}

// A new machine: no data set. The hint says how to make one, the name field has the
// focus, and Return there creates the data set without closing the dialog; a second
// Return (empty field) is the dialog's OK with the new data set.
TEST_F(DataSetDialogTest, EmptyListHintAndReturnInTheNameField) {
    auto dlg = Make(true, false, QString(), {});
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    EXPECT_TRUE(dlg->HintLabel()->isVisible());
    EXPECT_TRUE(dlg->HintLabel()->text().contains("New"));
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dlg->NameEdit());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // empty name: nothing
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(dlg->isVisible());

    QTest::keyClicks(dlg->NameEdit(), "First study");
    QTest::keyClick(dlg->NameEdit(), Qt::Key_Return);
    EXPECT_EQ(created, QStringList{"First study"});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(dlg->SelectedName(), QStringLiteral("First study"));
    EXPECT_FALSE(dlg->HintLabel()->isVisible());

    QTest::keyClick(dlg->NameEdit(), Qt::Key_Return);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(created.size(), 1);
}

TEST_F(DataSetDialogTest, HintFollowsTheRightAndAListWithNamesHasNone) {
    EXPECT_FALSE(Make()->HintLabel()->isVisible());
    auto dlg = Make(false, false, QString(), {});
    EXPECT_TRUE(dlg->HintLabel()->isVisible());
    EXPECT_TRUE(dlg->HintLabel()->text().contains("administrator"));
}

TEST_F(DataSetDialogTest, EscapeCancels) {
    auto dlg = Make(true, false, "Study A");
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST(FileFilter, SuiteFilterBecomesQtFilter) {
    EXPECT_EQ(ConvertFileFilter("Sequence list files (*.sld)|*.sld|Result files (*.rst) |*.rst|Merovan files (*.kvr)|*.kvr||"),
              QStringLiteral("Sequence list files (*.sld);;Result files (*.rst);;Merovan files (*.kvr)"));
    EXPECT_EQ(ConvertFileFilter("Raw Files|*.raw;*.mzML||"), QStringLiteral("Raw Files (*.raw *.mzML)"));
    EXPECT_EQ(ConvertFileFilter("All Files (*.*)|*.*||"), QStringLiteral("All Files (*)"));
    EXPECT_EQ(ConvertFileFilter("Any|*.*;*.x||"), QStringLiteral("Any (* *.x)"));
    EXPECT_EQ(ConvertFileFilter(""), QString());
}

} // namespace
