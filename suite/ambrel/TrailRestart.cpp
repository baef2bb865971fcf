// The administrator's road back from a broken embedded trail: the broken trail is kept
// as it is under a name of its own beside the new one, and the new trail begins with the
// record of the break: what was found, the archive and its SHA-256, and the last record
// of every chain of the old trail. The new trail's identity names the old one, so that
// the readers show both, verify checks the link, and a user who verified the old trail
// goes on with the new one once the archive still holds what he verified (what it does
// not hold is written into the new trail in his name).
#include "suite/ambrel/AuditStore.h"

#include "platform/FileReplace.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditTables.h"
#include "suite/ambrel/StoreFiles.h"
#include "suite/ambrel/Trail.h"
#include "suite/ambrel/VerifiedHead.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ambrel {

using namespace tables;

namespace {

// CheckContinuation compares this text with the stored event, so a changed wording would make
// trails already restarted count as broken.
const QString kRestartEvent = QStringLiteral("Audit trail restarted after a break");
const QString kNoticeEvent = QStringLiteral("Verified records missing after a break");
// A trail continues at most this many older ones (a loop of names ends there too).
constexpr int kMaxBreaks = 16;

QString Sha256Of(const QString& path)
{
    // A file that cannot be read gives an empty string, which would equal an unset sum. The
    // callers that compare therefore test first that the recorded sum is not empty.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return QString();
    return QString::fromLatin1(h.result().toHex());
}

// The process, other than this one, that has a connection to the database open (each
// holds SQLite's shared lock on it, and one on its shared memory); 0 when none has.
pid_t OpenedByAnother(const QString& path)
{
    // The first range is the 510 bytes on which SQLite connections take their shared lock. The
    // second is the byte each connection to the shared memory of a WAL database keeps locked.
    const struct {
        QString file;
        off_t start, length;
    } locks[] = {{path, 0x40000000 + 2, 510}, {path + QStringLiteral("-shm"), 128, 1}};
    for (const auto& l : locks) {
        const int fd = ::open(QFile::encodeName(l.file).constData(), O_RDONLY | O_CLOEXEC);
        // A file that cannot be opened is passed over; "-shm", for one, exists only while a
        // database is in WAL mode.
        if (fd < 0)
            continue;
        struct flock probe{};
        // A write lock conflicts with read and write locks alike, so asking for one finds either.
        // F_GETLK takes nothing: it overwrites probe with the lock in the way, or sets l_type to
        // F_UNLCK when there is none.
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = l.start;
        probe.l_len = l.length;
        const int rc = ::fcntl(fd, F_GETLK, &probe);
        ::close(fd);   // this process holds no connection to it: no lock of its own is dropped
        if (rc == 0 && probe.l_type != F_UNLCK)
            return probe.l_pid;
    }
    return 0;
}

QString ArchiveName(const QString& path)
{
    // The name holds the time to the second, so a second archive within one second gets "-2", the
    // next "-3". Both the database name and its head file's name must be free, as the two are
    // archived as a pair.
    const QString stem = path + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(HeadFilePath(name)); ++n)
        name = stem + QStringLiteral("-%1").arg(n);
    return name;
}

// An event of now in the session's name about the archive.
DBEventRecord EventOf(const SessionInfo& session, const QString& event, const QString& archivePath)
{
    DBEventRecord e;
    e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    e.m_strComputerName = session.computer;
    e.m_strUserName = session.user;
    e.m_strFullName = session.fullName;
    e.m_strApplication = session.application;
    e.m_strEvent = event;
    // The path is stored in quotes, which the trail readers take off again to show the file.
    e.m_strDetail = QLatin1Char('"') + QDir::toNativeSeparators(archivePath) + QLatin1Char('"');
    return e;
}

// The record that begins a restarted trail, in the administrator's name.
DBEventRecord BreakRecord(const Predecessor& p, const QString& archivePath, const SessionInfo& admin)
{
    // RestartTrail writes this record and CheckContinuation builds it again to compare. Both extra
    // texts must therefore follow from the Predecessor alone, never from the administrator, the
    // clock or the folder. A change to their wording would make trails already restarted fail the
    // check.
    DBEventRecord e = EventOf(admin, kRestartEvent, archivePath);
    e.m_strExtra1 = QStringLiteral("found: %1").arg(p.found);
    e.m_strExtra2 = QStringLiteral("continues %1; archive %2 SHA-256 %3; last records: %4; reason: %5")
                        .arg(p.storeId, p.archive, p.sha256.isEmpty() ? QStringLiteral("(no database)") : p.sha256,
                             HeadsToText(p.heads), p.reason.isEmpty() ? QStringLiteral("NA") : p.reason);
    return e;
}

} // namespace

