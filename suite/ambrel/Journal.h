#pragma once
// The local journal of audit records that have not reached the compliance database
// yet: the program's retry buffer on the disk. A program run keeps what a commit could
// not write (the database busy, gone, refusing writes, or its trail broken) in memory
// and writes it here too, so that an end or a kill of the program loses nothing; and
// the records of a save go here before the saved file replaces the old one. One file
// per user and database, in the user's own data folder; JSON lines, each flushed to the
// disk before the call returns.
//
// A line is a batch of records with an id of its own (history, events, file tracking),
// or the confirmation or the dropping of a save's batch. A save's batch counts only once
// the save is known to have happened: confirmed, or, when the saving process was killed
// before it could say, found true by the file it names (its content's SHA-256). While
// the saving process lives, its batch is left alone.
//
// Each batch a run keeps is numbered in that run (1, 2, ...; a save's batch when it is
// confirmed) and names the lowest number of the run still unwritten when it was kept, so
// that a batch removed from the file is found out when the journal is replayed. The
// batches of a run that is still going (it holds a lock file of its own) are its own to
// write, from its memory; those of a run that ended are written by the next commit that
// gets through, each as a commit of its own whose kind names the batch ("journal
// <id>"), in the same transaction as its own records; a batch already in the trail (the
// process was killed after that commit, before the journal was emptied) is not written
// twice.

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "suite/ambrel/AuditRecords.h"

namespace ambrel {

// The user's folder of journals (below the profile root when the profile is redirected).
QString JournalFolder();
// The journal file of a database: an embedded database's file, or the name of a
// compliance server (ServerJournalName).
QString JournalPath(const QString& databasePath);
// The name a compliance server's journal is known by (its connection string, in the
// one spelling the program gives it).
QString ServerJournalName(const QString& conninfo);

// Records that wait in the journal.
struct JournalBatch {
    QString id;   // empty for a line written by an older version (one event)
    // The program run that kept it and its number in that run (0: not numbered, a line
    // of an older version or a save not yet confirmed), with the lowest number of that
    // run still unwritten when it was kept.
    QString run;
    int number = 0;
    int first = 0;
    std::vector<DBHistoryRecord> history;
    std::vector<DBEventRecord> events;
    std::vector<DBFileTrackingRecord> fileTracking;
    bool IsEmpty() const { return history.empty() && events.empty() && fileTracking.empty(); }
};

// A new batch id.
QString NewJournalBatchId();

// Batches the compliance database refused for their own records (a record in another
// user's name): taken out of the journal, so that they no longer stop every later
// commit, and kept in a file beside it (the journal's name with ".refused"), for an
// administrator to look at. One JSON line a batch, with the store's reason and the time
// it was set aside; the file is replaced whole (flushed to the disk) at each addition,
// with the journal's permissions.
QString RefusedBatchesPath(const QString& databasePath);
struct RefusedBatch {
    JournalBatch batch;
    QString reason;
    QString setAside;   // UTC, ISO 8601
};
std::vector<RefusedBatch> ReadRefusedBatches(const QString& databasePath);
// Adds a batch; one whose id is there already is not added twice.
bool SetAsideRefused(const QString& databasePath, const JournalBatch& batch, const QString& reason, QString* error);

// Appends a batch that counts at once; false with a reason when the journal cannot be
// written.
bool AppendToJournal(const QString& databasePath, const JournalBatch& batch, QString* error);

// The lock file a program run holds while its kept batches are in the journal.
QString RunLockPath(const QString& databasePath, const QString& run);

// Numbers missing from the batches of one run in the journal: each was kept by the run
// and is no longer there (removed from the file by hand).
struct JournalGap {
    QString run;
    std::vector<int> missing;
    int last = 0;   // the highest number of the run found
};

// A save in progress: its batch is in the journal, and the saving process holds the
// batch's lock until it ends the save (a kill lets it go).
class JournalSave {
public:
    JournalSave() = default;
    ~JournalSave();
    JournalSave(const JournalSave&) = delete;
    JournalSave& operator=(const JournalSave&) = delete;

    // Writes the batch as the save of `path`, whose new content has this SHA-256.
    bool Begin(const QString& databasePath, const JournalBatch& batch, const QString& path,
               const QByteArray& sha256, QString* error);
    // The file was written (confirmed: the batch counts, with the run's number and
    // first unwritten number of the batch given) or not (dropped).
    bool End(bool bWritten, QString* error, const JournalBatch* numbered = nullptr);
    QString Id() const { return m_id; }
    bool IsOpen() const { return m_lockFd >= 0; }

private:
    QString m_databasePath;
    QString m_id;
    QString m_lockPath;
    int m_lockFd = -1;
};

// Holds the journal of a database locked for the duration of one commit.
class JournalHold {
public:
    // ownRun: the run of the caller, whose batches it holds in memory.
    explicit JournalHold(const QString& databasePath, const QString& ownRun = QString());
    ~JournalHold();
    JournalHold(const JournalHold&) = delete;
    JournalHold& operator=(const JournalHold&) = delete;

    // The batches that count, oldest first (empty when there is no journal).
    const std::vector<JournalBatch>& Batches() const { return m_batches; }
    // Of those, the ones a commit writes from here: batches of runs that ended (or of no
    // run); a run that is still going, the caller's included, writes its own.
    bool IsToReplay(size_t index) const { return index < m_replay.size() && m_replay[index]; }
    // The numbers missing from the batches of runs that ended.
    std::vector<JournalGap> Gaps() const;
    // The ids of the batches of the caller's own run that are in the file.
    QStringList OwnIds() const;
    // After the commit that wrote the batches of these ids: the journal keeps every other
    // batch and the saves still in progress (it is removed when nothing is left).
    void Clear(const QStringList& written);
    // After a commit that did not get through: appends a batch that counts at once, under
    // the lock this hold has (a second lock of the same process would wait for itself).
    bool Append(const JournalBatch& batch, QString* error);
    // After a commit the store refused for the records of Batches()[index]: that batch
    // goes to the refused batches (SetAsideRefused), then out of the journal.
    bool SetAside(size_t index, const QString& reason, QString* error);

private:
    QString m_databasePath;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QString m_ownRun;
    std::vector<JournalBatch> m_batches;
    std::vector<bool> m_replay;             // each batch: written from here
    std::vector<QByteArray> m_batchLines;   // each batch's line in the file
    QList<QByteArray> m_keep;   // lines of saves in progress
    QStringList m_staleLocks;   // lock files of saves that ended with their process
    QStringList m_endedRuns;    // runs whose lock file is not held
    bool m_changed = false;     // resolved saves or unreadable lines: the file is rewritten
};

// True the first time it is asked since the last write that got through (so that the
// user is told of a connection that is down once, not at every record).
bool FirstConnectionDownNotice();
// A write got through.
void ConnectionBack();

} // namespace ambrel
