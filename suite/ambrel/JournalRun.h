#pragma once
// What one run of the program (a process) could not write to a trail yet. A commit that
// does not get through leaves its records here, in memory, and in the journal
// (Journal.h), which only holds them for the case that the program ends first. Every
// later commit of any session of the run to that trail writes them first, from memory,
// and so do the program's own retries; the journal's copy of them is never the one that
// counts while the run lives. Internal to the compliance library; safe from any thread.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

#include "suite/ambrel/Journal.h"

namespace ambrel {

// This run of the program. A child made by fork is a run of its own, which keeps
// nothing of its parent's.
QString ThisRun();

struct KeptBatch {
    JournalBatch batch;   // numbered in this run
    bool inJournal = false;   // its line was written to the journal
};

class KeptRecords {
public:
    // What this run keeps for the trail of one journal (one object per journal name for
    // the life of the process).
    static KeptRecords& Of(const QString& journalName);

    // Keeps a batch a commit could not write: numbered in this run, held in memory, and
    // its line appended to the journal (through `held`, the journal a commit holds, when
    // given). False, with *error, when the journal cannot be written: the batch is kept
    // in memory all the same.
    bool Keep(JournalBatch batch, JournalHold* held, QString* error);
    // The same for a save's batch that counts now: its confirmation in the journal
    // carries the numbers.
    bool KeepConfirmed(JournalBatch batch, JournalSave& save, QString* error);

    std::vector<KeptBatch> Batches() const;
    // The batches of these ids reached the trail (or were set aside as refused).
    void Written(const QStringList& ids);
    int RecordCount() const;
    bool IsEmpty() const;
    // Every kept batch is in the journal too (none is held in memory only).
    bool AllInJournal() const;

    // The last attempt to write to this trail from this run: its code (0 when it got
    // through), the store's words, and when.
    void NoteAttempt(long code, const QString& text);
    long LastCode() const;
    QString LastText() const;
    QDateTime LastAttempt() const;

    KeptRecords(QString journalName) : m_journalName(std::move(journalName)) {}
    KeptRecords(const KeptRecords&) = delete;
    KeptRecords& operator=(const KeptRecords&) = delete;

private:
    // Numbers the batch; the caller holds the mutex.
    void Number(JournalBatch& batch);
    // The run's lock file is held while the journal holds batches of the run.
    void HoldRunLock();
    void LetRunLockGo();
    void MarkInJournal(const QString& id, bool inJournal);

    const QString m_journalName;
    mutable std::mutex* m_mutex = new std::mutex;   // never freed: a fork may leave it held
    std::vector<KeptBatch> m_batches;
    int m_next = 1;
    int m_lockFd = -1;
    long m_lastCode = 0;
    QString m_lastText;
    QDateTime m_lastAttempt;
};

// Losses the replay of a journal found (batches removed from its file), for the user;
// each is given once.
void NoteJournalLoss(const QString& text);
QStringList TakeJournalLosses();

} // namespace ambrel