void AuditStore::ReadPredecessor()
{
    // Cleared first, so that a trail without "continues" keys ends with an empty predecessor and
    // not with that of an earlier read.
    m_predecessor = Predecessor();
    Stmt q(m_db, QStringLiteral("SELECT key, value FROM meta WHERE key LIKE 'continues%'"));
    while (q.ok() && sqlite3_step(q.get()) == SQLITE_ROW) {
        const QString key = ColumnText(q.get(), 0), value = ColumnText(q.get(), 1);
        if (key == QLatin1String("continues"))
            m_predecessor.storeId = value;
        else if (key == QLatin1String("continues_file"))
            m_predecessor.archive = value;
        else if (key == QLatin1String("continues_sha256"))
            m_predecessor.sha256 = value;
        else if (key == QLatin1String("continues_heads"))
            m_predecessor.heads = HeadsFromText(value);
        else if (key == QLatin1String("continues_found"))
            m_predecessor.found = value;
        else if (key == QLatin1String("continues_reason"))
            m_predecessor.reason = value;
    }
}

// Checks the link to the older trail from both ends: the first event must say what the identity
// says, and the archive must still have the recorded SHA-256. A trail that continues none passes
// at once.
StoreResult AuditStore::CheckContinuation(AmbrelVerifyResult& result)
{
    if (m_predecessor.IsEmpty())
        return {};
    // Every problem of the link is reported at record 1 of events, since that is where the break
    // record stands.
    auto broken = [&](const QString& problem) {
        result.bIntact = false;
        result.strTable = QStringLiteral("events");
        result.nSequence = 1;
        result.strProblem = problem;
        return StoreResult{AMBREL_E_CHAIN_BROKEN,
                           QStringLiteral("The audit trail is broken in table events at record 1: %1").arg(problem)};
    };
    // The first record: the break, naming what the identity records.
    Stmt q(m_db, QStringLiteral("SELECT event, extra1, extra2, detail FROM events WHERE seq = 1"));
    const Predecessor& p = m_predecessor;
    // The identity holds the archive's file name without a folder, so a trail and its archives can
    // be moved together.
    const QString archivePath = QFileInfo(m_path).dir().filePath(p.archive);
    // An empty session will do here: only the event and the two extra texts are compared, and none
    // of them names the administrator.
    const DBEventRecord expected = BreakRecord(p, archivePath, SessionInfo());
    if (!q.ok() || sqlite3_step(q.get()) != SQLITE_ROW || ColumnText(q.get(), 0) != kRestartEvent ||
        ColumnText(q.get(), 1) != expected.m_strExtra1 || ColumnText(q.get(), 2) != expected.m_strExtra2)
        return broken(QStringLiteral("the trail's first record is not the break that its identity names"));
    // Without a sum the restart found no database, only a head file, so there is no archived
    // database to look for.
    if (!p.sha256.isEmpty()) {
        if (!QFileInfo::exists(archivePath))
            return broken(QStringLiteral("the archived trail it continues (%1) is missing").arg(p.archive));
        if (Sha256Of(archivePath) != p.sha256)
            return broken(QStringLiteral("the archived trail it continues (%1) is not the one the break record "
                                         "names").arg(p.archive));
    }
    return {};
}

