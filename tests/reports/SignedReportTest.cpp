// Printed reports end to end on the demo batch: Print All with two chosen samples writes
// one job's files beside the raw data; two signers sign the print through the security
// client's prompt, a modified document is saved first, and every report, the printed
// copy and the short summary's "Signatures" sheet show both.
#include "ReportFixture.h"

#include <QFile>
#include <QGroupBox>
#include <QTest>
#include <mutex>

#include "compliance/AuditTrail.h"
#include "document/ReportJobs.h"
#include "reports/ReportsDlg.h"
#include "suite/kandor2/DataExchange.h"
#include "hooks/TestSystemProfile.h"
#include "platform/System.h"
#include "resources/CommandIds.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace {


QString PdfText(const QString& file) {
    const platform::ProcessResult r = platform::RunProcess("pdftotext", {"-layout", file, "-"}, 60000, QString(), true);
    EXPECT_TRUE(r.started && r.exitCode == 0) << r.error.toStdString();
    return QString::fromUtf8(r.output);
}

platform::ScriptedPrompts::DialogAnswer Sign(const QString& user, const QString& password, const QString& meaning) {
    return [=](platform::DialogRequest& r) {
        r.out.insert(QStringLiteral("user"), user);
        r.out.insert(QStringLiteral("password"), password);
        r.out.insert(QStringLiteral("meaning"), meaning);
        return platform::IDOK;
    };
}

// Counts the sample jobs the commands start and hands them to the real starter.
class CountingStarter : public CReportJobStarter {
public:
    explicit CountingStarter(CReportJobStarter* pReal) : m_pReal(pReal) {}
    bool StartGeneratorJob(const CTalloFile& file, int nFlag, const CGeneratorJobFlags& flags) override {
        return m_pReal->StartGeneratorJob(file, nFlag, flags);
    }
    bool StartSampleJob(const CBracket& bracket, bool bSamples, bool bSummaries) override {
        ++nSampleJobs;
        return m_pReal->StartSampleJob(bracket, bSamples, bSummaries);
    }
    int nSampleJobs = 0;

private:
    CReportJobStarter* m_pReal;
};

// The real job starter with a print target writing PDFs into "printed".
class PrintedReports : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        QDir().mkpath(Path("printed"));
        target = std::make_unique<PdfPrintTarget>(Path("printed"));
        morlen::SetPrintTarget(target.get());
        RegisterReportJobStarter();
        counting = std::make_unique<CountingStarter>(GetReportJobStarter());
        SetReportJobStarter(counting.get());
    }
    void TearDown() override {
        ReportFixture::TearDown();
        SetReportJobStarter(nullptr);
        morlen::SetPrintTarget(nullptr);
    }
    // The demo's templates: a PDF sample report for unknowns and a PDF summary report.
    void DemoReports() {
        SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true)},
                   {Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsPDF)});
    }
    QString SampleReportFile(int row) const { return RowFolder(row) + '/' + RawName(row) + "SampleReport.pdf"; }
    QString SummaryReportFile() const { return RowFolder(0) + "/SummarySummaryReport.pdf"; }
    QList<int> Unknowns(int n) const {
        QList<int> rows;
        for (int i = 0; i < bracket->GetTalloFile()->NumSeqRows() && rows.size() < n; ++i)
            if (bracket->GetTalloFile()->SeqRow(i)->SampleType() == 0)
                rows << i;
        return rows;
    }
    std::unique_ptr<PdfPrintTarget> target;
    std::unique_ptr<CountingStarter> counting;
};

TEST_F(PrintedReports, PrintAllWithTwoChosenSamplesWritesTheReportsBesideTheRawData) {
    DemoReports();
    const QList<int> rows = Unknowns(2);
    ASSERT_EQ(rows.size(), 2);
    // Nothing selected: the selection dialog comes first and chooses the two samples.
    prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, platform::IDOK,
                         {{"selected", QVariantList{rows[0], rows[1]}}});
    doc->OnCommand(ID_PRINT_ALL_REPORTS);
    ASSERT_TRUE(WaitForReportJobs(120000));
    EXPECT_EQ(counting->nSampleJobs, 1);
    QStringList expected{SampleReportFile(rows[0]), SampleReportFile(rows[1]), SummaryReportFile()};
    for (const QString& file : expected)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    const QString sample = PdfText(expected[0]);
    EXPECT_TRUE(sample.contains(RawName(rows[0]))) << sample.toStdString();
    EXPECT_TRUE(PdfText(expected[2]).contains("Summary Report"));
    QStringList saved;
    for (const QStringList& e : Events("Saved Report file"))
        saved << e[1];
    for (QString& file : expected)
        file = QuoteString(file);
    EXPECT_EQ(saved, expected);
    ExpectCleanState();
}

