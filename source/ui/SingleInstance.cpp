/*
 * Keeps one process per folder by a lock file, and passes file paths from later starts to the
 * holder over a local socket. The holder calls tryAcquire and then listen, which refuses to work
 * without the lock. Each accepted connection gathers bytes until the peer disconnects;
 * handleMessage then checks the path and emits pathReceived. A process that did not get the lock
 * uses sendPath, which needs only the folder. Both sides must use the same folder, since the lock
 * and socket paths are built from it.
 */
#include "SingleInstance.h"

#include "LogRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char kLockFileName[] = "naloscan5.lock";
const char kServerName[] = "naloscan5_localserver";

// What one connection has delivered so far.
struct Incoming
{
    QByteArray bytes;
    // Set once the connection is finished with, whether refused, timed out or already handled, so
    // later signals deliver nothing more.
    bool refused = false;
};

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockFilePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kLockFileName));
}

QString SingleInstance::serverPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kServerName));
}

bool SingleInstance::tryAcquire()
{
    if (m_first) {
        return true;
    }
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // The lock is held for the whole run, so it never turns stale by age; a
    // holder that no longer runs is recognised by its process id and name.
    m_lock->setStaleLockTime(0);
    // A timeout of 0 makes one attempt without waiting, so a later start learns at once that the
    // lock is held.
    m_first = m_lock->tryLock(0);
    if (!m_first) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_lock->getLockInfo(&pid, &host, &application);
        NL_INFO << "application is already running (process " << static_cast<long long>(pid) << ").";
        m_lock.reset();
    }
    return m_first;
}

void SingleInstance::release()
{
    // The server closes before the lock is given up. Closing removes the socket file, so in the
    // other order it could delete the one a new holder had just made at the same path.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_first = false;
}

bool SingleInstance::listen()
{
    if (!m_first) {
        return false;
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (m_server->isListening()) {
        return true;
    }
    // Holding the lock, a socket file left there belongs to no running
    // instance.
    QLocalServer::removeServer(serverPath());
    if (!m_server->listen(serverPath())) {
        NL_ERROR << "QLocalServer listen failed: " << m_server->errorString();
        return false;
    }
    NL_INFO << "listening for later starts on " << serverPath();
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The user check comes before any handler is connected, so no byte from another user is
        // read. With no disconnected handler yet, the socket has to be scheduled for deletion
        // here.
        if (!peerIsSameUser(socket->socketDescriptor())) {
            NL_WARN << "local socket: a connection from another user was refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The handlers share this state through the pointer, which keeps it alive after the loop
        // moves on to the next connection.
        auto incoming = std::make_shared<Incoming>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, incoming] {
            if (incoming->refused) {
                return;
            }
            incoming->bytes += socket->readAll();
            if (incoming->bytes.size() > kMaxMessageBytes) {
                NL_WARN << "local socket: a message longer than " << kMaxMessageBytes << " bytes was refused";
                // The flag is set before abort, because abort can emit disconnected at once and
                // that handler would otherwise treat the connection as a finished message.
                incoming->refused = true;
                incoming->bytes.clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, incoming] {
            if (!incoming->refused) {
                // Bytes may still be buffered when the peer closes, so the rest is read before the
                // message counts as complete.
                incoming->bytes += socket->readAll();
                handleMessage(incoming->bytes);
            }
            incoming->refused = true;
            socket->deleteLater();
        });
        // A peer that never finishes its message does not keep the socket.
        QTimer::singleShot(kReceiveTimeoutMs, socket, [socket, incoming] {
            // A half-received path is dropped, not handled, since the flag is already set when
            // abort runs. The socket is the timer's context, so nothing fires once it has been
            // deleted.
            incoming->refused = true;
            socket->abort();
        });
        if (socket->state() != QLocalSocket::ConnectedState) {
            // The peer was gone before the connection was taken up.
            incoming->bytes += socket->readAll();
            handleMessage(incoming->bytes);
            incoming->refused = true;
            socket->deleteLater();
        }
    }
}

void SingleInstance::handleMessage(const QByteArray& bytes)
{
    if (bytes.size() > kMaxMessageBytes) {
        NL_WARN << "local socket: a message longer than " << kMaxMessageBytes << " bytes was refused";
        return;
    }
    // The path ends at the first zero byte, if there is one: "/a.ply", a zero and "xyz" give
    // "/a.ply". An empty result is ignored without a log line.
    const int zero = bytes.indexOf('\0');
    const QString path = QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
    if (path.isEmpty()) {
        return;
    }
    if (!isOpenablePath(path)) {
        NL_WARN << "local socket: not a file the program opens: " << path;
        return;
    }
    NL_INFO << "local socket: open request for " << path;
    emit pathReceived(path);
}

bool SingleInstance::sendPath(const QString& path, int timeoutMs) const
{
    const QByteArray bytes = QFileInfo(path).absoluteFilePath().toUtf8();
    // The limit counts UTF-8 bytes, not characters, and matches the receiver's: 16384 bytes pass
    // on both sides, 16385 on neither.
    if (path.isEmpty() || bytes.size() > kMaxMessageBytes) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(serverPath(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs)) {
        NL_WARN << "the running instance cannot be reached: " << socket.errorString();
        return false;
    }
    socket.write(bytes);
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        // The timeout applies to each wait separately, so the whole call can last longer than
        // timeoutMs.
        if (!socket.waitForBytesWritten(timeoutMs)) {
            NL_WARN << "the path was not delivered to the running instance: " << socket.errorString();
            return false;
        }
    }
    // Disconnecting marks the end of the message; the receiver handles the path only then. True
    // means the bytes were written, not that the path was accepted.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return true;
}

bool SingleInstance::isKnownSuffix(const QString& suffix)
{
    static const char* const kSuffixes[] = {"nalo", "ply", "obj", "stl"};
    for (const char* known : kSuffixes) {
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool SingleInstance::isOpenablePath(const QString& path)
{
    const QFileInfo info(path);
    // Only the part after the last dot counts as the suffix: "/x/Part.STL" can pass,
    // "/x/part.stl.gz" cannot.
    return !path.isEmpty() && info.isAbsolute() && info.isFile() && isKnownSuffix(info.suffix());
}

bool SingleInstance::peerIsSameUser(qintptr descriptor)
{
    if (descriptor < 0) {
        return false;
    }
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    // The kernel supplies the peer's credentials, so the sender does not state them itself. A
    // failed call or an unexpected length counts as another user.
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials)) {
        return false;
    }
    return credentials.uid == ::geteuid();
}