// Follows the chain of older trails back to the one the user verified. True means that trail was
// found; the notice then says what is missing or unconfirmed, and is empty when all of it is
// there. False means it was not found, or that the chain could not be followed far enough.
bool AuditStore::ContinuesVerified(const VerifiedHead& verified, QString* notice)
{
    notice->clear();
    m_noticeArchive.clear();
    const QString folder = QFileInfo(m_path).absolutePath();
    Predecessor p = m_predecessor;
    for (int depth = 0; depth < kMaxBreaks && !p.IsEmpty(); ++depth) {
        const QString archive = QDir(folder).filePath(p.archive);
        // The sum is taken over the whole archive at each step, and an archive is opened only when
        // it matches. A changed one is handled like an absent one.
        const bool whole = !p.sha256.isEmpty() && Sha256Of(archive) == p.sha256;
        AuditStore old;
        if (whole && old.OpenReadOnly(archive).code != 0)
            return false;
        if (p.storeId == verified.trailId) {
            // Kept for AppendNotice, which names this archive in the event it writes.
            m_noticeArchive = archive;
            TrailExtension e;
            if (whole) {
                // With the archive intact, the verified heads are compared with the hashes it
                // really holds.
                e = CheckExtends(verified, p.storeId, old.ReadHeads(),
                                 [&old](const QString& table, long long seq) { return old.HashAt(table, seq); });
            } else {
                // No archive to read: the last records the restart found are all there
                // is to hold it against (a verified record before them is taken on trust).
                e = CheckExtends(verified, p.storeId, p.heads, [&](const QString& table, long long seq) {
                    // If the restart found events ending at record 120, a question about record
                    // 120 is answered with the hash found then. One about record 100 is answered
                    // with the verified hash itself, so it cannot disagree.
                    const ChainHead last = p.heads.count(table) ? p.heads.at(table) : ChainHead{};
                    return seq == last.seq ? last.hash : verified.heads.at(table).hash;
                });
            }
            // A mismatch outranks the unreadable archive: the weaker notice is given only when
            // nothing contradicts what was verified.
            if (!e.Extends())
                *notice = e.Text();
            else if (!whole)
                *notice = QStringLiteral("the archived trail %1 cannot be read to confirm what was verified")
                              .arg(p.archive);
            return true;
        }
        // What this older trail itself continued is recorded inside its archive, so without the
        // archive the walk ends here.
        if (!whole)
            return false;
        // p is a value of its own, because old is gone at the end of this pass.
        p = old.Continues();
    }
    return false;
}

// Returns an empty string when everything verified is still there, otherwise the reason why not.
QString AuditStore::ExtendsVerified(const VerifiedHead& verified)
{
    const TrailExtension e = CheckExtends(verified, m_storeId, ReadHeads(),
                                          [this](const QString& table, long long seq) { return HashAt(table, seq); });
    QString notice;
    // Older trails are searched only when the trail was replaced by another; any other mismatch
    // concerns this very trail and no archive could explain it. Finding the verified trail is not
    // enough: the notice must be empty too.
    if (e.Extends() || (e.kind == TrailExtension::kReplaced && ContinuesVerified(verified, &notice) && notice.isEmpty()))
        return QString();
    // The notice is preferred, as it speaks of the archive where the verified trail was found.
    return notice.isEmpty() ? e.Text() : notice;
}

int AuditStore::AppendNotice(Appender& app, long long sessionSeq, const SessionInfo& info)
{
    // Without a notice nothing is written, and the caller gets SQLITE_OK as after a successful
    // append.
    if (m_notice.isEmpty())
        return SQLITE_OK;
    DBEventRecord e = EventOf(info, kNoticeEvent, m_noticeArchive);
    e.m_strExtra1 = QStringLiteral("this workstation verified the trail before the break; %1").arg(m_notice);
    qint64 commitSeq = 0;
    // The commit row goes first because the event row carries the commitSeq this call returns. If
    // it fails, the event is not tried.
    int rc = app.Append(Commits(), {I(sessionSeq), T(QStringLiteral("notice")), T(QString()), T(QString()), I(0), I(1),
                                    I(0), T(info.priorHead)},
                        &commitSeq);
    if (rc == SQLITE_OK)
        rc = app.Append(Events(), {I(sessionSeq), I(commitSeq), I(e.m_nEventType), R(e.m_dtTimeStamp),
                                   T(e.m_strComputerName), T(e.m_strUserName), T(e.m_strFullName),
                                   T(e.m_strApplication), T(e.m_strDataSetName), T(e.m_strExtra1), T(e.m_strEvent),
                                   T(e.m_strExtra2), T(e.m_strDetail)});
    return rc;
}

