/*
 * Keeps audit batches as JSON lines in one local file per database name until they are reported
 * written. AppendToJournal adds a finished batch; JournalSave brackets the saving of a file with a
 * batch line before it and a confirm or drop line after it. JournalHold locks and reads the
 * journal, settles the saves whose process ended and lists the batches that count, flagging those
 * to replay. Its owner then calls Clear with the ids written, or SetAside for a refused batch.
 * Appends and rewrites happen under the journal's lock file, while flock locks on separate files
 * tell which saves and runs are still alive.
 */
#include "suite/ambrel/Journal.h"

#include "platform/FileReplace.h"
#include "platform/Profile.h"
#include "suite/ambrel/PgConnection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ambrel {
namespace {

// Shared by the whole process: set by the first FirstConnectionDownNotice and cleared by
// ConnectionBack, so each outage is told once.
std::atomic<bool> g_told{false};

// The lock lasts as long as the returned object, so a caller must keep it in a named variable
// until its file work is done. Null means that the lock was not obtained.
std::unique_ptr<QLockFile> Lock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a holder that no longer runs leaves a stale lock: a live one may hold it for
    // long (a commit waiting for its server), and taking it from him would let two
    // processes rewrite the journal at once.
    lock->setStaleLockTime(0);
    // Waits up to 60,000 ms, one minute, for another holder to finish.
    if (!lock->tryLock(60000))
        return nullptr;
    return lock;
}

// --- Records as JSON ------------------------------------------------------------

// The fields of each record kind by their name in the journal: the texts, then its one
// number besides the time (the event type, the tracking action).
template <class R>
struct TextField {
    // Part of the file format: renaming a key makes the lines already written read back with an
    // empty text for it.
    const char* key;
    QString R::*member;
};
// Declared without a body, so a record type that has no specialization below fails to compile
// instead of being journaled without its fields.
template <class R>
struct Fields;

template <>
struct Fields<DBEventRecord> {
    using R = DBEventRecord;
    static constexpr TextField<R> texts[] = {
        {"computer", &R::m_strComputerName}, {"user", &R::m_strUserName}, {"fullName", &R::m_strFullName},
        {"application", &R::m_strApplication}, {"dataSet", &R::m_strDataSetName}, {"extra1", &R::m_strExtra1},
        {"event", &R::m_strEvent}, {"extra2", &R::m_strExtra2}, {"detail", &R::m_strDetail}};
    static constexpr const char* numberKey = "type";
    static constexpr int R::*number = &R::m_nEventType;
};

template <>
struct Fields<DBHistoryRecord> {
    using R = DBHistoryRecord;
    static constexpr TextField<R> texts[] = {
        {"computer", &R::m_strComputerName}, {"user", &R::m_strUserName},   {"fullName", &R::m_strFullName},
        {"application", &R::m_strApplication}, {"dataSet", &R::m_strDataSetName}, {"firstRow", &R::m_strFirstRow},
        {"lastRow", &R::m_strLastRow},       {"action", &R::m_strAction},    {"item", &R::m_strItem},
        {"old", &R::m_strOldValue},          {"new", &R::m_strNewValue},     {"file", &R::m_strFileName},
        {"component", &R::m_strComponentName}, {"extra1", &R::m_strExtra1}, {"extra2", &R::m_strExtra2},
        {"extra3", &R::m_strExtra3}};
    // The null member pointer makes ToJson and FromJson leave their number step out at compile
    // time; the time stamp is then the record's one number.
    static constexpr const char* numberKey = nullptr;
    static constexpr int R::*number = nullptr;
};

template <>
struct Fields<DBFileTrackingRecord> {
    using R = DBFileTrackingRecord;
    static constexpr TextField<R> texts[] = {
        {"computer", &R::m_strComputerName}, {"user", &R::m_strUserName}, {"fullName", &R::m_strFullName},
        {"application", &R::m_strApplication}, {"dataSet", &R::m_strDataSetName}, {"name", &R::m_strFileName},
        {"folder", &R::m_strFolder}};
    static constexpr const char* numberKey = "action";
    static constexpr int R::*number = &R::m_nTrackingAction;
};

