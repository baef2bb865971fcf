// A compliance database of the former format (2), which let the analysts insert rows and
// the owner role own the tables: refused by this program with its road, and upgraded in
// place by the administrator's tool with every record, hash and credential kept. The
// changes an administrator recorded through the owner role (which format 2 called "not
// an analyst of this trail") are his; afterwards nobody but the server's functions writes.

#include "ServerTestSupport.h"

#include <QFile>

#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/ServerStore.h"

using namespace server_test;
using ambrel::pg::Connection;
using ambrel::pg::P;
using ambrel::pg::Who;

namespace {

// An administrator's login role, a member of the owner role (no superuser).
const QString kAdmin = QStringLiteral("mvlabadmin");

// One commit of one event as the former program wrote it: the rows themselves, the
// server's triggers numbering, timing and chaining them.
QString FormerCommit(const QString& user, const QString& event)
{
    return QStringLiteral(
               "WITH s AS (INSERT INTO merovan.sessions (computer, user_name, full_name, application, text1, text2, "
               "text3, text4, device, process_id) VALUES ('LAB-PC', '%1', '', 'Merovan', 'NA', 'NA', 'NA', 'NA', "
               "'Device Name', 1) RETURNING seq) SELECT seq FROM s;\n")
               .arg(user) +
           QStringLiteral("INSERT INTO merovan.events (session_seq, event_type, record_time, computer, user_name, "
                          "full_name, application, data_set, extra1, event, extra2, detail) SELECT max(seq), 0, "
                          "46000.5, 'LAB-PC', '%1', '', 'Merovan', 'Study 1', 'NA', '%2', 'NA', '' FROM "
                          "merovan.sessions WHERE user_name = '%1';\n"
                          "INSERT INTO merovan.commits (session_seq, kind, file_name, folder, prior_head, batch_id) "
                          "SELECT max(seq), 'events', '', '', '', '' FROM merovan.sessions WHERE user_name = '%1';\n")
               .arg(user, event);
}

class ServerUpgrade : public ServerDatabase {
protected:
    // Set up by the former program's script (not this one's), with an identity of its own.
    void SetUpSchema() override
    {
        QFile script(QStringLiteral(MV_SERVER_TEST_DATA "/format2-setup.sql"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        Exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS merovan_crypto; "
                            "CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA merovan_crypto;\nBEGIN;\n") +
             QString::fromUtf8(script.readAll()) +
             QStringLiteral("ALTER TABLE merovan.meta DISABLE TRIGGER USER; UPDATE merovan.meta SET value = "
                            "gen_random_uuid()::text WHERE key = 'store_id'; ALTER TABLE merovan.meta ENABLE TRIGGER "
                            "USER;\nCOMMIT;"));
        Exec(QStringLiteral("DO $r$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                            "CREATE ROLE %1 LOGIN IN ROLE merovan_owner; END IF; END $r$")
                 .arg(kAdmin));
        AddMeAsAnalyst();
    }
    void Exec(const QString& sql)
    {
        QString error;
        ASSERT_TRUE(cluster->Exec(database, sql, nullptr, &error)) << error.toStdString();
    }
};

TEST_F(ServerUpgrade, AFormerDatabaseIsRefusedThenUpgradedWithEveryRecordKept)
{
    // The former trail: an analyst's records, an administrator's change through the owner
    // role, a signer's credential and a policy.
    Connection analyst;
    QString error;
    ASSERT_TRUE(analyst.Open(Workstation(), Who::Analyst, &error)) << error.toStdString();
    ASSERT_TRUE(analyst.ExecScript(QStringLiteral("BEGIN;\n") + FormerCommit(Me(), QStringLiteral("Save Tallo file")) +
                                   QStringLiteral("COMMIT;"))
                    .Ok());
    Exec(QStringLiteral("BEGIN; SET SESSION AUTHORIZATION %1; SET ROLE merovan_owner;\n").arg(kAdmin) +
         FormerCommit(kAdmin, QStringLiteral("Rights granted")) +
         QStringLiteral("INSERT INTO merovan.credentials (user_name, hash) VALUES ('mvsigner', "
                        "merovan_crypto.crypt('signer-password-1', merovan_crypto.gen_salt('bf', 10)));\n"
                        "INSERT INTO merovan.policy (policy) VALUES ('{\"format\": \"merovan-security-policy\", "
                        "\"version\": 1}');\nCOMMIT;"));
    const std::vector<QStringList> before =
        Rows(QStringLiteral("SELECT string_agg(hash, ',' ORDER BY seq) FROM merovan.events"));

    // This program refuses it and names the road; the tool upgrades it.
    ambrel::ServerStore workstation;
    EXPECT_EQ(workstation.Open(Workstation()).code, AMBREL_E_REFUSED);
    EXPECT_TRUE(workstation.RefusalText().contains(QLatin1String("has format 2; this program reads format 3. An "
                                                                 "administrator upgrades it, every record kept: mvadmin "
                                                                 "server upgrade")))
        << workstation.RefusalText().toStdString();
    const ToolRun up = Mvadmin({QStringLiteral("server"), QStringLiteral("upgrade"), QStringLiteral("--server"),
                                Administrator()});
    ASSERT_EQ(up.code, 0) << up.err.toStdString();
    EXPECT_TRUE(up.out.contains(QStringLiteral("upgraded from format 2 to format 3, every record kept"))) << up.out.toStdString();
    EXPECT_TRUE(up.out.contains(kAdmin + QStringLiteral(": events 2"))) << up.out.toStdString();

    // Every record and hash kept, the administrator's change his, the trail intact.
    EXPECT_EQ(Rows(QStringLiteral("SELECT string_agg(hash, ',' ORDER BY seq) FROM merovan.events")), before);
    EXPECT_EQ(Rows(QStringLiteral("SELECT user_name, event FROM merovan.events ORDER BY seq")),
              (std::vector<QStringList>{{Me(), "Save Tallo file"}, {kAdmin, "Rights granted"}}));
    const ToolRun verified = Mvadmin({QStringLiteral("verify"), QStringLiteral("--server"), Administrator()});
    EXPECT_EQ(verified.code, 0) << verified.out.toStdString() << verified.err.toStdString();
    // Run again, it changes nothing.
    const ToolRun again = Mvadmin({QStringLiteral("server"), QStringLiteral("upgrade"), QStringLiteral("--server"),
                                   Administrator()});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("has format 3 already"))) << again.out.toStdString();