StoreResult AuditStore::RestartTrail(const QString& path, const QString& reason, const SessionInfo& admin,
                                     QString* archivePath, QString* newId)
{
    const QString native = QDir::toNativeSeparators(path);
    const QString headPath = HeadFilePath(path);
    // Either file is enough to restart from. A head file alone still gives the old trail's id and
    // its last records.
    const bool haveDb = QFileInfo::exists(path);
    if (!haveDb && !QFileInfo::exists(headPath))
        return StoreResult{AMBREL_E_INIT_FAILED,
                           QStringLiteral("There is no audit trail at %1 to restart: neither the database nor its "
                                          "head file is there.").arg(native)};
    // As a writer, for the whole road: no write, and no new connection, comes between.
    AuditStore old;
    old.m_path = path;
    // The lock is taken before anything is examined, so that what is checked, hashed and archived
    // below is one and the same state.
    if (!old.Lock(true))
        return StoreResult{AMBREL_E_CONNECTION_DOWN, QStringLiteral("The compliance database %1 stayed busy.").arg(native)};
    // Once the lock is held, errors return through here, so that it is released first.
    auto fail = [&old](long code, const QString& text) {
        old.Unlock();
        return StoreResult{code, text};
    };
    // This must come before the database is opened below. The probe closes a descriptor of the
    // file, and under POSIX rules that drops all locks this process has on it, including those of
    // a connection of its own.
    if (const pid_t holder = OpenedByAnother(path))
        return fail(AMBREL_E_REFUSED, QStringLiteral("The compliance database %1 is open in process %2: every program "
                                                     "that writes to it must end before its trail is restarted.")
                                          .arg(native)
                                          .arg(holder));
    Predecessor p;
    p.reason = reason.trimmed();
    if (haveDb) {
        if (StoreResult r = old.OpenReadOnly(path); r.code != 0)
            return fail(r.code, r.text);
        if (old.m_storeId.isEmpty())
            return fail(AMBREL_E_REFUSED, QStringLiteral("The file %1 is not a compliance database.").arg(native));
        AmbrelVerifyResult v;
        const StoreResult check = old.VerifyAll(v, false);
        // A broken trail may be restarted without a reason; an intact one needs it.
        if (check.code == 0 && p.reason.isEmpty())
            return fail(AMBREL_E_INVALID_ARGUMENT,
                        QStringLiteral("The audit trail of %1 is intact: it is restarted only after a break, or with "
                                       "the administrator's reason.").arg(native));
        // Any other code means the check itself could not be carried out. That is no finding of a
        // break, so the trail is left as it is.
        if (check.code != 0 && check.code != AMBREL_E_CHAIN_BROKEN)
            return fail(check.code, check.text);
        p.storeId = old.m_storeId;
        p.heads = old.ReadHeads();
        // ReadHeads returns no result code, so a failed read is asked for right after it, before
        // the heads go into the break record.
        if (StoreResult failed = old.ReadFailed(); failed.code != 0)
            return fail(failed.code, failed.text);
        // This text becomes part of the break record, for example "intact (250 records checked)"
        // or "table events, record 42: " and the problem.
        p.found = check.code == 0 ? QStringLiteral("intact (%1 records checked)").arg(v.nRowsChecked)
                                  : QStringLiteral("table %1, record %2: %3").arg(v.strTable).arg(v.nSequence).arg(v.strProblem);
        // SQLite leaves WAL mode only when no other connection has the database open, so the
        // reading one is closed before the journal mode is changed.
        sqlite3_close_v2(old.m_db);
        old.m_db = nullptr;
        // One file that holds it all, read by the readers without a file beside it.
        sqlite3* db = nullptr;
        // Opened without SQLITE_OPEN_CREATE: a file that has vanished meanwhile gives an error and
        // not a new, empty database.
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr,
                              nullptr);
        // The message belongs to the connection and must be copied before that is closed.
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        if (rc != SQLITE_OK)
            return fail(AMBREL_E_DATABASE, QStringLiteral("The compliance database %1 cannot be closed off: %2")
                                               .arg(native, why));
    } else {
        HeadFile head;
        bool missing = false;
        QString error;
        if (!ReadHeadFile(headPath, &head, &missing, &error))
            return fail(AMBREL_E_DATABASE, QStringLiteral("The head file of %1 cannot be read: %2").arg(native, error));
        // With the database gone, its head file is the only source for the old trail's id and last
        // records.
        p.storeId = head.storeId;
        p.heads = head.heads;
        p.found = QStringLiteral("the database is missing; its head file shows it existed");
    }
    const QString archive = ArchiveName(path);
    p.archive = QFileInfo(archive).fileName();
    // Taken only after the checkpoint and the change of journal mode, since both rewrite the file.
    // From here on its bytes must stay as they are, or CheckContinuation would reject the archive.
    p.sha256 = haveDb ? Sha256Of(path) : QString();

    // The new trail, made whole aside before it takes the old one's place.
    const QString fresh = path + QStringLiteral(".restart-%1").arg(::getpid());
    // An earlier run with the same process id may have left such files, and the new trail must not
    // be built on them.
    for (const QString& f : {fresh, fresh + QStringLiteral("-wal"), fresh + QStringLiteral("-shm"), HeadFilePath(fresh),
                             fresh + QStringLiteral(".lock")})
        QFile::remove(f);
    {
        // The predecessor is set before Open makes the store. The break record is its first
        // commit, because CheckContinuation expects it as record 1 of events.
        AuditStore made;
        made.m_predecessor = p;
        StoreResult r = made.Open(fresh);
        // Open can return code 0 and still leave a text in m_down; for a restart that counts as a
        // failure.
        if (r.code == 0 && !made.m_down.isEmpty())
            r = StoreResult{AMBREL_E_DATABASE, made.m_down};
        long long seq = 0;
        const std::vector<DBEventRecord> events = {BreakRecord(p, archive, admin)};
        CommitBatch batch;
        batch.session = &admin;
        batch.sessionSeq = &seq;
        batch.kind = QStringLiteral("restart");
        batch.events = &events;
        if (r.code == 0)
            r = made.Commit(batch);
        if (r.code != 0)
            return fail(r.code, r.text);
        *newId = made.m_storeId;
    }
    // Only the database and its head file move to the old names, so the temporary trail's lock
    // file is removed here.
    QFile::remove(fresh + QStringLiteral(".lock"));

    // The archive keeps the old files as they are; the new ones take their names.
    const QByteArray from = QFile::encodeName(path), head = QFile::encodeName(headPath);
    const QByteArray to = QFile::encodeName(archive), toHead = QFile::encodeName(HeadFilePath(archive));
    const bool haveHead = QFileInfo::exists(headPath);
    // Hard links give the old files a second name while the first stays in use, so the path is not
    // left without a database before the rename. A link never replaces an existing file, whereas a
    // rename would.
    if ((haveDb && ::link(from.constData(), to.constData()) != 0) ||
        (haveHead && ::link(head.constData(), toHead.constData()) != 0)) {
        // Read at once, because the next system call may change errno.
        const QString why = platform::SystemErrorText(errno);
        ::unlink(to.constData());
        return fail(AMBREL_E_DATABASE, QStringLiteral("The trail of %1 cannot be kept as %2: %3").arg(native, archive, why));
    }
    // SQLite pairs these files with a database by name, so old ones left here would be taken for
    // the new trail's.
    for (const char* stale : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(stale));
    // Each rename replaces the old name in one step. The old contents live on under the archive's
    // name, which is a link to the same file.
    if (::rename(QFile::encodeName(fresh).constData(), from.constData()) != 0 ||
        ::rename(QFile::encodeName(HeadFilePath(fresh)).constData(), head.constData()) != 0) {
        const QString why = platform::SystemErrorText(errno);
        return fail(AMBREL_E_DATABASE, QStringLiteral("The new trail cannot take the place of %1: %2").arg(native, why));
    }
    // The links and renames are changes to the folder, so it is the folder that is synced.
    platform::SyncFolder(QFileInfo(path).absolutePath());
    ShareStoreFiles(path);
    ShareStoreFiles(archive);
    old.Unlock();
    *archivePath = archive;
    return {};
}

} // namespace ambrel

