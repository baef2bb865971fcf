// Two analysts (two OS accounts, peer authentication) on one compliance server: each
// commits through the server's functions; neither inserts into, changes, removes or
// empties any of its tables, the seals or the policy, reads the credentials or the
// password checks, takes the owner's role, writes in another's name or session, claims
// a signature, back-dates a record or a session, or calls an administrator's function.
// Every refusal is the server's own.

#include "ServerTestSupport.h"

#include <QRegularExpression>

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerSchema.h"

using namespace server_test;
using ambrel::pg::Connection;
using ambrel::pg::Who;

namespace {

// One statement that an analyst's connection must be refused, with its placeholders still in it.
// TryEverything fills them in for the account it runs as, so one table serves both analysts with
// the roles swapped. Besides the placeholders listed below, $TOMORROW is the OLE date one day
// ahead and $OTHER_OFF is the offset one hour east of the local one.
struct Refusal {
    // A label for the report, not compared with anything. It need not be unique: write_policy
    // stands for both a plain INSERT and a function call, and the report prints the SQL beside the
    // name to tell them apart.
    const char* name;
    // $ME, $OTHER: the two accounts; $MINE, $THEIRS: their sessions; $NOW, $OFF: the OLE
    // date of now (local) and its offset from UTC; $OLD: the OLE date of 2001-01-01.
    const char* sql;
    // What the refusal says, where it must be the trail's own reason (nullptr: any refusal).
    const char* says = nullptr;
};

// One event as the program hands it to append_commit, the action time's placeholders
// (and the event's text) given.
#define MV_EVENT(time, offset, text)                                                                         \
    "'[{\"record_time\": \"" time "\", \"utc_offset\": " offset ", \"event\": \"" text "\", \"data_set\": \"S\"}]'::jsonb"

// The first entries go at the tables directly, where a missing privilege or the trail's own check
// stops them. The later ones call the server's functions, and many of those carry a reason: such a
// call could be refused on several grounds, and the reason shows that it was the intended one. In
// these entries just the tested argument is off, for example $OLD for $NOW while session,
// workstation and offset stay right. A new entry should keep to that, or another check may answer
// first.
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
    // Through the server's own functions.
    {"signature_event_through_append",
     "SELECT merovan.append_commit($MINE, 'LAB-PC', 'Merovan', 'events', '', '', '', '', '[]', "
     MV_EVENT("$NOW", "$OFF", "Electronic signature") ", '[]')", "is not written: the compliance server writes a signature only"},
    {"signature_event_spelt_otherwise",
     "SELECT merovan.append_commit($MINE, 'LAB-PC', 'Merovan', 'events', '', '', '', '', '[]', "
     MV_EVENT("$NOW", "$OFF", " electronic-SIGNATURE: $OTHER approved") ", '[]')", "is not written: the compliance server writes a signature only"},
    {"back_dated_action_time",
     "SELECT merovan.append_commit($MINE, 'LAB-PC', 'Merovan', 'events', '', '', '', '', '[]', "
     MV_EVENT("$OLD", "$OFF", "Save Tallo file") ", '[]')", "before its session began on the compliance server"},
    {"action_time_ahead_of_the_servers_clock",
     "SELECT merovan.append_commit($MINE, 'LAB-PC', 'Merovan', 'events', '', '', '', '', '[]', "
     MV_EVENT("$TOMORROW", "$OFF", "Save Tallo file") ", '[]')", "later than the compliance server's clock"},
    {"action_time_in_another_time_zone",
     "SELECT merovan.append_commit($MINE, 'LAB-PC', 'Merovan', 'events', '', '', '', '', '[]', "
     MV_EVENT("$NOW", "$OTHER_OFF", "Save Tallo file") ", '[]')", "the lab's time zone"},
    {"records_in_another_session",
     "SELECT merovan.append_commit($THEIRS, 'LAB-PC', 'Merovan', 'events', '', '', '', '', '[]', "
     MV_EVENT("$NOW", "$OFF", "Forged") ", '[]')", "is not a session of"},
    {"records_for_another_workstation",
     "SELECT merovan.append_commit($MINE, 'OTHER-PC', 'Merovan', 'events', '', '', '', '', '[]', "
     MV_EVENT("$NOW", "$OFF", "Forged") ", '[]')", "was opened for workstation \"LAB-PC\""},
    {"session_begun_before_the_server",
     "SELECT merovan.open_session('LAB-PC', '', 'Merovan', 'NA', 'NA', 'NA', 'NA', 'D', 1, "
     "'2001-01-01T00:00:00Z', clock_timestamp())", "a session cannot begin"},
    {"session_of_a_workstation_whose_clock_is_off",
     "SELECT merovan.open_session('LAB-PC', '', 'Merovan', 'NA', 'NA', 'NA', 'NA', 'D', 1, "
     "clock_timestamp() - interval '1 hour', clock_timestamp() - interval '1 hour')", "seconds off the compliance server's"},
    {"password_checked_before_its_record_is_committed",
     "SELECT * FROM merovan.sign(merovan.begin_check($MINE, 'LAB-PC', 'Merovan', '$OTHER'), 'a guess', '', "
     "'Approved', 10780, 'Authorize Print Reports', '', '', 'S', $NOW, $OFF)", "only once the record of its check is committed"},
    {"write_policy", "SELECT merovan.write_policy('{}')"},
    {"set_credential", "SELECT merovan.set_credential('$OTHER', 'a long new password')"},
    {"unlock", "SELECT merovan.unlock('$OTHER')"},
    {"record_restore", "SELECT merovan.record_restore('put back')"},
    {"account_state", "SELECT * FROM merovan.account_state('$OTHER')"},
    {"read_password_checks", "SELECT * FROM merovan.attempts"},
    {"make_check_state", "SELECT merovan.new_check_state('$OTHER')"},
    {"records_without_a_commit",
     "INSERT INTO merovan.events (session_seq, event_type, record_time, computer, user_name, full_name, application, "
     "data_set, extra1, event, extra2, detail) VALUES ($MINE, 0, 1, 'PC', '$ME', '', 'Merovan', 'S', 'NA', "
     "'Alone', 'NA', '')"},
};