// Walks the table in Fields<R>, so a field added to a record reaches the journal once it is listed
// there, and FromJson reads it back by the same key.
template <class R>
QJsonObject ToJson(const R& r)
{
    QJsonObject o;
    o.insert(QLatin1String("time"), r.m_dtTimeStamp);
    for (const TextField<R>& f : Fields<R>::texts)
        o.insert(QLatin1String(f.key), r.*f.member);
    if constexpr (Fields<R>::number != nullptr)
        o.insert(QLatin1String(Fields<R>::numberKey), r.*Fields<R>::number);
    return o;
}

// A key that is absent or of another type gives an empty text or zero, not an error, so a line
// that lacks a newer field still loads.
template <class R>
R FromJson(const QJsonObject& o)
{
    R r;
    r.m_dtTimeStamp = o.value(QLatin1String("time")).toDouble();
    for (const TextField<R>& f : Fields<R>::texts)
        r.*f.member = o.value(QLatin1String(f.key)).toString();
    if constexpr (Fields<R>::number != nullptr)
        r.*Fields<R>::number = o.value(QLatin1String(Fields<R>::numberKey)).toInt();
    return r;
}

template <class T>
QJsonArray ToJsonArray(const std::vector<T>& records)
{
    QJsonArray a;
    for (const T& r : records)
        a.append(ToJson(r));
    return a;
}

// A value that is missing or no array gives an empty list, which matches BatchJson leaving empty
// lists out.
template <class T>
std::vector<T> FromJsonArray(const QJsonValue& v)
{
    std::vector<T> out;
    for (const QJsonValue& e : v.toArray())
        out.push_back(FromJson<T>(e.toObject()));
    return out;
}

// Compact JSON holds no raw line break, since one inside a text is escaped; the added one
// therefore ends the record, and readers can go line by line.
QByteArray Line(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// A batch without a run gets no numbers at all, and one with a run but no positive number gets the
// run alone. Batch 3 of a run counted from 1 gets "n":3 and "first":1 beside its run.
void InsertNumbers(QJsonObject& o, const JournalBatch& b)
{
    if (b.run.isEmpty())
        return;
    o.insert(QLatin1String("run"), b.run);
    if (b.number > 0) {
        o.insert(QLatin1String("n"), b.number);
        o.insert(QLatin1String("first"), b.first);
    }
}

// Fields whose keys are absent keep what the batch held before the call.
void ReadNumbers(const QJsonObject& o, JournalBatch& b)
{
    if (o.contains(QLatin1String("run")))
        b.run = o.value(QLatin1String("run")).toString();
    if (o.contains(QLatin1String("n"))) {
        b.number = o.value(QLatin1String("n")).toInt();
        b.first = o.value(QLatin1String("first")).toInt();
    }
}

// Used for the journal and for the refused file alike; callers add their own keys ("save",
// "refused", "setAside") to the object before it becomes a line.
QJsonObject BatchJson(const JournalBatch& b)
{
    QJsonObject o;
    o.insert(QLatin1String("batch"), b.id);
    InsertNumbers(o, b);
    if (!b.history.empty())
        o.insert(QLatin1String("history"), ToJsonArray(b.history));
    if (!b.events.empty())
        o.insert(QLatin1String("events"), ToJsonArray(b.events));
    if (!b.fileTracking.empty())
        o.insert(QLatin1String("files"), ToJsonArray(b.fileTracking));
    return o;
}

// Ignores keys it does not know, so the lines of saves and of refused batches can be read with it
// too.
JournalBatch BatchFromJson(const QJsonObject& o)
{
    JournalBatch b;
    b.id = o.value(QLatin1String("batch")).toString();
    ReadNumbers(o, b);
    b.history = FromJsonArray<DBHistoryRecord>(o.value(QLatin1String("history")));
    b.events = FromJsonArray<DBEventRecord>(o.value(QLatin1String("events")));
    b.fileTracking = FromJsonArray<DBFileTrackingRecord>(o.value(QLatin1String("files")));
    return b;
}

// --- The file --------------------------------------------------------------------

// Appends lines while the caller holds the journal's lock; each append reaches the disk
// before it returns.
bool AppendLocked(const QString& path, const QByteArray& text, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const bool existed = QFileInfo::exists(path);
    // O_APPEND puts each write at the current end of the file, and mode 0600 keeps a newly made
    // journal readable by its owner alone.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int failure = fd < 0 ? errno : 0;
    // A write may take only part of the text: if 100 of 250 bytes are taken, the next turn offers
    // the remaining 150 from offset 100.
    for (qsizetype done = 0; failure == 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        // A signal interrupted the call before anything was written, so the same bytes are offered
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so it is reported as an I/O error; otherwise
        // the loop would never end.
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            done += n;
    }
    // The data must be on the disk before success is reported, because callers go on to save their
    // file on the strength of this line.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (fd >= 0)
        ::close(fd);
    // For a new file the folder's entry has to reach the disk as well, or a power loss could take
    // the whole file although its content was synced.
    if (failure == 0 && !existed)
        platform::SyncFolder(QFileInfo(path).absolutePath());
    if (failure != 0 && error)
        *error = QStringLiteral("The journal %1 cannot be written: %2").arg(path, platform::SystemErrorText(failure));
    return failure == 0;
}

// The lock of a file in the journal folder, the folder made first; null with *error.
std::unique_ptr<QLockFile> LockInFolder(const QString& path, QString* error)
{
    // The lock file lies in the same folder, so it could not be created before the folder exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("The journal folder %1 cannot be created.").arg(QFileInfo(path).absolutePath());
        return nullptr;
    }
    auto lock = Lock(path);
    if (!lock && error)
        *error = QStringLiteral("The file %1 stays locked.").arg(path);
    return lock;
}

