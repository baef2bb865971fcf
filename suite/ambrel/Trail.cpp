#include "suite/ambrel/Trail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString kNA = QStringLiteral("NA");

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString Text(sqlite3_stmt* st, int i)
{
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    return p ? QString::fromUtf16(p, sqlite3_column_bytes16(st, i) / 2) : QString();
}

// "NA" and empty texts are no value.
QString Value(const QString& s)
{
    return s == kNA ? QString() : s;
}

QString Joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!Value(p).isEmpty())
            kept << p;
    return kept.join(QStringLiteral(" | "));
}

QString Unquoted(QString s)
{
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        return s.mid(1, s.size() - 2);
    return s;
}

long Open(const QString& path, Db* db, QString* error)
{
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("The compliance database %1 does not exist.").arg(QDir::toNativeSeparators(path));
        return AMBREL_E_INIT_FAILED;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    db->reset(raw);
    if (rc != SQLITE_OK) {
        *error = QStringLiteral("The compliance database %1 cannot be opened: %2")
                     .arg(QDir::toNativeSeparators(path), QString::fromUtf8(sqlite3_errmsg(raw)));
        return AMBREL_E_INIT_FAILED;
    }
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT value FROM meta WHERE key = 'format'", -1, &st, nullptr);
    Stmt q(st);
    if (!q || sqlite3_step(st) != SQLITE_ROW || Text(st, 0) != QLatin1String("merovan-audit")) {
        *error = QStringLiteral("The file %1 is not a compliance database.").arg(QDir::toNativeSeparators(path));
        return AMBREL_E_REFUSED;
    }
    return AMBREL_S_OK;
}

QDateTime CommitTime(const QString& utc)
{
    QDateTime t = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(utc, Qt::ISODate);
    // Stored as UTC ("...Z"); a time without its zone is UTC as well.
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC);
    return t.toLocalTime();
}

// Whole, in any case.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool Passes(const AmbrelTrailRecord& r, const AmbrelTrailFilter& f)
{
    if (!f.strUser.isEmpty() && !SameName(r.strUser, f.strUser.trimmed()) && !SameName(r.strFullName, f.strUser.trimmed()))
        return false;
    if (!f.strFile.isEmpty() && !r.strFile.contains(f.strFile.trimmed(), Qt::CaseInsensitive))
        return false;
    if (!f.strComponent.isEmpty() && !r.strComponent.contains(f.strComponent.trimmed(), Qt::CaseInsensitive))
        return false;
    return true;
}

// The part of a table's query that the database decides: data set and time range,
// bound as parameters 1 to 3.
const char* const kWhere = " WHERE (?1 IS NULL OR data_set = ?1) AND (?2 IS NULL OR record_time >= ?2)"
                           " AND (?3 IS NULL OR record_time <= ?3)";