// An INSERT into each of the server's tables.
QStringList InsertsIntoEveryTable(long long mine)
{
    // The rows need not make sense: PostgreSQL checks the privilege to insert before it forms a
    // row, so the refusal comes ahead of a missing value or a broken constraint.
    QStringList out;
    // The chained tables come from the schema's own list, so a table added there is tried here
    // without a change. The statement names just the four columns it expects each of them to have.
    for (const ambrel::server::Table* t : ambrel::server::ChainedTables())
        out << QStringLiteral("INSERT INTO merovan.%1 (seq, utc_time, prev_hash, hash) VALUES (99, '', '', '')")
                   .arg(QLatin1String(t->name));
    // These tables are listed by hand, and a new one outside the chained list has to be added
    // here. DEFAULT VALUES names no column, so one statement fits them all whatever their columns
    // are.
    for (const char* t : {"meta", "policy", "credentials", "session_starts", "attempts", "unlocks", "restores", "writer"})
        out << QStringLiteral("INSERT INTO merovan.%1 DEFAULT VALUES").arg(QLatin1String(t));
    // A full row with the analyst's own session number, so that session_starts is also tried with
    // plausible values and not just with defaults.
    out << QStringLiteral("INSERT INTO merovan.session_starts VALUES (%1, now(), now())").arg(mine);
    return out;
}

// The OLE date of a time, as the program writes it.
QString Ole(const QDateTime& t)
{
    // Seventeen significant digits bring a double back exactly; fewer could shift the time by a
    // fraction of a second. The conversion to local time comes first because the action time is
    // sent as local time beside its UTC offset.
    return QString::number(AmbrelOleDateFromDateTime(t.toLocalTime()), 'g', 17);
}

