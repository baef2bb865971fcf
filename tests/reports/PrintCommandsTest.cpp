// The document's three print commands: their checks and messages, the sample selection
// dialog, the flags of the job they start, and the right that guards every print path.
#include "ReportFixture.h"

#include "resources/CommandIds.h"

namespace {

// Runs the document's print commands against a table of method setups and checks the message shown
// or the job started. Each case builds the report lists and row selection, queues the prompts it
// expects, sends the command, then compares the starter's recorded jobs with the expected text. In
// that text "10:2" means sample reports on, summaries off and two samples selected. A second
// fixture reuses the same recording starter to check that a forbidden right stops all three
// commands.
struct CommandCase {
    const char* name;
    unsigned command;
    int sampleReports;        // -1 none, 0 one disabled, 1 one enabled
    int summaryReports;
    bool selected;            // row 10 selected beforehand
    int dialog;               // answer of the selection dialog (0: not shown)
    const char* message;      // the stop message, or "" when a job starts
    const char* job;          // "<samples><summaries>:<selected>"
};

class PrintCommands : public ReportFixture, public ::testing::WithParamInterface<CommandCase> {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        // The starter is a member of this fixture, so TearDown must put the previous one back
        // before the fixture is destroyed, or the program would keep a dangling pointer.
        m_previous = SetReportJobStarter(&starter);
    }
    void TearDown() override {
        SetReportJobStarter(m_previous);
        ReportFixture::TearDown();
    }
    RecordingStarter starter;
    CReportJobStarter* m_previous = nullptr;
};

TEST_P(PrintCommands, CheckTheMethodAndStartTheJob) {
    const CommandCase& c = GetParam();
    QList<CReport> reports;
    QList<CSummaryReport> summaries;
    // -1 leaves the list empty, while 0 adds a report that is disabled; the two lead to different
    // messages, "selected" or "defined" against "enabled".
    if (c.sampleReports >= 0) {
        reports << Report("A.mrt", kSaveAsPDF, true);
        reports.last().Enabled(c.sampleReports);
    }
    if (c.summaryReports >= 0) {
        summaries << Summary("S.mrt", kSaveAsPDF);
        summaries.last().Enabled(c.summaryReports);
    }
    SetReports(reports, summaries);
    Select(c.selected ? QList<int>{10} : QList<int>{});
    // Prompts are queued before the command runs. The scripted answer picks rows 10 and 11, hence
    // the ":2" of the case that accepts the dialog; a cancelled dialog is followed by the stop
    // message too.
    if (c.dialog)
        prompts.ExpectDialog("10738", c.dialog, {{"selected", QVariantList{10, 11}}});
    if (*c.message)
        prompts.ExpectMessage(platform::IDOK, QString::fromLatin1(c.message));
    doc->OnCommand(c.command);
    // An empty job text stands for an empty list, so a case that stops also proves that nothing
    // was started.
    EXPECT_EQ(starter.jobs, *c.job ? QStringList{QString::fromLatin1(c.job)} : QStringList());
}

const char* const kNoSamples = "No samples selected for sample report printing.";

// With sample reports disabled, printing all gives "01:0" without a selection but "11:1" with row
// 10 selected: there the sample flag follows the selection.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintCommands,
    ::testing::Values(
        CommandCase{"sample_none_defined", ID_PRINT_SAMPLE_REPORTS, -1, 1, true, 0, "No sample reports selected for printing.", ""},
        CommandCase{"sample_none_enabled", ID_PRINT_SAMPLE_REPORTS, 0, 1, true, 0, "No sample reports are enabled for printing.", ""},
        CommandCase{"sample_dialog_cancelled", ID_PRINT_SAMPLE_REPORTS, 1, -1, false, platform::IDCANCEL, kNoSamples, ""},
        CommandCase{"sample_dialog_chooses", ID_PRINT_SAMPLE_REPORTS, 1, -1, false, platform::IDOK, "", "10:2"},
        CommandCase{"sample_selected", ID_PRINT_SAMPLE_REPORTS, 1, -1, true, 0, "", "10:1"},
        CommandCase{"summary_none_defined", ID_PRINT_SUMMARY_REPORTS, 1, -1, true, 0, "No summary reports selected for printing.", ""},
        CommandCase{"summary_none_enabled", ID_PRINT_SUMMARY_REPORTS, 1, 0, true, 0, "No summary reports are enabled for printing.", ""},
        CommandCase{"summary_without_selection", ID_PRINT_SUMMARY_REPORTS, 1, 1, false, 0, "", "01:0"},
        CommandCase{"all_none_defined", ID_PRINT_ALL_REPORTS, -1, -1, true, 0, "No reports defined for printing.", ""},
        CommandCase{"all_none_enabled", ID_PRINT_ALL_REPORTS, 0, 0, true, 0, "No reports are enabled for printing.", ""},
        CommandCase{"all_only_summaries", ID_PRINT_ALL_REPORTS, 0, 1, false, 0, "", "01:0"},
        CommandCase{"all_dialog_cancelled", ID_PRINT_ALL_REPORTS, 1, 1, false, platform::IDCANCEL, kNoSamples, ""},
        CommandCase{"all_selected_no_sample_report", ID_PRINT_ALL_REPORTS, 0, 1, true, 0, "", "11:1"}),
    [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

// Its tests use TEST_F and have no parameter, so they must not call GetParam.
class ForbiddenPrint : public PrintCommands {
protected:
    QList<QPair<unsigned, QString>> ExtraRights() const override { return {{10780, "forbidden"}}; }
};

TEST_F(ForbiddenPrint, EveryPrintPathSaysItIsNotAllowed) {
    // Reports of both kinds and a selected row rule out the "none defined" and "no samples" stops
    // as the cause of the refusal.
    SetReports({Report("A.mrt", kSaveAsPDF, true)}, {Summary("S.mrt", kSaveAsPDF)});
    Select({10});
    for (unsigned id : {ID_PRINT_ALL_REPORTS, ID_PRINT_SAMPLE_REPORTS, ID_PRINT_SUMMARY_REPORTS}) {
        prompts.ExpectMessage(platform::IDOK, "This operation is not allowed.");
        doc->OnCommand(id);
    }
    EXPECT_TRUE(starter.jobs.isEmpty());
}

} // namespace
