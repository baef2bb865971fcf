// Settings applied to all samples of the results tab in use, with the recording engine:
// the rows each tab takes and the detection mode, the manual-to-user notice, rows
// without user settings or without a result row, an empty set.
#include "AuditFixture.h"

#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TranslateText.h"

namespace {

using platform::IDCANCEL;
using platform::IDOK;

// Runs doc->ApplyComponentSettings against a four-row bracket and checks what it leaves behind:
// row types and settings, engine calls, view hints, the modified flag and history records. SetUp
// builds one row per sample type, so row 0 is the standard, 1 the QC, 2 the blank and 3 the
// unknown, and a results tab maps to known row numbers. The settings to apply differ from the
// method's only in a retention time of 3.5 instead of 3.2, which is how RowsTaken recognises the
// rows that received them. Tests that apply several times call Reset first, then UseTab, then
// apply.
class ApplyToAllTest : public AuditDocFixture {
protected:
    void SetUp() override {
        AuditDocFixture::SetUp();
        Build({{"Caffeine", 3.2}, {"Theobromine", 4.0}}, {kSampleStdBracket, kSampleQC, kSampleBlank, kSampleUnknown});
        Reset();
        // Select clears the engine log, the hints and the modified flag again, so selecting row 1
        // leaves no trace in what the tests check.
        Select("Caffeine", 1);
        applied = File().GetComponent("Caffeine")->MethodSettings();
        applied.ExpectedRT(3.5);
    }
    void TearDown() override {
        // Checked before the base class discards the records. A dialog that was scripted but not
        // asked for is still pending here and fails the test.
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
        AuditDocFixture::TearDown();
    }
    // Every row of Caffeine back on method settings with user settings of its own.
    void Reset() {
        CTalloComponent* pComponent = File().GetComponent("Caffeine");
        for (int r = 0; r < File().NumSeqRows(); ++r) {
            // The row is used without a null check, so Reset must run before a test drops result
            // rows with DeleteResults.
            CTalloResultsRow* pRow = pComponent->GetTalloResultsRow(r);
            pRow->PeakType(kPeakTypeMethod);
            // Puts the user settings back to 3.2; a 3.5 left by an earlier case would count as
            // taken.
            pRow->Component(&pComponent->MethodSettings(), kPeakTypeUser);
        }
        engine.Clear();
        view.hints.clear();
        doc->SetModifiedFlag(false);
    }
    void UseTab(int nResultsType) { File().GetTalloInfo().SetWord(CTalloInfo::kResultsType, nResultsType); }
    // The rows now on user settings that carry the applied retention time.
    std::vector<int> RowsTaken() {
        std::vector<int> rows;
        for (int r = 0; r < File().NumSeqRows(); ++r) {
            CTalloResultsRow* pRow = ResultRow("Caffeine", r);
            // The order of the tests matters: a dropped result row is null, and user settings are
            // read only on a row of user type, because a row of another type may have none. The
            // exact comparison works since 3.5 has an exact binary form.
            if (pRow && pRow->PeakType() == kPeakTypeUser && pRow->Component(kPeakTypeUser)->ExpectedRT() == 3.5)
                rows.push_back(r);
        }
        return rows;
    }
    int ResultHints() const {
        // Counts only hints without a sender, the broadcasts that leave out no view.
        int n = 0;
        for (const auto& h : view.hints)
            n += h.hint == kHintResultsChanged && h.sender == nullptr;
        return n;
    }
    QStringList NoticesAsked() const {
        QStringList ids;
        for (const auto& q : prompts.Questions())
            ids << q.text;
        return ids;
    }