class SignedReports : public PrintedReports {
protected:
    void SetUp() override {
        PrintedReports::SetUp();
        // Everyone may print; printing needs two signatures.
        const QString policy = Path("signing-policy.json");
        ASSERT_TRUE(testhooks::WriteProtectedFile(policy, R"({
          "format": "merovan-security-policy", "version": 1, "authorization": true, "default": "forbidden",
          "credentials": "credentials",
          "users": { "jdoe": { "fullName": "Jane Doe" }, "rroe": { "fullName": "Rick Roe" } },
          "rules": [ { "users": ["*"], "operations": ["*"], "right": "allowed" } ],
          "signatures": [ { "operations": [10780], "signers": 2, "meanings": ["Reviewed", "Approved"] } ] })"));
        ASSERT_TRUE(testhooks::WriteProtectedFile(
            Path("credentials"), ("jdoe:" + sekvar::HashPassword("jdoe-pw", "$6$", 1000) + "\nrroe:" +
                                  sekvar::HashPassword("rroe-pw", "$6$", 1000) + "\n")
                                     .toUtf8()));
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = new CSecurityCheck(policy);
        ASSERT_TRUE(theApp.m_pSecurity->IsPolicyLoaded()) << theApp.m_pSecurity->PolicyError().toStdString();
    }
    void ExpectSigners() {
        prompts.ExpectDialog(kAuthorizeDialogId, Sign("jdoe", "jdoe-pw", "Reviewed"));
        prompts.ExpectDialog(kAuthorizeDialogId, Sign("rroe", "rroe-pw", "Approved"));
    }
    // The two rows' sample reports and the summary report were written, each showing both
    // signers and their meanings, and the job left nothing behind.
    void ExpectEveryReportSigned(const QList<int>& rows) {
        for (const QString& pdf : {SampleReportFile(rows[0]), SampleReportFile(rows[1]), SummaryReportFile()}) {
            ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
            const QString text = PdfText(pdf);
            for (const char* s : {"Jane Doe", "Reviewed", "Rick Roe", "Approved"})
                EXPECT_TRUE(text.contains(s)) << s << " in " << pdf.toStdString();
        }
        ExpectCleanState();
    }
};

TEST_F(SignedReports, TwoSignersOnTheSavedAndThePrintedCopyAndInTheSummary) {
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsNone, true)});
    Select({10});
    ExpectSigners();
    doc->OnCommand(ID_PRINT_SAMPLE_REPORTS);
    ASSERT_TRUE(WaitForReportJobs(120000));
    // The document's lists, crosswise from the client's: 1 full names, 2 users.
    EXPECT_EQ(doc->m_signatures1, (QStringList{"Jane Doe", "Rick Roe"}));
    EXPECT_EQ(doc->m_signatures2, (QStringList{"jdoe", "rroe"}));

    const QString saved = RowFolder(10) + '/' + RawName(10) + "SampleReport.pdf";
    ASSERT_TRUE(QFile::exists(saved));
    ASSERT_EQ(target->Count(), 1);
    for (const QString& pdf : {saved, Path("printed/printed_1.pdf")}) {
        const QString text = PdfText(pdf);
        for (const char* s : {"Signatures", "jdoe", "Jane Doe", "Reviewed", "rroe", "Rick Roe", "Approved"})
            EXPECT_TRUE(text.contains(s)) << s << " in " << pdf.toStdString();
    }
    EXPECT_EQ(Events("Saved Report file"), (QList<QStringList>{{"Saved Report file", QuoteString(saved)}}));

    // The summary started now takes the same signers.
    auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
    job->m_bShortExcelSummary = true;
    job->m_hAbortEvent = doc->GetAbortEvent();
    ASSERT_TRUE(job->StartThread());
    ASSERT_TRUE(WaitForReportJobs(120000));
    const QList<QStringList> files = Events("Saved Report file");
    ASSERT_EQ(files.size(), 2);
    const QString xlsx = files[1][1].mid(1, files[1][1].size() - 2);
    const platform::ProcessResult csv = platform::RunProcess("xlsx2csv", {"-n", "Signatures", xlsx}, 60000, QString(), true);
    const QString sheet = QString::fromUtf8(csv.output);
    EXPECT_TRUE(sheet.contains("jdoe,Jane Doe,")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(",Approved")) << sheet.toStdString();
}

// Signed reports come from a saved document: with signatures collected and unsaved
// work, Save As must succeed before anything prints.
TEST_F(SignedReports, AuthorizationSavesAModifiedDocumentBeforeSignedPrinting) {
    struct Case {
        const char* name;
        bool modified;
        bool signs;          // both signers sign (else the first cancels)
        int summaryAnswer;   // Save As' summary dialog (0: not asked)
        bool fileChosen;     // Save As' file dialog answered with a path
        bool authorized;
        bool modifiedAfter;
    };
    const Case cases[] = {
        {"refused", true, false, 0, false, false, true},
        {"signed_unmodified", false, true, 0, false, true, false},
        {"save_as_summary_cancelled", true, true, platform::IDCANCEL, false, false, true},
        {"save_as_file_cancelled", true, true, platform::IDOK, false, false, true},
        {"saved", true, true, platform::IDOK, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name) + ".KVR");
        doc->SetModifiedFlag(c.modified);
        if (c.signs)
            ExpectSigners();
        else
            prompts.ExpectDialog(kAuthorizeDialogId, platform::IDCANCEL);
        if (c.summaryAnswer)
            ExpectSummaryDialog(c.summaryAnswer);
        if (c.summaryAnswer == platform::IDOK && c.fileChosen)
            ExpectSaveDialog(path);
        else if (c.summaryAnswer == platform::IDOK)
            prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDCANCEL);
        EXPECT_EQ(doc->AuthorizePrintReports(), c.authorized);
        EXPECT_EQ(doc->IsModified(), c.modifiedAfter);
        EXPECT_EQ(QFile::exists(path), c.fileChosen);
        EXPECT_EQ(prompts.Pending(), 0);
    }
}

