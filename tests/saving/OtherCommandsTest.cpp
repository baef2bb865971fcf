// The document's other commands: the data-set text, the audit trail's right and request,
// the refusals recorded, the file summary, the e-signature lists, the report commands'
// states and the posted commands.
#include "SaveFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "compliance/UserRights.h"
#include "platform/Sync.h"
#include "resources/CommandIds.h"
#include "suite/sekvar/SecurityPolicy.h"

namespace {

// The tests call the document's command handlers and update handler directly and read the results
// from the command state, the audit tables, the prompts and the list of posted commands. The
// application object is global, so what a test changes there matters to the steps after it: a test
// that needs other rights writes a policy file first and then replaces the security object, which
// is built from that file's path.
class OtherCommands : public SaveFixture {
protected:
    platform::CmdUI Update(unsigned id) {
        // A new state object for each call, so the "was set" queries tell only what this one
        // update did.
        platform::CmdUI ui(id);
        doc->OnUpdateCommand(id, ui);
        return ui;
    }
};

TEST_F(OtherCommands, DataSetTextFollowsTheMachineLabelWithoutMakingItsKey) {
    const QString key = QStringLiteral("\\DataSetList\\DataSetVals");
    platform::CmdUI ui = Update(ID_CHANGE_DATASET_NAME);
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_EQ(ui.Text(), QStringLiteral("&Change Study Name..."));
    // Must be checked before the value is written below, since that write creates the key.
    EXPECT_FALSE(platform::KeyExists(platform::ProfileScope::Machine, key));

    // The stored label replaces the default word "Study" in the menu text.
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::Machine, key, "Display Name", "Project"));
    EXPECT_EQ(Update(ID_CHANGE_DATASET_NAME).Text(), QStringLiteral("&Change Project Name..."));

    theApp.m_bComplianceLogging = false;
    ui = Update(ID_CHANGE_DATASET_NAME);
    // Logging is switched back on before the checks, so a failed check cannot leave it off. With
    // logging off the command is disabled and its text is not touched at all.
    theApp.m_bComplianceLogging = true;
    EXPECT_FALSE(ui.IsEnabled());
    EXPECT_FALSE(ui.TextWasSet());
}

TEST_F(OtherCommands, AuditTrailIsARightOfItsOwnAndShowsTheSessionsStore) {
    QVariantMap asked;
    prompts.ExpectDialog(QString::fromLatin1(CMerovanDoc::kDlgAuditTrail), [&](platform::DialogRequest& r) {
        // The request is passed by reference for the duration of the call, so its inputs are
        // copied out for the checks below.
        asked = r.in;
        return platform::IDOK;
    });
    EXPECT_TRUE(Update(ID_AUDIT_TRAIL).IsEnabled());
    doc->OnAuditTrail();
    EXPECT_EQ(asked.value("database").toString(), DbPath());
    EXPECT_EQ(asked.value("dataSet").toString(), "Study A");
    EXPECT_EQ(asked.value("application").toString(), "Merovan");

    // Without the right nothing is shown, and the refusal is in the trail.
    WritePolicy({{ID_AUDIT_TRAIL, "forbidden"}});
    delete theApp.m_pSecurity;
    theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
    // The new security object needs the session attached again, as the refusal is looked for in
    // that database.
    theApp.m_pSecurity->SetAuditDatabase(&theApp.m_complianceSession, "Study A");
    // No dialog is queued this time, because the refused command must not get as far as opening
    // one.
    doc->OnAuditTrail();
    // The query has no filter, so it also proves that the permitted opening above added no event.
    EXPECT_EQ(Audit("SELECT event, extra1 FROM events"),
              (QList<QStringList>{{"Authorization refused", "Authorize Audit Trail"}}));
}