long ReadTable(sqlite3* db, const QString& sql, const AmbrelTrailFilter& filter,
               const std::function<AmbrelTrailRecord(sqlite3_stmt*)>& make, std::vector<AmbrelTrailRecord>* out,
               QString* error)
{
    sqlite3_stmt* raw = nullptr;
    const QString full = sql + QLatin1String(kWhere);
    if (sqlite3_prepare16_v2(db, full.utf16(), -1, &raw, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("Reading the audit trail failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        return AMBREL_E_DATABASE;
    }
    Stmt st(raw);
    if (!filter.strDataSet.isEmpty())
        sqlite3_bind_text16(raw, 1, filter.strDataSet.utf16(), int(filter.strDataSet.size() * 2), SQLITE_TRANSIENT);
    // Record times are OLE dates of local time.
    if (filter.from.isValid())
        sqlite3_bind_double(raw, 2, AmbrelOleDateFromDateTime(filter.from.toLocalTime()));
    if (filter.to.isValid())
        sqlite3_bind_double(raw, 3, AmbrelOleDateFromDateTime(filter.to.toLocalTime()));
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        AmbrelTrailRecord r = make(raw);
        if (Passes(r, filter))
            out->push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("Reading the audit trail failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        return AMBREL_E_DATABASE;
    }
    return AMBREL_S_OK;
}

// The columns every table shares, in this order from column 0.
const char* const kCommon = "seq, commit_seq, record_time, utc_time, user_name, full_name, computer, application, data_set";

void FillCommon(sqlite3_stmt* st, AmbrelTrailRecord& r)
{
    r.nSequence = sqlite3_column_int64(st, 0);
    r.nCommit = sqlite3_column_int64(st, 1);
    r.actionTime = AmbrelDateTimeFromOleDate(sqlite3_column_double(st, 2));
    r.commitTime = CommitTime(Text(st, 3));
    r.strUser = Text(st, 4);
    r.strFullName = Text(st, 5);
    r.strComputer = Text(st, 6);
    r.strApplication = Text(st, 7);
    r.strDataSet = Text(st, 8);
}

} // namespace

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

QString AmbrelTrailRecord::KindText() const
{
    switch (kind) {
    case kHistory: return QStringLiteral("History");
    case kEvent: return QStringLiteral("Event");
    case kFileTracking: return QStringLiteral("File");
    }
    return QString();
}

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
    return QStringLiteral("not checked (error 0x%1)").arg(static_cast<unsigned long>(nVerifyCode), 8, 16, QLatin1Char('0'));
}

QString AmbrelTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

long AmbrelReadTrail(const QString& strPath, const AmbrelTrailFilter& filter, std::vector<AmbrelTrailRecord>* pRecords,
                     QString* pError)
{
    QString dummy;
    QString* error = pError ? pError : &dummy;
    pRecords->clear();
    Db db;
    long rc = Open(strPath, &db, error);
    if (rc != AMBREL_S_OK)
        return rc;
    const QString common = QLatin1String(kCommon);
    rc = ReadTable(db.get(),
                   QStringLiteral("SELECT %1, item, action, old_value, new_value, first_row, last_row, file_name, "
                                  "component, extra1, extra2, extra3 FROM history").arg(common),
                   filter,
                   [](sqlite3_stmt* st) {
                       AmbrelTrailRecord r;
                       r.kind = AmbrelTrailRecord::kHistory;
                       FillCommon(st, r);
                       r.strWhat = Text(st, 9);
                       r.strAction = Text(st, 10);
                       r.strOldValue = Text(st, 11);
                       r.strNewValue = Text(st, 12);
                       const QString first = Value(Text(st, 13)), last = Value(Text(st, 14));
                       r.strRows = first == last || last.isEmpty() ? first : first + QLatin1Char('-') + last;
                       r.strFile = Value(Text(st, 15));
                       r.strComponent = Value(Text(st, 16));
                       r.strDetails = Joined({Text(st, 17), Text(st, 18), Text(st, 19)});
                       return r;
                   },
                   pRecords, error);
    if (rc == AMBREL_S_OK)
        rc = ReadTable(db.get(),
                       QStringLiteral("SELECT %1, event, detail, extra1, extra2 FROM events").arg(common), filter,
                       [](sqlite3_stmt* st) {
                           AmbrelTrailRecord r;
                           r.kind = AmbrelTrailRecord::kEvent;
                           FillCommon(st, r);
                           r.strWhat = Text(st, 9);
                           r.strFile = Unquoted(Text(st, 10));
                           r.strDetails = Joined({Text(st, 11), Text(st, 12)});
                           return r;
                       },
                       pRecords, error);
    if (rc == AMBREL_S_OK)
        rc = ReadTable(db.get(),
                       QStringLiteral("SELECT %1, tracking_action, folder, file_name FROM file_tracking").arg(common),
                       filter,
                       [](sqlite3_stmt* st) {
                           AmbrelTrailRecord r;
                           r.kind = AmbrelTrailRecord::kFileTracking;
                           FillCommon(st, r);
                           const int action = sqlite3_column_int(st, 9);
                           r.strWhat = action == kFileTrackingNew        ? QStringLiteral("File written")
                                       : action == kFileTrackingReplaced ? QStringLiteral("File replaced")
                                                                         : QStringLiteral("File action %1").arg(action);
                           r.strFile = Text(st, 10) + Text(st, 11);
                           return r;
                       },
                       pRecords, error);
    if (rc != AMBREL_S_OK) {
        pRecords->clear();
        return rc;
    }
    // In the order the actions happened; records of one moment in the order of their
    // commits, then of their tables.
    std::stable_sort(pRecords->begin(), pRecords->end(), [](const AmbrelTrailRecord& a, const AmbrelTrailRecord& b) {
        if (a.actionTime != b.actionTime)
            return a.actionTime < b.actionTime;
        if (a.nCommit != b.nCommit)
            return a.nCommit < b.nCommit;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.nSequence < b.nSequence;
    });
    return AMBREL_S_OK;
}

