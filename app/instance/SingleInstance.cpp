#include "app/instance/SingleInstance.h"

#include "platform/System.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QtEndian>

#include <pwd.h>
#include <unistd.h>

namespace merovan {

namespace {

constexpr int kHeaderBytes = 8;
constexpr char kAnswer = 0x01;

QString SafeFilePart(const QString& s) {
    QString out;
    for (QChar c : s)
        out += (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') ? c : QChar(u'_');
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString InstanceDir(const QString& given) {
    if (!given.isEmpty())
        return given;
    const QString env = qEnvironmentVariable("MEROVAN_INSTANCE_DIR");
    if (!env.isEmpty())
        return env;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    return QDir::tempPath();
}

// Reads one whole answer byte; false when the connection went first.
bool WaitForAnswer(QLocalSocket* s) {
    for (;;) {
        if (s->bytesAvailable() > 0) {
            char c = 0;
            return s->getChar(&c) && c == kAnswer;
        }
        if (s->state() != QLocalSocket::ConnectedState)
            return false;
        // No time-out: the running instance answers once it has handled the request
        // (opening a file may ask the user questions). A dead instance closes the
        // connection, which ends the wait.
        s->waitForReadyRead(1000);
    }
}

bool SendRequest(QLocalSocket* s, quint32 code, const QByteArray& body) {
    const QByteArray msg = BuildRequest(code, body);
    if (s->write(msg) != msg.size())
        return false;
    while (s->bytesToWrite() > 0) {
        if (!s->waitForBytesWritten(5000))
            return false;
    }
    return WaitForAnswer(s);
}

} // namespace

QByteArray BuildRequest(quint32 code, const QByteArray& body) {
    QByteArray msg(kHeaderBytes, '\0');
    qToLittleEndian<quint32>(code, msg.data());
    qToLittleEndian<quint32>(static_cast<quint32>(body.size()), msg.data() + 4);
    msg += body;
    return msg;
}

QByteArray EncodeOpenPath(const QString& path) {
    QByteArray body;
    body.reserve((path.size() + 1) * 2);
    for (QChar c : path) {
        char b[2];
        qToLittleEndian<quint16>(c.unicode(), b);
        body.append(b, 2);
    }
    body.append(2, '\0');
    return body;
}

QString DecodeOpenPath(const QByteArray& body) {
    QString path;
    const qsizetype n = body.size() / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = qFromLittleEndian<quint16>(body.constData() + 2 * i);
        if (c == 0)
            break;
        path += QChar(c);
    }
    return path;
}

bool SendOpenFileRequest(QLocalSocket* pTarget, const QString& path) {
    if (!pTarget || pTarget->state() != QLocalSocket::ConnectedState)
        return false;
    return SendRequest(pTarget, kRequestOpenFile, EncodeOpenPath(path));
}

CSingleInstance::CSingleInstance(const QString& appName, const QString& dir, QObject* parent)
    : QObject(parent) {
    const QString base = SafeFilePart(appName) + u'-' + SafeFilePart(AccountName());
    const QString folder = InstanceDir(dir);
    QDir().mkpath(folder);
    m_lockPath = QDir(folder).filePath(base + QStringLiteral(".lock"));
    m_serverPath = QDir(folder).filePath(base + QStringLiteral(".socket"));
}

CSingleInstance::~CSingleInstance() {
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString CSingleInstance::AccountName() {
    const QString name = platform::UserName();
    return name.isEmpty() ? QString::number(getuid()) : name;
}

CSingleInstance::Claim CSingleInstance::TryClaimEx() {
    if (m_claimed)
        return Claim::Claimed;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // No age limit: a lock counts as stale only when the process that holds it is gone
    // (QLockFile checks the recorded process id), so a long-running instance keeps it.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_claimed = true;
        return Claim::Claimed;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        // The holder may have died without removing its lock: take a stale one over.
        if (m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
            m_claimed = true;
            return Claim::Claimed;
        }
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_lock.reset();
            return Claim::HeldByOther;
        }
    }
    m_claimError = m_lock->error() == QLockFile::PermissionError
                       ? QStringLiteral("no permission to create %1").arg(m_lockPath)
                       : QStringLiteral("cannot create %1").arg(m_lockPath);
    m_lock.reset();
    return Claim::Failed;
}

bool CSingleInstance::Listen() {
    if (!m_claimed)
        return false;
    if (m_server && m_server->isListening())
        return true;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    }
    // We hold the lock, so a socket file that exists was left by a crashed instance.
    QLocalServer::removeServer(m_serverPath);
    return m_server->listen(m_serverPath);
}

bool CSingleInstance::IsListening() const {
    return m_server && m_server->isListening();
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { OnReadyRead(s); });
        if (s->bytesAvailable() > 0)
            OnReadyRead(s);
    }
}

void CSingleInstance::OnReadyRead(QLocalSocket* socket) {
    QPointer<QLocalSocket> s(socket);
    // Handling a request may run a nested event loop (a message box): guard against
    // re-entry on the same connection, the sender waits for each answer anyway.
    if (s->property("mv_busy").toBool())
        return;
    s->setProperty("mv_busy", true);
    while (s && s->bytesAvailable() >= kHeaderBytes) {
        char header[kHeaderBytes];
        s->peek(header, kHeaderBytes);
        const quint32 code = qFromLittleEndian<quint32>(header);
        const quint32 size = qFromLittleEndian<quint32>(header + 4);
        if (size > kMaxRequestBytes) {
            s->abort();
            return;
        }
        if (s->bytesAvailable() < kHeaderBytes + qint64(size))
            break;
        s->read(kHeaderBytes);
        const QByteArray body = s->read(size);
        if (code == kRequestActivate) {
            if (onActivate)
                onActivate();
        } else if (code == kRequestOpenFile) {
            if (onOpenFile)
                onOpenFile(DecodeOpenPath(body));
        }
        // Any other code is ignored, but answered so the sender does not wait.
        if (!s)
            return;
        s->write(&kAnswer, 1);
        s->flush();
    }
    if (s)
        s->setProperty("mv_busy", false);
}

bool CSingleInstance::HandOver(const QString& path, int connectTimeoutMs) {
    QLocalSocket s;
    s.connectToServer(m_serverPath);
    if (!s.waitForConnected(connectTimeoutMs))
        return false;
    bool ok = SendRequest(&s, kRequestActivate, QByteArray());
    if (ok && !path.isEmpty())
        ok = SendOpenFileRequest(&s, path);
    s.disconnectFromServer();
    return ok;
}

} // namespace merovan
