// The calibration exclusion list on the demo batch through its window: the rows of the
// current component, clicks in the Exclude column, Apply with its record, event and
// recalibration, OK and Cancel.
#include "CalFixture.h"

#include "settings/CalExclusionList.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// Opens the list for Caffeine before each test and works it by mouse. The tests call Refresh
// themselves, because the fixture's view merely stores its hints and does not pass them on to the
// list.
class ExclusionListTest : public CalBatchTest {
protected:
    void SetUp() override {
        CalBatchTest::SetUp();
        // A failed ASSERT in the base SetUp ends that function alone. Without this test the list
        // would be opened on a batch that did not load.
        if (HasFatalFailure())
            return;
        list = new CCalExclusionList(nullptr);
        list->Create(CCalExclusionList::IDD_CAL_EXCLUSION_LIST, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    }
    void TearDown() override {
        // Deleted while the document is still there. If the window has already deleted itself, the
        // pointer is null and this does nothing.
        delete list.data();
        CalBatchTest::TearDown();
    }
    QTreeWidget* Tree() { return list->List(); }
    // Aims at the middle of the cell. The header gives the horizontal position and the item the
    // vertical one, both relative to the viewport, which is also the widget that receives the
    // click.
    void ClickCell(int row, int col) {
        QTreeWidgetItem* item = Tree()->topLevelItem(row);
        const QRect r = Tree()->visualItemRect(item);
        const int x = Tree()->header()->sectionViewportPosition(col) + Tree()->columnWidth(col) / 2;
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, r.center().y()));
    }
    void Click(unsigned id) {
        // The buttons carry their control id in the object name, such as "button2" for id 2.
        auto* b = list->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QString Exclude(int row) { return Tree()->topLevelItem(row)->text(CCalExclusionList::kColExclude); }

    QPointer<CCalExclusionList> list;
};

TEST_F(ExclusionListTest, ListsEveryReplicateOfTheCurrentComponent) {
    EXPECT_EQ(list->windowTitle(), "Cal Exclusion List - Caffeine");
    const CComponentIO* s = Method();
    int replicates = 0;
    // Counted from the method itself, so the expected number of rows does not rest on the size of
    // the demo batch.
    for (int i = 0; i < s->NumCalLevels(); ++i)
        replicates += s->GetCalLevel(i)->NumReplicates();
    ASSERT_GT(replicates, 0);
    ASSERT_EQ(Tree()->topLevelItemCount(), replicates);
    EXPECT_TRUE(Tree()->isColumnHidden(CCalExclusionList::kColReplicate));
    const QTreeWidgetItem* first = Tree()->topLevelItem(0);
    EXPECT_EQ(first->text(0), s->GetCalLevel(0)->LevelName());
    EXPECT_TRUE(first->text(2).endsWith(" " + s->CalibrationUnits())) << first->text(2).toStdString();
    EXPECT_EQ(Exclude(0), "");

    // The internal standard: no list, the notice instead.
    SelectComponent("Caffeine-d9");
    list->Refresh();
    EXPECT_FALSE(Tree()->isVisible());
    EXPECT_TRUE(list->findChild<QWidget*>("static10817")->isVisible());
}

// A click beside the Exclude column selects the row but leaves its state alone.
TEST_F(ExclusionListTest, ClicksToggleOnlyTheExcludeColumn) {
    ClickCell(0, CCalExclusionList::kColExclude);
    EXPECT_EQ(Exclude(0), "Yes");
    ClickCell(0, CCalExclusionList::kColExclude);
    EXPECT_EQ(Exclude(0), "");
    ClickCell(1, CCalExclusionList::kColLevel);
    EXPECT_EQ(Exclude(1), "");
    EXPECT_EQ(Tree()->currentItem(), Tree()->topLevelItem(1));
    // Row 0 was switched twice and is back at its stored state, so there is no difference to
    // write.
    Click(CCalExclusionList::IDC_APPLY_EXCLUSIONS);   // nothing switched: nothing written
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Calibrations(), 0);
}

TEST_F(ExclusionListTest, ApplyExcludesThePointWithItsRecordAndOneRecalibration) {
    const QString level = Tree()->topLevelItem(0)->text(0);
    // Fetched before the Apply and read again after it: the exclusion has to arrive at the
    // standard's own result row.
    CTalloResultsRow* result = StandardResultOf(level);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->Excluded(), 0);
    const CTalloResultsRow* unknown = UnknownResult();
    ASSERT_NE(unknown, nullptr);
    // An unknown sample shows whether the curve was really fitted again, since its amount is read
    // off that curve.
    const double before = unknown->CalculatedAmount();
    ClickCell(0, CCalExclusionList::kColExclude);
    Click(CCalExclusionList::IDC_APPLY_EXCLUSIONS);
    EXPECT_EQ(result->Excluded(), 1);
    EXPECT_EQ(Calibrations(), 1);
    EXPECT_NE(unknown->CalculatedAmount(), before) << "the curve no longer holds the point";
    const auto history = History();
    ASSERT_EQ(history.size(), 1u);
    // The sequence rows count from 0, the history counts from 1.
    const int row = StandardRowOf(level) + 1;
    // An exclusion concerns one sample, so the first and last row are the same and the record
    // names that sample's file, unlike the sheet's settings, which apply to all files.
    EXPECT_EQ(history[0], QStringList({QString("Level Exclusion: %1;  Replicate # 0").arg(level), "Include", "Exclude",
                                       "Edit", QString::number(row), QString::number(row), StandardFileOf(level),
                                       "Caffeine"}));
    EXPECT_EQ(Events(), (std::vector<QStringList>{{"Calibration exclusion settings changed"}}));
    // The list shows the stored state again once the view refreshes it.
    list->Refresh();
    EXPECT_EQ(Exclude(0), "Yes");
}

