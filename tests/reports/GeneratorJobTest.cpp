// The report generator job on the demo batch: the two spreadsheet summaries read back
// with xlsx2csv, report sections saved and printed, the message table, the abort.
#include "ReportFixture.h"

#include <QFile>
#include <mutex>

#include "compliance/AuditTrail.h"
#include "platform/System.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportGenerator.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/sprent/Excel.h"

namespace {

// Printing counts the copies and may run a step (e.g. set the abort event).
class CountingPrintTarget : public morlen::CPrintTarget {
public:
    // The callback runs while the mutex is held, so it must not print to this target again:
    // std::mutex is not recursive and the call would block on itself. The title is recorded before
    // the callback, so a print that sets the abort event is still counted. The tests read titles
    // without the lock, and therefore only after Run has waited for the job.
    bool Print(const CReportDocument& doc, const QVariantMap&, QString*) override {
        std::lock_guard l(m);
        titles << doc.m_strTitle;
        if (onPrint)
            onPrint();
        return true;
    }
    std::mutex m;
    QStringList titles;
    std::function<void()> onPrint;
};

// The result is checked with EXPECT because an ASSERT can't be used in a function that returns a
// value. After a failed run the caller still gets whatever was output, and its own checks have to
// stop it before it indexes into the lines.
QString Csv(const QString& file, const QString& sheet) {
    const platform::ProcessResult r = platform::RunProcess("xlsx2csv", {"-n", sheet, file}, 60000, QString(), true);
    EXPECT_TRUE(r.started && r.exitCode == 0) << r.error.toStdString() << r.output.toStdString();
    return QString::fromUtf8(r.output);
}

class GeneratorJob : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        morlen::SetPrintTarget(&printer);
    }
    // The target is cleared after the base class has torn down, the reverse of SetUp. It is a
    // plain pointer to the member printer, so it must be gone before the fixture object is
    // destroyed.
    void TearDown() override {
        ReportFixture::TearDown();
        morlen::SetPrintTarget(nullptr);
    }
    // The job is handed the document's file here, so a test that changes the file does so before
    // this call. No section is chosen yet: the test sets the flags and then calls Run. The abort
    // event is the document's own, which lets a test stop the job through the document. The tests
    // neither delete the job nor touch it after Run.
    COstrelReportThread* NewJob() {
        auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
        EXPECT_TRUE(job->m_bConstructed);
        job->m_hAbortEvent = doc->GetAbortEvent();
        return job;
    }
    // A failed ASSERT leaves only this function, not the test that called it, so the test's own
    // checks still run afterwards.
    void Run(COstrelReportThread* job) {
        ASSERT_TRUE(job->StartThread());
        ASSERT_TRUE(WaitForReportJobs(120000));
    }
    CountingPrintTarget printer;
};