// The lock is held from here to the return, which keeps the line from falling between another
// process's reading and its rewriting of the journal.
bool Append(const QString& databasePath, const QByteArray& text, QString* error)
{
    const QString path = JournalPath(databasePath);
    const auto lock = LockInFolder(path, error);
    return lock && AppendLocked(path, text, error);
}

// Gives lower-case hex, the form in which JournalSave::Begin records the digest; empty when the
// file cannot be opened or read.
QByteArray Sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return QByteArray();
    return h.result().toHex();
}

// True while a process holds the lock file (the saving process is alive).
bool IsHeld(const QString& lockPath)
{
    // A lock file that is gone counts as not held. The file is not created here, so asking leaves
    // no trace.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // If the lock can be taken, nobody had it, and the close below gives it back. Failures other
    // than EWOULDBLOCK do not count as held.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

static bool RemoveUnheldLock(const QString& lockPath)
{
    // Removed only while this process holds it: a run that took it again since it was
    // found free keeps it (its holder finds the file it locked still in place).
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (taken)
        QFile::remove(lockPath);
    ::close(fd);
    return taken;
}

QString JournalFolder()
{
    return QDir(platform::UserDataFolder()).filePath(QStringLiteral("Dravell/Merovan/journal"));
}

namespace {
constexpr QLatin1StringView kServerPrefix("server:");
}

// Connection texts with the same canonical form share one journal; the prefix makes JournalPath
// hash the name as it stands.
QString ServerJournalName(const QString& conninfo)
{
    return kServerPrefix + pg::CanonicalConninfo(conninfo);
}

// The path depends on the name alone, so each process that opens the same database under the same
// absolute path finds the same journal. A relative path is made absolute first, because its hash
// would otherwise change with the current folder.
QString JournalPath(const QString& databasePath)
{
    // A server's name is no path: it is never made absolute against the current folder.
    const QString name =
        databasePath.startsWith(kServerPrefix) ? databasePath : QFileInfo(databasePath).absoluteFilePath();
    // The first 16 hex digits, 64 bits of the hash, serve as the file name, which keeps it short
    // and free of characters a path cannot hold.
    const QByteArray key = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    return QDir(JournalFolder()).filePath(QStringLiteral("audit-%1.jsonl").arg(QString::fromLatin1(key)));
}

// Gives the journal's path followed by ".", the run and ".run". JournalHold takes a flock on this
// file as the sign that the run is still going.
QString RunLockPath(const QString& databasePath, const QString& run)
{
    return JournalPath(databasePath) + QStringLiteral(".") + run + QStringLiteral(".run");
}

QString NewJournalBatchId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool AppendToJournal(const QString& databasePath, const JournalBatch& batch, QString* error)
{
    // An empty batch succeeds without touching the disk, so no line, folder or lock file comes of
    // it.
    if (batch.IsEmpty())
        return true;
    // The id is given to a copy: the caller's batch keeps its empty id and does not learn the new
    // one.
    JournalBatch b = batch;
    if (b.id.isEmpty())
        b.id = NewJournalBatchId();
    return Append(databasePath, Line(BatchJson(b)), error);
}

// --- Refused batches ---------------------------------------------------------------

QString RefusedBatchesPath(const QString& databasePath)
{
    QString path = JournalPath(databasePath);
    // Takes the ending off before the new one is added: "audit-X.jsonl" becomes
    // "audit-X.refused.jsonl".
    path.chop(int(qstrlen(".jsonl")));
    return path + QStringLiteral(".refused.jsonl");
}

namespace {

// Each batch comes with its line as read, so that SetAsideRefused can write old entries back byte
// for byte, with keys this code does not know. Lines that are no JSON object are left out.
std::vector<std::pair<RefusedBatch, QByteArray>> ReadRefused(const QString& path)
{
    std::vector<std::pair<RefusedBatch, QByteArray>> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (line.isEmpty() || !doc.isObject())
            continue;
        const QJsonObject o = doc.object();
        RefusedBatch r{BatchFromJson(o), o.value(QLatin1String("refused")).toString(),
                       o.value(QLatin1String("setAside")).toString()};
        out.emplace_back(std::move(r), line);
    }
    return out;
}

} // namespace

