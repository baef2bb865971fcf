/*
 * Turns database rows into AmbrelTrailRecord values, then filters and sorts them. A reader goes
 * through TableReads(), selects kCommonColumns followed by the entry's own columns, and hands each
 * row to the entry's make function. That function fills columns 0 to 8 through FillCommon and
 * reads its own from column 9 on. Passes and SortRecords work on the finished records alone, so
 * they act alike whichever database answered.
 */
#include "suite/ambrel/TrailRead.h"

#include <QStringList>

#include <algorithm>

namespace ambrel::trail {
namespace {

const QString kNA = QStringLiteral("NA");

QString Joined(const QStringList& parts)
{
    // Parts that are "NA" or empty leave no separator behind: {"a", "NA", "b"} gives "a | b".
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

QDateTime CommitTime(const QString& utc)
{
    QDateTime t = QDateTime::fromString(utc, Qt::ISODateWithMs);
    // Text that fits neither form stays an invalid time through toLocalTime, and the record
    // carries it so.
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

void FillCommon(const Cells& row, AmbrelTrailRecord& r)
{
    r.nSequence = row.Int(0);
    r.nCommit = row.Int(1);
    r.actionTime = AmbrelDateTimeFromOleDate(row.Real(2));
    r.commitTime = CommitTime(row.Text(3));
    r.strUser = row.Text(4);
    r.strFullName = row.Text(5);
    r.strComputer = row.Text(6);
    r.strApplication = row.Text(7);
    r.strDataSet = row.Text(8);
}

// Column numbers here are 9 plus the place in the "history" list of TableReads: item is 9, extra3
// is 19.
AmbrelTrailRecord History(const Cells& row)
{
    AmbrelTrailRecord r;
    r.kind = AmbrelTrailRecord::kHistory;
    FillCommon(row, r);
    r.strWhat = row.Text(9);
    r.strAction = row.Text(10);
    r.strOldValue = row.Text(11);
    r.strNewValue = row.Text(12);
    const QString first = Value(row.Text(13)), last = Value(row.Text(14));
    // A single row is shown once: 3 and 7 give "3-7", while 3 and 3, or 3 and "NA", give "3".
    r.strRows = first == last || last.isEmpty() ? first : first + QLatin1Char('-') + last;
    r.strFile = Value(row.Text(15));
    r.strComponent = Value(row.Text(16));
    r.strDetails = Joined({row.Text(17), row.Text(18), row.Text(19)});
    return r;
}

AmbrelTrailRecord Event(const Cells& row)
{
    AmbrelTrailRecord r;
    r.kind = AmbrelTrailRecord::kEvent;
    FillCommon(row, r);
    r.strWhat = row.Text(9);
    r.strFile = Unquoted(row.Text(10));
    r.strDetails = Joined({row.Text(11), row.Text(12)});
    // A signature's record is the session user's; the signer is named in its last text.
    if (r.strWhat == kAmbrelSignatureEvent)
        AmbrelSignatureSigner(row.Text(12), &r.strSigner, &r.strSignerName);
    return r;
}

AmbrelTrailRecord FileRecord(const Cells& row)
{
    AmbrelTrailRecord r;
    r.kind = AmbrelTrailRecord::kFileTracking;
    FillCommon(row, r);
    const qint64 action = row.Int(9);
    // An action with neither known code still shows its number instead of being dropped.
    r.strWhat = action == kFileTrackingNew        ? QStringLiteral("File written")
                : action == kFileTrackingReplaced ? QStringLiteral("File replaced")
                                                  : QStringLiteral("File action %1").arg(action);
    r.strFile = row.Text(10) + row.Text(11);
    return r;
}

} // namespace

const std::vector<TableRead>& TableReads()
{
    // Each column list and its make function belong together: a column added, removed or moved
    // here shifts the numbers the function reads by.
    static const std::vector<TableRead> reads = {
        {"history",
         "item, action, old_value, new_value, first_row, last_row, file_name, component, extra1, extra2, extra3",
         &History},
        {"events", "event, detail, extra1, extra2", &Event},
        {"file_tracking", "tracking_action, folder, file_name", &FileRecord},
    };
    return reads;
}

QString Value(const QString& s)
{
    return s == kNA ? QString() : s;
}

bool Passes(const AmbrelTrailRecord& r, const AmbrelTrailFilter& f)
{
    // A user's records, and the signatures the user gave in another's session.
    const QString user = f.strUser.trimmed();
    const auto names = [&](const QString& account, const QString& fullName) {
        return SameName(account, user) || SameName(fullName, user);
    };
    // The user must match a whole account or full name, while file and component match on any part
    // of the text.
    if (!user.isEmpty() && !names(r.strUser, r.strFullName) && !names(r.strSigner, r.strSignerName))
        return false;
    if (!f.strFile.isEmpty() && !r.strFile.contains(f.strFile.trimmed(), Qt::CaseInsensitive))
        return false;
    if (!f.strComponent.isEmpty() && !r.strComponent.contains(f.strComponent.trimmed(), Qt::CaseInsensitive))
        return false;
    return true;
}

void SortRecords(std::vector<AmbrelTrailRecord>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const AmbrelTrailRecord& a, const AmbrelTrailRecord& b) {
        // Sequence numbers are compared last, between records of one kind, because each table is
        // read with its own seq.
        if (a.actionTime != b.actionTime)
            return a.actionTime < b.actionTime;
        if (a.nCommit != b.nCommit)
            return a.nCommit < b.nCommit;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.nSequence < b.nSequence;
    });
}

} // namespace ambrel::trail