    // From now on the analyst inserts nothing; the program writes through the server, and
    // the signer's former credential still checks.
    EXPECT_EQ(analyst.Exec(FormerCommit(Me(), QStringLiteral("Forged")).section(QLatin1Char('\n'), 0, 0)).State(),
              QStringLiteral("42501"));
    ambrel::ServerStore store;
    ASSERT_EQ(store.Open(Workstation()).code, 0);
    EXPECT_TRUE(store.RefusalText().isEmpty() && store.DownText().isEmpty())
        << store.RefusalText().toStdString() << store.DownText().toStdString();
    EXPECT_EQ(CommitOneEvent(analyst, QStringLiteral("After the upgrade"), &error) != 0, true) << error.toStdString();
    AmbrelServerSignRequest r;
    r.identity = {QStringLiteral("LAB-PC"), Me(), QString(), QStringLiteral("Merovan"), QString(), QString(), QString(),
                  QString(), QStringLiteral("Security client")};
    r.strSigner = QStringLiteral("mvsigner");
    r.strPassword = QStringLiteral("signer-password-1");
    AmbrelServerSignAnswer a;
    ASSERT_EQ(AmbrelServerSign(Workstation(), r, &a, &error), 0) << error.toStdString();
    EXPECT_EQ(a.answer, AmbrelServerSignAnswer::kSigned);
    AmbrelVerifyResult v;
    EXPECT_EQ(AmbrelServerVerify(Administrator(), v, &error), 0) << error.toStdString() << v.strProblem.toStdString();
}

} // namespace
