/*
 * Builds the SQL text that sets up or upgrades a compliance database on PostgreSQL, where triggers
 * number, time, hash and seal each audit row, and computes the same row hash in C++. One list of
 * tables drives it: a table's columns, in their order, give its CREATE TABLE, its append trigger
 * and the bytes hashed, so a change of column order changes the hashes. An insert passes the
 * append trigger, which takes the single writer row as a lock, links the row to the one before and
 * hands the hash to merovan_seal.seal. The two scripts join these pieces in an order PostgreSQL
 * needs, mostly under the keeper's role, and return text without running it. RowHash must match
 * the SQL functions h_head, h_t, h_i, h_r and h_b byte for byte.
 */
#include "suite/ambrel/ServerSchema.h"

#include <QCryptographicHash>
#include <QStringList>

#include <cstring>

namespace ambrel::server {
namespace {

// The audit tables are the embedded store's, column for column; a commit also keeps
// batch_id: the client's id of the commit, so that a commit whose answer was lost with
// the connection is known to be in the trail (or not) when the client asks again.
Table Make(const tables::TableDef& def, Checks checks, const std::vector<Column>& extra = {})
{
    // The definition's columns are copied, so additions for the server leave the embedded store's
    // own definition as it was.
    Table t{def.name, checks, def.columns};
    // Extras go to the end: the hash runs over the columns in this order, and the shared ones keep
    // their places.
    t.columns.insert(t.columns.end(), extra.begin(), extra.end());
    return t;
}

// The second argument picks what AppendFunction builds into the trigger: Session compares
// user_name with the connected account and nothing more.
const Table kSessions = Make(tables::Sessions(), Checks::Session);
// Commit compares no user_name; the row is tied to the account through its session, and its three
// counts are filled in by the trigger. An empty batch_id may occur many times, as the unique index
// on it skips ''.
const Table kCommits = Make(tables::Commits(), Checks::Commit, {{"batch_id", Type::Text}});
// Record, shared by this table and the next two, compares user_name, requires a session of the
// same account and takes commit_seq from the writer row.
const Table kHistory = Make(tables::History(), Checks::Record);
const Table kEvents = Make(tables::Events(), Checks::Record);
const Table kFileTracking = Make(tables::FileTracking(), Checks::Record);
// DataSet compares created_by in place of user_name and asks for no session.
const Table kDataSets = Make(tables::DataSetsTable(), Checks::DataSet);
// An electronic signature: who was connected (user_name), who signed (signer, the
// account whose password the server checked, and the name the policy gives him), with
// what meaning, for which operation, and the file signed with its SHA-256.
const Table kSignatures{"signatures",
                        Checks::Signature,
                        {{"session_seq", Type::Int},  {"record_time", Type::Real},   {"computer", Type::Text},
                         {"user_name", Type::Text},   {"full_name", Type::Text},     {"application", Type::Text},
                         {"data_set", Type::Text},    {"signer", Type::Text},        {"signer_name", Type::Text},
                         {"meaning", Type::Text},     {"operation", Type::Int},      {"authorization_text", Type::Text},
                         {"file_name", Type::Text},   {"file_sha256", Type::Text},   {"attempt", Type::Int}}};

// Must agree with HashPart: the column type chosen here is the parameter type of the hash function
// chosen there, so a new Type needs a line in both, and one in RowHash.
const char* PgType(Type t)
{
    switch (t) {
    case Type::Text: return "text";
    case Type::Int: return "bigint";
    case Type::Real: return "double precision";
    }
    // Reached just for a value outside the enumerators above, as each case returns.
    return "text";
}

// Each function named here puts its own type letter before the value, so the text "1" and the
// integer 1 give different bytes.
const char* HashPart(Type t)
{
    switch (t) {
    case Type::Text: return "merovan.h_t";
    case Type::Int: return "merovan.h_i";
    case Type::Real: return "merovan.h_r";
    }
    return "merovan.h_t";
}

// merovan.refuse_change must exist before this text runs, because CREATE TRIGGER looks its
// function up at once.
QString CreateTable(const Table& t)
{
    // seq has no default and no sequence: the append trigger works it out from the last row, so a
    // rolled-back insert leaves no gap in the chain.
    QString sql = QStringLiteral("CREATE TABLE merovan.%1 (seq bigint PRIMARY KEY, utc_time text NOT NULL")
                      .arg(QLatin1String(t.name));
    // NOT NULL matters to the hash as well: the h_ functions are STRICT and joining bytea with a
    // null gives null, so one null column would leave the row without a hash.
    for (const Column& c : t.columns)
        sql += QStringLiteral(", %1 %2 NOT NULL").arg(QLatin1String(c.name), QLatin1String(PgType(c.type)));
    sql += QStringLiteral(", prev_hash text NOT NULL, hash text NOT NULL);\n");
    // Two triggers are needed because TRUNCATE fires no row triggers; the first alone would let
    // the table be emptied in one statement. Inserts pass both and meet the append trigger
    // instead.
    sql += QStringLiteral("CREATE TRIGGER %1_no_change BEFORE UPDATE OR DELETE ON merovan.%1 FOR EACH ROW "
                          "EXECUTE FUNCTION merovan.refuse_change();\n"
                          "CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON merovan.%1 FOR EACH STATEMENT "
                          "EXECUTE FUNCTION merovan.refuse_change();\n")
               .arg(QLatin1String(t.name));
    return sql;
}

// The trigger function that numbers, times, checks and chains a new row of the table.
QString AppendFunction(const Table& t)
{
    const QString name = QLatin1String(t.name);
    QStringList given;   // computed columns a client must leave out
    // These four belong to every chained table but are not in t.columns, so they are listed by
    // hand; the loop below adds the table's own computed columns. For history the condition ends
    // up testing seq, utc_time, prev_hash, hash and commit_seq, and a value in one of them refuses
    // the row instead of being overwritten.
    for (const char* c : {"seq", "utc_time", "prev_hash", "hash"})
        given << QStringLiteral("NEW.%1 IS NOT NULL").arg(QLatin1String(c));
    for (const Column& c : t.columns)
        if (IsComputed(t, c.name))
            given << QStringLiteral("NEW.%1 IS NOT NULL").arg(QLatin1String(c.name));

    // Who the row says wrote it must be who is connected.
    QString checks;
    // This test stands before writer_state in the trigger, so a row in another's name is refused
    // without waiting for the lock. The comparison uses session_user, which stays the connected
    // account inside the keeper's functions.
    if (t.checks != Checks::Commit)
        checks = QStringLiteral(
                     "  IF NEW.%1 IS DISTINCT FROM session_user::text THEN\n"
                     "    RAISE EXCEPTION 'a record of \"%\" cannot be written by \"%\"', NEW.%1, session_user\n"
                     "      USING ERRCODE = '42501';\n"
                     "  END IF;\n")
                     .arg(QLatin1String(t.checks == Checks::DataSet ? "created_by" : "user_name"));
    QString underLock;
    // Session and DataSet rows have no session to belong to and skip this. For the others the
    // session must exist and be the connected account's own; an unknown number and another's
    // session get the same message.
    if (t.checks == Checks::Commit || t.checks == Checks::Record || t.checks == Checks::Signature)
        underLock += QStringLiteral(
            "  PERFORM 1 FROM merovan.sessions s WHERE s.seq = NEW.session_seq AND s.user_name = session_user::text;\n"
            "  IF NOT FOUND THEN\n"
            "    RAISE EXCEPTION 'session % is not a session of \"%\"', NEW.session_seq, session_user\n"
            "      USING ERRCODE = '42501';\n"
            "  END IF;\n");
    // w.commit_seq is the number the next commit will get, so records carry it before that
    // commit's row exists. The deferred trigger require_commit checks at the transaction's end
    // that the row came.
    if (t.checks == Checks::Record)
        underLock += QStringLiteral("  NEW.commit_seq := w.commit_seq;\n");
    // Counted by the server from what is in the tables, so the commit must be inserted after its
    // records. Two history rows and one event under number 7 give commit 7 the counts 2, 1 and 0.
    if (t.checks == Checks::Commit)
        underLock += QStringLiteral(
            "  NEW.history_count := (SELECT count(*) FROM merovan.history r WHERE r.commit_seq = w.commit_seq);\n"
            "  NEW.event_count := (SELECT count(*) FROM merovan.events r WHERE r.commit_seq = w.commit_seq);\n"
            "  NEW.file_tracking_count := (SELECT count(*) FROM merovan.file_tracking r "
            "WHERE r.commit_seq = w.commit_seq);\n");

    // Builds one SQL expression of type bytea: the head with format tag, table, number and time,
    // then the columns in order, then the previous row's hash. RowHash feeds the same parts in the
    // same order; a change here alone would make each new row look altered to a reader that uses
    // RowHash.
    QString hash = QStringLiteral("merovan.h_head('%1', NEW.seq, NEW.utc_time)").arg(name);
    for (const Column& c : t.columns)
        hash += QStringLiteral(" || %1(NEW.%2)").arg(QLatin1String(HashPart(c.type)), QLatin1String(c.name));
    // The previous hash goes in last, as a plain length and text without a type letter. It is what
    // makes a change to one row show in the rows after it.
    hash += QStringLiteral(" || merovan.h_b(NEW.prev_hash)");

    QString after;
    // The commits table numbers its own rows and the writer row foretells the number; if the two
    // differ, the records already stamped would point to the wrong commit, so the transaction is
    // aborted. Moving the writer on by one lets a single transaction hold several commits: after
    // commit 7, further records are stamped 8.
    if (t.checks == Checks::Commit)
        after = QStringLiteral(
            "  IF NEW.seq <> w.commit_seq THEN\n"
            "    RAISE EXCEPTION 'commit % out of order (% expected)', NEW.seq, w.commit_seq;\n"
            "  END IF;\n"
            "  UPDATE merovan.writer SET commit_seq = NEW.seq + 1 WHERE id = 1;\n");

    // The steps of the trigger have to stay in this order. The last row is read after writer_state
    // has taken the lock, otherwise two connections could take the same number and the same
    // prev_hash. The tests and counts run before the hash, because it covers commit_seq and the
    // counts. The first row of a table gets number 1 and 64 zeros as prev_hash. All seven parts go
    // in by one arg call, so the % signs inside them are not searched for place marks; the third
    // is the list of conditions cut down to bare column names.
    return QStringLiteral(
               "CREATE FUNCTION merovan.append_%1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER\n"
               "SET search_path = pg_catalog, pg_temp AS $body$\n"
               "DECLARE\n"
               "  w merovan.writer;\n"
               "  last_seq bigint;\n"
               "  last_hash text;\n"
               "BEGIN\n"
               "  IF %2 THEN\n"
               "    RAISE EXCEPTION 'the server numbers, times and chains the rows of %1: a client gives none of %3'\n"
               "      USING ERRCODE = '42501';\n"
               "  END IF;\n"
               "%4"
               "  w := merovan.writer_state();\n"
               "%5"
               "  SELECT r.seq, r.hash INTO last_seq, last_hash FROM merovan.%1 r ORDER BY r.seq DESC LIMIT 1;\n"
               "  NEW.seq := coalesce(last_seq, 0) + 1;\n"
               "  NEW.utc_time := w.utc_time;\n"
               "  NEW.prev_hash := coalesce(last_hash, repeat('0', 64));\n"
               "  NEW.hash := encode(sha256(%6), 'hex');\n"
               "%7"
               "  PERFORM merovan_seal.seal('%1', NEW.seq, NEW.hash);\n"
               "  RETURN NEW;\n"
               "END\n"
               "$body$;\n"
               "CREATE TRIGGER %1_append BEFORE INSERT ON merovan.%1 FOR EACH ROW "
               "EXECUTE FUNCTION merovan.append_%1();\n")
        .arg(name, given.join(QStringLiteral(" OR ")),
             QStringList(given).replaceInStrings(QStringLiteral("NEW."), QString())
                 .replaceInStrings(QStringLiteral(" IS NOT NULL"), QString())
                 .join(QStringLiteral(", ")),
             checks, underLock, hash, after);
}

} // namespace

// The scripts walk this list to create tables and append triggers, and FunctionsScript to grant
// reading, so a table left out of it would have none of these. The pointers are to this file's
// constants and stay valid for the whole run.
const std::vector<const Table*>& ChainedTables()
{
    static const std::vector<const Table*> all = {&kSessions, &kCommits,  &kHistory,   &kEvents,
                                                  &kFileTracking, &kDataSets, &kSignatures};
    return all;
}

// Exact, case-sensitive comparison along the list. name must not be null, as strcmp reads it.
const Table& TableNamed(const char* name)
{
    for (const Table* t : ChainedTables())
        if (std::strcmp(t->name, name) == 0)
            return *t;
    // An unknown name is not reported: the caller gets the events table, so a caller that needs to
    // know must check the returned name itself.
    return kEvents;
}

// Tells which columns the server fills in. AppendFunction uses it to refuse a client's values, and
// it has to name just the columns that AppendFunction assigns; a column named here but not
// assigned there would be null in each row and fail.
bool IsComputed(const Table& table, const char* column)
{
    const QLatin1String c(column);
    // Computed in every chained table, whatever its kind.
    if (c == QLatin1String("seq") || c == QLatin1String("utc_time") || c == QLatin1String("prev_hash") ||
        c == QLatin1String("hash"))
        return true;
    // The session_seq beside it is the client's to give and is checked rather than computed.
    if (table.checks == Checks::Record)
        return c == QLatin1String("commit_seq");
    // The counts the commit's trigger takes from the three record tables.
    if (table.checks == Checks::Commit)
        return c == QLatin1String("history_count") || c == QLatin1String("event_count") ||
               c == QLatin1String("file_tracking_count");
    return false;
}

// where names the database for the reader. serverWords is the server's error text, or empty when
// the query worked but the answer did not fit.
QString NotAComplianceDatabaseText(const QString& where, const QString& serverWords)
{
    // The server's message is trimmed so that a line break at its end does not land inside the
    // parentheses.
    const QString why = serverWords.isEmpty()
                            ? QStringLiteral("its table \"merovan.meta\" does not name it one")
                            : QStringLiteral("the server says: %1").arg(serverWords.trimmed());
    // Both values go in by one arg call, so a % followed by a digit in the server's words is not
    // mistaken for a place mark.
    return QStringLiteral("%1 is not a compliance database (%2). The compliance server has not been set up in this "
                          "database, or the system profile names another one: an administrator sets it up with "
                          "mvadmin server init, or corrects the profile's \"Compliance\" / \"Server\" line.")
        .arg(where, why);
}

// schema is the text found in the database. One that is not a number gives 0 from toInt, as does
// an empty one, and the message then stops after its first sentence, as it does for a format newer
// than this program's.
QString FormatRefusal(const QString& where, const QString& schema)
{
    QString text = QStringLiteral("The compliance database %1 has format %2; this program reads format %3.")
                       .arg(where, schema)
                       .arg(kSchemaVersion);
    // Format 1's seals do not say who wrote each row, so a row added in another's name
    // cannot be told from a real one: such a trail is neither written nor vouched for.
    if (schema.toInt() == 1)
        text += QStringLiteral(" Its seals do not record who wrote each record; an administrator sets up a new "
                               "compliance database for this program (mvadmin server init on an empty database) "
                               "and keeps this one as it is.");
    // Format 2 let the analysts insert rows themselves: the administrator upgrades it in
    // place, every record kept.
    else if (schema.toInt() == 2)
        text += QStringLiteral(" An administrator upgrades it, every record kept: mvadmin server upgrade.");
    return text;
}

namespace {

// The one road into the seals: the keeper's function, which the append triggers (the
// keeper's own) call. It records who is connected (session_user: neither SET ROLE nor
// a SECURITY DEFINER function changes it) and what that account is, and nothing a
// caller says about either.
QString SealFunction()
{
    // The order of the CASE matters: PostgreSQL's pg_has_role answers true for a superuser with
    // every role, so super is asked first. An account in both roles is recorded as administrator,
    // with by_analyst false. CREATE OR REPLACE is used because an upgraded database already has
    // this function. The key of seals is table and number, so a second seal for the same row
    // fails. The REVOKE is repeated at each creation since a new function is executable by PUBLIC.
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION merovan_seal.seal(t text, n bigint, h text) RETURNS void LANGUAGE plpgsql\n"
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
               "DECLARE\n"
               "  super boolean := (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user);\n"
               "  admin boolean := pg_catalog.pg_has_role(session_user, '%1', 'MEMBER');\n"
               "  analyst boolean := pg_catalog.pg_has_role(session_user, '%2', 'MEMBER');\n"
               "BEGIN\n"
               "  INSERT INTO merovan_seal.seals (table_name, seq, hash, sealed_by, by_analyst, role_kind) VALUES (t, n, h,\n"
               "    session_user, NOT super AND analyst AND NOT admin,\n"
               "    CASE WHEN super THEN 'superuser' WHEN admin THEN 'administrator' WHEN analyst THEN 'analyst'\n"
               "      ELSE 'other' END);\n"
               "END $$;\n"
               "REVOKE ALL ON FUNCTION merovan_seal.seal(text, bigint, text) FROM PUBLIC;\n")
        .arg(QLatin1String(kOwnerRole), QLatin1String(kAnalystRole));
}

// Tables of format 3 besides the chains: each session's start, the password checks, the
// restores.
QString StateTables()
{
    // attempts and unlocks carry no refuse_change trigger because they do change: sign sets
    // succeeded, and unlock overwrites the account's one row. session_starts and restores are just
    // added to. xact is an xid8, the 64-bit id that pg_xact_status takes, and lets sign see
    // whether the attempt was committed. Attempt ids rise over all accounts together, and
    // failures_of relies on that order; the index on account and id serves its searches.
    return QStringLiteral(
        "CREATE TABLE merovan.session_starts (session_seq bigint PRIMARY KEY, started timestamptz NOT NULL,\n"
        "  opened timestamptz NOT NULL);\n"
        "CREATE TRIGGER session_starts_no_change BEFORE UPDATE OR DELETE ON merovan.session_starts FOR EACH ROW "
        "EXECUTE FUNCTION merovan.refuse_change();\n"
        "CREATE TABLE merovan.attempts (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, account text NOT NULL,\n"
        "  workstation text NOT NULL, asked_by text NOT NULL, session_seq bigint NOT NULL,\n"
        "  asked_at timestamptz NOT NULL, xact xid8 NOT NULL, succeeded boolean NOT NULL DEFAULT false);\n"
        "CREATE INDEX attempts_account ON merovan.attempts (account, id);\n"
        "CREATE TABLE merovan.unlocks (account text PRIMARY KEY, from_attempt bigint NOT NULL,\n"
        "  unlocked_at timestamptz NOT NULL, unlocked_by text NOT NULL);\n"
        // An administrator's record that the database was put back from a copy: what the
        // workstations verified of it before binds them no longer.
        "CREATE TABLE merovan.restores (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, seal text NOT NULL,\n"
        "  recorded_at timestamptz NOT NULL, recorded_by text NOT NULL, reason text NOT NULL);\n"
        "CREATE TRIGGER restores_no_change BEFORE UPDATE OR DELETE ON merovan.restores FOR EACH ROW "
        "EXECUTE FUNCTION merovan.refuse_change();\n");
}

// The lab's time zone as SQL: the name given, else the server's own.
QString ZoneLiteral(const QString& zone)
{
    // Evaluated when the script runs, not here, and then stored, so a later change of the server's
    // TimeZone setting does not move the lab's zone.
    if (zone.isEmpty())
        return QStringLiteral("current_setting('TimeZone')");
    // Doubling the quotes keeps the value one SQL literal: a'b becomes 'a''b'. The result carries
    // its own quotes, so it must be placed without quotes around it.
    QString quoted = zone;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// For a database not yet set up: the schemas are made with plain CREATE, so a second run stops
// there. Whoever runs the script must be allowed to create roles and schemas and to take on the
// keeper's role. cryptoSchema has to exist and hold the crypt functions; it and storeId go into
// the text as they are.
QString SetupScript(const QString& cryptoSchema, const QString& storeId, const QString& timeZone)
{
    const QString owner = QLatin1String(kOwnerRole);
    const QString analyst = QLatin1String(kAnalystRole);
    const QString keeper = QLatin1String(kKeeperRole);
    QString sql;
    // Roles are the cluster's: another database set up before may have made them.
    sql += QStringLiteral("DO $roles$ BEGIN\n");
    // NOLOGIN makes these roles groups of rights; people connect with accounts of their own that
    // are members. A role that exists already is kept as it is.
    for (const QString& role : {owner, analyst, keeper})
        sql += QStringLiteral("  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                              "CREATE ROLE %1 NOLOGIN; END IF;\n")
                   .arg(role);
    sql += QStringLiteral("END $roles$;\n");

    // The schemas are given to the keeper at once, so the tables made below as the keeper are
    // allowed in them. The keeper also needs the crypto schema, because the password functions run
    // with its rights.
    sql += QStringLiteral(
               "CREATE SCHEMA merovan AUTHORIZATION %1;\n"
               "CREATE SCHEMA merovan_seal AUTHORIZATION %1;\n"
               "CREATE SCHEMA merovan_auth AUTHORIZATION %1;\n"
               "REVOKE ALL ON SCHEMA merovan, merovan_seal, merovan_auth FROM PUBLIC;\n"
               "GRANT USAGE ON SCHEMA %2 TO %1;\n")
               .arg(keeper, cryptoSchema);

    // Everything is the keeper's.
    sql += QStringLiteral("SET ROLE %1;\n").arg(keeper);
    // role_kind is the one column that may be null, since UpgradeScript adds it to a table that
    // has rows.
    sql += QStringLiteral(
        "CREATE TABLE merovan_seal.seals (table_name text NOT NULL, seq bigint NOT NULL, hash text NOT NULL,\n"
        "  sealed_by text NOT NULL, by_analyst boolean NOT NULL, role_kind text, PRIMARY KEY (table_name, seq));\n"
        "REVOKE ALL ON merovan_seal.seals FROM PUBLIC;\n");
    // Stands after the table it writes to and before the append triggers, which call it for each
    // row.
    sql += SealFunction();
    // The parts, by example: h_t('ab') gives 54, then 00000002, then 61 62; h_i(1) gives 49 and
    // eight bytes ending in 01. The length counts UTF-8 bytes, not characters, so "é" has length
    // 2. h_r turns minus zero into zero, as the two compare equal but differ in their bits.
    // refuse_change comes before the tables whose triggers name it. writer holds one row, kept
    // single by its CHECK, with nulls until the first write fills it.
    sql += QStringLiteral(
        // Hash parts: each field with a type letter and its length, so that no two
        // different rows give the same bytes.
        "CREATE FUNCTION merovan.h_b(v text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT\n"
        "SET search_path = pg_catalog AS\n"
        "$$ SELECT int4send(octet_length(convert_to(v, 'UTF8'))) || convert_to(v, 'UTF8') $$;\n"
        "CREATE FUNCTION merovan.h_t(v text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT\n"
        "SET search_path = pg_catalog AS $$ SELECT '\\x54'::bytea || merovan.h_b(v) $$;\n"
        "CREATE FUNCTION merovan.h_i(v bigint) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT\n"
        "SET search_path = pg_catalog AS $$ SELECT '\\x49'::bytea || int8send(v) $$;\n"
        "CREATE FUNCTION merovan.h_r(v double precision) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT\n"
        "SET search_path = pg_catalog AS\n"
        "$$ SELECT '\\x52'::bytea || float8send(CASE WHEN v = 0 THEN 0::double precision ELSE v END) $$;\n"
        "CREATE FUNCTION merovan.h_head(t text, seq bigint, utc text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT\n"
        "SET search_path = pg_catalog AS\n"
        "$$ SELECT merovan.h_b('merovan-server-row/1') || merovan.h_b(t) || int8send(seq) || merovan.h_b(utc) $$;\n"

        "CREATE FUNCTION merovan.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
        "BEGIN\n"
        "  RAISE EXCEPTION 'audit records cannot be changed or deleted (%)', TG_TABLE_NAME USING ERRCODE = '42501';\n"
        "END $$;\n"

        "CREATE TABLE merovan.meta (key text PRIMARY KEY, value text NOT NULL);\n"
        "CREATE TRIGGER meta_no_change BEFORE UPDATE OR DELETE ON merovan.meta FOR EACH ROW "
        "EXECUTE FUNCTION merovan.refuse_change();\n"
        "CREATE TRIGGER meta_no_truncate BEFORE TRUNCATE ON merovan.meta FOR EACH STATEMENT "
        "EXECUTE FUNCTION merovan.refuse_change();\n"

        "CREATE TABLE merovan.writer (id integer PRIMARY KEY CHECK (id = 1), xact xid8, utc_time text,\n"
        "  commit_seq bigint);\n"
        "INSERT INTO merovan.writer (id) VALUES (1);\n");

    // The tables come before the functions below, whose bodies and triggers name them.
    for (const Table* t : ChainedTables())
        sql += CreateTable(*t);
    // writer_state compares the transaction's id with the one in the row. A new transaction sets
    // the time and commit number; later writes of the same one find their own id and reuse both.
    // If the last write was at 12:00:00.500 and the clock now says 12:00:00.300, the rows get
    // 12:00:00.500. Comparing as text works because the format has a fixed width and collation "C"
    // compares bytes. A commit sent twice with the same batch_id fails on commits_batch instead of
    // entering the trail twice.
    sql += QStringLiteral(
        "CREATE INDEX history_commit ON merovan.history (commit_seq);\n"
        "CREATE INDEX events_commit ON merovan.events (commit_seq);\n"
        "CREATE INDEX file_tracking_commit ON merovan.file_tracking (commit_seq);\n"
        "CREATE UNIQUE INDEX data_sets_name ON merovan.data_sets (lower(name));\n"
        "CREATE UNIQUE INDEX commits_batch ON merovan.commits (batch_id) WHERE batch_id <> '';\n"

        // The one lock of every write: the writer row, held until the transaction ends.
        // The first write of a transaction takes the time of all its rows (never before
        // the previous write's) and the number of its first commit.
        "CREATE FUNCTION merovan.writer_state() RETURNS merovan.writer LANGUAGE plpgsql SECURITY DEFINER\n"
        "SET search_path = pg_catalog, pg_temp AS $$\n"
        "DECLARE\n"
        "  w merovan.writer;\n"
        "  now_text text;\n"
        "BEGIN\n"
        "  SELECT * INTO w FROM merovan.writer WHERE id = 1 FOR UPDATE;\n"
        "  IF w.xact IS DISTINCT FROM pg_current_xact_id() THEN\n"
        "    now_text := to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"');\n"
        "    w.utc_time := greatest(now_text COLLATE \"C\", coalesce(w.utc_time, '') COLLATE \"C\");\n"
        "    w.xact := pg_current_xact_id();\n"
        "    SELECT coalesce(max(c.seq), 0) + 1 INTO w.commit_seq FROM merovan.commits c;\n"
        "    UPDATE merovan.writer SET xact = w.xact, utc_time = w.utc_time, commit_seq = w.commit_seq WHERE id = 1;\n"
        "  END IF;\n"
        "  RETURN w;\n"
        "END $$;\n"

        // Whether a batch is in the trail, asked under the lock: a commit under way when
        // the connection went has ended (committed or not) before the answer.
        "CREATE FUNCTION merovan.batch_written(id text) RETURNS boolean LANGUAGE plpgsql SECURITY DEFINER\n"
        "SET search_path = pg_catalog, pg_temp AS $$\n"
        "BEGIN\n"
        "  PERFORM merovan.writer_state();\n"
        "  RETURN EXISTS (SELECT 1 FROM merovan.commits c WHERE c.batch_id = id);\n"
        "END $$;\n"

        "CREATE FUNCTION merovan.require_commit() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER\n"
        "SET search_path = pg_catalog, pg_temp AS $$\n"
        "BEGIN\n"
        "  PERFORM 1 FROM merovan.commits c WHERE c.seq = NEW.commit_seq;\n"
        "  IF NOT FOUND THEN\n"
        "    RAISE EXCEPTION 'records of % were written without their commit', TG_TABLE_NAME USING ERRCODE = '42501';\n"
        "  END IF;\n"
        "  RETURN NULL;\n"
        "END $$;\n");
    // writer_state and require_commit exist by now; the constraint trigger below could not be
    // created without the latter.
    for (const Table* t : ChainedTables()) {
        // Creates the function and its BEFORE INSERT trigger together, so from here on no row
        // enters the table unnumbered.
        sql += AppendFunction(*t);
        if (t->checks == Checks::Record)
            sql += QStringLiteral("CREATE CONSTRAINT TRIGGER %1_in_a_commit AFTER INSERT ON merovan.%1 "
                                  "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION "
                                  "merovan.require_commit();\n")
                       .arg(QLatin1String(t->name));
    }

    // The rights policy (each version kept) and the signers' credentials.
    sql += QStringLiteral(
        "CREATE TABLE merovan.policy (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,\n"
        "  written_at timestamptz NOT NULL DEFAULT clock_timestamp(),\n"
        "  written_by text NOT NULL DEFAULT session_user, policy text NOT NULL);\n"
        "CREATE TRIGGER policy_no_change BEFORE UPDATE OR DELETE ON merovan.policy FOR EACH ROW "
        "EXECUTE FUNCTION merovan.refuse_change();\n"
        "CREATE TRIGGER policy_no_truncate BEFORE TRUNCATE ON merovan.policy FOR EACH STATEMENT "
        "EXECUTE FUNCTION merovan.refuse_change();\n"
        "CREATE TABLE merovan.credentials (user_name text PRIMARY KEY, hash text NOT NULL,\n"
        "  written_at timestamptz NOT NULL DEFAULT clock_timestamp(),\n"
        "  written_by text NOT NULL DEFAULT session_user);\n");
    // Must precede FunctionsScript, whose functions declare variables of the type merovan.attempts
    // and read session_starts.
    sql += StateTables();

    // The place for the zone has no quotes because ZoneLiteral gives either a quoted name or a
    // call. set_up_at ends in Z, so open_session's cast to timestamptz does not depend on the
    // server's zone setting. These rows can be added but not changed afterwards: meta's triggers
    // refuse updates and deletions.
    sql += QStringLiteral("INSERT INTO merovan.meta (key, value) VALUES ('format', '%1'), ('schema', '%2'), "
                          "('store_id', '%3'), ('time_zone', %4), ('clock_skew_seconds', '%5'), "
                          "('late_hours', '%6'), ('set_up_at', to_char(clock_timestamp() AT TIME ZONE 'UTC', "
                          "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'));\n")
               .arg(QLatin1String(kFormat))
               .arg(kSchemaVersion)
               .arg(storeId, ZoneLiteral(timeZone))
               .arg(kClockSkewSeconds)
               .arg(kLateHours);
    // Still under the keeper's role, which is to own these functions; its REVOKEs reach the tables
    // and functions created above, so it comes after them.
    sql += FunctionsScript(cryptoSchema);
    // The connection goes on as the account that ran the script.
    sql += QStringLiteral("RESET ROLE;\n");
    return sql;
}

// Expects a format 2 database: it drops check_credential without IF EXISTS and creates
// merovan_auth, so it stops on a database that lacks the one or has the other. Chained tables
// other than signatures, with their rows, numbers and hashes, stay as they are.
QString UpgradeScript(const QString& cryptoSchema, const QString& timeZone)
{
    const QString keeper = QLatin1String(kKeeperRole);
    QString sql;
    sql += QStringLiteral(
               "CREATE SCHEMA merovan_auth AUTHORIZATION %1;\n"
               "REVOKE ALL ON SCHEMA merovan_auth FROM PUBLIC;\n"
               "ALTER SCHEMA merovan OWNER TO %1;\n"
               "ALTER SCHEMA merovan_seal OWNER TO %1;\n"
               "GRANT USAGE ON SCHEMA %2 TO %1;\n"
               // Everything of the trail becomes the keeper's: the owner role (and the
               // administrators who are its members) no longer owns a table it could
               // turn the triggers of off, nor a function it could rewrite.
               "DO $owners$ DECLARE o record; BEGIN\n"
               "  FOR o IN SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
               "      WHERE n.nspname = 'merovan' AND c.relkind IN ('r', 'p') LOOP\n"
               "    EXECUTE format('ALTER TABLE merovan.%I OWNER TO %1', o.relname);\n"
               "  END LOOP;\n"
               "  FOR o IN SELECT p.oid::regprocedure AS f FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace\n"
               "      WHERE n.nspname = 'merovan' LOOP\n"
               "    EXECUTE format('ALTER FUNCTION %s OWNER TO %1', o.f);\n"
               "  END LOOP;\n"
               "END $owners$;\n"
               "REVOKE ALL ON ALL TABLES IN SCHEMA merovan FROM %3, %4;\n"
               "REVOKE ALL ON ALL FUNCTIONS IN SCHEMA merovan FROM %3, %4;\n"
               "REVOKE ALL ON FUNCTION merovan_seal.seal(text, bigint, text) FROM %3;\n"
               "REVOKE ALL ON SCHEMA %2 FROM %3;\n"
               "DROP FUNCTION merovan.check_credential(text, text);\n"
               "ALTER TABLE merovan_seal.seals ADD COLUMN role_kind text;\n"
               // The rows format 2 sealed: an analyst's stay his; one that was not an
               // analyst's is the account's that wrote it, as its seal names him (an
               // administrator's change recorded through the owner role, which the
               // upgrade's output lists).
               "UPDATE merovan_seal.seals s SET role_kind = CASE WHEN s.by_analyst THEN 'analyst'\n"
               "  WHEN EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = s.sealed_by AND r.rolsuper) THEN 'superuser'\n"
               "  ELSE 'administrator' END;\n")
               .arg(keeper, cryptoSchema, QLatin1String(kOwnerRole), QLatin1String(kAnalystRole));
    // From here on objects are created as the keeper, and the meta table can be altered because
    // the keeper now owns it.
    sql += QStringLiteral("SET ROLE %1;\n").arg(keeper);
    // Replaces the function in place, so the append triggers already there call the new body and
    // begin to record role_kind.
    sql += SealFunction();
    // The one chained table that format 2 did not have; the others are not created again.
    sql += CreateTable(kSignatures);
    // Uses writer_state, the hash functions and the seal as the database has them already.
    sql += AppendFunction(kSignatures);
    // Made before FunctionsScript for the same reason as in SetupScript.
    sql += StateTables();
    // The trigger is off for the one UPDATE of the version and on again straight after; the
    // inserts need no such step, as it does not fire on them. set_up_at becomes the time of the
    // oldest session in the trail, or the present time if there is none, so open_session accepts
    // no start before the trail's own beginning.
    sql += QStringLiteral(
               "ALTER TABLE merovan.meta DISABLE TRIGGER meta_no_change;\n"
               "UPDATE merovan.meta SET value = '%1' WHERE key = 'schema';\n"
               "ALTER TABLE merovan.meta ENABLE TRIGGER meta_no_change;\n"
               "INSERT INTO merovan.meta (key, value) VALUES ('time_zone', %2), ('clock_skew_seconds', '%3'), "
               "('late_hours', '%4'), ('set_up_at', coalesce((SELECT min(utc_time) FROM merovan.sessions), "
               "to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')));\n")
               .arg(kSchemaVersion)
               .arg(ZoneLiteral(timeZone))
               .arg(kClockSkewSeconds)
               .arg(kLateHours);
    // Defines new_check_state, which the next statement calls for each stored credential; without
    // its sequence an account's first password check would fail in check_counter.
    sql += FunctionsScript(cryptoSchema);
    // The check state of every signer that has a credential already.
    sql += QStringLiteral("SELECT merovan.new_check_state(c.user_name) FROM merovan.credentials c;\n");
    // Comes after the check states, since the keeper owns the schema their sequences are created
    // in.
    sql += QStringLiteral("RESET ROLE;\n");
    return sql;
}

// row must hold the table's columns in their order, computed ones such as commit_seq included, but
// without seq, utc_time, prev_hash and hash. table gives just its name; the types come from the
// values, so a value of the wrong Type yields another hash and no error. For the first row
// prevHash is the 64 zeros the trigger uses.
QString RowHash(const Table& table, qint64 seq, const QByteArray& utc, const std::vector<Value>& row,
                const QByteArray& prevHash)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The counterpart of h_b: the length in four bytes, highest first, as int4send writes it, then
    // the bytes. A length of 300 gives 00 00 01 2C. Without it "ab","c" and "a","bc" would feed
    // the same bytes.
    auto bytes = [&h](const QByteArray& b) {
        const quint32 n = static_cast<quint32>(b.size());
        const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        h.addData(QByteArrayView(len, 4));
        h.addData(b);
    };
    // Eight bytes, highest first, like int8send and float8send. Writing them by shifts makes the
    // result independent of the machine's byte order; -1 arrives here as eight bytes FF.
    auto int64 = [&h](quint64 v) {
        char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = char(v >> (56 - 8 * i));
        h.addData(QByteArrayView(b, 8));
    };
    // These four calls repeat h_head. The tag is the same text as in the SQL and has to change
    // there and here together.
    bytes(QByteArrayLiteral("merovan-server-row/1"));
    bytes(QByteArray(table.name));
    int64(static_cast<quint64>(seq));
    bytes(utc);
    // The letter fed before each value is the one h_t, h_i or h_r puts there; text must already be
    // UTF-8, since that is what the server hashes.
    for (const Value& v : row) {
        switch (v.type) {
        case Type::Text:
            h.addData(QByteArrayView("T", 1));
            bytes(v.text);
            break;
        case Type::Int:
            h.addData(QByteArrayView("I", 1));
            int64(static_cast<quint64>(v.integer));
            break;
        case Type::Real: {
            h.addData(QByteArrayView("R", 1));
            // -0.0 == 0.0 is true, so minus zero is replaced by plain zero, as h_r does.
            const double d = v.real == 0.0 ? 0.0 : v.real;
            quint64 bits = 0;
            // Takes the bits of the double unchanged; converting by a cast would turn 1.5 into 1.
            std::memcpy(&bits, &d, sizeof bits);
            int64(bits);
            break;
        }
        }
    }
    // Last and without a type letter, as in the trigger's expression.
    bytes(prevHash);
    // Lower-case hex of 64 characters, the form encode gives on the server, so the two can be
    // compared as text.
    return QString::fromLatin1(h.result().toHex());
}

} // namespace ambrel::server