TEST_F(GeneratorJob, LongSummaryHasASheetPerComponentWithNumbersAndNoPrinterIsAsked) {
    auto* job = NewJob();
    job->m_bFullExcelSummary = true;
    Run(job);   // no page set-up dialog scripted: none may be shown
    const QString file = Base() + "_Long_Summary.xlsx";
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    const QStringList lines = Csv(file, "Caffeine").split('\n', Qt::SkipEmptyParts);
    // The bracket first, then the titles and a row per sample of the bracket.
    ASSERT_EQ(lines.size(), doc->GetTalloFile()->NumSeqRows() + 2);
    EXPECT_TRUE(lines[0].contains(doc->BracketHeading())) << lines[0].toStdString();
    // The demo's first bracket holds 21 of the 35 samples, so the sheet has 23 lines with the
    // heading and the titles.
    EXPECT_TRUE(lines[0].contains("Bracket 1 of 2: samples 1 to 21 of 35")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Sample,Raw File,Sample Type,Level,RT,"));
    const QStringList header = lines[1].split(',');
    // Columns are found by their title, so the test doesn't depend on their order. A missing title
    // gives -1, which the next check catches before it is used as an index.
    const int amountCol = int(header.indexOf("Calculated Amount"));
    ASSERT_GE(amountCol, 0);
    CTalloComponent* caffeine = doc->GetTalloFile()->GetComponent("Caffeine");
    // Two lines precede the samples, so the sample at row 10 stands in lines[12]. Row number and
    // position agree because this bracket starts with the first sample.
    const CTalloResultsRow* result = caffeine->GetTalloResultsRow(10);
    // As the results grid shows them: the amount with its decimals, the expected
    // retention time of the row's settings.
    const QStringList cells = lines[12].split(',');
    EXPECT_EQ(cells[amountCol], QString::number(result->CalculatedAmount(), 'f', 3));
    EXPECT_EQ(cells[header.indexOf("Response Ratio")], QString::number(result->ResponseRatio(), 'f', 3));
    EXPECT_EQ(cells[header.indexOf("Expected RT")], QString::number(caffeine->MethodSettings().ExpectedRT(), 'f', 2));
    // The internal standard has no ISTD response, ratio or amount of its own.
    const QStringList istd = Csv(file, "Caffeine-d9").split('\n', Qt::SkipEmptyParts)[12].split(',');
    for (const char* column : {"ISTD Response", "Response Ratio", "Calculated Amount"})
        EXPECT_EQ(istd[header.indexOf(column)], QString()) << column;
    // An empty cell in the columns above means something only if the row has data, so the response
    // must be there.
    EXPECT_FALSE(istd[header.indexOf("Response")].isEmpty());
    // A QC alone at its level has no %RSD (the grid's "NA"), not 0.00; two replicates
    // of a calibration level have one.
    const int rsdCol = int(header.indexOf("%RSD"));
    ASSERT_GE(rsdCol, 0);
    // These show that the loop really met a QC and a standard. Without them it would pass when
    // every row was skipped.
    bool bQcSeen = false, bStandardSeen = false;
    for (int i = 0; i < doc->GetTalloFile()->NumSeqRows(); ++i) {
        // The loop counts positions in the bracket, while results are looked up by the row's own
        // number.
        const CTalloResultsRow* r = caffeine->GetTalloResultsRow(doc->GetTalloFile()->SeqRow(i)->RowNumber());
        if (!r || r->PeakStatus() == kPeakNotFound)
            continue;
        const QString shown = lines[2 + i].split(',').value(rsdCol);
        if (r->ResultsType() == kResultsQC) {
            bQcSeen = true;
            EXPECT_EQ(shown, QString()) << i;
        } else if (r->ResultsType() == kResultsStandard && !r->Excluded()) {
            bStandardSeen = true;
            EXPECT_FALSE(shown.isEmpty()) << i;
        }
    }
    EXPECT_TRUE(bQcSeen && bStandardSeen);
    for (const char* sheet : {"Theobromine", "Paracetamol", "Caffeine-d9", "Samples", "Signatures"})
        EXPECT_FALSE(Csv(file, sheet).isEmpty()) << sheet;
    EXPECT_TRUE(Csv(file, "Signatures").contains("Created by"));
    // The event's second field is the file's path in quotes, and exactly one such event is
    // expected for the one workbook.
    EXPECT_EQ(Events("Saved Report file"), (QList<QStringList>{{"Saved Report file", QuoteString(file)}}));
    // The file is tracked once, under its bare name without the folder.
    EXPECT_EQ(Count("file_tracking", QStringLiteral("file_name = '%1'").arg(QFileInfo(file).fileName())), 1);
    EXPECT_TRUE(printer.titles.isEmpty());
    ExpectCleanState();
}

TEST_F(GeneratorJob, ShortSummaryHasARowPerSampleAndAColumnPerComponent) {
    auto* job = NewJob();
    job->m_bShortExcelSummary = true;
    Run(job);
    const QString file = Base() + "_Short_Summary.xlsx";
    ASSERT_TRUE(QFile::exists(file));
    const QStringList lines = Csv(file, "Short Summary").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), doc->GetTalloFile()->NumSeqRows() + 2);
    EXPECT_TRUE(lines[0].contains(doc->BracketHeading())) << lines[0].toStdString();
    const QStringList header = lines[1].split(',');
    const int col = int(header.indexOf("Caffeine"));
    // At least four columns describing the sample come before the first component, so a smaller
    // index would mean that the title was found in the wrong place.
    ASSERT_GE(col, 4);
    EXPECT_EQ(lines[2].split(',').value(2), "Blank");
    const double amount = doc->GetTalloFile()->GetComponent("Caffeine")->GetTalloResultsRow(10)->CalculatedAmount();
    EXPECT_EQ(lines[12].split(',')[col], QString::number(amount, 'f', 3));
    // The user name comes before the full name here, as in the signature lines.
    EXPECT_TRUE(Csv(file, "Signatures").contains("jdoe,Jane Doe"));
    const QStringList samples = Csv(file, "Samples").split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(samples.size(), doc->GetTalloFile()->NumSeqRows() + 2);
    EXPECT_TRUE(samples.value(0).contains(doc->BracketHeading()));
}

