#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>

class QLocalServer;
class QLockFile;

// One running program per user: the first start holds a lock file in the
// per-user runtime folder and listens on a local socket beside it; a later
// start finds the lock held, hands its file to the first over the socket and
// ends.
//
// The lock names the holder's process, so a lock left behind by a program
// that was killed is taken over at the next start. The socket is reachable by
// the same user only; a message is one file path as UTF-8 bytes, read until
// the sender disconnects, at most kMaxMessageBytes long.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 16 * 1024;
    // How long a connection may stay open before its message is complete.
    static constexpr int kReceiveTimeoutMs = 30000;

    // folder: where the lock file and the socket lie; empty for the per-user
    // runtime folder (XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; true when this process is the first instance. A lock
    // whose holder no longer runs is removed and taken.
    bool tryAcquire();
    bool isFirst() const { return m_first; }
    // Gives the lock up (before a restart, so the new process becomes the
    // first instance). The socket stops listening too.
    void release();

    // Starts listening (first instance only); false when the socket cannot
    // be made.
    bool listen();

    // Sends path (made absolute against this process's working folder) to
    // the first instance and waits until it is delivered; false when no
    // first instance answered or the path is too long.
    bool sendPath(const QString& path, int timeoutMs = 30000) const;

    QString lockFilePath() const;
    QString serverPath() const;

    // What a received path must be to be opened: absolute, an existing
    // regular file, with a suffix the program opens.
    static bool isOpenablePath(const QString& path);
    // The suffixes the program opens, without regard to case: nalo, ply,
    // obj, stl.
    static bool isKnownSuffix(const QString& suffix);
    // True when the process at the other end of the local socket runs as
    // this process's user.
    static bool peerIsSameUser(qintptr descriptor);

signals:
    // A received path that passed isOpenablePath.
    void pathReceived(QString path);

private:
    void acceptConnections();
    void handleMessage(const QByteArray& bytes);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_first = false;
};
