// Verification of the compliance server's trail, by the client and not by the server's
// own functions: every row's number, link and hash recomputed, every row against its
// seal (what nobody but the keeper writes), every row's user against the account that
// sealed it, and the records of every commit; then whether the trail still extends what
// the running account verified of it before.
#include "suite/ambrel/ServerStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerSchema.h"
#include "suite/ambrel/VerifiedHead.h"

#include <QDateTime>
#include <QStringList>

#include <cstring>
#include <limits>
#include <map>

namespace ambrel {
namespace {

// Rows are read in pages of this many.
constexpr int kPage = 5000;

// Turns a finding into both forms a caller needs, the filled result and the returned status, so
// each check can end with a single return. It keeps a reference, so the result must outlive it.
struct Broken {
    AmbrelVerifyResult& result;
    StoreResult operator()(const QString& table, qint64 seq, const QString& problem) const
    {
        result.bIntact = false;
        result.strTable = table;
        result.nSequence = seq;
        result.strProblem = problem;
        return StoreResult{AMBREL_E_CHAIN_BROKEN, QStringLiteral("The audit trail is broken in table %1 at record %2: %3")
                                                      .arg(table)
                                                      .arg(seq)
                                                      .arg(problem)};
    }
};

// A trail that could not be read is reported with the failure's own code, not as broken: the
// result's table and record stay unset.
StoreResult ReadFailed(const pg::Connection& c, const pg::Result& r)
{
    return StoreResult{pg::CodeFor(r, c), QStringLiteral("Reading the audit trail on the compliance server (%1) failed: %2")
                                              .arg(c.Where(), c.IsBroken() ? c.ErrorText() : r.Message())};
}

// Who a seal says wrote the row: the account connected then, whether it was an
// analyst's, and what it was (analyst, administrator, superuser; empty for a seal of
// format 2 the upgrade did not name).
struct Seal {
    // The hash the seal holds for its row, compared with the one stored in the row itself.
    QByteArray hash;
    QByteArray sealedBy;
    bool byAnalyst = false;
    QString roleKind;
};

// The sessions' users by number, read while the sessions are checked: a commit's user
// is its session's.
using SessionUsers = std::map<qint64, QByteArray>;

// The index among the table's columns of the one that names the row's user (-1: none),
// and of its session (-1: none).
int ColumnIndex(const server::Table& t, const char* name)
{
    // Names are compared exactly, case included, and the index counts the table's own columns,
    // without the seq and utc_time that are selected before them.
    for (size_t k = 0; k < t.columns.size(); ++k)
        if (std::strcmp(t.columns[k].name, name) == 0)
            return static_cast<int>(k);
    return -1;
}

// Whether the row's user is the account that sealed it; the problem when not.
QString SealerProblem(const server::Table& t, const std::vector<server::Value>& row, const Seal& seal,
                      const SessionUsers& sessions)
{
    const QString sealer = QString::fromUtf8(seal.sealedBy);
    // Data sets name their user in another column than the rest. A table with neither column gives
    // -1 and skips this comparison.
    const int user = ColumnIndex(t, t.checks == server::Checks::DataSet ? "created_by" : "user_name");
    if (user >= 0 && row[static_cast<size_t>(user)].text != seal.sealedBy)
        return QStringLiteral("the record names \"%1\" but was written by \"%2\"")
            .arg(QString::fromUtf8(row[static_cast<size_t>(user)].text), sealer);
    const int session = ColumnIndex(t, "session_seq");
    // The users come from session rows checked earlier in the same run, so the sessions' table
    // must precede the tables that refer to it; otherwise their sessions would be reported
    // missing.
    if (session >= 0) {
        const auto s = sessions.find(row[static_cast<size_t>(session)].integer);
        if (s == sessions.end())
            return QStringLiteral("the record's session %1 is missing").arg(row[static_cast<size_t>(session)].integer);
        if (s->second != seal.sealedBy)
            return QStringLiteral("the record is in a session of \"%1\" but was written by \"%2\"")
                .arg(QString::fromUtf8(s->second), sealer);
    }
    // The program writes as an analyst or as an administrator, through the server's
    // functions; a superuser's account writes none of the trail.
    if (seal.roleKind == QLatin1String("superuser"))
        return QStringLiteral("the record was written by \"%1\", a superuser's account, which no road of the "
                              "program writes with")
            .arg(sealer);
    // A seal that names a kind is judged by it alone, an unnamed one by byAnalyst. "administrator"
    // with byAnalyst false passes; an empty kind with byAnalyst false does not.
    if (seal.roleKind.isEmpty() ? !seal.byAnalyst
                                : seal.roleKind != QLatin1String("analyst") && seal.roleKind != QLatin1String("administrator"))
        return QStringLiteral("the record was written by \"%1\", who was not an analyst of this trail then "
                              "(an administrator's account)")
            .arg(sealer);
    return {};
}

// One table's chain and its seals, page by page.
StoreResult CheckTable(pg::Connection& c, const server::Table& t, SessionUsers& sessions, AmbrelVerifyResult& result)
{
    const Broken broken{result};
    const QString name = QLatin1String(t.name);
    // The columns' places are relied on below: seq is 0, utc_time 1, the table's n columns start
    // at 2, then prev_hash is at 2 + n and hash at 3 + n. With four columns these last two are 6
    // and 7.
    QString select = QStringLiteral("SELECT seq, utc_time");
    for (const server::Column& col : t.columns)
        select += QStringLiteral(", ") + QLatin1String(col.name);
    // Each page starts after the last number read instead of at an offset, so a long table costs
    // no more per page towards its end.
    select += QStringLiteral(", prev_hash, hash FROM merovan.%1 WHERE seq > $1 ORDER BY seq LIMIT %2").arg(name).arg(kPage);
    const QString seals =
        QStringLiteral("SELECT seq, hash, sealed_by, by_analyst, role_kind FROM merovan_seal.seals WHERE table_name = $1 "
                       "AND seq > $2 ORDER BY seq LIMIT %1")
            .arg(kPage);
    const int n = static_cast<int>(t.columns.size());
    // Numbers start at 1 and have no gaps, and the first row links to the fixed genesis hash.
    qint64 expected = 1;
    QByteArray prev = server::kGenesisHash.toLatin1();
    // The seals, read ahead of the rows.
    std::map<qint64, Seal> sealed;
    // The highest sealed number read so far, from which the next page of seals goes on.
    qint64 sealedUpTo = 0;
    bool sealsDone = false;
    // Reads seals until they reach upTo or run out. A seal leaves the map once its row has passed,
    // so the map holds those still waiting for a row and not the whole table's.
    auto readSeals = [&](qint64 upTo) -> StoreResult {
        while (!sealsDone && sealedUpTo < upTo) {
            pg::Result s = c.Exec(seals, {pg::P(name), pg::P(sealedUpTo)});
            if (!s.Ok())
                return ReadFailed(c, s);
            for (int i = 0; i < s.Rows(); ++i)
                sealed[s.Int(i, 0)] = Seal{s.Bytes(i, 1), s.Bytes(i, 2), s.Text(i, 3) == QLatin1String("t"), s.Text(i, 4)};
            // A short page is the last. With exactly 5000 seals a second, empty page is read, and
            // that one ends the loop.
            if (s.Rows() < kPage)
                sealsDone = true;
            // An empty page has no last row to take a number from.
            if (s.Rows() > 0)
                sealedUpTo = s.Int(s.Rows() - 1, 0);
        }
        return {};
    };
    // The number of the last row that passed, where the next page starts.
    qint64 last = 0;
    for (;;) {
        pg::Result r = c.Exec(select, {pg::P(last)});
        if (!r.Ok())
            return ReadFailed(c, r);
        for (int i = 0; i < r.Rows(); ++i) {
            const qint64 seq = r.Int(i, 0);
            if (StoreResult e = readSeals(seq); e.code != 0)
                return e;
            // A gap is reported at the first number that should have been there: with 7 expected
            // and 9 read, record 7 is named.
            if (seq != expected)
                return broken(name, expected, seq > expected ? QStringLiteral("records are missing")
                                                             : QStringLiteral("the sequence is out of order"));
            // The values must be rebuilt in the table's column order and types, since the row's
            // hash is computed from them.
            std::vector<server::Value> row;
            row.reserve(t.columns.size());
            for (int k = 0; k < n; ++k) {
                server::Value v;
                v.type = t.columns[static_cast<size_t>(k)].type;
                switch (v.type) {
                case server::Type::Text: v.text = r.Bytes(i, 2 + k); break;
                case server::Type::Int: v.integer = r.Int(i, 2 + k); break;
                case server::Type::Real: v.real = r.Real(i, 2 + k); break;
                }
                row.push_back(std::move(v));
            }
            const QByteArray prevStored = r.Bytes(i, 2 + n);
            const QByteArray hashStored = r.Bytes(i, 3 + n);
            // From here the order of the checks decides which problem is named: no seal, another
            // hash than the seal's, a wrong link, changed content, and last the wrong writer.
            const auto seal = sealed.find(seq);
            if (seal == sealed.end())
                return broken(name, seq, QStringLiteral("the record has no seal: it was not written by the server"));
            if (seal->second.hash != hashStored)
                return broken(name, seq, QStringLiteral("the record differs from its seal"));
            // prev is the hash of the row that passed just before, so a row taken out or exchanged
            // shows at its successor.
            if (prevStored != prev)
                return broken(name, seq, QStringLiteral("the link to the previous record does not match"));
            // Recomputed from the values read and the verified previous hash, so changing a value
            // without its hash shows here, while changing both shows at the seal above.
            if (server::RowHash(t, seq, r.Bytes(i, 1), row, prev).toLatin1() != hashStored)
                return broken(name, seq, QStringLiteral("the record's content does not match its hash"));
            // Comes after the hash, so the names compared are those the hash covers.
            if (const QString p = SealerProblem(t, row, seal->second, sessions); !p.isEmpty())
                return broken(name, seq, p);
            // Kept only for a session row that passed every check; the later tables' records are
            // compared with it.
            if (t.checks == server::Checks::Session)
                sessions[seq] = row[static_cast<size_t>(ColumnIndex(t, "user_name"))].text;
            sealed.erase(seal);
            prev = hashStored;
            ++expected;
            ++result.nRowsChecked;
            last = seq;
        }
        // A short page ends the table; a full one may have more behind it, so another is read.
        if (r.Rows() < kPage)
            break;
    }
    // Seals of rows that are not there: records removed from the end.
    if (StoreResult e = readSeals(std::numeric_limits<qint64>::max()); e.code != 0)
        return e;
    // Seals of rows that passed are gone from the map, so what is left has no row. With rows up to
    // 10 and seals up to 13, expected is 11: the break is reported at record 11 and the text names
    // 13.
    if (!sealed.empty()) {
        const qint64 first = sealed.begin()->first;
        const qint64 lastSealed = sealed.rbegin()->first;
        if (first >= expected)
            return broken(name, expected,
                          QStringLiteral("records are missing at the end (the seals show %1)").arg(lastSealed));
        return broken(name, first, QStringLiteral("the sealed record is missing"));
    }
    return {};
}

// Whether every commit holds the records it names, and every record's commit is there.
StoreResult CheckCommitCounts(pg::Connection& c, AmbrelVerifyResult& result)
{
    const Broken broken{result};
    // Finds the lowest commit whose three stated counts differ from the records that point to it.
    // No row means that all agree. The stated counts are columns 1 to 3, the counted ones 4 to 6.
    pg::Result r = c.Exec(QStringLiteral(
        "SELECT c.seq, c.history_count, c.event_count, c.file_tracking_count, "
        "(SELECT count(*) FROM merovan.history h WHERE h.commit_seq = c.seq), "
        "(SELECT count(*) FROM merovan.events e WHERE e.commit_seq = c.seq), "
        "(SELECT count(*) FROM merovan.file_tracking f WHERE f.commit_seq = c.seq) "
        "FROM merovan.commits c WHERE c.history_count <> (SELECT count(*) FROM merovan.history h WHERE h.commit_seq = c.seq) "
        "OR c.event_count <> (SELECT count(*) FROM merovan.events e WHERE e.commit_seq = c.seq) "
        "OR c.file_tracking_count <> (SELECT count(*) FROM merovan.file_tracking f WHERE f.commit_seq = c.seq) "
        "ORDER BY c.seq LIMIT 1"));
    if (!r.Ok())
        return ReadFailed(c, r);
    if (r.Rows() == 1) {
        const char* tables[] = {"history", "events", "file_tracking"};
        // The first differing kind is the one reported: for events k is 1, so column 2 is compared
        // with column 5.
        for (int k = 0; k < 3; ++k)
            if (r.Int(0, 1 + k) != r.Int(0, 4 + k))
                return broken(QStringLiteral("commits"), r.Int(0, 0),
                              QStringLiteral("the commit names %1 %2 records, the database holds %3")
                                  .arg(r.Int(0, 1 + k))
                                  .arg(QLatin1String(tables[k]))
                                  .arg(r.Int(0, 4 + k)));
    }
    // The counts above start from the commits and cannot show a record whose commit is gone, so
    // this looks from the records' side. A record with a null commit number is found too.
    for (const char* table : {"history", "events", "file_tracking"}) {
        r = c.Exec(QStringLiteral("SELECT min(r.seq) FROM merovan.%1 r WHERE NOT EXISTS "
                                  "(SELECT 1 FROM merovan.commits c WHERE c.seq = r.commit_seq)")
                       .arg(QLatin1String(table)));
        if (!r.Ok())
            return ReadFailed(c, r);
        // min() gives a row even when nothing matches; null then means that no record lacks its
        // commit.
        if (r.Rows() == 1 && !r.IsNull(0, 0))
            return broken(QLatin1String(table), r.Int(0, 0), QStringLiteral("the record's commit is missing"));
    }
    return {};
}

// Checks every chained table and then the commits inside one read-only transaction. Rows and seals
// are read by separate statements, so without a common snapshot a record written meanwhile could
// show its seal but not its row and look like a removed one.
StoreResult VerifyOn(pg::Connection& c, AmbrelVerifyResult& result)
{
    result = AmbrelVerifyResult();
    // One snapshot while writers go on.
    pg::Result r = c.Exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    if (!r.Ok())
        return ReadFailed(c, r);
    StoreResult out;
    // The schema comes first because the column lists and hashes below hold for one version only.
    // A missing entry gives an empty text, which counts as 0.
    r = c.Exec(QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'schema'"));
    if (!r.Ok())
        out = ReadFailed(c, r);
    else if (const QString schema = r.Rows() == 1 ? r.Text(0, 0) : QString(); schema.toInt() != server::kSchemaVersion)
        out = StoreResult{AMBREL_E_REFUSED, server::FormatRefusal(c.Where(), schema)};
    // Shared by all the tables of this run: filled by the sessions, read by those after them.
    SessionUsers sessions;
    for (const server::Table* t : server::ChainedTables()) {
        if (out.code != 0)
            break;
        out = CheckTable(c, *t, sessions, result);
    }
    // Runs only on intact chains, so the counts rest on rows already checked.
    if (out.code == 0)
        out = CheckCommitCounts(c, result);
    // The transaction is ended after a failure too, because the store goes on using this
    // connection: left open, its next writes would fall into a read-only transaction. After a
    // failed statement PostgreSQL makes this a rollback, which is the same here as nothing was
    // written.
    if (!c.IsBroken())
        (void)c.Exec(QStringLiteral("COMMIT"));
    return out;
}

} // namespace

// Uses Connect() and not Ready(), so a trail already marked as down can still be verified. What
// the account verified before is not compared here; Open() does that after this check.
StoreResult ServerStore::Verify(AmbrelVerifyResult& result)
{
    result = AmbrelVerifyResult();
    if (StoreResult r = Connect(); r.code != 0)
        return r;
    // A refusal from opening still stands, even when the connection can be made now.
    if (!m_refusal.isEmpty())
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    return VerifyOn(m_conn, result);
}

// The short check Open() uses when the trail is too long to verify in full, or when no limit was
// given. It leaves earlier rows, links and recomputed hashes to Verify().
StoreResult ServerStore::CheckEnds(AmbrelVerifyResult& result)
{
    // The last row of every chain against its seal, and no seal beyond it: what a cut
    // from the end or a changed last record shows, without reading the whole trail.
    const Broken broken{result};
    for (const server::Table* t : server::ChainedTables()) {
        const QString name = QLatin1String(t->name);
        // One statement reads row and seals in one snapshot, so a writer in between cannot make
        // them disagree. The one-row "one" with its left join gives a row even for an empty table,
        // whose last.seq and last.hash are then null.
        pg::Result r = m_conn.Exec(
            QStringLiteral("SELECT (SELECT max(seq) FROM merovan_seal.seals WHERE table_name = $1), "
                           "last.seq, last.hash, (SELECT s.hash FROM merovan_seal.seals s WHERE s.table_name = $1 "
                           "AND s.seq = last.seq) FROM (SELECT 0 AS k) one LEFT JOIN LATERAL (SELECT seq, hash FROM "
                           "merovan.%1 ORDER BY seq DESC LIMIT 1) last ON true")
                .arg(name),
            {pg::P(name)});
        if (!r.Ok())
            return ReadFailed(m_conn, r);
        const qint64 sealedMax = r.IsNull(0, 0) ? 0 : r.Int(0, 0);
        const qint64 lastSeq = r.IsNull(0, 1) ? 0 : r.Int(0, 1);
        // With seals up to 42 and a last row 40, record 41 is reported. An emptied table has
        // lastSeq 0 and is reported at record 1.
        if (sealedMax > lastSeq)
            return broken(name, lastSeq + 1,
                          QStringLiteral("records are missing at the end (the seals show %1)").arg(sealedMax));
        // An empty table without seals has nothing to compare, hence the test for lastSeq in both
        // checks.
        if (lastSeq > 0 && r.IsNull(0, 3))
            return broken(name, lastSeq, QStringLiteral("the record has no seal: it was not written by the server"));
        if (lastSeq > 0 && r.Bytes(0, 3) != r.Bytes(0, 2))
            return broken(name, lastSeq, QStringLiteral("the record differs from its seal"));
    }
    return {};
}

// Works on a connection of its own, in the role the caller names, and checks the trail itself
// before what was remembered of it.
StoreResult VerifyServer(const QString& conninfo, pg::Who who, AmbrelVerifyResult& result)
{
    result = AmbrelVerifyResult();
    pg::Connection c;
    QString error;
    if (!c.Open(conninfo, who, &error))
        return StoreResult{AMBREL_E_INIT_FAILED, error};
    StoreResult out = VerifyOn(c, result);
    if (out.code != 0)
        return out;
    // The store's identity and its latest recorded restore together name the entry the remembered
    // heads are kept under.
    pg::Result r = c.Exec(QStringLiteral("SELECT (SELECT value FROM merovan.meta WHERE key = 'store_id'), "
                                         "(SELECT seal FROM merovan.restores ORDER BY seq DESC LIMIT 1)"));
    if (!r.Ok())
        return ReadFailed(c, r);
    const QString storeId = r.Text(0, 0), seal = r.Text(0, 1);
    QString table;
    long long seq = 0;
    // The links may all hold and the trail still be an older copy, so the result filled as intact
    // is changed to broken here.
    if (const QString problem = RememberedProblemOn(c, storeId, seal, &table, &seq); !problem.isEmpty())
        return Broken{result}(table, seq,
                              QStringLiteral("the trail no longer holds what this account verified of it before, %1 "
                                             "(an older copy put back?)")
                                  .arg(problem));
    // Must come last: the new heads replace the remembered ones, and storing them before the
    // comparison would remove what it compares with.
    RememberServerHeads(c, storeId, seal);
    return out;
}

} // namespace ambrel