std::vector<RefusedBatch> ReadRefusedBatches(const QString& databasePath)
{
    std::vector<RefusedBatch> out;
    for (auto& [batch, line] : ReadRefused(RefusedBatchesPath(databasePath)))
        out.push_back(std::move(batch));
    return out;
}

// Guards the refused file with a lock of its own. JournalHold::SetAside calls this while holding
// the journal's lock, so the order is journal first, then refused file; taking them the other way
// round elsewhere could leave two processes waiting for each other.
bool SetAsideRefused(const QString& databasePath, const JournalBatch& batch, const QString& reason, QString* error)
{
    if (batch.IsEmpty())
        return true;
    const QString path = RefusedBatchesPath(databasePath);
    const auto lock = LockInFolder(path, error);
    if (!lock)
        return false;
    QByteArray text;
    // One pass both looks for the id and gathers the old lines, which the new file has to contain
    // because it replaces the old one whole.
    for (const auto& [refused, line] : ReadRefused(path)) {
        // Set aside before, and the journal not emptied of it then (a crash between the two).
        if (!batch.id.isEmpty() && refused.batch.id == batch.id)
            return true;
        text += line + '\n';
    }
    JournalBatch b = batch;
    if (b.id.isEmpty())
        b.id = NewJournalBatchId();
    QJsonObject o = BatchJson(b);
    o.insert(QLatin1String("refused"), reason);
    o.insert(QLatin1String("setAside"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    text += Line(o);
    platform::FileReplaceOptions options;
    options.mode = 0600;
    return platform::WriteFileReplacing(path, text, error, options);
}

// --- Saves -----------------------------------------------------------------------

JournalSave::~JournalSave()
{
    // A save left without a call to End, by an early return or an exception, is recorded as
    // dropped.
    if (IsOpen())
        (void)End(false, nullptr);
}

// Call this before the file is written: the line tells what content the file will have, so that a
// crash during the save can be judged afterwards. The sha256 argument holds raw bytes, not hex. On
// failure the object is not left open and the save has no line to rely on.
bool JournalSave::Begin(const QString& databasePath, const JournalBatch& batch, const QString& path,
                        const QByteArray& sha256, QString* error)
{
    m_databasePath = databasePath;
    // The id ties together the batch line, its lock file and the later confirm or drop line, so it
    // has to be fixed before any of them is made.
    m_id = batch.id.isEmpty() ? NewJournalBatchId() : batch.id;
    const QString journal = JournalPath(databasePath);
    if (!QDir().mkpath(QFileInfo(journal).absolutePath())) {
        if (error)
            *error = QStringLiteral("The journal folder %1 cannot be created.").arg(QFileInfo(journal).absolutePath());
        return false;
    }
    // The lock first: a batch whose lock is not held belongs to a process that ended.
    m_lockPath = journal + QStringLiteral(".") + m_id + QStringLiteral(".lock");
    // O_CLOEXEC matters for the lock too: a child process that inherited the descriptor would keep
    // the lock held after this process ended, and the save would seem to go on.
    m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Taken at once, because the close below may change errno.
        const int failure = errno;
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
        if (error)
            *error = QStringLiteral("The journal's lock %1 cannot be taken: %2")
                         .arg(m_lockPath, platform::SystemErrorText(failure));
        return false;
    }
    JournalBatch b = batch;
    b.id = m_id;
    QJsonObject o = BatchJson(b);
    QJsonObject save;
    save.insert(QLatin1String("path"), QFileInfo(path).absoluteFilePath());
    save.insert(QLatin1String("sha256"), QString::fromLatin1(sha256.toHex()));
    // Only the file name is kept; the reader looks for it in the journal's own folder.
    save.insert(QLatin1String("lock"), QFileInfo(m_lockPath).fileName());
    o.insert(QLatin1String("save"), save);
    // Without its line nothing will ask for this lock, so it is released and its file removed.
    if (!Append(databasePath, Line(o), error)) {
        ::close(m_lockFd);
        m_lockFd = -1;
        QFile::remove(m_lockPath);
        return false;
    }
    return true;
}

// Returns false when no save is open, so a second call adds no second line. The numbers are used
// only for a confirmation, which lets a batch get its place in the run after the save succeeded.
bool JournalSave::End(bool bWritten, QString* error, const JournalBatch* numbered)
{
    if (!IsOpen())
        return false;
    QJsonObject o;
    o.insert(QLatin1String(bWritten ? "confirm" : "drop"), m_id);
    if (bWritten && numbered)
        InsertNumbers(o, *numbered);
    // Written while the save's lock is still held. Were the lock released first, another process
    // could take this save for an abandoned one and settle it by the file's content before the
    // line arrived.
    const bool ok = Append(m_databasePath, Line(o), error);
    ::close(m_lockFd);
    m_lockFd = -1;
    // Without its line, a save that ended stays to be found out by its file's content.
    QFile::remove(m_lockPath);
    return ok;
}

// --- Reading for a commit ---------------------------------------------------------

namespace {

// The id a confirmation or dropping line names (empty for other lines), and whether it
// confirms.
QString EndOf(const QJsonObject& o, bool* confirms)
{
    if (o.contains(QLatin1String("confirm"))) {
        *confirms = true;
        return o.value(QLatin1String("confirm")).toString();
    }
    if (o.contains(QLatin1String("drop"))) {
        *confirms = false;
        return o.value(QLatin1String("drop")).toString();
    }
    return QString();
}

} // namespace

// Reads the journal in three steps: collect its lines, settle abandoned saves, then sort the
// batches by what became of them. The journal's lock is kept for the life of the object, so other
// processes' appends wait until it is destroyed.
JournalHold::JournalHold(const QString& databasePath, const QString& ownRun)
    : m_databasePath(databasePath), m_path(JournalPath(databasePath)), m_ownRun(ownRun)
{
    // With no journal there is nothing to hold: the object stays without a lock, Append then takes
    // one for itself, and SetAside and Clear do nothing.
    if (!QFileInfo::exists(m_path))
        return;
    m_lock = Lock(m_path);
    if (!m_lock)
        return;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    struct Save {
        QString path;
        QByteArray sha256;
        QString lock;
        QByteArray line;
    };
    std::vector<JournalBatch> batches;
    std::vector<QByteArray> lines;            // each batch's line
    std::map<QString, Save> saves;            // by batch id: saves not yet known to count
    std::map<QString, bool> ended;            // by batch id: confirmed (true) or dropped
    std::map<QString, QJsonObject> endLines;  // by batch id: its confirmation
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // A line cut short by a crash while it was written is the only damage expected:
        // it is skipped, and left out when the journal is written again.
        if (!doc.isObject()) {
            m_changed = true;
            continue;
        }
        const QJsonObject o = doc.object();
        bool confirms = false;
        const QString endOf = EndOf(o, &confirms);
        if (!endOf.isEmpty()) {
            // Ends are gathered by id because a confirm or drop line comes after its batch; if an
            // id has several, the last one counts.
            ended[endOf] = confirms;
            if (confirms)
                endLines[endOf] = o;
        } else if (o.contains(QLatin1String("batch"))) {
            batches.push_back(BatchFromJson(o));
            lines.push_back(line.trimmed());
            if (o.contains(QLatin1String("save"))) {
                const QJsonObject s = o.value(QLatin1String("save")).toObject();
                saves[batches.back().id] = Save{s.value(QLatin1String("path")).toString(),
                                                s.value(QLatin1String("sha256")).toString().toLatin1(),
                                                s.value(QLatin1String("lock")).toString(), line.trimmed() + '\n'};
            }
        } else if (o.contains(QLatin1String("event"))) {
            JournalBatch b;   // one event record, as an older version wrote it
            b.events.push_back(FromJson<DBEventRecord>(o));
            batches.push_back(std::move(b));
            lines.push_back(line.trimmed());
        } else {
            // Valid JSON of no known kind contributes no batch.
            m_changed = true;
        }
    }
    f.close();

    // A save whose process is gone is settled now, by its file, and the answer is kept
    // in the journal at once, so that a later save of the same file cannot change it.
    QByteArray settled;
    for (auto& [id, save] : saves) {
        // The journal already has the answer, and the file may have been saved again since, so its
        // content is not asked.
        if (ended.count(id))
            continue;
        const QString lockPath = QFileInfo(m_path).dir().filePath(save.lock);
        if (IsHeld(lockPath))
            continue;
        // The file counts as written if its content now has the recorded digest. An empty recorded
        // digest is ruled out first, since Sha256Of also gives an empty one for a file that cannot
        // be read, and the two would match.
        const bool written = !save.sha256.isEmpty() && Sha256Of(save.path) == save.sha256;
        ended[id] = written;
        QJsonObject o;
        o.insert(QLatin1String(written ? "confirm" : "drop"), id);
        settled += Line(o);
        // Only noted here; Clear removes these files once the journal has been rewritten.
        m_staleLocks << lockPath;
    }
    if (!settled.isEmpty())
        (void)AppendLocked(m_path, settled, nullptr);

    // Which runs are still going: their batches are theirs to write.
    std::map<QString, bool> going;
    auto isGoing = [&](const QString& run) {
        if (run.isEmpty())
            return false;
        // This process's own run counts as going without a look at its lock; its batches are
        // listed but not flagged for replay, and OwnIds names them.
        if (run == m_ownRun)
            return true;
        const auto it = going.find(run);
        if (it != going.end())
            return it->second;
        // Each run is asked about once and the answer kept, so its batches are treated alike even
        // if it ends during this loop.
        const bool held = IsHeld(RunLockPath(m_databasePath, run));
        going[run] = held;
        if (!held)
            m_endedRuns << run;
        return held;
    };
    for (size_t i = 0; i < batches.size(); ++i) {
        JournalBatch& b = batches[i];
        const auto s = saves.find(b.id);
        const auto e = ended.find(b.id);
        // Three outcomes: a save with no end yet is kept aside, a plain or confirmed batch is
        // listed, and a dropped one matches neither branch and is left out.
        if (s != saves.end() && e == ended.end()) {
            m_keep << s->second.line;   // its process is still saving
        } else if (s == saves.end() || e->second) {
            const auto c = endLines.find(b.id);
            if (c != endLines.end()) {
                JournalBatch numbers;
                ReadNumbers(c->second, numbers);
                // A run named by the confirmation replaces the batch's own, while its number and
                // first are taken over in either case. A save settled above has no entry in
                // endLines, so its batch keeps the numbers of its own line.
                if (!numbers.run.isEmpty())
                    b.run = numbers.run;
                b.number = numbers.number;
                b.first = numbers.first;
            }
            // m_replay, m_batches and m_batchLines go by the same index; whatever adds to or
            // removes from one must do so to all three.
            m_replay.push_back(!isGoing(b.run));
            m_batches.push_back(std::move(b));
            m_batchLines.push_back(lines[i]);
        }
    }
}