// The recalibration must not hang on a selected sample.
TEST_F(ExclusionListTest, ApplyWithoutACurrentSampleRecalibrates) {
    doc->SetCurrentSampleIndex(-1);
    // Cleared so that the check at the end shows the Apply setting it.
    doc->SetModifiedFlag(false);
    const CTalloResultsRow* unknown = UnknownResult();
    ASSERT_NE(unknown, nullptr);
    const double before = unknown->CalculatedAmount();
    ClickCell(0, CCalExclusionList::kColExclude);
    Click(CCalExclusionList::IDC_APPLY_EXCLUSIONS);
    EXPECT_EQ(Calibrations(), 1);
    EXPECT_NE(unknown->CalculatedAmount(), before);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ExclusionListTest, OkAppliesAndCancelDropsTheSwitches) {
    ClickCell(0, CCalExclusionList::kColExclude);
    // Button 2 is Cancel and button 1 is OK.
    Click(2);
    EXPECT_TRUE(list.isNull() || !list->isVisible());
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(Calibrations(), 0);

    // A new list reads the stored state, in which the cancelled switch has left no trace, so one
    // click excludes the point again.
    list = new CCalExclusionList(nullptr);
    list->Create(CCalExclusionList::IDD_CAL_EXCLUSION_LIST, nullptr);
    ClickCell(0, CCalExclusionList::kColExclude);
    // Leaves the hints of the load and of the cancelled list out of the check below.
    view.hints.clear();
    Click(1);
    EXPECT_EQ(Calibrations(), 1);
    EXPECT_EQ(History().size(), 1u);
    bool dataChanged = false;
    for (const auto& h : view.hints)
        dataChanged = dataChanged || h.code == kHintDataChanged;
    EXPECT_TRUE(dataChanged);
}

TEST_F(ExclusionListTest, EveryRecordNamesTheRawFileOnDisk) {
    // The demo's raw files are .mzML files in a POSIX folder; each road's record names
    // the sample's file as it is on disk, so that a search of the trail by file finds it.
    struct Case {
        const char* name;
        QString level;
        std::function<void(int row)> change;
        QString item;
    };
    // Each case uses its own level, so an earlier change does not disturb the standard of a later
    // one. The spacing of the item texts differs between the list and the calibration point, and
    // both are matched exactly.
    const Case cases[] = {
        {"the exclusion list", "Cal 1",
         [this](int) {
             // Clicks the first row of the list, which therefore has to be the Cal 1 standard; the
             // item text below confirms it.
             ClickCell(0, CCalExclusionList::kColExclude);
             Click(CCalExclusionList::IDC_APPLY_EXCLUSIONS);
         },
         "Level Exclusion: Cal 1;  Replicate # 0"},
        {"a calibration point", "Cal 5", [this](int row) { doc->ToggleReplicateExclusion(0.0, 0.0, nullptr, row); },
         "Level Exclusion: Cal 5; Replicate #0"},
        {"a peak change", "Cal 3",
         [this](int row) {
             // The peak change acts on the current row, so the standard is made current and the
             // component reloaded first.
             doc->SetCurrentSampleIndex(row);
             doc->ReloadCurrentComponent();
             doc->SetCurrentRowPeakType(kPeakTypeManual, nullptr);
         },
         "Peak Type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = StandardRowOf(c.level);
        ASSERT_GE(row, 0);
        // The history keeps the records of the earlier cases, so what this change adds begins at
        // this count.
        const size_t seen = History().size();
        c.change(row);
        const auto all = History();
        const std::vector<QStringList> history(all.begin() + std::ptrdiff_t(seen), all.end());
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history[0][0], c.item);
        const QString file = history[0][6];
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        // The sequence row holds the name without its extension, while the record has to give the
        // name with it.
        EXPECT_EQ(QFileInfo(file).fileName().toStdString(), (Bracket()->SeqRow(row)->RawFile() + QStringLiteral(".mzML")).toStdString());
        // One change may write several records, and they must agree on the file.
        for (const QStringList& r : history)
            EXPECT_EQ(r[6], file) << r[0].toStdString();
    }
}

} // namespace
