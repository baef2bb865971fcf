/*
 * Reads a compliance trail for display and export: picks a reader for the place named, gathers
 * filtered records from the embedded SQLite database and turns them into cells, CSV or a text
 * table. The file reader opens a database afresh for a reading, reads its tables, then follows the
 * name in its meta table to the archived trail it continues, one database after another. A failure
 * in the first database fails the reading, while one in an archive does not. The column list, the
 * cells and the compact indices share one order, on which both outputs rest.
 */
#include "suite/ambrel/Trail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

#include "suite/ambrel/PgConnection.h"
#include "suite/ambrel/TrailRead.h"

using ambrel::trail::Value;

namespace {

// close_v2 accepts a null handle, and defers the real close when a statement is still unfinalized
// instead of failing.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// Finalizing null does nothing, so a statement whose prepare failed can be wrapped as well and
// then tested for null.
struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// The cell of the current row as UTF-16; an SQL NULL becomes a null QString.
QString Text(sqlite3_stmt* st, int i)
{
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    // The text is fetched first, which converts the cell to UTF-16, so that bytes16 then measures
    // that form; it counts bytes, hence the halving: 8 bytes are 4 code units.
    return p ? QString::fromUtf16(p, sqlite3_column_bytes16(st, i) / 2) : QString();
}

// Lets a table's make function read a row without knowing SQLite. It holds no values: its answers
// change with each step of the statement, and it must not outlive it.
class StmtCells final : public ambrel::trail::Cells {
public:
    explicit StmtCells(sqlite3_stmt* st) : m_st(st) {}
    // The leading :: is needed: inside the class the member hides the free function of the same
    // name.
    QString Text(int column) const override { return ::Text(m_st, column); }
    qint64 Int(int column) const override { return sqlite3_column_int64(m_st, column); }
    double Real(int column) const override { return sqlite3_column_double(m_st, column); }

private:
    sqlite3_stmt* m_st;
};

// Opens the database read-only and proves by its meta table that it is a compliance database. *db
// owns the handle on failure too; *error is written only on failure and must not be null.
long Open(const QString& path, Db* db, QString* error)
{
    // Tested first so that a missing file, or a folder, gets a plain message instead of SQLite's.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("The compliance database %1 does not exist.").arg(QDir::toNativeSeparators(path));
        return AMBREL_E_INIT_FAILED;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the result is looked at: SQLite usually hands out a handle even when opening
    // fails, which must be closed and which carries the error text used below.
    db->reset(raw);
    if (rc != SQLITE_OK) {
        *error = QStringLiteral("The compliance database %1 cannot be opened: %2")
                     .arg(QDir::toNativeSeparators(path), QString::fromUtf8(sqlite3_errmsg(raw)));
        return AMBREL_E_INIT_FAILED;
    }
    // Set before the first query: a reading that meets a lock held by another connection waits up
    // to five seconds before it gives up.
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT value FROM meta WHERE key = 'format'", -1, &st, nullptr);
    Stmt q(st);
    // Opening a file does not yet read it, so a file that is no SQLite database shows itself here.
    // A failed prepare, a missing row and a wrong value all get the same answer.
    if (!q || sqlite3_step(st) != SQLITE_ROW || Text(st, 0) != QLatin1String("merovan-audit")) {
        *error = QStringLiteral("The file %1 is not a compliance database.").arg(QDir::toNativeSeparators(path));
        return AMBREL_E_REFUSED;
    }
    return AMBREL_S_OK;
}

// The part of a table's query that the database decides: data set and time range,
// bound as parameters 1 to 3.
const char* const kWhere = " WHERE (?1 IS NULL OR data_set = ?1) AND (?2 IS NULL OR record_time >= ?2)"
                           " AND (?3 IS NULL OR record_time <= ?3)";

// Appends one table's matching records to *out. Table and column names come from the TableRead
// description; the filter's values are bound. On failure *out may already hold some of the rows,
// so the caller must discard it.
long ReadTable(sqlite3* db, const ambrel::trail::TableRead& table, const AmbrelTrailFilter& filter,
               std::vector<AmbrelTrailRecord>* out, QString* error)
{
    sqlite3_stmt* raw = nullptr;
    const QString full = QStringLiteral("SELECT %1, %2 FROM %3")
                             .arg(QLatin1String(ambrel::trail::kCommonColumns), QLatin1String(table.columns),
                                  QLatin1String(table.table)) +
                         QLatin1String(kWhere);
    // The length -1 makes SQLite read up to the terminating null, which utf16() supplies.
    if (sqlite3_prepare16_v2(db, full.utf16(), -1, &raw, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("Reading the audit trail failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        return AMBREL_E_DATABASE;
    }
    Stmt st(raw);
    // A parameter left unbound is NULL, which makes its "IS NULL" branch in kWhere true and so
    // leaves that part of the filter open. The lengths bound are in bytes, two per UTF-16 unit.
    if (!filter.strDataSet.isEmpty())
        sqlite3_bind_text16(raw, 1, filter.strDataSet.utf16(), int(filter.strDataSet.size() * 2), SQLITE_TRANSIENT);
    // Record times are OLE dates of local time.
    if (filter.from.isValid())
        sqlite3_bind_double(raw, 2, AmbrelOleDateFromDateTime(filter.from.toLocalTime()));
    if (filter.to.isValid())
        sqlite3_bind_double(raw, 3, AmbrelOleDateFromDateTime(filter.to.toLocalTime()));
    // One instance serves the whole loop, since it reads whichever row the statement stands on.
    const StmtCells cells(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        AmbrelTrailRecord r = table.make(cells);
        // The database has narrowed the rows by data set and time only; the rest of the filter is
        // decided here on the finished record.
        if (ambrel::trail::Passes(r, filter))
            out->push_back(std::move(r));
    }
    // The loop ends on any code but SQLITE_ROW. Only SQLITE_DONE means the table was read to its
    // end; anything else must not pass for a shorter trail.
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("Reading the audit trail failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        return AMBREL_E_DATABASE;
    }
    return AMBREL_S_OK;
}

// The archived trail that a trail restarted after a break continues, as its identity
// records it: the archive's path beside it, what the restart found and why; no path when
// it continues none.
struct Continued {
    QString path;
    QString found;
    QString reason;
};

// Reads the link to the previous archive from the open database's meta table. With no such keys,
// or when the query cannot be prepared, the result is empty and the caller's walk ends.
Continued ContinuedBy(sqlite3* db, const QString& path)
{
    Continued c;
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, value FROM meta WHERE key IN ('continues_file', 'continues_found', "
                           "'continues_reason')",
                       -1, &raw, nullptr);
    Stmt st(raw);
    // The rows come in no fixed order, so each value is assigned by its key. The archive's name is
    // resolved against the folder of the database that names it, so a folder moved as a whole
    // keeps its links.
    while (st && sqlite3_step(raw) == SQLITE_ROW) {
        const QString key = Text(raw, 0), value = Text(raw, 1);
        if (key == QLatin1String("continues_file") && !value.isEmpty())
            c.path = QFileInfo(path).dir().filePath(value);
        else if (key == QLatin1String("continues_found"))
            c.found = value;
        else if (key == QLatin1String("continues_reason"))
            c.reason = value;
    }
    return c;
}

// A trail continues at most this many archived ones (a loop of names ends there too).
constexpr int kMaxContinued = 16;

// The embedded database of a workstation, opened read-only for each reading, with the
// archived trails it continues.
class FileTrailReader final : public AmbrelTrailReader {
public:
    explicit FileTrailReader(QString path) : m_path(std::move(path)) {}

    // Walks from the trail to its archives, collecting records, and sorts them at the end, because
    // the walk goes from the newest database to the oldest. pError may be null, pRecords may not.
    long Read(const AmbrelTrailFilter& filter, std::vector<AmbrelTrailRecord>* pRecords, QString* pError) override
    {
        QString dummy;
        QString* error = pError ? pError : &dummy;
        pRecords->clear();
        QString path = m_path;
        // Depth 0 is the trail itself and depths 1 to 16 are archives, so at most 17 databases are
        // read.
        for (int depth = 0; depth <= kMaxContinued && !path.isEmpty(); ++depth) {
            Db db;
            // Gathered apart from *pRecords so that an archive failing at its second table does
            // not leave the records of its first in the answer.
            std::vector<AmbrelTrailRecord> records;
            long rc = Open(path, &db, error);
            // After the first failure the remaining tables are skipped and rc keeps that failure's
            // code.
            for (const ambrel::trail::TableRead& table : ambrel::trail::TableReads())
                if (rc == AMBREL_S_OK)
                    rc = ReadTable(db.get(), table, filter, &records, error);
            if (rc != AMBREL_S_OK) {
                if (depth > 0)
                    break;   // an archive that cannot be read: its source tells
                pRecords->clear();
                return rc;
            }
            for (AmbrelTrailRecord& r : records) {
                // Only records of archives are marked; an empty strTrail is how AmbrelTrailCells
                // knows a record of the trail itself.
                if (depth > 0)
                    r.strTrail = QFileInfo(path).fileName();
                pRecords->push_back(std::move(r));
            }
            // Asked while this database is still open; it closes at the end of the round, before
            // the next one is opened.
            path = ContinuedBy(db.get(), path).path;
        }
        ambrel::trail::SortRecords(*pRecords);
        return AMBREL_S_OK;
    }

    // Describes the trail, then each archive in turn, the most recent first. Only a failure on the
    // trail itself is returned; an unreadable archive is still listed, with its code telling so.
    long ReadSource(AmbrelTrailSource* pSource, QString* pError) override
    {
        QString dummy;
        QString* error = pError ? pError : &dummy;
        *pSource = AmbrelTrailSource();
        Continued next;
        const long rc = ReadOne(m_path, pSource, error, &next);
        if (rc != AMBREL_S_OK)
            return rc;
        // Here depth counts archives alone, so the limit matches that of Read: 16 archives besides
        // the trail.
        for (int depth = 0; depth < kMaxContinued && !next.path.isEmpty(); ++depth) {
            AmbrelTrailSource archive;
            // What was found and why is recorded in the newer trail but describes the older one,
            // so it is set on the archive before that is read.
            archive.strFoundAtRestart = next.found;
            archive.strRestartReason = next.reason;
            const QString path = next.path;
            // Emptied before the call, as ReadOne fills it only after a successful open: an
            // archive that cannot be opened thus ends the walk instead of being read again.
            next = Continued();
            QString why;
            // Whatever kept the archive from being read, this one code is stored, and
            // ContinuesText looks for it. The reason stays in the local text, so the caller's
            // error is not touched on success.
            if (ReadOne(path, &archive, &why, &next) != AMBREL_S_OK)
                archive.nVerifyCode = AMBREL_E_INIT_FAILED;
            pSource->continues.push_back(std::move(archive));
        }
        return AMBREL_S_OK;
    }

private:
    // One database's identity, data sets, check, and the archive it continues.
    static long ReadOne(const QString& path, AmbrelTrailSource* pSource, QString* error, Continued* next)
    {
        pSource->strDatabasePath = path;
        Db db;
        const long rc = Open(path, &db, error);
        if (rc != AMBREL_S_OK)
            return rc;
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT value FROM meta WHERE key = 'store_id'", -1, &raw, nullptr);
        {
            // The block finalizes the statement before raw is used for the next one and before the
            // database is closed.
            Stmt st(raw);
            if (st && sqlite3_step(raw) == SQLITE_ROW)
                pSource->strStoreId = Text(raw, 0);
        }
        // The data sets made, and those the records name (a record keeps its data set's name).
        sqlite3_prepare_v2(db.get(),
                           "SELECT name FROM data_sets UNION SELECT data_set FROM history UNION SELECT data_set FROM "
                           "events UNION SELECT data_set FROM file_tracking ORDER BY 1 COLLATE NOCASE",
                           -1, &raw, nullptr);
        {
            // UNION gives each name once, though many records share it. If the query cannot be
            // prepared, the list stays empty and the reading goes on.
            Stmt st(raw);
            while (st && sqlite3_step(raw) == SQLITE_ROW)
                if (!Value(Text(raw, 0)).isEmpty())
                    pSource->dataSets << Text(raw, 0);
        }
        *next = ContinuedBy(db.get(), path);
        // Closed first, since the check below is given the path and not this connection.
        db.reset();
        // The check's outcome is part of what is reported: a broken chain still makes ReadOne
        // succeed, with the break in nVerifyCode and verify.
        pSource->nVerifyCode = CAmbrel::VerifyDatabase(path, pSource->verify);
        return AMBREL_S_OK;
    }

    QString m_path;
};

} // namespace

namespace ambrel {
// The compliance server's reader (TrailServer.cpp).
std::unique_ptr<AmbrelTrailReader> MakeServerTrailReader(const QString& conninfo, bool administrator);
} // namespace ambrel

QString AmbrelTrailPlace::Describe() const
{
    if (IsServer())
        return QStringLiteral("compliance server (%1)").arg(ambrel::pg::CanonicalConninfo(strServer));
    return QDir::toNativeSeparators(strDatabasePath);
}

// Sets at most one of the two places. "Not in use" outranks both, and a named server outranks a
// database path that is also configured.
AmbrelTrailPlace AmbrelTrailPlaceOf(const AmbrelConfig& config)
{
    AmbrelTrailPlace place;
    if (config.bNotInUse)
        return place;
    if (!config.strServer.isEmpty())
        place.strServer = config.strServer;
    else
        place.strDatabasePath = config.strDatabasePath;
    return place;
}

std::unique_ptr<AmbrelTrailReader> AmbrelTrailReaderFor(const AmbrelTrailPlace& place)
{
    if (place.IsServer())
        return ambrel::MakeServerTrailReader(place.strServer, place.bAdministrator);
    return std::make_unique<FileTrailReader>(place.strDatabasePath);
}

// A field added to the filter has to be tested here and named in Describe, or a narrowed reading
// would be presented as all records.
bool AmbrelTrailFilter::IsEmpty() const
{
    return strDataSet.isEmpty() && strUser.isEmpty() && strFile.isEmpty() && strComponent.isEmpty() &&
           !from.isValid() && !to.isValid();
}

QString AmbrelTrailFilter::Describe() const
{
    QStringList parts;
    if (!strDataSet.isEmpty())
        parts << QStringLiteral("data set %1").arg(strDataSet);
    if (!strUser.isEmpty())
        parts << QStringLiteral("user %1").arg(strUser);
    if (!strFile.isEmpty())
        parts << QStringLiteral("file containing %1").arg(strFile);
    if (!strComponent.isEmpty())
        parts << QStringLiteral("component containing %1").arg(strComponent);
    if (from.isValid())
        parts << QStringLiteral("from %1").arg(AmbrelTimeText(from));
    if (to.isValid())
        parts << QStringLiteral("to %1").arg(AmbrelTimeText(to));
    return parts.isEmpty() ? QStringLiteral("all records") : parts.join(QStringLiteral("; "));
}

// The extern declaration in Trail.h gives this constant external linkage; a const at this scope
// would otherwise be private to this source.
const QString kAmbrelSignatureEvent = QStringLiteral("Electronic signature");

// Writes the form that AmbrelSignatureSigner takes apart again, so the separators " (", ")" and ":
// " must change in both together.
QString AmbrelSignatureDetail(const QString& strUser, const QString& strPrintedName, const QString& strMeaning)
{
    QString text = strUser;
    if (!strPrintedName.isEmpty() && strPrintedName != strUser)
        text += QStringLiteral(" (%1)").arg(strPrintedName);
    if (!strMeaning.isEmpty())
        text += QStringLiteral(": ") + strMeaning;
    return text;
}

// Takes "rroe (Rick Roe): Approved" apart: the account ends at index 4, the name starts at 6, "):
// " is found at 14, and the 8 characters between are the name. On false neither output is touched.
bool AmbrelSignatureSigner(const QString& strDetail, QString* pUser, QString* pPrintedName)
{
    // An account holds neither a space nor a colon: it ends at the first of them.
    const QString text = strDetail.trimmed();
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char(' ') && text[end] != QLatin1Char(':'))
        ++end;
    // Nothing stands before the first separator: the text is empty or starts with a colon.
    if (end == 0)
        return false;
    *pUser = text.left(end);
    pPrintedName->clear();
    if (text.mid(end).startsWith(QLatin1String(" ("))) {
        // The name runs to the parenthesis that ends it: before the meaning, or at the end.
        qsizetype close = text.indexOf(QLatin1String("): "), end + 2);
        // Without a meaning there is no "): ", so a parenthesis at the very end closes the name.
        // In "rroe (Rick Roe (QA)): Approved" the inner parenthesis is followed by another, not a
        // colon, and stays in the name.
        if (close < 0 && text.endsWith(QLatin1Char(')')))
            close = text.size() - 1;
        // Empty parentheses put close exactly at end + 2 and give no name.
        if (close > end + 2)
            *pPrintedName = text.mid(end + 2, close - end - 2);
    }
    return true;
}

QString AmbrelTrailRecord::KindText() const
{
    switch (kind) {
    case kHistory: return QStringLiteral("History");
    case kEvent: return QStringLiteral("Event");
    case kFileTracking: return QStringLiteral("File");
    }
    return QString();
}

// A full name equal to the account is not repeated, so "anna (anna)" does not appear.
QString AmbrelTrailRecord::UserText() const
{
    if (Value(strFullName).isEmpty() || strFullName == strUser)
        return strUser;
    return QStringLiteral("%1 (%2)").arg(strFullName, strUser);
}

QString AmbrelTrailSource::VerifyText() const
{
    if (nVerifyCode == AMBREL_S_OK)
        return QStringLiteral("intact (%1 records checked)").arg(verify.nRowsChecked);
    if (nVerifyCode == AMBREL_E_CHAIN_BROKEN)
        return QStringLiteral("BROKEN in table %1 at record %2: %3").arg(verify.strTable).arg(verify.nSequence).arg(verify.strProblem);
    // Any other code means no verdict on the trail; it is shown in hexadecimal, padded to eight
    // digits, so 5 reads 0x00000005.
    return QStringLiteral("not checked (error 0x%1)").arg(static_cast<unsigned long>(nVerifyCode), 8, 16, QLatin1Char('0'));
}

QStringList AmbrelTrailSource::ContinuesText() const
{
    QStringList lines;
    // The five texts go into one arg call, which replaces all markers in a single pass: a "%1"
    // typed in an administrator's reason is kept as text.
    for (const AmbrelTrailSource& a : continues)
        lines << QStringLiteral("the archived trail %1 (identity %2), restarted after a break (found: %3; "
                                "reason: %4): %5")
                     .arg(QFileInfo(a.strDatabasePath).fileName(),
                          a.strStoreId.isEmpty() ? QStringLiteral("unknown") : a.strStoreId, a.strFoundAtRestart,
                          a.strRestartReason.isEmpty() ? QStringLiteral("none given") : a.strRestartReason,
                          a.nVerifyCode == AMBREL_E_INIT_FAILED ? QStringLiteral("the archive cannot be read")
                                                                : a.VerifyText());
    return lines;
}

// The offset is the one in force at the time shown, not today's, so summer and winter records
// differ in it.
QString AmbrelTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is taken off before dividing and written separately: -12600 seconds are 210
    // minutes, shown as -03:30.
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

long AmbrelReadTrail(const QString& strPath, const AmbrelTrailFilter& filter, std::vector<AmbrelTrailRecord>* pRecords,
                     QString* pError)
{
    return FileTrailReader(strPath).Read(filter, pRecords, pError);
}

long AmbrelReadTrailSource(const QString& strPath, AmbrelTrailSource* pSource, QString* pError)
{
    return FileTrailReader(strPath).ReadSource(pSource, pError);
}

// The order is a contract: AmbrelTrailCells must give its 16 cells in the same order, and
// AmbrelTrailCompactColumns names columns by their position here.
QStringList AmbrelTrailColumns()
{
    return {QStringLiteral("Time"),      QStringLiteral("Committed"), QStringLiteral("Kind"),
            QStringLiteral("User"),      QStringLiteral("Action"),    QStringLiteral("Item / event"),
            QStringLiteral("Old value"), QStringLiteral("New value"), QStringLiteral("Rows"),
            QStringLiteral("File"),      QStringLiteral("Component"), QStringLiteral("Details"),
            QStringLiteral("Data set"),  QStringLiteral("Computer"),  QStringLiteral("Application"),
            QStringLiteral("Record")};
}

// Leaves out Committed (1) and the last four: Data set, Computer, Application and Record (12 to
// 15). Inserting a column above means renumbering these.
std::vector<int> AmbrelTrailCompactColumns()
{
    return {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}

// A record's number counts within one table of one database, so "Event 12" can occur in the trail
// and in an archive; the archive's file name before it tells them apart.
QStringList AmbrelTrailCells(const AmbrelTrailRecord& r)
{
    return {AmbrelTimeText(r.actionTime),
            AmbrelTimeText(r.commitTime),
            r.strTrail.isEmpty() ? r.KindText() : r.KindText() + QStringLiteral(" (archived)"),
            r.UserText(),
            r.strAction,
            r.strWhat,
            r.strOldValue,
            r.strNewValue,
            r.strRows,
            r.strFile,
            r.strComponent,
            r.strDetails,
            r.strDataSet,
            r.strComputer,
            r.strApplication,
            r.strTrail.isEmpty() ? QStringLiteral("%1 %2").arg(r.KindText()).arg(r.nSequence)
                                 : QStringLiteral("%1: %2 %3").arg(r.strTrail, r.KindText()).arg(r.nSequence)};
}

QByteArray AmbrelTrailCsv(const std::vector<AmbrelTrailRecord>& records)
{
    // Every cell is quoted, so commas and line breaks inside it need no other care; a quote within
    // is doubled: say "hi" becomes "say ""hi""". The cell is taken by value because replace
    // changes it.
    const auto line = [](const QStringList& cells) {
        QStringList quoted;
        for (QString c : cells)
            quoted << QLatin1Char('"') + c.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    };
    QByteArray out = line(AmbrelTrailColumns());
    for (const AmbrelTrailRecord& r : records)
        out += line(AmbrelTrailCells(r));
    return out;
}

// Builds all rows first, the header as row 0, because a column's width is known only once its
// longest cell is.
QString AmbrelTrailTable(const std::vector<AmbrelTrailRecord>& records, int maxWidth)
{
    const std::vector<int> columns = AmbrelTrailCompactColumns();
    const QStringList header = AmbrelTrailColumns();
    std::vector<QStringList> rows;
    QStringList head;
    for (int c : columns)
        head << header.at(c);
    rows.push_back(head);
    for (const AmbrelTrailRecord& r : records) {
        const QStringList cells = AmbrelTrailCells(r);
        QStringList row;
        for (int c : columns) {
            // Line breaks and runs of blanks become single spaces, which keeps a record on one
            // line.
            QString cell = cells.at(c).simplified();
            // The ellipsis counts towards the width: at 28, a cell of 30 characters keeps 27 and
            // gains one. A maxWidth of 1 or less turns cutting off, and headings are not cut.
            if (maxWidth > 1 && cell.size() > maxWidth)
                cell = cell.left(maxWidth - 1) + QChar(0x2026);
            row << cell;
        }
        rows.push_back(row);
    }
    // Headings count too, so a column of empty cells is still as wide as its title.
    std::vector<qsizetype> widths(columns.size(), 0);
    for (const QStringList& row : rows)
        for (size_t i = 0; i < columns.size(); ++i)
            widths[i] = std::max(widths[i], row.at(qsizetype(i)).size());
    QString out;
    for (size_t k = 0; k < rows.size(); ++k) {
        QString text;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += QStringLiteral("  ");
            // The last column is not padded, as nothing follows it.
            text += i + 1 < columns.size() ? rows[k].at(qsizetype(i)).leftJustified(widths[i]) : rows[k].at(qsizetype(i));
        }
        // Empty cells at the end of a row would otherwise leave their padding behind.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QLatin1Char('\n');
        // The rule of dashes follows the header alone and shares the columns' widths and two-space
        // gaps; with no records the table is just these two lines.
        if (k == 0) {
            QString rule;
            for (size_t i = 0; i < columns.size(); ++i)
                rule += (i > 0 ? QStringLiteral("  ") : QString()) + QString(widths[i], QLatin1Char('-'));
            out += rule + QLatin1Char('\n');
        }
    }
    return out;
}
