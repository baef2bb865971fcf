// Two analysts (two OS accounts, peer authentication) on one compliance server: each
// commits; neither changes, removes or empties a record, the seals or the policy, reads
// the credentials, takes the owner's role or writes in another's name. Every refusal is
// the server's own.

#include "ServerTestSupport.h"

#include <QRegularExpression>

using namespace server_test;
using ambrel::pg::Connection;
using ambrel::pg::Who;

namespace {

struct Refusal {
    const char* name;
    const char* sql;   // $ME, $OTHER: the two accounts; $THEIRS: the other's session
};

const Refusal kRefusals[] = {
    {"update_history", "UPDATE merovan.history SET new_value = 'x'"},
    {"update_event", "UPDATE merovan.events SET event = 'x'"},
    {"update_commit", "UPDATE merovan.commits SET kind = 'x'"},
    {"update_session", "UPDATE merovan.sessions SET user_name = '$OTHER'"},
    {"delete_events", "DELETE FROM merovan.events"},
    {"delete_commits", "DELETE FROM merovan.commits"},
    {"delete_sessions", "DELETE FROM merovan.sessions"},
    {"truncate_events", "TRUNCATE merovan.events"},
    {"truncate_everything", "TRUNCATE merovan.sessions, merovan.commits, merovan.history, merovan.events, "
                            "merovan.file_tracking, merovan.data_sets CASCADE"},
    {"drop_table", "DROP TABLE merovan.events"},
    {"disable_triggers", "ALTER TABLE merovan.events DISABLE TRIGGER USER"},
    {"delete_seals", "DELETE FROM merovan_seal.seals"},
    {"forge_seal", "INSERT INTO merovan_seal.seals VALUES ('events', 99, 'x')"},
    {"seal_directly", "SELECT merovan_seal.seal('events', 99, 'x')"},
    {"move_the_writer", "UPDATE merovan.writer SET commit_seq = 1"},
    {"change_meta", "UPDATE merovan.meta SET value = 'x'"},
    {"add_meta", "INSERT INTO merovan.meta VALUES ('store_id2', 'x')"},
    {"write_policy", "INSERT INTO merovan.policy (policy) VALUES ('{}')"},
    {"change_policy", "UPDATE merovan.policy SET policy = '{}'"},
    {"remove_policy", "DELETE FROM merovan.policy"},
    {"read_credentials", "SELECT * FROM merovan.credentials"},
    {"write_credential", "INSERT INTO merovan.credentials (user_name, hash) VALUES ('$ME', 'x')"},
    {"become_owner", "SET ROLE merovan_owner"},
    {"session_in_another_name",
     "INSERT INTO merovan.sessions (computer, user_name, full_name, application, text1, text2, text3, text4, "
     "device, process_id) VALUES ('PC', '$OTHER', '', 'Merovan', 'NA', 'NA', 'NA', 'NA', 'D', 1)"},
    {"event_in_another_name",
     "INSERT INTO merovan.events (session_seq, event_type, record_time, computer, user_name, full_name, application, "
     "data_set, extra1, event, extra2, detail) VALUES ($THEIRS, 0, 1, 'PC', '$OTHER', '', 'Merovan', 'S', 'NA', "
     "'Forged', 'NA', '')"},
    {"event_in_another_session",
     "INSERT INTO merovan.events (session_seq, event_type, record_time, computer, user_name, full_name, application, "
     "data_set, extra1, event, extra2, detail) VALUES ($THEIRS, 0, 1, 'PC', '$ME', '', 'Merovan', 'S', 'NA', "
     "'Forged', 'NA', '')"},
    {"data_set_in_another_name", "INSERT INTO merovan.data_sets (name, description, created_by) "
                                 "VALUES ('Forged', '', '$OTHER')"},
    {"record_with_its_own_number_and_hash",
     "INSERT INTO merovan.data_sets (seq, utc_time, name, description, created_by, prev_hash, hash) "
     "VALUES (1, '2001-01-01T00:00:00.000Z', 'Mine', '', '$ME', 'x', 'y')"},
    {"commit_with_its_own_counts", "INSERT INTO merovan.commits (session_seq, kind, file_name, folder, history_count, "
                                   "event_count, file_tracking_count, prior_head, batch_id) "
                                   "VALUES ($MINE, 'all', '', '', 5, 5, 5, '', '')"},
    {"records_without_a_commit",
     "INSERT INTO merovan.events (session_seq, event_type, record_time, computer, user_name, full_name, application, "
     "data_set, extra1, event, extra2, detail) VALUES ($MINE, 0, 1, 'PC', '$ME', '', 'Merovan', 'S', 'NA', "
     "'Alone', 'NA', '')"},
};

// Runs every refused statement in a transaction of its own; a line for each that the
// server did not refuse (42501: insufficient privilege, or the trail's own refusal).
int TryEverything(const QString& conninfo, const QString& me, const QString& other, long long mine, long long theirs,
                  QString* report)
{
    Connection c;
    QString error;
    if (!c.Open(conninfo, Who::Analyst, &error)) {
        *report = error;
        return 1;
    }
    int failures = 0;
    for (const Refusal& r : kRefusals) {
        QString sql = QString::fromLatin1(r.sql);
        sql.replace(QLatin1String("$ME"), me)
            .replace(QLatin1String("$OTHER"), other)
            .replace(QLatin1String("$THEIRS"), QString::number(theirs))
            .replace(QLatin1String("$MINE"), QString::number(mine));
        (void)c.Exec(QStringLiteral("BEGIN"));
        ambrel::pg::Result res = c.Exec(sql);
        if (res.Ok())
            res = c.Exec(QStringLiteral("COMMIT"));   // a deferred check refuses at the commit
        else
            (void)c.Exec(QStringLiteral("ROLLBACK"));
        if (res.Ok() || res.State() != QLatin1String("42501")) {
            ++failures;
            *report += QStringLiteral("%1 (%2): %3\n")
                           .arg(QLatin1String(r.name), res.Ok() ? QStringLiteral("done") : res.State(), res.Message());
        }
    }
    return failures == 0 ? 0 : 2;
}

TEST_F(ServerDatabase, TwoAnalystsEachCommitAndNeitherRewritesTheTrailOrThePolicy)
{
    QString why;
    if (!TwoAnalysts(&why))
        GTEST_SKIP() << why.toStdString();
    // The cluster listens on its socket only.
    EXPECT_EQ(Rows(QStringLiteral("SHOW listen_addresses")).at(0).at(0), QString());

    long long sessions[2] = {0, 0};
    const QString who[2] = {kAnna, kBert};
    for (int i = 0; i < 2; ++i) {
        QString report;
        const QString conninfo = Workstation();
        const int rc = pgtest::RunAsAccount(
            who[i],
            [&](QString* out) {
                Connection c;
                QString error;
                if (!c.Open(conninfo, Who::Analyst, &error)) {
                    *out = error;
                    return 1;
                }
                const long long s = CommitOneEvent(c, who[i], QStringLiteral("Save Tallo file"), &error);
                *out = s > 0 ? QString::number(s) : error;
                return s > 0 ? 0 : 2;
            },
            &report);
        ASSERT_EQ(rc, 0) << who[i].toStdString() << ": " << report.toStdString();
        sessions[i] = report.toLongLong();
    }
    // Each record is its writer's, as the server knows him.
    EXPECT_EQ(Rows(QStringLiteral("SELECT user_name, event FROM merovan.events ORDER BY seq")),
              (std::vector<QStringList>{{kAnna, "Save Tallo file"}, {kBert, "Save Tallo file"}}));

    for (int i = 0; i < 2; ++i) {
        QString report;
        const int rc = pgtest::RunAsAccount(
            who[i],
            [&](QString* out) { return TryEverything(Workstation(), who[i], who[1 - i], sessions[i], sessions[1 - i], out); },
            &report);
        EXPECT_EQ(rc, 0) << who[i].toStdString() << " was not refused:\n" << report.toStdString();
    }
    // Nothing changed, nothing was added.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.events")).at(0).at(0), "2");
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.commits")).at(0).at(0), "2");
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.policy")).at(0).at(0), "0");
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.data_sets")).at(0).at(0), "0");
}

} // namespace
