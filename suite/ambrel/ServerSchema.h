#pragma once
// The compliance database on a PostgreSQL server: its tables, its roles and the
// functions with which the server itself keeps the trail. Internal to the compliance
// library; the administrator's tool sets it up (ServerAdmin.h).
//
// Everything of the trail belongs to merovan_keeper, a role nobody logs in as and
// nobody is a member of: the schemas "merovan" (the audit tables, the rights policy,
// the signers' credentials), "merovan_seal" (the seals) and "merovan_auth" (the state of
// the password checks). No analyst and no administrator may insert, change or remove a
// row of any of them; each writes only through the keeper's functions (SECURITY
// DEFINER), which stamp the account from session_user and the time from the server's
// clock (ServerFunctions.cpp):
//   open_session     a session of the connected account; its start is the server's
//                    clock, or, for records kept while the server was away, the time of
//                    the oldest of them, no more than late_hours before the server's
//   append_commit    the records of one commit (JSON arrays), in a session of the
//                    connected account, of the workstation and the application the
//                    session was opened for; every action time between the session's
//                    start and the server's clock plus clock_skew_seconds, in the lab's
//                    time zone; no event that claims an electronic signature
//   create_data_set, batch_written
//   begin_check, sign   a signer's password checked by the server (the stored hash never
//                    leaves it) and, when it is right, the signature written naming the
//                    account that was verified and what was signed
//   write_policy, set_credential, unlock, account_state   the administrators'
//
// Audit tables: sessions, commits, history, events, file_tracking, data_sets,
// signatures. Every row carries seq (1, 2, 3, ... per table), utc_time (the time of its
// write, UTC, ISO 8601 with milliseconds), prev_hash and hash (SHA-256, hex, over the
// row and the previous row's hash). A BEFORE INSERT trigger computes them under one
// lock (the row of merovan.writer, held until the transaction ends), together with
// each record's commit and each commit's record counts, and seals the row: the seal
// (merovan_seal.seals) keeps its seq and hash, the account that was connected
// (session_user) and what that account was (analyst, administrator, superuser).
// UPDATE, DELETE and TRUNCATE are refused by triggers to everyone. So what a superuser
// changes is still found by a verification, and what he adds is his.
//
// Other tables: meta (format, schema version, the database's identity, the lab's time
// zone and the limits of the time checks), session_starts (each session's start as the
// server took it), policy (the rights policy, one row per version, the last in force),
// credentials (the signers' bcrypt hashes; nobody reads them but the keeper), attempts
// (every password check: account, workstation, who asked, when; never the password).
//
// Roles: merovan_analyst (a group role: SELECT on the audit tables, meta, policy and
// session_starts; EXECUTE on the analysts' functions), one login role per analyst in that
// group (named as his OS account), merovan_owner (the administrators' group role: the
// same, and the administrators' functions), merovan_keeper.

#include <QByteArray>
#include <QString>
#include <vector>

#include "suite/ambrel/AuditTables.h"

namespace ambrel::server {

inline constexpr const char* kFormat = "merovan-audit-server";
inline constexpr int kSchemaVersion = 3;
inline constexpr const char* kOwnerRole = "merovan_owner";
inline constexpr const char* kAnalystRole = "merovan_analyst";
inline constexpr const char* kKeeperRole = "merovan_keeper";

// The limits of the server's time checks, written into meta when it is set up.
inline constexpr int kClockSkewSeconds = 60;
inline constexpr int kLateHours = 72;

// The event text of an electronic signature; on the server only sign() writes one (in
// its own table), and append_commit refuses an event of that text.
inline constexpr const char* kSignatureEventText = "Electronic signature";

// The column types and columns of the embedded store's tables (AuditTables.h).
using Type = tables::Type;
using Column = tables::Column;

// What the server checks on a table's rows besides the chain.
enum class Checks {
    Session,     // sessions: user_name is session_user
    Commit,      // commits: a session of session_user; record counts computed
    Record,      // history, events, file_tracking: user_name, session; commit_seq computed
    DataSet,     // data_sets: created_by is session_user
    Signature,   // signatures: user_name, session (no commit)
};

struct Table {
    const char* name;
    Checks checks;
    std::vector<Column> columns;   // besides seq, utc_time, prev_hash and hash
};

const std::vector<const Table*>& ChainedTables();
const Table& TableNamed(const char* name);

// Columns the server computes (the client names none of them): seq, utc_time,
// prev_hash, hash, and per table its computed columns.
bool IsComputed(const Table& table, const char* column);

// Why a database of another format (schema) is not read or written, and what to do.
QString FormatRefusal(const QString& where, const QString& schema);
// A database without the compliance schema or its tables (the server's own words given),
// or with tables of something else: why it is no compliance database, and what to do.
QString NotAComplianceDatabaseText(const QString& where, const QString& serverWords);

// The set-up script, run by a superuser in one transaction on an empty database.
// cryptoSchema: the schema of the pgcrypto extension (made when missing); timeZone: the
// lab's time zone (a name the server knows; empty: the server's own).
QString SetupScript(const QString& cryptoSchema, const QString& storeId, const QString& timeZone);

// What makes a database of format 2 one of this format, run by a superuser in one
// transaction: every row kept as it is, the keeper made the owner of everything, the
// analysts' and administrators' direct writes taken away, the functions added. The
// records format 2 had sealed as not an analyst's (an administrator's change written
// through the owner role) become the administrator's, as the seal names him.
QString UpgradeScript(const QString& cryptoSchema, const QString& timeZone);

// The keeper's functions and the grants of format 3 (ServerFunctions.cpp); part of both
// scripts above.
QString FunctionsScript(const QString& cryptoSchema);

// A column's value as stored, for the hash: text as its UTF-8 bytes.
struct Value {
    Type type = Type::Text;
    QByteArray text;
    qint64 integer = 0;
    double real = 0.0;
};

// The hash the server computes for a row (the same bytes as the trigger's).
QString RowHash(const Table& table, qint64 seq, const QByteArray& utc, const std::vector<Value>& row,
                const QByteArray& prevHash);

using tables::kGenesisHash;

} // namespace ambrel::server