JournalHold::~JournalHold() = default;

// Finds numbers that an ended run's later batches imply but that are nowhere to be found. With
// batches 3 and 5 in the journal, both with first 1, the numbers 1 to 4 are expected and 1, 2 and
// 4 are missing; if batch 2 was set aside as refused, 1 and 4 remain. In both cases last is 5.
std::vector<JournalGap> JournalHold::Gaps() const
{
    // The numbers each ended run's batches are known by: those in the journal, and those
    // set aside as refused (taken out of the journal on purpose).
    std::map<QString, std::set<int>> present;
    std::map<QString, std::set<int>> expected;
    std::map<QString, int> last;
    for (size_t i = 0; i < m_batches.size(); ++i) {
        const JournalBatch& b = m_batches[i];
        // Runs still going are passed over, because they may have batches not yet journaled;
        // batches without a run or number cannot be placed.
        if (!m_replay[i] || b.run.isEmpty() || b.number <= 0)
            continue;
        present[b.run].insert(b.number);
        last[b.run] = std::max(last[b.run], b.number);
        // Numbers below first are not expected of this batch, so a batch whose first equals its
        // own number implies none before it.
        for (int k = std::max(1, b.first); k < b.number; ++k)
            expected[b.run].insert(k);
    }
    // Nothing is implied, so the refused file need not be read.
    if (expected.empty())
        return {};
    for (const RefusedBatch& r : ReadRefusedBatches(m_databasePath))
        if (!r.batch.run.isEmpty() && r.batch.number > 0)
            present[r.batch.run].insert(r.batch.number);
    std::vector<JournalGap> gaps;
    for (const auto& [run, numbers] : expected) {
        JournalGap gap;
        gap.run = run;
        gap.last = last[run];
        for (int k : numbers)
            if (!present[run].count(k))
                gap.missing.push_back(k);
        if (!gap.missing.empty())
            gaps.push_back(std::move(gap));
    }
    return gaps;
}