// Every refusal of a guarded command is one "Authorization refused" record: those
// forbidden outright (with the not-allowed message) as those the client refuses.
TEST_F(OtherCommands, EveryRefusedCommandIsRecordedOnce) {
    struct Case {
        unsigned id;
        const char* authorization;
        bool message;   // forbidden outright: the shared message
    };
    const Case cases[] = {
        {ID_FILE_SAVE, "Authorize Save tallo file", true},
        {ID_FILE_SAVE_AS, "Authorize Save tallo file as", true},
        {10780, "Authorize Print Reports", true},
        {ID_SAVE_CALIBRATION_FILE, "Authorize Save calibration file", true},
        {ID_SAVE_ALL_RESULT_FILES, "Authorize Save all result files", false},
        {ID_EXPORT_METHOD, "Authorize Export processing method", false},
    };
    QList<QPair<unsigned, QString>> rights;
    // The policy is built from the same table as the checks, so a new row is forbidden without a
    // second list to maintain.
    for (const Case& c : cases)
        rights << qMakePair(c.id, QStringLiteral("forbidden"));
    WritePolicy(rights);
    delete theApp.m_pSecurity;
    theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
    theApp.m_pSecurity->SetAuditDatabase(&theApp.m_complianceSession, "Study A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        // The message is queued only for rows that show it; the last two commands are refused
        // without one.
        if (c.message)
            prompts.ExpectMessage(platform::IDOK, kOperationNotAllowedMessage);
        EXPECT_FALSE(AuthorizeGuardedCommand(c.id));
        // The count is filtered by the authorization text, so refusals recorded for earlier rows
        // do not add to it.
        EXPECT_EQ(Audit(QStringLiteral("SELECT count(*) FROM events WHERE event = 'Authorization refused' AND "
                                       "extra1 = '%1'").arg(c.authorization)),
                  (QList<QStringList>{{"1"}}));
    }
}

TEST_F(OtherCommands, SummaryInfoAuditsAChangedDescriptionAndMarksTheDocument) {
    CHeader& header = doc->GetKVRFile()->GetHeader();
    header.WriteDesc(QStringLiteral("Batch 7"));
    struct Case { const char* description; const char* creator; int answer; int records; bool modified; };
    // The rows depend on their order. The first stores the creator "jdoe", so the second finds
    // nothing to change; the third is cancelled and leaves "Batch 7", so the fourth still has a
    // new description to record. A changed creator marks the document but makes no history record.
    const Case cases[] = {
        {"Batch 7", "jdoe", platform::IDOK, 0, true},      // only the creator changed
        {"Batch 7", "jdoe", platform::IDOK, 0, false},     // nothing changed
        {"Batch 7b", "jdoe", platform::IDCANCEL, 0, false},
        {"Batch 7b", "jdoe", platform::IDOK, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The flag and the pending records are cleared for each row, so both checks measure this
        // answer alone.
        doc->SetModifiedFlag(false);
        (void)theApp.m_complianceSession.DiscardAllRecords();
        prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgSummaryInfo), c.answer,
                             {{"description", c.description}, {"creator", c.creator}});
        doc->OnFileSummaryInfo();
        EXPECT_EQ(PendingHistory(), c.records);
        EXPECT_EQ(doc->IsModified(), c.modified);
        if (c.answer == platform::IDOK) {
            EXPECT_EQ(header.ReadDesc(), QString::fromLatin1(c.description));
            EXPECT_EQ(header.WhoCreatedId(), QString::fromLatin1(c.creator));
        }
    }
}

