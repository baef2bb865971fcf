// The embedded store's tamper cases (a record rewritten, one taken from the middle, the
// tail cut, a commit removed, a chain recomputed, the seals taken away...) tried on the
// compliance server. An analyst's every attempt is refused by the server and the trail
// stays intact; so is an administrator's through the owner role, which owns nothing of
// the trail. A superuser (someone going around the program with the server's own
// account) changes what he likes, and the administrator's verification finds the first
// broken link, or, where he made the seals fit too, that the trail no longer extends
// what was verified before. A workstation that opens such a trail writes nothing to it.

#include "ServerTestSupport.h"

#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

#include <limits>

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/ServerSchema.h"
#include "suite/ambrel/ServerStore.h"

using namespace server_test;
using ambrel::pg::Connection;
using ambrel::pg::Who;

namespace {

ambrel::SessionInfo Session(const QString& user)
{
    ambrel::SessionInfo s;
    s.computer = QStringLiteral("LAB-PC");
    s.user = user;
    s.application = QStringLiteral("Merovan");
    s.texts = {QStringLiteral("NA"), QStringLiteral("NA"), QStringLiteral("NA"), QStringLiteral("NA")};
    s.device = QStringLiteral("Device Name");
    return s;
}

// One commit of a history record, an event and a file record (i: the commit's number).
ambrel::StoreResult CommitOneOfEach(ambrel::ServerStore& store, const ambrel::SessionInfo& session,
                                    long long* sessionSeq, int i)
{
    DBHistoryRecord h;
    // Times of now, in the order of the commits (the trail begins a moment before).
    h.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime().addMSecs(100 * i));
    h.m_strComputerName = session.computer;
    h.m_strUserName = session.user;
    h.m_strApplication = session.application;
    h.m_strDataSetName = QStringLiteral("Study 1");
    h.m_strItem = QStringLiteral("Mass");
    h.m_strOldValue = QString::number(i);
    h.m_strNewValue = QString::number(i + 1);
    DBEventRecord e;
    e.m_dtTimeStamp = h.m_dtTimeStamp;
    e.m_strComputerName = session.computer;
    e.m_strUserName = session.user;
    e.m_strApplication = session.application;
    e.m_strEvent = QStringLiteral("Manual integration");
    e.m_strDetail = QStringLiteral("\"/data/run.mzML\"");
    DBFileTrackingRecord f;
    f.m_dtTimeStamp = h.m_dtTimeStamp;
    f.m_strComputerName = session.computer;
    f.m_strUserName = session.user;
    f.m_strApplication = session.application;
    f.m_strFileName = QStringLiteral("Run1.KVR");
    f.m_strFolder = QStringLiteral("/data/");
    const std::vector<DBHistoryRecord> history{h};
    const std::vector<DBEventRecord> events{e};
    const std::vector<DBFileTrackingRecord> files{f};
    ambrel::CommitBatch b;
    b.session = &session;
    b.sessionSeq = sessionSeq;
    b.kind = QStringLiteral("all");
    b.fileName = f.m_strFileName;
    b.folder = f.m_strFolder;
    b.history = &history;
    b.events = &events;
    b.fileTracking = &files;
    return store.Commit(b);
}

// The hash the server gives a row of the table, as SQL over the row's columns and the
// previous row's hash (the variable prev).
QString RowHashSql(const char* table)
{
    const ambrel::server::Table& t = ambrel::server::TableNamed(table);
    QString sql = QStringLiteral("merovan.h_head('%1', seq, utc_time)").arg(QLatin1String(table));
    for (const ambrel::server::Column& c : t.columns) {
        const char* part = c.type == ambrel::server::Type::Int    ? "h_i"
                           : c.type == ambrel::server::Type::Real ? "h_r"
                                                                  : "h_t";
        sql += QStringLiteral(" || merovan.%1(%2)").arg(QLatin1String(part), QLatin1String(c.name));
    }
    return QStringLiteral("encode(sha256(%1 || merovan.h_b(prev)), 'hex')").arg(sql);
}

