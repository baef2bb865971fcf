#pragma once
// What both trail readers (the embedded database's and the compliance server's) share:
// the columns each table is read with, a record made from one row of them whichever
// database answered, the filter's parts that are not SQL's, and the order the records
// are shown in. Internal to the compliance library.

#include <QString>
#include <vector>

#include "suite/ambrel/Trail.h"

namespace ambrel::trail {

// One row of a reading, whichever database it came from.
class Cells {
public:
    virtual ~Cells() = default;
    virtual QString Text(int column) const = 0;
    virtual qint64 Int(int column) const = 0;
    virtual double Real(int column) const = 0;
};

// The columns every table is read with first, in this order from column 0.
inline constexpr const char* kCommonColumns =
    "seq, commit_seq, record_time, utc_time, user_name, full_name, computer, application, data_set";

struct TableRead {
    const char* table;
    const char* columns;   // after kCommonColumns
    AmbrelTrailRecord (*make)(const Cells& row);
};
// History, events, file tracking.
const std::vector<TableRead>& TableReads();

// "NA" and empty texts are no value.
QString Value(const QString& s);

// The parts of the filter the query leaves to the reader (user, file, component).
bool Passes(const AmbrelTrailRecord& record, const AmbrelTrailFilter& filter);

// In the order the actions happened; records of one moment in the order of their
// commits, then of their tables.
void SortRecords(std::vector<AmbrelTrailRecord>& records);

} // namespace ambrel::trail