// An excluded standard keeps its amount in the short summary, and the row names the
// components it is left out of the calibration of.
TEST_F(GeneratorJob, ShortSummaryMarksAnExcludedStandard) {
    CTalloFile* pFile = doc->GetTalloFile();
    CTalloComponent* caffeine = pFile->GetComponent("Caffeine");
    int excluded = -1;
    // Takes the first standard whose peak was found, because a standard without a peak would have
    // no amount to keep. The index is the position in the bracket, which is also the offset of its
    // line in the sheet.
    for (int i = 0; i < pFile->NumSeqRows() && excluded < 0; ++i) {
        CTalloResultsRow* r = caffeine->GetTalloResultsRow(pFile->SeqRow(i)->RowNumber());
        if (r && r->ResultsType() == kResultsStandard && r->PeakStatus() != kPeakNotFound)
            excluded = i;
    }
    ASSERT_GE(excluded, 0);
    // Set before NewJob, so that the job is built from a file that already has the exclusion.
    caffeine->GetTalloResultsRow(pFile->SeqRow(excluded)->RowNumber())->Excluded(1);
    auto* job = NewJob();
    job->m_bShortExcelSummary = true;
    Run(job);
    const QStringList lines = Csv(Base() + "_Short_Summary.xlsx", "Short Summary").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), pFile->NumSeqRows() + 2);
    const QStringList header = lines[1].split(',');
    const int col = int(header.indexOf("Excluded Standard Of"));
    ASSERT_GE(col, 0) << lines[1].toStdString();
    // Every row is checked, so a name that appears beside a sample that isn't excluded fails too.
    for (int i = 0; i < pFile->NumSeqRows(); ++i)
        EXPECT_EQ(lines[2 + i].split(',').value(col), i == excluded ? "Caffeine" : "") << i;
    EXPECT_FALSE(lines[2 + excluded].split(',').value(header.indexOf("Caffeine")).isEmpty());
}

// The component calibration report gives a fixed calibration's line in place of levels:
// the points that carry it in the settings ("Fixed 1" to "Fixed 3" at 1, 10 and 100)
// are no levels of the batch. A component calibrated on standards keeps its levels.
TEST_F(GeneratorJob, CalibrationReportGivesAFixedLineInPlaceOfLevels) {
    CTalloFile* pFile = doc->GetTalloFile();
    CComponentIO& fixed = pFile->GetComponent("Caffeine")->MethodSettings();
    // The levels from the standards go first, so that the fixed line is all the calibration
    // Caffeine has when the report is written.
    fixed.CalDeleteAll();
    fixed.origin_index(kOriginIgnore);
    dorvex::AddFixedCalibration(fixed, 2000.0, 50.0);
    // The generator is driven directly here instead of through a job, so that the blocks of its
    // document can be examined before they become a page or a file. The file is attached first,
    // then the document created, then the section written.
    CJQReportGenerator generator(nullptr);
    ASSERT_TRUE(generator.AttachTalloFile(pFile));
    ASSERT_TRUE(generator.CreateFile());
    int error = 0;
    ASSERT_TRUE(generator.WriteQCReport(&error)) << error;
    QMap<QString, QList<QStringList>> levels;
    // Collects the level tables by component. The ending " - levels" is nine characters long, so
    // chopping it turns "Caffeine - levels" into "Caffeine".
    for (const CReportBlock& b : generator.Document()->m_blocks)
        if (b.kind == CReportBlock::kTable && b.strText.endsWith(" - levels"))
            levels[b.strText.chopped(9)] = b.rows;
    // Needed before the lookups below, because operator[] on the map would quietly insert an empty
    // table for a missing component.
    ASSERT_TRUE(levels.contains("Caffeine"));
    // The table may hold other kinds of rows, so only those whose first cell is "Calibration" are
    // compared.
    const QList<QStringList> calibration = [&] {
        QList<QStringList> rows;
        for (const QStringList& r : levels["Caffeine"])
            if (r.value(0) == "Calibration")
                rows << r;
        return rows;
    }();
    // Exactly one row is left, with the equation in the cell where a level's name stands
    // otherwise.
    EXPECT_EQ(calibration, (QList<QStringList>{{"Calibration", dorvex::FixedEquationText({2000.0, 50.0}), ""}}));
    for (const auto& [name, rows] : levels.asKeyValueRange())
        for (const QStringList& r : rows)
            EXPECT_FALSE(r.value(1).startsWith("Fixed ")) << name.toStdString() << ": " << r.join(", ").toStdString();
    // The counterpart to Caffeine: its settings were left alone, so its table must still begin
    // with the first level's name.
    const CComponentIO& other = pFile->GetComponent("Paracetamol")->MethodSettings();
    ASSERT_GT(other.NumCalLevels(), 1);
    EXPECT_EQ(levels["Paracetamol"].value(0).value(1), other.GetCalLevel(0)->LevelName());
    // Nor is a fixed point a level a standard can be given.
    EXPECT_FALSE(pFile->GetSortedUniqueCalLevels().contains("Fixed 1")) << pFile->GetSortedUniqueCalLevels().join(", ").toStdString();
}