TEST_F(OtherCommands, SignatureListsAreCopiedCrosswise) {
    // Before anything has been signed, a refresh must give four empty lists.
    doc->RefreshSignatureLists();
    for (const QStringList* l : {&doc->m_signatures1, &doc->m_signatures2, &doc->m_signatures3, &doc->m_signatures4})
        EXPECT_TRUE(l->isEmpty());

    // A print authorization that one signer signs.
    QFile cred(Path("credentials"));
    ASSERT_TRUE(cred.open(QIODevice::WriteOnly));
    // One "user:hash" line; the policy below names this file, and the password matches the one
    // typed into the Authorize dialog.
    cred.write(("signer1:" + sekvar::HashPassword("s3cret", "$6$")).toUtf8() + "\n");
    cred.close();
    const QJsonObject policy{
        {"format", "merovan-security-policy"}, {"version", 1}, {"authorization", true},
        {"credentials", "credentials"}, {"default", "allowed"},
        {"users", QJsonObject{{"signer1", QJsonObject{{"fullName", "Sam Signer"}}}}},
        {"rules", QJsonArray{QJsonObject{{"users", QJsonArray{"*"}}, {"operations", QJsonArray{"*"}}, {"right", "allowed"}}}},
        {"signatures", QJsonArray{QJsonObject{{"operations", QJsonArray{10780}}, {"signers", 1},
                                              {"meanings", QJsonArray{"Reviewed"}}}}}};
    QFile pf(Path("policy.json"));
    ASSERT_TRUE(pf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    pf.write(QJsonDocument(policy).toJson());
    pf.close();
    // Replaced only after both files are closed, so that their content is on disk when the policy
    // is loaded.
    delete theApp.m_pSecurity;
    theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
    prompts.ExpectDialog(QStringLiteral("Authorize"), platform::IDOK,
                         {{"user", "signer1"}, {"password", "s3cret"}, {"meaning", "Reviewed"}});
    ASSERT_TRUE(AuthorizeGuardedCommand(10780));
    // The document keeps copies, so the lists have to be refreshed again after the signing.
    doc->RefreshSignatureLists();
    EXPECT_EQ(doc->m_signatures1, QStringList{"Sam Signer"});   // the client's 2nd list
    EXPECT_EQ(doc->m_signatures2, QStringList{"signer1"});      // its 1st
    EXPECT_EQ(doc->m_signatures4, QStringList{"Reviewed"});     // its 3rd
    ASSERT_EQ(doc->m_signatures3.size(), 1);                    // its 4th: the time
    // The time differs on every run, so it is compared with the client's own list instead of a
    // fixed text.
    EXPECT_EQ(doc->m_signatures3, theApp.m_pSecurity->GetSignatureList(4));
}

struct ReportCase {
    const char* name;
    QString printRight;    // right of 10780
    bool driverRunning;
};

class ReportCommandStates : public SaveFixture, public ::testing::WithParamInterface<ReportCase> {
protected:
    QList<QPair<unsigned, QString>> ExtraRights() const override {
        // As an allowed right needs no entry, only "greyed" and "hidden" reach the policy.
        if (GetParam().printRight == "allowed")
            return {};
        return {{10780u, GetParam().printRight}};
    }
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ReportCommandStates, PrintCommandsFollowTheRightAndTheRunningJob) {
    const ReportCase& c = GetParam();
    // Declared outside the condition so that a claim lasts through the whole loop; when no job is
    // simulated it stays invalid.
    platform::NamedMutex job;
    // Holding this named mutex stands for a running report job, so the text must match the name
    // the document looks for.
    if (c.driverRunning)
        job = platform::NamedMutex::TryClaim(QStringLiteral("MerovanReportThread37913"));
    for (unsigned id : {10897u, 10906u, 10907u, 57606u, 57607u, 10718u}) {
        SCOPED_TRACE(id);
        platform::CmdUI ui(id);
        ASSERT_TRUE(doc->OnUpdateCommand(id, ui));
        // The first three ids follow the right for 10780 as well as the running job; the other
        // three follow the job alone. In the greyed_idle case 10897 is disabled while 57606 is
        // enabled.
        const bool print = id == 10897u || id == 10906u || id == 10907u;
        if (print && c.printRight == "greyed") {
            EXPECT_FALSE(ui.IsEnabled());
            EXPECT_TRUE(ui.IsVisible());
        } else if (print && c.printRight == "hidden") {
            EXPECT_FALSE(ui.IsVisible());
            // A hidden command is left without any enable decision, even while a job is running.
            EXPECT_FALSE(ui.EnableWasSet());
        } else {
            EXPECT_TRUE(ui.EnableWasSet());
            EXPECT_EQ(ui.IsEnabled(), !c.driverRunning);
        }
    }
    // The claim is given up explicitly, so the next case, which may expect an idle state, finds
    // the name free.
    if (job.IsValid()) {
        job.Release();
        job.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Rights, ReportCommandStates,
                         ::testing::Values(ReportCase{"allowed_idle", "allowed", false},
                                           ReportCase{"allowed_running", "allowed", true},
                                           ReportCase{"greyed_idle", "greyed", false},
                                           ReportCase{"hidden_running", "hidden", true}),
                         [](const ::testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.name); });

TEST_F(OtherCommands, PostedCommandsAndTheExportState) {
    // A known starting mode, so that the move to 2 and the remembered 0 can both be checked.
    doc->SetStatusMode(0);
    doc->PostBuildViews();
    EXPECT_EQ(doc->GetStatusMode(), 2);
    EXPECT_EQ(doc->GetPreviousStatusMode(), 0);
    doc->OnReportsDialog();
    // Both commands are only posted, and the list must hold them in the order of the calls.
    EXPECT_EQ(shell.posted, (QList<unsigned>{ID_BUILD_VIEWS, ID_SHOW_REPORTS_DIALOG}));
    EXPECT_TRUE(Update(ID_EXPORT_METHOD).IsEnabled());
    // A bare document that did not go through the fixture's setup has the export disabled. It
    // needs its own state object, as Update works on the fixture's document.
    CMerovanDoc empty(&theApp);
    platform::CmdUI ui(ID_EXPORT_METHOD);
    empty.OnUpdateCommand(ID_EXPORT_METHOD, ui);
    EXPECT_FALSE(ui.IsEnabled());
}

} // namespace
