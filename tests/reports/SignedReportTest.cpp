// Signed reports end to end: two signers sign the print through the security client's
// prompt, the sample report is saved as PDF and printed with both on the page, and the
// short summary lists them in its "Signatures" sheet.
#include "ReportFixture.h"

#include <QFile>
#include <mutex>

#include "compliance/AuditTrail.h"
#include "document/ReportJobs.h"
#include "hooks/TestSystemProfile.h"
#include "platform/System.h"
#include "resources/CommandIds.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"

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

class SignedReports : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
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
        QDir().mkpath(Path("printed"));
        target = std::make_unique<PdfPrintTarget>(Path("printed"));
        morlen::SetPrintTarget(target.get());
        RegisterReportJobStarter();
    }
    void TearDown() override {
        ReportFixture::TearDown();
        SetReportJobStarter(nullptr);
        morlen::SetPrintTarget(nullptr);
    }
    std::unique_ptr<PdfPrintTarget> target;
};

TEST_F(SignedReports, TwoSignersOnTheSavedAndThePrintedCopyAndInTheSummary) {
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsNone, true)});
    Select({10});
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("jdoe", "jdoe-pw", "Reviewed"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("rroe", "rroe-pw", "Approved"));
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

} // namespace