// "$CHAIN(table,seq)": every link of the table's chain from seq on made anew, as someone
// who knows how the server hashes a row does after changing one.
QString Expand(QString sql)
{
    static const QRegularExpression chain(QStringLiteral("\\$CHAIN\\((\\w+),(\\d+)\\)"));
    const QRegularExpressionMatch m = chain.match(sql);
    if (!m.hasMatch())
        return sql;
    const QString table = m.captured(1);
    const QString from = m.captured(2);
    const QString block =
        QStringLiteral("DO $chain$ DECLARE r record; prev text; BEGIN "
                       "SELECT coalesce((SELECT hash FROM merovan.%1 WHERE seq = %2 - 1), repeat('0', 64)) INTO prev; "
                       "FOR r IN SELECT seq FROM merovan.%1 WHERE seq >= %2 ORDER BY seq LOOP "
                       "UPDATE merovan.%1 SET prev_hash = prev, hash = %3 WHERE seq = r.seq RETURNING hash INTO prev; "
                       "END LOOP; END $chain$")
            .arg(table, from, RowHashSql(table.toLatin1().constData()));
    return sql.replace(m.capturedStart(), m.capturedLength(), block);
}

// The audit tables a statement names (their triggers are what the owner turns off).
QStringList TablesIn(const QString& sql)
{
    static const QRegularExpression name(QStringLiteral("\\bmerovan\\.(\\w+)"));
    QStringList tables;
    for (auto it = name.globalMatch(sql); it.hasNext();) {
        const QString t = it.next().captured(1);
        if (!t.startsWith(QLatin1String("h_")) && !tables.contains(t))
            tables << t;
    }
    return tables;
}

struct TamperCase {
    const char* name;
    // Statements, one a line, each in a transaction of its own.
    const char* sql;
    // The first broken link the administrator's verification reports after a superuser
    // did it, and what it says of it.
    const char* table;
    long long seq;
    const char* problem;
    // What the workstation, which reads as an analyst, says instead of the link (nullptr:
    // it names the same link).
    const char* workstationSays = nullptr;
};