    CComponentIO applied;
    platform::ScriptedPrompts prompts;
    // Declared after prompts, so it is destroyed first and does not outlive the object it refers
    // to.
    platform::ScopedPrompts scope{prompts};
};

TEST_F(ApplyToAllTest, TheTabInUseChoosesTheRowsAndTheDetectionMode) {
    struct Case {
        int set;
        std::vector<int> rows;
        int mode;   // -1: nothing detected
    };
    // Values 4 and 7 select no rows and must leave everything untouched. All samples runs with
    // mode 0, like standards and QCs, while blanks and unknowns run with mode 1.
    const std::vector<Case> cases = {
        {kResultsStandard, {0}, 0}, {kResultsQC, {1}, 0}, {kResultsBlank, {2}, 1}, {kResultsUnknown, {3}, 1},
        {4, {}, -1},                {kResultsAll, {0, 1, 2, 3}, 0}, {7, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Reset();
        UseTab(c.set);
        doc->ApplyComponentSettings(&applied);
        EXPECT_EQ(RowsTaken(), c.rows);
        if (c.mode < 0) {
            EXPECT_TRUE(engine.Calls().isEmpty());
            EXPECT_EQ(ResultHints(), 0);
            EXPECT_FALSE(doc->IsModified());
            continue;
        }
        // One detection for the changed component comes first, then a calibration of both
        // components, although only Caffeine got new settings.
        EXPECT_EQ(engine.Calls(), (QStringList{QStringLiteral("DetectThisComponentAllSamples(Caffeine, %1, 2, 1)").arg(c.mode),
                                               "CalibrateThisComponent(Caffeine, 2, 0, bracket Caffeine)",
                                               "CalibrateThisComponent(Theobromine, 2, 0, bracket Theobromine)"}));
        EXPECT_EQ(ResultHints(), 1);
        EXPECT_TRUE(doc->IsModified());
        // The current peak is still that of the selected row 1, even when the tab in use covers
        // other rows.
        EXPECT_EQ(doc->GetCurrentPeak(), ResultRow("Caffeine", 1)->Peak());
        // Theobromine is left to itself.
        EXPECT_EQ(ResultRow("Theobromine", 0)->PeakType(), kPeakTypeMethod);
    }
}

TEST_F(ApplyToAllTest, EverySetWritesOnePeakTypeRecord) {
    // Whichever row comes first in the set (only the standard is sequence row 0).
    size_t seen = 0;
    for (const int set : {kResultsStandard, kResultsQC, kResultsBlank, kResultsUnknown, kResultsAll}) {
        SCOPED_TRACE(set);
        Reset();
        UseTab(set);
        doc->ApplyComponentSettings(&applied);
        const std::vector<QStringList> all = CommitAndRead();
        std::vector<QStringList> types;
        // CommitAndRead returns the whole history, so only entries from the old size onwards
        // belong to this pass. Column 2 is the item.
        for (size_t i = seen; i < all.size(); ++i)
            if (all[i][2] == "Peak Type")
                types.push_back(all[i]);
        seen = all.size();
        // One record stands for the set whatever its size: four rows under all samples give the
        // same single line as one standard.
        EXPECT_EQ(types, (std::vector<QStringList>{{"Sample specific", TranslatePeakTypeToString(kPeakTypeUser),
                                                    "Peak Type", "Apply to all files", "NA", "NA", "All files",
                                                    "Caffeine"}}));
    }
}

// Two manual rows still lead to a single notice. Cancel neither stops the work nor saves the
// ticked box; only OK with the tick clears the warning bit.
TEST_F(ApplyToAllTest, ManualRowsBringTheNoticeOnceAndTheWorkGoesOnWhateverTheAnswer) {
    struct Case {
        const char* name;
        bool bitSet;
        int answer;
        bool dontShowAgain;
        bool bitAfter;
    };
    const std::vector<Case> cases = {
        {"OK with the box ticked", true, IDOK, true, false},
        {"OK with the box clear", true, IDOK, false, true},
        {"Cancel", true, IDCANCEL, true, true},
        {"the bit clear", false, IDOK, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ResultRow("Caffeine", 1)->PeakType(kPeakTypeManual);
        ResultRow("Caffeine", 3)->PeakType(kPeakTypeManual);
        doc->SetWarningEnabled(kWarnManualToUser, c.bitSet);
        // The list of questions grows over all cases, so each case compares against its own
        // starting count.
        const int nAskedBefore = int(prompts.Questions().size());
        // Scripted only when the bit is set; otherwise no dialog comes and the entry would stay
        // pending until TearDown.
        if (c.bitSet)
            prompts.ExpectDialog("10514", c.answer, {{"dontShowAgain", c.dontShowAgain}});
        UseTab(kResultsAll);
        doc->ApplyComponentSettings(&applied);
        EXPECT_EQ(int(prompts.Questions().size()) - nAskedBefore, c.bitSet ? 1 : 0);
        EXPECT_EQ(doc->IsWarningEnabled(kWarnManualToUser), c.bitAfter);
        EXPECT_EQ(RowsTaken(), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(engine.CallsOf("DetectThisComponentAllSamples").size(), 1);
    }
}

// With no user settings to fill, row 0 stays on the method type. The history line is still
// written, and its new value names the type the row really has, not the user type.
TEST_F(ApplyToAllTest, ARowWithoutUserSettingsKeepsItsTypeButGetsItsPeakHistory) {
    ResultRow("Caffeine", 0)->Component(nullptr, kPeakTypeUser);
    UseTab(kResultsAll);
    doc->ApplyComponentSettings(&applied);
    EXPECT_EQ(ResultRow("Caffeine", 0)->PeakType(), kPeakTypeMethod);
    EXPECT_EQ(RowsTaken(), (std::vector<int>{1, 2, 3}));
    const auto rows = CommitAndRead();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (QStringList{"Sample specific", TranslatePeakTypeToString(kPeakTypeMethod), "Peak Type",
                                    "Apply to all files", "NA", "NA", "All files", "Caffeine"}));
}

// The sequence still has its standard, but without a result row nothing is detected, no view is
// told and the document stays unmodified. The settings records are written all the same, and their
// number grows with the events in the applied settings.
TEST_F(ApplyToAllTest, AnEmptySetWritesOnlyTheSettingsRecords) {
    UseTab(kResultsStandard);
    File().GetComponent("Caffeine")->DeleteResults(0);   // the one standard's row dropped
    doc->ApplyComponentSettings(&applied);
    EXPECT_TRUE(engine.Calls().isEmpty());
    EXPECT_EQ(ResultHints(), 0);
    EXPECT_FALSE(doc->IsModified());
    const auto rows = CommitAndRead();
    ASSERT_EQ(rows.size(), 43u + size_t(applied.PestraEventList().NumEvents()));
    for (const QStringList& row : rows)
        EXPECT_EQ(row[0], "Sample specific");
}

TEST_F(ApplyToAllTest, AStandardWhoseResultRowWasDroppedIsSkipped) {
    // Rows 0 and 1 standards; the first one's row dropped for an undefined level.
    File().SeqRow(1)->SampleType(kSampleStdBracket);
    File().GetComponent("Caffeine")->DeleteResults(0);
    UseTab(kResultsStandard);
    doc->ApplyComponentSettings(&applied);
    EXPECT_EQ(RowsTaken(), (std::vector<int>{1}));
    EXPECT_EQ(engine.CallsOf("DetectThisComponentAllSamples").size(), 1);
}

// Null settings are tried while a component is still current, and valid settings only after it is
// cleared, so each condition is met alone.
TEST_F(ApplyToAllTest, NoSettingsOrNoCurrentComponentDoNothing) {
    UseTab(kResultsAll);
    doc->ApplyComponentSettings(nullptr);
    doc->SetCurrentComponent(nullptr, false);
    doc->ApplyComponentSettings(&applied);
    EXPECT_TRUE(RowsTaken().empty());
    EXPECT_TRUE(engine.Calls().isEmpty());
    EXPECT_TRUE(CommitAndRead().empty());
}

} // namespace
