#pragma once
// The compliance database on a PostgreSQL server: its tables, its roles and the
// functions with which the server itself keeps the trail. Internal to the compliance
// library; the administrator's tool sets it up (ServerAdmin.h).
//
// Schema "merovan", owned by the role merovan_owner:
//   sessions, commits, history, events, file_tracking, data_sets  the audit tables;
//       every row carries seq (1, 2, 3, ... per table), utc_time (the time of its
//       write, UTC, ISO 8601 with milliseconds), prev_hash and hash (SHA-256, hex, over
//       the row and the previous row's hash). A BEFORE INSERT trigger (a SECURITY
//       DEFINER function of the owner) computes them under one lock (the row of
//       merovan.writer, held until the transaction ends), together with each record's
//       commit and each commit's record counts: a client that names any of them is
//       refused. The trigger refuses a record, session or data set whose user is not
//       the connection's session_user, and a record whose session is another user's.
//       Records without their commit row are refused when the transaction commits.
//       UPDATE, DELETE and TRUNCATE are refused by triggers to everyone.
//   meta             format, schema version and the database's identity (store_id)
//   policy           the rights policy, one row per version (the last in force)
//   credentials      the signers' password hashes (bcrypt, "$2a$"); no analyst reads
//                    them: check_credential(account, password) answers yes or no, after
//                    a pause when it is no
//   writer           the lock and the state of the transaction that writes now
// Schema "merovan_seal", owned by merovan_keeper (a role nobody logs in as): seals, the
// seq and hash of every audit row with the account that was connected when it was
// written (sealed_by, the session_user) and whether that account was an analyst
// (by_analyst). Only the keeper's function seal() writes them, called by the append
// triggers; the owner role may call it but neither change nor remove a seal, nor say
// who sealed. So records changed, removed or cut from the end by someone who owns the
// audit tables are still found by a verification, and so are rows added in another's
// name (their seal names the administrator who added them).
//
// Roles: merovan_analyst (a group role: SELECT and INSERT on the audit tables, SELECT
// on meta and policy, EXECUTE on check_credential; nothing else), one login role per
// analyst in that group (named as his OS account), merovan_owner (no login; the
// administrators' roles are its members).

#include <QByteArray>
#include <QString>
#include <vector>

#include "suite/ambrel/AuditTables.h"

namespace ambrel::server {

inline constexpr const char* kFormat = "merovan-audit-server";
inline constexpr int kSchemaVersion = 2;
inline constexpr const char* kOwnerRole = "merovan_owner";
inline constexpr const char* kAnalystRole = "merovan_analyst";
inline constexpr const char* kKeeperRole = "merovan_keeper";

// The column types and columns of the embedded store's tables (AuditTables.h).
using Type = tables::Type;
using Column = tables::Column;

// What the server checks on a table's rows besides the chain.
enum class Checks {
    Session,   // sessions: user_name is session_user
    Commit,    // commits: a session of session_user; record counts computed
    Record,    // history, events, file_tracking: user_name, session; commit_seq computed
    DataSet,   // data_sets: created_by is session_user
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
// cryptoSchema: the schema of the pgcrypto extension (made when missing).
QString SetupScript(const QString& cryptoSchema, const QString& storeId);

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