TEST(SheetNames, AreValidAndUnique) {
    CExcel book;
    book.GetNewExcel();
    // The cases share one workbook and run in order, so a later result depends on the sheets
    // already added. "samples" collides with "Samples" because case is ignored. Sheet names are
    // limited to 31 characters, and the suffix counts: the second long name is cut to 27
    // characters to make room for the four of " (2)".
    const struct {
        const char* wanted;
        const char* got;
    } cases[] = {{"Samples", "Samples"},
                 {"samples", "samples (2)"},
                 {"a/b:c[d]*?\\", "a_b_c_d____"},
                 {"'quoted'", "quoted"},
                 {"", "Sheet"},
                 {"A component with a very long name indeed", "A component with a very long na"},
                 {"A component with a very long name indeed", "A component with a very lon (2)"}};
    for (const auto& c : cases)
        EXPECT_EQ(book.SheetName(book.AddSheet(QString::fromLatin1(c.wanted))), QString::fromLatin1(c.got)) << c.wanted;
}

TEST_F(GeneratorJob, PeakIntegrationReportSavedAsRtfWithAStampWhenItsNameIsTaken) {
    // An empty file occupies the name the report would get. The temporary QFile closes it again at
    // the end of the statement.
    const QString taken = Base() + "_Peak_Integration_Report.doc";
    QFile(taken).open(QIODevice::WriteOnly);
    prompts.ExpectDialog("PageSetup", platform::IDOK, {{"devMode", QVariantMap{{"printer", "lab"}}}});
    auto* job = NewJob();
    job->m_bComponentReport = true;
    // With mode 1 the report is saved and not printed; the audit log test uses 2 for both, and the
    // cover page test leaves the default, which only prints. The page set-up is still asked for
    // when only saving, so the dialog has to be scripted.
    job->m_nOutputMode = 1;
    Run(job);
    const QList<QStringList> saved = Events("Saved Report file");
    ASSERT_EQ(saved.size(), 1);
    // Strips the quotation marks that the event puts around the path.
    const QString file = saved[0][1].mid(1, saved[0][1].size() - 2);
    // The underscore after "Report" is the proof of the stamp: the occupied name continues with
    // ".doc" at that point.
    EXPECT_TRUE(file.startsWith(Base() + "_Peak_Integration_Report_")) << file.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("Caffeine"));
    EXPECT_TRUE(printer.titles.isEmpty());   // saved only
}