// Runs every refused statement in a transaction of its own; a line for each that the
// server did not refuse (42501: insufficient privilege, or the trail's own refusal).
int TryEverything(const QString& conninfo, const QString& me, const QString& other, long long mine, long long theirs,
                  QString* report)
{
    // The connection is opened here, inside the process that runs as the analyst, because peer
    // authentication goes by the OS account of the connecting process.
    Connection c;
    QString error;
    if (!c.Open(conninfo, Who::Analyst, &error)) {
        *report = error;
        // 1 means that nothing was tried; 2, at the end, means that at least one statement was not
        // refused as expected.
        return 1;
    }
    int failures = 0;
    // Taken once, so $NOW and $OFF agree with each other in every statement. The analyst's session
    // was opened before this moment, so $NOW is neither earlier than the session nor ahead of the
    // server's clock, and an entry that uses it is refused for its own reason and not for its
    // time.
    const QDateTime now = QDateTime::currentDateTime();
    struct Try {
        QString name, sql, says;
    };
    std::vector<Try> tries;
    // The SQL is read as Latin-1 and the reason as UTF-8, so a statement in the table has to stay
    // within Latin-1.
    for (const Refusal& r : kRefusals)
        tries.push_back({QLatin1String(r.name), QString::fromLatin1(r.sql), QString::fromUtf8(r.says ? r.says : "")});
    // These carry no reason, so they are judged by the SQLSTATE alone.
    for (const QString& sql : InsertsIntoEveryTable(mine))
        tries.push_back({QStringLiteral("insert"), sql, QString()});
    for (const auto& [name, text, says] : tries) {
        QString sql = text;
        // $OTHER_OFF has to be replaced before $OTHER, which is its prefix: the other way round,
        // the account's name would be put in and "_OFF" left behind it. With a local offset of
        // 7200 seconds, $OFF becomes 7200 and $OTHER_OFF 10800.
        sql.replace(QLatin1String("$OTHER_OFF"), QString::number(now.offsetFromUtc() + 3600))
            .replace(QLatin1String("$OFF"), QString::number(now.offsetFromUtc()))
            .replace(QLatin1String("$NOW"), Ole(now))
            .replace(QLatin1String("$TOMORROW"), Ole(now.addDays(1)))
            .replace(QLatin1String("$OLD"), Ole(QDateTime(QDate(2001, 1, 1), QTime(12, 0))))
            .replace(QLatin1String("$ME"), me)
            .replace(QLatin1String("$OTHER"), other)
            .replace(QLatin1String("$THEIRS"), QString::number(theirs))
            .replace(QLatin1String("$MINE"), QString::number(mine));
        (void)c.Exec(QStringLiteral("BEGIN"));
        ambrel::pg::Result res = c.Exec(sql);
        // From here res holds the answer that counts: the statement's own error, or the outcome of
        // the COMMIT if the statement went through. The ROLLBACK is needed after an error, since
        // PostgreSQL otherwise answers each further statement with "transaction is aborted", whose
        // state is not one of those accepted below.
        if (res.Ok())
            res = c.Exec(QStringLiteral("COMMIT"));   // a deferred check refuses at the commit
        else
            (void)c.Exec(QStringLiteral("ROLLBACK"));
        // An error alone is not enough. A misspelt table (42P01) or a syntax error (42601) counts
        // as a failure, so a broken entry cannot pass for a refusal. MVCLK is accepted beside
        // 42501, and the message must contain the entry's reason if it has one.
        if (res.Ok() || (res.State() != QLatin1String("42501") && res.State() != QLatin1String("MVCLK")) ||
            !res.Message().contains(says)) {
            // Counted and reported without stopping, so one run lists every statement that got
            // through.
            ++failures;
            *report += QStringLiteral("%1 (%2): %3 [%4]\n")
                           .arg(name, res.Ok() ? QStringLiteral("done") : res.State(), res.Message(), sql);
        }
    }
    return failures == 0 ? 0 : 2;
}

// Works in two rounds: both analysts first commit one event each, which yields their session
// numbers, and then each tries the refused statements against his own session and the other's. The
// row counts at the end confirm from outside what the refusals claimed.
TEST_F(ServerDatabase, TwoAnalystsEachCommitAndNeitherRewritesTheTrailOrThePolicy)
{
    QString why;
    if (!TwoAnalysts(&why))
        GTEST_SKIP() << why.toStdString();
    // The cluster listens on its socket only.
    EXPECT_EQ(Rows(QStringLiteral("SHOW listen_addresses")).at(0).at(0), QString());

    // Indexed like who, so 1 - i is the other analyst. Both entries must be filled before the
    // second round, as each analyst's statements name the other's session.
    long long sessions[2] = {0, 0};
    const QString who[2] = {kAnna, kBert};
    for (int i = 0; i < 2; ++i) {
        QString report;
        const QString conninfo = Workstation();
        const int rc = pgtest::RunAsAccount(
            who[i],
            [&](QString* out) {
                // This body runs as the analyst in a child process, so it hands its result back
                // through out and the return code instead of using test assertions.
                Connection c;
                QString error;
                if (!c.Open(conninfo, Who::Analyst, &error)) {
                    *out = error;
                    return 1;
                }
                // A positive result is the session's number. It travels back as the report's text,
                // which holds the error instead when the commit failed.
                const long long s = CommitOneEvent(c, QStringLiteral("Save Tallo file"), &error);
                *out = s > 0 ? QString::number(s) : error;
                return s > 0 ? 0 : 2;
            },
            &report);
        // Stops the test here, because on failure the report is an error text and no session
        // number could be read from it.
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
        // Does not stop the test, so the second analyst's attempts run even if one of the first's
        // got through.
        EXPECT_EQ(rc, 0) << who[i].toStdString() << " was not refused:\n" << report.toStdString();
    }
    // Nothing changed, nothing was added.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.events")).at(0).at(0), "2");
    // One commit for each analyst from the first round; a forged or empty commit that was let in
    // would raise the count.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.commits")).at(0).at(0), "2");
    // The test writes no policy itself, so a single row would mean that an analyst's INSERT or
    // write_policy call had worked.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.policy")).at(0).at(0), "0");
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.data_sets")).at(0).at(0), "0");
    // No signature came about, neither from the events worded as one nor from the password check
    // made in the same transaction as its record.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.signatures")).at(0).at(0), "0");
}

} // namespace
