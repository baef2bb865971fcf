// The Add Sample and sort-order dialogs driven through their widgets with clicks and
// keys: level controls by sample type, the name and comment box, the range check of the
// dilution factor, Help; the sort keys stored on OK, defaults written by Save As Default.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ComboChoice.h"
#include "QtAppEnvironment.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/setlan/Setlan.h"
#include "views/AddSampleDlg.h"
#include "views/DlgQRowsSortOrder.h"

static ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ViewsQtEnvironment);

using platform::IDOK;

namespace {

template <class T>
T* Ctrl(const QWidget& dlg, unsigned id) {
    T* w = qobject_cast<T*>(FindCtrl(&dlg, id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

class DialogTest : public ::testing::Test {
protected:
    DialogTest() : scoped(prompts) {}
    ~DialogTest() override {
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
    }
    // A bracket whose one component has the given calibration and QC levels.
    void Levels(const QStringList& cal, const QStringList& qc) {
        CComponentIO c;
        c.ComponentName("Caffeine");
        for (const QString& l : cal)
            c.AddCalLevel(CLevel(l, 1.0));
        for (const QString& l : qc)
            c.AddQCLevel(CLevel(l, 1.0));
        file.AddOrReplaceComponent(&c);
    }
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped;
    CTalloFile file;
    CSeqRow row;
};

// Standard or QC without levels of that kind: the message, and the previous type with
// its level controls back. With levels: the level combo shown, filled and the row's
// level selected (the first level when the row's is not there).
TEST_F(DialogTest, SampleTypeChoosesTheLevelControls) {
    struct Case {
        const char* name;
        QStringList cal, qc;
        int startType;      // sample type of the row
        const char* level;  // of the row
        int choose;         // results type chosen
        const char* message;
        int shownType;      // results type shown afterwards
        QStringList entries;
        const char* selected;
    } cases[] = {
        {"standard without levels", {}, {"QC Low"}, kSampleUnknown, "", kResultsStandard,
         "Can not change sample type to Standard because no calibration levels exist", kResultsUnknown, {}, ""},
        {"QC without levels", {"Cal 1"}, {}, kSampleBlank, "", kResultsQC,
         "Can not change sample type to QC because no QC levels exist", kResultsBlank, {}, ""},
        {"QC, the row's level selected", {"Cal 1"}, {"QC Mid", "QC Low"}, kSampleUnknown, "QC Mid",
         kResultsQC, nullptr, kResultsQC, {"QC Low", "QC Mid"}, "QC Mid"},
        {"standard, row level unknown", {"Cal 2", "Cal 1"}, {"QC Low"}, kSampleQC, "QC Low", kResultsStandard,
         nullptr, kResultsStandard, {"Cal 1", "Cal 2"}, "Cal 1"},
        {"blank hides the levels", {"Cal 1"}, {"QC Low"}, kSampleQC, "QC Low", kResultsBlank, nullptr, kResultsBlank,
         {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file = CTalloFile();
        Levels(c.cal, c.qc);
        row.SampleType(c.startType);
        row.CalLevel(QString::fromLatin1(c.level));
        CAddSample dlg(&row, nullptr, &file);
        dlg.show();
        auto* type = Ctrl<QComboBox>(dlg, 10304);
        auto* level = Ctrl<QComboBox>(dlg, 10310);
        ASSERT_EQ(type->count(), 4);
        EXPECT_EQ(type->itemText(0), "Standard");
        if (c.message)
            prompts.ExpectMessage(IDOK, QString::fromLatin1(c.message));
        ChooseEntry(type, c.choose);
        EXPECT_EQ(type->currentIndex(), c.shownType);
        EXPECT_EQ(dlg.m_nSampleType, c.shownType);
        const bool levels = c.shownType == kResultsStandard || c.shownType == kResultsQC;
        EXPECT_EQ(level->isVisible(), levels);
        EXPECT_EQ(Ctrl<QWidget>(dlg, 11373)->isVisible(), levels);
        QStringList entries;
        for (int i = 0; i < level->count(); ++i)
            entries << level->itemText(i);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(level->currentText(), c.selected);
    }
}

// OK writes the chosen type and level into the template row (the level's text).
TEST_F(DialogTest, OkWritesTypeLevelAndFields) {
    Levels({"Cal 1", "Cal 2"}, {"QC Low"});
    row.SampleType(kSampleUnknown);
    CAddSample dlg(&row, nullptr, &file);
    dlg.show();
    ChooseEntry(Ctrl<QComboBox>(dlg, 10304), kResultsStandard);
    ChooseEntry(Ctrl<QComboBox>(dlg, 10310), 1);
    auto* id = Ctrl<QLineEdit>(dlg, 10307);
    id->clear();
    QTest::keyClicks(id, "ID-42");
    auto* dilution = Ctrl<QLineEdit>(dlg, 10313);
    dilution->selectAll();
    QTest::keyClicks(dilution, "2.5");
    Click(Ctrl<QPushButton>(dlg, 1));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(row.SampleType(), ResultsTypeToSampleType(kResultsStandard));
    EXPECT_EQ(row.CalLevel(), "Cal 2");
    EXPECT_EQ(row.SampleId(), "ID-42");
    EXPECT_DOUBLE_EQ(row.DilutionFactor(), 2.5);
    EXPECT_TRUE(dlg.m_bUseRawfileInfo);
}

// The box starts checked with name and comment disabled; clearing it enables them and
// OK then keeps what was typed.
TEST_F(DialogTest, UseRawfileInfoBoxEnablesNameAndComment) {
    CAddSample dlg(&row, nullptr, &file);
    dlg.show();
    auto* box = Ctrl<QCheckBox>(dlg, 11379);
    auto* name = Ctrl<QLineEdit>(dlg, 10434);
    auto* comment = Ctrl<QPlainTextEdit>(dlg, 11377);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(comment->isEnabled());
    EXPECT_FALSE(Ctrl<QWidget>(dlg, 11380)->isEnabled());
    Click(box);
    EXPECT_TRUE(name->isEnabled());
    EXPECT_TRUE(comment->isEnabled());
    EXPECT_TRUE(Ctrl<QWidget>(dlg, 11381)->isEnabled());
    QTest::keyClicks(name, "Typed");
    QTest::keyClicks(comment, "Two");
    QTest::keyClick(comment, Qt::Key_Return);
    QTest::keyClicks(comment, "lines");
    Click(Ctrl<QPushButton>(dlg, 1));
    EXPECT_FALSE(dlg.m_bUseRawfileInfo);
    EXPECT_EQ(row.SampleName(), "Typed");
    EXPECT_EQ(row.Comment(), "Two\nlines");
}

// A value outside its range: the edit's message, the dialog stays open and the row keeps
// its values; Help shows the dialog's topic.
TEST_F(DialogTest, OutOfRangeValueKeepsTheDialogOpen) {
    struct Case {
        unsigned edit;
        const char* text;
        const char* message;
    } cases[] = {
        {10313, "5000", "between 0.001 and 1000.000."},
        {10313, "0", "between 0.001 and 1000.000."},
        {10341, "-1", "between 0.000 and 10000.000."},
        {10313, "abc", "between 0.001 and 1000.000."},
    };
    row.DilutionFactor(1.0);
    row.SampleId("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CAddSample dlg(&row, nullptr, &file);
        dlg.show();
        auto* edit = Ctrl<QLineEdit>(dlg, c.edit);
        edit->selectAll();
        QTest::keyClicks(edit, c.text);
        Ctrl<QLineEdit>(dlg, 10307)->setText("changed");
        prompts.ExpectMessage(IDOK, QString::fromLatin1(c.message));
        Click(Ctrl<QPushButton>(dlg, 1));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_DOUBLE_EQ(row.DilutionFactor(), 1.0);
        EXPECT_EQ(row.SampleId(), "kept");
    }

    std::vector<std::pair<int, unsigned>> help;
    CKW_Dialog::SetHelpHook([&](QWidget*, int kind, unsigned context, const QString&) { help.push_back({kind, context}); });
    CAddSample dlg(&row, nullptr, &file);
    dlg.show();
    Click(Ctrl<QPushButton>(dlg, 9));
    CDlgQRowsSortOrder sort(nullptr, &file);
    sort.show();
    Click(Ctrl<QPushButton>(sort, 9));
    CKW_Dialog::SetHelpHook({});
    EXPECT_EQ(help, (std::vector<std::pair<int, unsigned>>{{1, 10211}, {1, 10516}}));
}

class SortDialogTest : public DialogTest {
protected:
    void SetUp() override {
        CTalloInfo& info = file.GetTalloInfo();
        info.SetResultsSortKey(1, 6, 1);
        info.SetResultsSortKey(2, 8, 0);
        info.SetResultsSortKey(3, 11, 1);
    }
    std::vector<int> Keys() {
        const CTalloInfo& info = file.GetTalloInfo();
        std::vector<int> k;
        for (int i = 1; i <= 3; ++i)
            k.insert(k.end(), {info.ResultsSortKey(i), info.ResultsSortDescending(i)});
        return k;
    }
};

// The dialog shows the bracket's keys; the second list spells key 2 without the blank.
TEST_F(SortDialogTest, ShowsTheBracketsKeys) {
    CDlgQRowsSortOrder dlg(nullptr, &file);
    dlg.show();
    const unsigned combos[] = {10785, 10237, 10239};
    const unsigned boxes[] = {11375, 10336, 10334};
    const int keys[] = {6, 8, 11};
    const bool desc[] = {true, false, true};
    for (int k = 0; k < 3; ++k) {
        auto* combo = Ctrl<QComboBox>(dlg, combos[k]);
        ASSERT_EQ(combo->count(), 13);
        EXPECT_EQ(combo->itemText(0), "< none >");
        EXPECT_EQ(combo->itemText(2), k == 1 ? "%RSD" : "% RSD");
        EXPECT_EQ(combo->itemText(12), "Acquisition Date");
        EXPECT_EQ(combo->currentIndex(), keys[k]);
        EXPECT_EQ(Ctrl<QCheckBox>(dlg, boxes[k])->isChecked(), desc[k]);
    }
}

// OK stores the chosen keys: "< none >" as 0 with the flags as they are, the same key
// twice without a question.
TEST_F(SortDialogTest, OkStoresTheChosenKeys) {
    struct Case {
        const char* name;
        int first, second, third;
        std::vector<int> stored;
    } cases[] = {
        {"none everywhere", 0, 0, 0, {0, 1, 0, 0, 0, 1}},
        {"same key twice", 10, 10, 3, {10, 1, 10, 0, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CDlgQRowsSortOrder dlg(nullptr, &file);
        dlg.show();
        ChooseEntry(Ctrl<QComboBox>(dlg, 10785), c.first);
        ChooseEntry(Ctrl<QComboBox>(dlg, 10237), c.second);
        ChooseEntry(Ctrl<QComboBox>(dlg, 10239), c.third);
        Click(Ctrl<QPushButton>(dlg, 1));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(Keys(), c.stored);
    }
}

// Save As Default writes the six values in the user's settings and keeps the dialog
// open; Cancel afterwards leaves the bracket's keys as they were.
TEST_F(SortDialogTest, SaveAsDefaultThenCancelWritesOnlyTheDefaults) {
    QTemporaryDir profile;
    platform::SetProfileRoot(profile.path());
    CDlgQRowsSortOrder dlg(nullptr, &file);
    dlg.show();
    ChooseEntry(Ctrl<QComboBox>(dlg, 10785), 12);
    Click(Ctrl<QCheckBox>(dlg, 10336));
    Click(Ctrl<QPushButton>(dlg, 10111));
    EXPECT_TRUE(dlg.isVisible());
    Click(Ctrl<QPushButton>(dlg, 2));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Keys(), (std::vector<int>{6, 1, 8, 0, 11, 1}));

    CFRegKey key(HKEY_CURRENT_USER, "Ostrel\\Settings");
    const std::pair<const char*, int> expected[] = {{"RRFirstOrderDesc", 1}, {"RRSecondOrderDesc", 1},
                                                    {"RRThirdOrderDesc", 1}, {"RRFirstOrder", 12},
                                                    {"RRSecondOrder", 8},    {"RRThirdOrder", 11}};
    for (const auto& [name, value] : expected) {
        int v = -1;
        EXPECT_TRUE(key.ReadInt(QString::fromLatin1(name), v)) << name;
        EXPECT_EQ(v, value) << name;
    }
    EXPECT_FALSE(QDir(profile.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty() &&
                 QDir(profile.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "the values live below the temporary profile";
    platform::SetProfileRoot(QString());
}

}  // namespace
