#pragma once
// The local journal of event records that could not be written to the compliance
// database (busy, gone, refusing writes). One file per user and database, JSON lines,
// each line flushed to the disk before the call returns. The next commit that gets
// through to that database writes the journal's records first, in the same
// transaction, and empties the journal.

#include <QLockFile>
#include <QString>
#include <memory>
#include <vector>

#include "suite/ambrel/AuditRecords.h"

namespace ambrel {

// The journal file of a database (in the user's data folder, below the profile root
// when the profile is redirected).
QString JournalPath(const QString& databasePath);

// Appends the records; false with a reason when the journal cannot be written.
bool AppendToJournal(const QString& databasePath, const std::vector<DBEventRecord>& records, QString* error);

// Holds the journal of a database locked for the duration of one commit.
class JournalHold {
public:
    explicit JournalHold(const QString& databasePath);
    ~JournalHold();
    JournalHold(const JournalHold&) = delete;
    JournalHold& operator=(const JournalHold&) = delete;

    // The journaled records (empty when there is no journal).
    const std::vector<DBEventRecord>& Records() const { return m_records; }
    // After the commit that wrote them: the journal is removed.
    void Clear();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::vector<DBEventRecord> m_records;
};

// True the first time it is asked since the last write that got through (so that the
// user is told of a connection that is down once, not at every record).
bool FirstConnectionDownNotice();
// A write got through.
void ConnectionBack();

} // namespace ambrel
