// The rows of the audit log report, read where the session's trail is (the compliance
// server, else the workstation's database) without changing it.
#include "reports/ReportThreads.h"

#include <algorithm>

bool ReadAuditRows(const AmbrelTrailPlace& place, const QString& strDataSet, QList<QStringList>* pRows,
                   QString* pError, int nLimit) {
    pRows->clear();
    if (place.IsEmpty()) {
        *pError = QStringLiteral("No compliance database is in use.");
        return false;
    }
    AmbrelTrailFilter filter;
    filter.strDataSet = strDataSet;
    std::vector<AmbrelTrailRecord> records;
    if (AmbrelTrailReaderFor(place)->Read(filter, &records, pError) != AMBREL_S_OK)
        return false;
    // Changes and events of the data set, newest first.
    std::erase_if(records, [](const AmbrelTrailRecord& r) { return r.kind == AmbrelTrailRecord::kFileTracking; });
    std::stable_sort(records.begin(), records.end(), [](const AmbrelTrailRecord& a, const AmbrelTrailRecord& b) {
        if (a.commitTime != b.commitTime)
            return a.commitTime > b.commitTime;
        return a.nCommit > b.nCommit;
    });
    if (nLimit >= 0 && records.size() > size_t(nLimit))
        records.resize(size_t(nLimit));
    *pRows << QStringList{QStringLiteral("Time (UTC)"), QStringLiteral("User"), QStringLiteral("Kind"),
                          QStringLiteral("What"), QStringLiteral("File"), QStringLiteral("Component")};
    for (const AmbrelTrailRecord& r : records) {
        const bool change = r.kind == AmbrelTrailRecord::kHistory;
        *pRows << QStringList{r.commitTime.toUTC().toString(Qt::ISODateWithMs), r.strUser,
                              change ? QStringLiteral("Change") : QStringLiteral("Event"),
                              change ? QStringLiteral("%1: %2 -> %3").arg(r.strWhat, r.strOldValue, r.strNewValue)
                                     : r.strWhat,
                              r.strFile, r.strComponent};
    }
    return true;
}