TEST_F(SignedReports, PrintAllOnAModifiedDocumentSavesFirstAndEveryReportShowsBothSigners) {
    DemoReports();
    const QList<int> rows = Unknowns(2);
    ASSERT_EQ(rows.size(), 2);
    Select(rows);
    doc->SetModifiedFlag(true);
    const QString kvr = Path("Signed.KVR");
    ExpectSigners();
    ExpectSummaryDialog(platform::IDOK);
    ExpectSaveDialog(kvr);
    doc->OnCommand(ID_PRINT_ALL_REPORTS);
    ASSERT_TRUE(WaitForReportJobs(120000));
    EXPECT_TRUE(QFile::exists(kvr));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(counting->nSampleJobs, 1);
    ExpectEveryReportSigned(rows);
}

// The Reports dialog's road: Select Samples chooses two samples (the document is then
// modified), Print Reports asks both signers, saves the document first and starts one job.
TEST_F(SignedReports, ReportsDialogPrintReportsSavesTheChosenSelectionFirstAndSignsEveryReport) {
    DemoReports();
    const QList<int> rows = Unknowns(2);
    ASSERT_EQ(rows.size(), 2);
    Select({});
    doc->SetModifiedFlag(false);
    CReportsDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, platform::IDOK, {{"selected", QVariantList{rows[0], rows[1]}}});
    QTest::mouseClick(FindCtrl(&dlg, CReportsDlg::IDC_SELECT_SAMPLES), Qt::LeftButton);
    EXPECT_EQ(dlg.SampleReportsGroup()->title(), QStringLiteral("Sample Reports  -  2 selected samples"));
    EXPECT_TRUE(doc->IsModified());
    const QString kvr = Path("FromDialog.KVR");
    ExpectSigners();
    ExpectSummaryDialog(platform::IDOK);
    ExpectSaveDialog(kvr);
    QTest::mouseClick(FindCtrl(&dlg, CReportsDlg::IDC_PRINT_REPORTS), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(WaitForReportJobs(120000));
    EXPECT_EQ(counting->nSampleJobs, 1);
    EXPECT_TRUE(QFile::exists(kvr));
    EXPECT_EQ(CKVRFile(kvr, 0).CurrentBracket()->NumSelectedSamples(), 2) << "the selection was saved";
    ExpectEveryReportSigned(rows);
}

// Without e-signatures a modified document prints as it is.
TEST_F(PrintedReports, UnsignedPrintingAsksForNoSave) {
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(doc->AuthorizePrintReports());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(prompts.Questions().isEmpty());
}

// With nothing to print, every print path says so and asks for no signature and no Save
// As of the modified document: the checks come before the authorization.
TEST_F(SignedReports, NothingToPrintIsSaidBeforeAnySignatureOrSave) {
    struct Case {
        const char* name;
        bool sampleReport;    // an enabled sample report for unknowns
        bool summaryReport;   // an enabled summary report
        unsigned command;     // 0: the Reports dialog's Print Reports
        const char* message;
    };
    const Case cases[] = {
        {"sample reports, none defined", false, true, ID_PRINT_SAMPLE_REPORTS, "No sample reports selected for printing."},
        {"summary reports, none defined", true, false, ID_PRINT_SUMMARY_REPORTS,
         "No summary reports selected for printing."},
        {"all reports, none defined", false, false, ID_PRINT_ALL_REPORTS, "No reports defined for printing."},
        {"the Reports dialog, no sample chosen", true, true, 0, "No samples selected for sample report printing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype asked = prompts.Questions().size();
        QList<CReport> reports;
        QList<CSummaryReport> summaries;
        if (c.sampleReport)
            reports << Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true);
        if (c.summaryReport)
            summaries << Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsPDF);
        SetReports(reports, summaries);
        Select({});
        doc->SetModifiedFlag(true);
        prompts.ExpectMessage(platform::IDOK, QString::fromLatin1(c.message));
        if (c.command) {
            doc->OnCommand(c.command);
        } else {
            CReportsDlg dlg;
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            QTest::mouseClick(FindCtrl(&dlg, CReportsDlg::IDC_PRINT_REPORTS), Qt::LeftButton);
        }
        EXPECT_EQ(prompts.Pending(), 0);
        EXPECT_EQ(prompts.Questions().size(), asked + 1);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(counting->nSampleJobs, 0);
    }
}

} // namespace
