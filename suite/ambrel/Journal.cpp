#include "suite/ambrel/Journal.h"

#include "platform/Profile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace ambrel {
namespace {

std::atomic<bool> g_told{false};

QString JournalFolder()
{
    const QString root = platform::ProfileRoot();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("Dravell/Merovan/journal"));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Dravell/Merovan/journal");
}

std::unique_ptr<QLockFile> Lock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    if (!lock->tryLock(60000))
        return nullptr;
    return lock;
}

QJsonObject ToJson(const DBEventRecord& r)
{
    QJsonObject o;
    o.insert(QLatin1String("type"), r.m_nEventType);
    o.insert(QLatin1String("time"), r.m_dtTimeStamp);
    o.insert(QLatin1String("computer"), r.m_strComputerName);
    o.insert(QLatin1String("user"), r.m_strUserName);
    o.insert(QLatin1String("fullName"), r.m_strFullName);
    o.insert(QLatin1String("application"), r.m_strApplication);
    o.insert(QLatin1String("dataSet"), r.m_strDataSetName);
    o.insert(QLatin1String("extra1"), r.m_strExtra1);
    o.insert(QLatin1String("event"), r.m_strEvent);
    o.insert(QLatin1String("extra2"), r.m_strExtra2);
    o.insert(QLatin1String("detail"), r.m_strDetail);
    return o;
}

DBEventRecord FromJson(const QJsonObject& o)
{
    DBEventRecord r;
    r.m_nEventType = o.value(QLatin1String("type")).toInt();
    r.m_dtTimeStamp = o.value(QLatin1String("time")).toDouble();
    r.m_strComputerName = o.value(QLatin1String("computer")).toString();
    r.m_strUserName = o.value(QLatin1String("user")).toString();
    r.m_strFullName = o.value(QLatin1String("fullName")).toString();
    r.m_strApplication = o.value(QLatin1String("application")).toString();
    r.m_strDataSetName = o.value(QLatin1String("dataSet")).toString();
    r.m_strExtra1 = o.value(QLatin1String("extra1")).toString();
    r.m_strEvent = o.value(QLatin1String("event")).toString();
    r.m_strExtra2 = o.value(QLatin1String("extra2")).toString();
    r.m_strDetail = o.value(QLatin1String("detail")).toString();
    return r;
}

} // namespace

QString JournalPath(const QString& databasePath)
{
    const QByteArray key = QCryptographicHash::hash(QFileInfo(databasePath).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    return QDir(JournalFolder()).filePath(QStringLiteral("audit-%1.jsonl").arg(QString::fromLatin1(key)));
}

bool AppendToJournal(const QString& databasePath, const std::vector<DBEventRecord>& records, QString* error)
{
    if (records.empty())
        return true;
    const QString path = JournalPath(databasePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("The journal folder %1 cannot be created.").arg(QFileInfo(path).absolutePath());
        return false;
    }
    const auto lock = Lock(path);
    if (!lock) {
        *error = QStringLiteral("The journal %1 stays locked.").arg(path);
        return false;
    }
    QByteArray text;
    for (const DBEventRecord& r : records)
        text += QJsonDocument(ToJson(r)).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        *error = QStringLiteral("The journal %1 cannot be written.").arg(path);
    return ok;
}

JournalHold::JournalHold(const QString& databasePath) : m_path(JournalPath(databasePath))
{
    if (!QFileInfo::exists(m_path))
        return;
    m_lock = Lock(m_path);
    if (!m_lock)
        return;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // A line cut short by a crash while it was written is the only kind of
        // damage expected; it is skipped.
        if (doc.isObject())
            m_records.push_back(FromJson(doc.object()));
    }
}

JournalHold::~JournalHold() = default;

void JournalHold::Clear()
{
    if (m_lock && !m_records.empty()) {
        QFile::remove(m_path);
    }
    m_records.clear();
}

bool FirstConnectionDownNotice()
{
    return !g_told.exchange(true);
}

void ConnectionBack()
{
    g_told = false;
}

} // namespace ambrel