long AmbrelRestartTrail(const QString& strPath, const QString& strReason, const QStringList& identity,
                        QString* pArchive, QString* pStoreId, QString* pError)
{
    // Entries 0 to 8 are used, and a shorter list is allowed: with five entries, those from index
    // 5 on are empty.
    const auto at = [&identity](int i) { return i < identity.size() ? identity.at(i) : QString(); };
    const ambrel::SessionInfo admin{at(0), at(1), at(2), at(3), {at(4), at(5), at(6), at(7)}, at(8), QString()};
    // pArchive and pStoreId must not be null, as RestartTrail writes through them. The store id is
    // set as soon as the new trail is made, the archive path only on success.
    const ambrel::StoreResult r = ambrel::AuditStore::RestartTrail(strPath, strReason, admin, pArchive, pStoreId);
    if (r.code != 0 && pError)
        *pError = r.text;
    return r.code;
}

long AmbrelCheckVerifiedBefore(const QString& strPath, QString* pWhy)
{
    ambrel::VerifiedHead verified;
    // Without a verified head there is nothing to compare, so the answer is AMBREL_S_OK and pWhy
    // stays untouched.
    if (!ambrel::ReadVerifiedHead(strPath, &verified))
        return AMBREL_S_OK;
    ambrel::AuditStore store;
    if (ambrel::StoreResult r = store.OpenReadOnly(strPath); r.code != 0) {
        if (pWhy)
            *pWhy = r.text;
        return r.code;
    }
    // On success pWhy is set to an empty text; a text in it comes with AMBREL_E_CHAIN_BROKEN.
    const QString why = store.ExtendsVerified(verified);
    if (pWhy)
        *pWhy = why;
    return why.isEmpty() ? AMBREL_S_OK : AMBREL_E_CHAIN_BROKEN;
}