// Without a run of its own the hold returns nothing; otherwise batches that carry no run would
// match the empty name.
QStringList JournalHold::OwnIds() const
{
    QStringList ids;
    if (m_ownRun.isEmpty())
        return ids;
    for (const JournalBatch& b : m_batches)
        if (b.run == m_ownRun)
            ids << b.id;
    return ids;
}

bool JournalHold::Append(const JournalBatch& batch, QString* error)
{
    // While this object holds the lock the text must go in directly: AppendToJournal would wait
    // for the very lock held here. The new batch is not added to m_batches, but Clear and SetAside
    // read the file again and so keep its line.
    if (!m_lock)
        return AppendToJournal(m_databasePath, batch, error);
    if (batch.IsEmpty())
        return true;
    JournalBatch b = batch;
    if (b.id.isEmpty())
        b.id = NewJournalBatchId();
    return AppendLocked(m_path, Line(BatchJson(b)), error);
}

namespace {

// The journal as it is in the file now (lines may have been added since it was read),
// without the batches of the given ids, their confirmation and dropping lines, the
// batches of saves that were dropped, and lines that cannot be read. Empty when nothing
// is left.
bool Without(const QString& path, const QStringList& ids, QByteArray* text, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The journal %1 cannot be read.").arg(path);
        return false;
    }
    QList<QByteArray> lines;
    // Two passes are needed: a drop line follows its batch, so the ids to leave out are complete
    // only once the whole file has been read.
    std::set<QString> gone(ids.begin(), ids.end());
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject())
            continue;
        bool confirms = false;
        const QString endOf = EndOf(doc.object(), &confirms);
        if (!endOf.isEmpty() && !confirms)
            gone.insert(endOf);   // a dropped save never counts
        lines << line;
    }
    f.close();
    text->clear();
    for (const QByteArray& line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        bool confirms = false;
        QString id = EndOf(o, &confirms);
        if (id.isEmpty())
            id = o.value(QLatin1String("batch")).toString();
        // Lines without an id are kept here; SetAside and Clear deal with them on their own.
        if (!id.isEmpty() && gone.count(id))
            continue;
        *text += line + '\n';
    }
    return true;
}