// The generator writes no working file beside the document: a file of that name is the
// user's and stays.
TEST_F(GeneratorJob, AFileBesideTheDocumentNamedLikeAWorkingFileIsLeftAlone) {
    // The bracket's file as a saved document names it.
    const QString name = Path("Demo.KVR");
    // The name has to be set before NewJob, so that the job sees the same file name from which the
    // neighbouring file's name is formed.
    doc->GetTalloFile()->FileName(name);
    const QString beside = name + "_HVD.doc";
    {
        // The inner scope closes the file, so its text is on disk before the job starts.
        QFile f(beside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the analyst's notes");
    }
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    auto* job = NewJob();
    job->m_bComponentReport = true;
    job->m_nOutputMode = 1;
    Run(job);
    ASSERT_EQ(Events("Saved Report file").size(), 1);
    QFile f(beside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << beside.toStdString();
    EXPECT_EQ(f.readAll(), QByteArray("the analyst's notes"));
}

TEST_F(GeneratorJob, AuditLogReportListsTheDataSetsRecordsAndPrintAndSaveBothRun) {
    // A committed event of this data set, and one of another that must stay out.
    LogEventCommitted(QStringLiteral("Open quantitation file"), QStringLiteral("\"Demo.KVR\""), QString(), QString());
    // The name is switched only for the one foreign event and set back before the job is built, so
    // the report is made for "Study A".
    theApp.SetDataSetName(QStringLiteral("Study B"));
    LogEventCommitted(QStringLiteral("Other study event"), QString(), QString(), QString());
    theApp.SetDataSetName(QStringLiteral("Study A"));
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    auto* job = NewJob();
    job->m_bAuditReport = true;
    job->m_nOutputMode = 2;
    Run(job);
    EXPECT_EQ(printer.titles, QStringList{"Audit Log Report"});
    const QList<QStringList> saved = Events("Saved Report file");
    ASSERT_EQ(saved.size(), 1);
    QFile f(saved[0][1].mid(1, saved[0][1].size() - 2));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.contains("Open quantitation file"));
    EXPECT_FALSE(rtf.contains("Other study event"));
    // Nothing occupied the name this time, so it carries no stamp.
    EXPECT_TRUE(f.fileName().endsWith("_Audit_Log_Report.doc")) << f.fileName().toStdString();
}

TEST_F(GeneratorJob, CoverPagePrintedAfterTheSetupAndNothingWithoutAPrinter) {
    // Cancelling the page set-up ends the job without a print, though Run still expects it to
    // start and finish normally.
    prompts.ExpectDialog("PageSetup", platform::IDCANCEL);
    auto* cancelled = NewJob();
    cancelled->m_bCoverPage = true;
    Run(cancelled);
    EXPECT_TRUE(printer.titles.isEmpty());
    // Each job asks for the page set-up itself, so the second one needs its own scripted answer.
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    auto* job = NewJob();
    job->m_bCoverPage = true;
    Run(job);
    EXPECT_EQ(printer.titles, QStringList{"Signature Page"});
    EXPECT_EQ(Events("Saved Report file"), QList<QStringList>{});
}

struct MessageCase {
    const char* name;
    int section;            // flag to set
    const char* message;
};

// The fixture already derives from the test base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class GeneratorMessages : public GeneratorJob, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(GeneratorMessages, AFailedSectionShowsItsMessageAndTheJobGoesOn) {
    const MessageCase& c = GetParam();
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    prompts.ExpectMessage(platform::IDOK, QString::fromLatin1(c.message));
    auto* job = NewJob();
    // The section number is only this test's selector: each case switches on exactly one of the
    // three flags.
    job->m_bPeakAndCalibrationReport = c.section == 2;
    job->m_bCalibrationReport = c.section == 3;
    job->m_bPeakReport = c.section == 4;
    job->m_bCoverPage = true;   // runs before and still prints
    Run(job);
    // The failed section adds no title of its own, so the cover page is the only thing printed.
    EXPECT_EQ(printer.titles, QStringList{"Signature Page"});
}

// Without a registered plot renderer the snapshots have no plot: code 2.
INSTANTIATE_TEST_SUITE_P(Snapshots, GeneratorMessages,
                         ::testing::Values(MessageCase{"peak_and_calibration", 2, "Failed to plot the component peak summary"},
                                           MessageCase{"calibration", 3, "Failed to plot the calibration curve"},
                                           MessageCase{"peak", 4, "Failed to plot the component peak summary"}),
                         [](const ::testing::TestParamInfo<MessageCase>& i) { return std::string(i.param.name); });

TEST_F(GeneratorJob, AbortDuringASectionSkipsTheRest) {
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    // Runs inside the print of the cover page, so the event is set while the job is in its first
    // section. That print still completes and is counted, and the sections after it must find the
    // event set.
    printer.onPrint = [this] { doc->GetAbortEvent()->Set(); };
    auto* job = NewJob();
    job->m_bCoverPage = true;
    job->m_bComponentReport = true;
    job->m_bQCReport = true;
    job->m_bFullExcelSummary = true;
    Run(job);
    EXPECT_EQ(printer.titles, QStringList{"Signature Page"});
    // The workbook was requested as well, so its absence shows that the abort also reaches the
    // spreadsheet summaries and not only the printed sections.
    EXPECT_FALSE(QFile::exists(Base() + "_Long_Summary.xlsx"));
    ExpectCleanState();
    // The event belongs to the document, and this test set it itself, so it is put back before the
    // fixture tears down.
    doc->GetAbortEvent()->Reset();
}

} // namespace