// The trail: session 1 with commits 1-3 (a history record, an event and a file record
// each: records 1-3), session 2 with commit 4 (records 4).
const TamperCase kCases[] = {
    {"row_changed", "UPDATE merovan.history SET new_value = '999' WHERE seq = 2", "history", 2,
     "content does not match its hash"},
    {"row_changed_with_a_new_hash",
     "UPDATE merovan.history SET new_value = '999', hash = encode(sha256('999'::bytea), 'hex') WHERE seq = 2",
     "history", 2, "differs from its seal"},
    {"row_changed_and_chain_recomputed",
     "UPDATE merovan.history SET new_value = '999' WHERE seq = 2\n$CHAIN(history,2)", "history", 2,
     "differs from its seal"},
    {"middle_row_deleted", "DELETE FROM merovan.events WHERE seq = 2", "events", 2, "records are missing"},
    {"middle_row_deleted_renumbered_and_chain_recomputed",
     "DELETE FROM merovan.events WHERE seq = 2\n"
     "UPDATE merovan.events SET seq = -seq WHERE seq > 2\n"
     "UPDATE merovan.events SET seq = -seq - 1 WHERE seq < 0\n"
     "$CHAIN(events,2)",
     "events", 2, "differs from its seal"},
    {"tail_cut", "DELETE FROM merovan.history WHERE seq = 4\nDELETE FROM merovan.commits WHERE seq = 4", "commits", 4,
     "missing at the end"},
    {"commit_row_removed", "DELETE FROM merovan.commits WHERE seq = 2", "commits", 2, "records are missing"},
    {"number_changed", "UPDATE merovan.file_tracking SET tracking_action = 16 WHERE seq = 3", "file_tracking", 3,
     "content does not match its hash"},
    {"time_changed", "UPDATE merovan.commits SET utc_time = '2001-01-01T00:00:00.000Z' WHERE seq = 1", "commits", 1,
     "content does not match its hash"},
    {"trail_taken_back_to_an_older_copy",
     "DELETE FROM merovan.sessions WHERE seq = 2\nDELETE FROM merovan.commits WHERE seq = 4\n"
     "DELETE FROM merovan.history WHERE seq = 4\nDELETE FROM merovan.events WHERE seq = 4\n"
     "DELETE FROM merovan.file_tracking WHERE seq = 4",
     "sessions", 2, "missing at the end"},
    // What stands in for the embedded store's head file: the seals.
    {"seals_removed", "DELETE FROM merovan_seal.seals WHERE table_name = 'sessions' AND seq = 2\n"
                      "TRUNCATE merovan_seal.seals", "sessions", 1, "has no seal"},
    {"seals_made_to_fit_a_changed_row",
     "UPDATE merovan.history SET new_value = '999' WHERE seq = 2\n$CHAIN(history,2)\n"
     "UPDATE merovan_seal.seals s SET hash = h.hash FROM merovan.history h "
     "WHERE s.table_name = 'history' AND s.seq = h.seq",
     "history", 4, "record 4 of table history is not the one verified"},
    {"trail_and_seals_taken_back_to_an_older_copy",
     "DELETE FROM merovan.history WHERE seq = 4\nDELETE FROM merovan_seal.seals WHERE table_name = 'history' AND seq = 4",
     "commits", 4, "the commit names 1 history records, the database holds 0"},
    {"seals_table_replaced",
     "ALTER TABLE merovan_seal.seals RENAME TO old_seals\n"
     "CREATE TABLE merovan_seal.seals (table_name text, seq bigint, hash text, sealed_by text, by_analyst boolean, "
     "role_kind text)",
     "sessions", 1, "has no seal", "cannot be checked"},
    // Rows added in another's name, chained and sealed as the server does: the seal of
    // the commit names who added it.
    {"commit_forged_in_anothers_name",
     "INSERT INTO merovan.events SELECT * FROM jsonb_populate_record(NULL::merovan.events, (SELECT to_jsonb(e) || "
     "'{\"seq\": 5, \"commit_seq\": 5, \"user_name\": \"someone\"}' FROM merovan.events e WHERE e.seq = 4))\n"
     "INSERT INTO merovan.commits SELECT * FROM jsonb_populate_record(NULL::merovan.commits, (SELECT to_jsonb(c) || "
     "'{\"seq\": 5, \"history_count\": 0, \"event_count\": 1, \"file_tracking_count\": 0, "
     "\"batch_id\": \"forged\"}' FROM merovan.commits c WHERE c.seq = 4))\n"
     "$CHAIN(events,4)\n$CHAIN(commits,4)\n"
     "INSERT INTO merovan_seal.seals SELECT 'events', 5, hash, 'someone', true FROM merovan.events WHERE seq = 5\n"
     "SELECT merovan_seal.seal('events', 5, (SELECT hash FROM merovan.events WHERE seq = 5))\n"
     "SELECT merovan_seal.seal('commits', 5, (SELECT hash FROM merovan.commits WHERE seq = 5))\n"
     "UPDATE merovan.writer SET xact = NULL, commit_seq = NULL",
     "commits", 5, "but was written by \"mvsuper\""},
    {"session_forged_in_the_administrators_own_name",
     "INSERT INTO merovan.sessions SELECT * FROM jsonb_populate_record(NULL::merovan.sessions, (SELECT to_jsonb(s) || "
     "'{\"seq\": 3, \"user_name\": \"mvsuper\"}' FROM merovan.sessions s WHERE s.seq = 2))\n"
     "$CHAIN(sessions,2)\n"
     "SELECT merovan_seal.seal('sessions', 3, (SELECT hash FROM merovan.sessions WHERE seq = 3))",
     "sessions", 3, "a superuser's account"},
};