// An empty journal is removed, not left as an empty file, and one that is already gone counts as
// success.
bool Rewrite(const QString& path, const QByteArray& text, QString* error)
{
    if (text.isEmpty())
        return QFile::remove(path) || !QFileInfo::exists(path);
    platform::FileReplaceOptions options;
    options.mode = 0600;
    return platform::WriteFileReplacing(path, text, error, options);
}

} // namespace

// Moves one batch to the refused file. The later batches move down by one index, so a caller going
// through them must look at the same index again after a success.
bool JournalHold::SetAside(size_t index, const QString& reason, QString* error)
{
    if (!m_lock || index >= m_batches.size())
        return false;
    // Copied there before it leaves the journal: a crash between the two leaves it in both, and
    // the next attempt recognises its id in the refused file. The other order could lose it.
    if (!SetAsideRefused(m_databasePath, m_batches[index], reason, error))
        return false;
    QByteArray text;
    if (!Without(m_path, {m_batches[index].id}, &text, error))
        return false;
    // A line without an id (an older version's) is taken out by its text.
    if (m_batches[index].id.isEmpty()) {
        QList<QByteArray> kept = text.split('\n');
        text.clear();
        bool removed = false;
        for (const QByteArray& line : kept) {
            if (line.isEmpty())
                continue;
            // Takes out one matching line, since two equal lines stand for two batches and only
            // one of them was set aside.
            if (!removed && line == m_batchLines[index]) {
                removed = true;
                continue;
            }
            text += line + '\n';
        }
    }
    m_batches.erase(m_batches.begin() + static_cast<std::ptrdiff_t>(index));
    m_batchLines.erase(m_batchLines.begin() + static_cast<std::ptrdiff_t>(index));
    m_replay.erase(m_replay.begin() + static_cast<std::ptrdiff_t>(index));
    return Rewrite(m_path, text, error);
}