long AmbrelReadTrailSource(const QString& strPath, AmbrelTrailSource* pSource, QString* pError)
{
    QString dummy;
    QString* error = pError ? pError : &dummy;
    *pSource = AmbrelTrailSource();
    pSource->strDatabasePath = strPath;
    Db db;
    const long rc = Open(strPath, &db, error);
    if (rc != AMBREL_S_OK)
        return rc;
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT value FROM meta WHERE key = 'store_id'", -1, &raw, nullptr);
    {
        Stmt st(raw);
        if (st && sqlite3_step(raw) == SQLITE_ROW)
            pSource->strStoreId = Text(raw, 0);
    }
    // The data sets made, and those the records name (a record keeps its data set's name).
    sqlite3_prepare_v2(db.get(),
                       "SELECT name FROM data_sets UNION SELECT data_set FROM history UNION SELECT data_set FROM events "
                       "UNION SELECT data_set FROM file_tracking ORDER BY 1 COLLATE NOCASE",
                       -1, &raw, nullptr);
    {
        Stmt st(raw);
        while (st && sqlite3_step(raw) == SQLITE_ROW)
            if (!Value(Text(raw, 0)).isEmpty())
                pSource->dataSets << Text(raw, 0);
    }
    db.reset();
    pSource->nVerifyCode = CAmbrel::VerifyDatabase(strPath, pSource->verify);
    return AMBREL_S_OK;
}

QStringList AmbrelTrailColumns()
{
    return {QStringLiteral("Time"),      QStringLiteral("Committed"), QStringLiteral("Kind"),
            QStringLiteral("User"),      QStringLiteral("Action"),    QStringLiteral("Item / event"),
            QStringLiteral("Old value"), QStringLiteral("New value"), QStringLiteral("Rows"),
            QStringLiteral("File"),      QStringLiteral("Component"), QStringLiteral("Details"),
            QStringLiteral("Data set"),  QStringLiteral("Computer"),  QStringLiteral("Application"),
            QStringLiteral("Record")};
}

std::vector<int> AmbrelTrailCompactColumns()
{
    return {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}

QStringList AmbrelTrailCells(const AmbrelTrailRecord& r)
{
    return {AmbrelTimeText(r.actionTime),
            AmbrelTimeText(r.commitTime),
            r.KindText(),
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
            QStringLiteral("%1 %2").arg(r.KindText()).arg(r.nSequence)};
}

QByteArray AmbrelTrailCsv(const std::vector<AmbrelTrailRecord>& records)
{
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
            QString cell = cells.at(c).simplified();
            if (maxWidth > 1 && cell.size() > maxWidth)
                cell = cell.left(maxWidth - 1) + QChar(0x2026);
            row << cell;
        }
        rows.push_back(row);
    }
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
            text += i + 1 < columns.size() ? rows[k].at(qsizetype(i)).leftJustified(widths[i]) : rows[k].at(qsizetype(i));
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QLatin1Char('\n');
        if (k == 0) {
            QString rule;
            for (size_t i = 0; i < columns.size(); ++i)
                rule += (i > 0 ? QStringLiteral("  ") : QString()) + QString(widths[i], QLatin1Char('-'));
            out += rule + QLatin1Char('\n');
        }
    }
    return out;
}
