#include "suite/ambrel/JournalRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambrel {
namespace {

struct Registry {
    pid_t pid = 0;
    QString run;
    std::map<QString, KeptRecords*> kept;
    QStringList losses;
};

std::mutex& RegistryMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

// The run's registry; a child made by fork starts one of its own (its parent's records
// are the parent's to write, and its parent's objects are left alone).
Registry& TheRegistry()
{
    static Registry* r = nullptr;
    if (!r || r->pid != ::getpid()) {
        r = new Registry;
        r->pid = ::getpid();
        r->run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return *r;
}

int RecordsOf(const JournalBatch& b)
{
    return static_cast<int>(b.history.size() + b.events.size() + b.fileTracking.size());
}

} // namespace

QString ThisRun()
{
    std::lock_guard lock(RegistryMutex());
    return TheRegistry().run;
}

KeptRecords& KeptRecords::Of(const QString& journalName)
{
    std::lock_guard lock(RegistryMutex());
    Registry& r = TheRegistry();
    KeptRecords*& kept = r.kept[journalName];
    if (!kept)
        kept = new KeptRecords(journalName);   // lives as long as the process
    return *kept;
}

void KeptRecords::Number(JournalBatch& batch)
{
    batch.run = ThisRun();
    batch.number = m_next++;
    batch.first = batch.number;
    for (const KeptBatch& k : m_batches)
        if (k.batch.number > 0)
            batch.first = std::min(batch.first, k.batch.number);
    if (batch.id.isEmpty())
        batch.id = NewJournalBatchId();
}

void KeptRecords::HoldRunLock()
{
    if (m_lockFd >= 0)
        return;
    const QString path = RunLockPath(m_journalName, ThisRun());
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Another process removes the file of a run it found ended only while it holds its
    // lock; a file removed between this open and this lock is opened anew.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        struct stat locked {}, named {};
        if (::fstat(fd, &locked) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
            locked.st_ino == named.st_ino && locked.st_dev == named.st_dev) {
            m_lockFd = fd;
            return;
        }
        ::close(fd);
    }
}

void KeptRecords::LetRunLockGo()
{
    if (m_lockFd < 0)
        return;
    QFile::remove(RunLockPath(m_journalName, ThisRun()));
    ::close(m_lockFd);
    m_lockFd = -1;
}

bool KeptRecords::Keep(JournalBatch batch, JournalHold* held, QString* error)
{
    if (batch.IsEmpty())
        return true;
    // The batch is kept before its line is written, and the mutex is not held while the
    // line waits for the journal's lock (a commit that holds it reads what is kept).
    {
        std::lock_guard lock(*m_mutex);
        Number(batch);
        // The lock before the line: a line of a run without its lock is another's to write.
        HoldRunLock();
        m_batches.push_back(KeptBatch{batch, false});
    }
    const bool written = held ? held->Append(batch, error) : AppendToJournal(m_journalName, batch, error);
    MarkInJournal(batch.id, written);
    return written;
}

bool KeptRecords::KeepConfirmed(JournalBatch batch, JournalSave& save, QString* error)
{
    {
        std::lock_guard lock(*m_mutex);
        batch.id = save.Id();
        Number(batch);
        HoldRunLock();
        m_batches.push_back(KeptBatch{batch, false});
    }
    const bool written = save.End(true, error, &batch);
    // The save's batch is in the journal since the save began.
    MarkInJournal(batch.id, true);
    return written;
}

void KeptRecords::MarkInJournal(const QString& id, bool inJournal)
{
    std::lock_guard lock(*m_mutex);
    for (KeptBatch& k : m_batches)
        if (k.batch.id == id)
            k.inJournal = inJournal;
}

std::vector<KeptBatch> KeptRecords::Batches() const
{
    std::lock_guard lock(*m_mutex);
    return m_batches;
}

void KeptRecords::Written(const QStringList& ids)
{
    std::lock_guard lock(*m_mutex);
    m_batches.erase(std::remove_if(m_batches.begin(), m_batches.end(),
                                   [&](const KeptBatch& k) { return ids.contains(k.batch.id); }),
                    m_batches.end());
    if (m_batches.empty())
        LetRunLockGo();
}

int KeptRecords::RecordCount() const
{
    std::lock_guard lock(*m_mutex);
    int n = 0;
    for (const KeptBatch& k : m_batches)
        n += RecordsOf(k.batch);
    return n;
}

bool KeptRecords::AllInJournal() const
{
    std::lock_guard lock(*m_mutex);
    return std::all_of(m_batches.begin(), m_batches.end(), [](const KeptBatch& k) { return k.inJournal; });
}

bool KeptRecords::IsEmpty() const
{
    std::lock_guard lock(*m_mutex);
    return m_batches.empty();
}

void KeptRecords::NoteAttempt(long code, const QString& text)
{
    std::lock_guard lock(*m_mutex);
    m_lastCode = code;
    m_lastText = text;
    m_lastAttempt = QDateTime::currentDateTimeUtc();
}

long KeptRecords::LastCode() const
{
    std::lock_guard lock(*m_mutex);
    return m_lastCode;
}

QString KeptRecords::LastText() const
{
    std::lock_guard lock(*m_mutex);
    return m_lastText;
}

QDateTime KeptRecords::LastAttempt() const
{
    std::lock_guard lock(*m_mutex);
    return m_lastAttempt;
}

void NoteJournalLoss(const QString& text)
{
    std::lock_guard lock(RegistryMutex());
    TheRegistry().losses << text;
}

QStringList TakeJournalLosses()
{
    std::lock_guard lock(RegistryMutex());
    return std::exchange(TheRegistry().losses, QStringList());
}

} // namespace ambrel