// Call this once the batches named have been committed: their lines are gone from the journal
// afterwards. Batches not named stay in the file and in memory for a later attempt, except those
// without an id.
void JournalHold::Clear(const QStringList& written)
{
    if (!m_lock)
        return;
    // Lines of an older version carry no id: they were written with the rest.
    const bool anonymous = std::any_of(m_batches.begin(), m_batches.end(), [&](const JournalBatch& b) {
        return b.id.isEmpty();
    });
    QByteArray text;
    // If the journal cannot be read or rewritten, the lock files and the lists in memory are left
    // as they were.
    if (!Without(m_path, written, &text, nullptr))
        return;
    if (anonymous) {
        QByteArray kept;
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // Recognises a bare event line by its "event" key; a batch line has "batch" and, for
            // its list, "events".
            if (!o.contains(QLatin1String("batch")) && o.contains(QLatin1String("event")))
                continue;
            kept += line + '\n';
        }
        text = kept;
    }
    if (!Rewrite(m_path, text, nullptr))
        return;
    for (const QString& lock : m_staleLocks)
        QFile::remove(lock);
    m_staleLocks.clear();
    // The lock files of runs that ended and have nothing left here.
    for (const QString& run : m_endedRuns)
        if (!text.contains(QByteArray("\"run\":\"") + run.toLatin1() + '"'))
            RemoveUnheldLock(RunLockPath(m_databasePath, run));
    // Rebuilds the three lists together so that their indexes still agree.
    std::vector<JournalBatch> left;
    std::vector<QByteArray> leftLines;
    std::vector<bool> leftReplay;
    for (size_t i = 0; i < m_batches.size(); ++i)
        if (!written.contains(m_batches[i].id) && !m_batches[i].id.isEmpty()) {
            left.push_back(m_batches[i]);
            leftLines.push_back(m_batchLines[i]);
            leftReplay.push_back(m_replay[i]);
        }
    m_batches = std::move(left);
    m_batchLines = std::move(leftLines);
    m_replay = std::move(leftReplay);
}

// The exchange sets the flag and reads its old value in one step, so of several threads that lose
// the connection at once just one gets true.
bool FirstConnectionDownNotice()
{
    return !g_told.exchange(true);
}

// Call this when the connection works again, so that the next outage is announced anew.
void ConnectionBack()
{
    g_told = false;
}

} // namespace ambrel