class ServerTamper : public ServerDatabase {
protected:
    // The trail of the table's cases on a database set up for this account as an analyst.
    void MakeTrail(const QString& db)
    {
        QString error, id;
        const QString admin = cluster->Conninfo(db, QLatin1String(pgtest::kSuperUser));
        if (db != database) {
            ASSERT_EQ(AmbrelServerInit(admin, QString(), &id, &error), 0) << error.toStdString();
        }
        ASSERT_EQ(AmbrelServerAddUser(admin, Me(), &error), 0) << error.toStdString();
        ambrel::ServerStore store;
        ambrel::StoreResult r = store.Open(cluster->Conninfo(db));
        ASSERT_EQ(r.code, 0) << r.text.toStdString();
        ASSERT_TRUE(store.RefusalText().isEmpty() && store.DownText().isEmpty())
            << store.RefusalText().toStdString() << store.DownText().toStdString();
        const ambrel::SessionInfo one = Session(Me()), two = Session(Me());
        long long seq1 = 0, seq2 = 0;
        for (int i = 0; i < 3; ++i) {
            r = CommitOneOfEach(store, one, &seq1, i);
            ASSERT_EQ(r.code, 0) << r.text.toStdString();
        }
        r = CommitOneOfEach(store, two, &seq2, 3);
        ASSERT_EQ(r.code, 0) << r.text.toStdString();
        ASSERT_EQ(seq2, 2);
        storeId = store.StoreId();
        ExpectIntact(db);
    }
    // The administrator's tool, and an analyst's own check, find the trail intact.
    void ExpectIntact(const QString& db)
    {
        const ToolRun t = Mvadmin({QStringLiteral("verify"), QStringLiteral("--server"),
                                   cluster->Conninfo(db, QLatin1String(pgtest::kSuperUser))});
        EXPECT_EQ(t.code, 0) << t.out.toStdString() << t.err.toStdString();
        EXPECT_TRUE(t.out.startsWith(QLatin1String("intact: 18 records"))) << t.out.toStdString();
        ambrel::ServerStore store;
        ASSERT_EQ(store.Open(cluster->Conninfo(db)).code, 0);
        AmbrelVerifyResult v;
        const ambrel::StoreResult r = store.Verify(v);
        EXPECT_EQ(r.code, 0) << r.text.toStdString();
        EXPECT_TRUE(v.bIntact);
    }
    // The statements of a case, one each.
    static QStringList Statements(const TamperCase& c)
    {
        QStringList out;
        for (const QString& s : QString::fromLatin1(c.sql).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << Expand(s);
        return out;
    }
    QString storeId;
};

// Runs a statement in a transaction of its own, as the role given (empty: the
// connection's own); the server's SQLSTATE, empty when it was done.
QString Attempt(Connection& c, const QString& role, const QStringList& statements)
{
    (void)c.Exec(QStringLiteral("BEGIN"));
    if (!role.isEmpty())
        (void)c.Exec(QStringLiteral("SET LOCAL ROLE %1").arg(role));
    for (const QString& sql : statements) {
        const ambrel::pg::Result r = c.Exec(sql);
        if (!r.Ok()) {
            (void)c.Exec(QStringLiteral("ROLLBACK"));
            return r.State().isEmpty() ? QStringLiteral("?") : r.State() + QStringLiteral(" ") + r.Message();
        }
    }
    const ambrel::pg::Result r = c.Exec(QStringLiteral("COMMIT"));
    return r.Ok() ? QString() : r.State() + QStringLiteral(" ") + r.Message();
}

TEST_F(ServerTamper, AnAnalystAndTheOwnerRoleAreRefusedEveryCase)
{
    MakeTrail(database);
    if (HasFatalFailure())
        return;
    const auto before = Rows(QStringLiteral(
        "SELECT (SELECT string_agg(hash, ',' ORDER BY seq) FROM merovan.history), "
        "(SELECT count(*) FROM merovan.sessions), (SELECT count(*) FROM merovan.commits), "
        "(SELECT count(*) FROM merovan.events), (SELECT count(*) FROM merovan_seal.seals)"));
    // An analyst, and an administrator acting through the owner role.
    Connection analyst, admin;
    QString error;
    ASSERT_TRUE(analyst.Open(Workstation(), Who::Analyst, &error)) << error.toStdString();
    ASSERT_TRUE(admin.Open(Administrator(), Who::Administrator, &error)) << error.toStdString();
    const struct {
        const char* who;
        Connection& connection;
        QString role;
    } tries[] = {{"analyst", analyst, QString()}, {"owner", admin, QLatin1String(ambrel::server::kOwnerRole)}};
    for (const auto& who : tries) {
        SCOPED_TRACE(who.who);
        for (const TamperCase& c : kCases) {
            SCOPED_TRACE(c.name);
            QStringList statements;
            for (const QString& t : TablesIn(QString::fromLatin1(c.sql)))
                statements << QStringLiteral("ALTER TABLE merovan.%1 DISABLE TRIGGER USER").arg(t);
            statements += Statements(c);
            for (const QString& sql : statements) {
                const QString state = Attempt(who.connection, who.role, {sql});
                EXPECT_TRUE(state.startsWith(QLatin1String("42501"))) << sql.toStdString() << ": " << state.toStdString();
            }
        }
    }
    EXPECT_EQ(Rows(QStringLiteral(
                  "SELECT (SELECT string_agg(hash, ',' ORDER BY seq) FROM merovan.history), "
                  "(SELECT count(*) FROM merovan.sessions), (SELECT count(*) FROM merovan.commits), "
                  "(SELECT count(*) FROM merovan.events), (SELECT count(*) FROM merovan_seal.seals)")),
              before);
    ExpectIntact(database);
}

TEST_F(ServerTamper, ASuperusersEveryChangeIsCaughtByVerification)
{
    for (const TamperCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QString db = cluster->NewDatabase(&error);
        ASSERT_FALSE(db.isEmpty()) << error.toStdString();
        MakeTrail(db);
        if (HasFatalFailure())
            return;

        // The server's superuser, going around the program: the triggers off, anything.
        Connection super;
        ASSERT_TRUE(super.Open(cluster->Conninfo(db, QLatin1String(pgtest::kSuperUser)), Who::Administrator, &error))
            << error.toStdString();
        for (const QString& sql : Statements(c)) {
            QStringList steps;
            for (const QString& t : TablesIn(sql))
                steps << QStringLiteral("ALTER TABLE merovan.%1 DISABLE TRIGGER USER").arg(t);
            steps << sql;
            for (const QString& t : TablesIn(sql))
                steps << QStringLiteral("ALTER TABLE merovan.%1 ENABLE TRIGGER USER").arg(t);
            (void)Attempt(super, QString(), steps);
        }

        // The administrator's tool, which verified the trail before (ExpectIntact).
        const ToolRun t =
            Mvadmin({QStringLiteral("verify"), QStringLiteral("--server"),
                     cluster->Conninfo(db, QLatin1String(pgtest::kSuperUser))});
        EXPECT_EQ(t.code, 1) << t.out.toStdString() << t.err.toStdString();
        EXPECT_TRUE(t.out.startsWith(QStringLiteral("broken: table %1, record %2: ")
                                         .arg(QLatin1String(c.table))
                                         .arg(c.seq)))
            << t.out.toStdString();
        EXPECT_TRUE(t.out.contains(QLatin1String(c.problem))) << t.out.toStdString();
        // The workstation's start-up verifies the whole trail and what it verified before:
        // it finds the same, and writes nothing to the trail.
        ambrel::ServerStore workstation;
        ASSERT_EQ(workstation.Open(cluster->Conninfo(db), 2000, 12, storeId, std::numeric_limits<long long>::max()).code,
                  0);
        const QString down = workstation.DownText();
        if (c.workstationSays)
            EXPECT_TRUE(down.contains(QLatin1String(c.workstationSays))) << down.toStdString();
        else
            EXPECT_TRUE(down.contains(QStringLiteral("table %1, record %2").arg(QLatin1String(c.table)).arg(c.seq)) ||
                        down.contains(QStringLiteral("record %2 of table %1").arg(QLatin1String(c.table)).arg(c.seq)))
                << down.toStdString();
        long long seq = 0;
        const ambrel::SessionInfo later = Session(Me());
        EXPECT_EQ(CommitOneOfEach(workstation, later, &seq, 9).code, AMBREL_E_CONNECTION_DOWN);
    }
}

// The trail's identity is not chained: a superuser who changes it leaves verification
// intact, but a workstation whose system profile records the trail opens it "down".
TEST_F(ServerTamper, ASuperuserChangingTheTrailsIdentityIsCaughtAtOpening)
{
    MakeTrail(database);
    if (HasFatalFailure())
        return;
    Connection admin;
    QString error;
    ASSERT_TRUE(admin.Open(Administrator(), Who::Administrator, &error)) << error.toStdString();
    EXPECT_EQ(Attempt(admin, QString(),
                      {QStringLiteral("ALTER TABLE merovan.meta DISABLE TRIGGER USER"),
                       QStringLiteral("UPDATE merovan.meta SET value = '5f0e4c4e-1d6b-4a55-9a51-6f1b0f1d7c11' "
                                      "WHERE key = 'store_id'"),
                       QStringLiteral("ALTER TABLE merovan.meta ENABLE TRIGGER USER")}),
              QString());
    ExpectIntact(database);
    ambrel::ServerStore workstation;
    ASSERT_EQ(workstation.Open(Workstation(), 2000, 12, storeId).code, 0);
    EXPECT_TRUE(workstation.DownText().contains(QLatin1String("not the one the system profile records")))
        << workstation.DownText().toStdString();
    long long seq = 0;
    EXPECT_EQ(CommitOneOfEach(workstation, Session(Me()), &seq, 9).code, AMBREL_E_CONNECTION_DOWN);
}

// A trail of the former format, whose seals do not say who wrote each record: no
// workstation writes to it and verification does not vouch for it, both saying why.
TEST_F(ServerTamper, ATrailOfTheFormerFormatIsNeitherWrittenNorVouchedFor)
{
    MakeTrail(database);
    if (HasFatalFailure())
        return;
    Connection admin;
    QString error;
    ASSERT_TRUE(admin.Open(Administrator(), Who::Administrator, &error)) << error.toStdString();
    ASSERT_EQ(Attempt(admin, QString(),
                      {QStringLiteral("ALTER TABLE merovan.meta DISABLE TRIGGER USER"),
                       QStringLiteral("UPDATE merovan.meta SET value = '1' WHERE key = 'schema'"),
                       QStringLiteral("ALTER TABLE merovan.meta ENABLE TRIGGER USER")}),
              QString());
    ambrel::ServerStore workstation;
    EXPECT_EQ(workstation.Open(Workstation()).code, AMBREL_E_REFUSED);
    EXPECT_TRUE(workstation.RefusalText().contains(QLatin1String("has format 1; this program reads format 3. Its "
                                                                 "seals do not record who wrote each record")))
        << workstation.RefusalText().toStdString();
    const ToolRun t = Mvadmin({QStringLiteral("verify"), QStringLiteral("--server"), Administrator()});
    EXPECT_EQ(t.code, 2) << t.out.toStdString() << t.err.toStdString();
    EXPECT_TRUE(t.out.isEmpty()) << t.out.toStdString();
    EXPECT_TRUE(t.err.contains(QLatin1String("mvadmin server init on an empty database"))) << t.err.toStdString();
}

// An administrator's account (a member of the owner role) is not made an analyst: the
// seals tell the analysts' records from anyone else's by it.
TEST_F(ServerTamper, AnAdministratorsAccountIsNotMadeAnAnalyst)
{
    Connection admin;
    QString error;
    ASSERT_TRUE(admin.Open(Administrator(), Who::Administrator, &error)) << error.toStdString();
    ASSERT_EQ(Attempt(admin, QString(),
                      {QStringLiteral("CREATE ROLE mvkeeperofrecords LOGIN IN ROLE %1")
                           .arg(QLatin1String(ambrel::server::kOwnerRole))}),
              QString());
    EXPECT_EQ(AmbrelServerAddUser(Administrator(), QStringLiteral("mvkeeperofrecords"), &error), AMBREL_E_REFUSED);
    EXPECT_TRUE(error.contains(QLatin1String("is a member of merovan_owner"))) << error.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT pg_has_role('mvkeeperofrecords', 'merovan_analyst', 'MEMBER')")),
              (std::vector<QStringList>{{QStringLiteral("f")}}));
    (void)Attempt(admin, QString(), {QStringLiteral("DROP ROLE mvkeeperofrecords")});
}

} // namespace
