/*
 * Exercises the lock that lets one holder at a time own a runtime folder, and the local socket
 * over which a later start hands a file path to that holder. A path goes from sendPath, or from a
 * raw QLocalSocket, to the holder's server and comes out as a pathReceived signal, which
 * QSignalSpy counts. Acquiring comes before listening: listen fails for an instance that was
 * refused the lock. gtest builds a new fixture for each test, so each has its own pair of folders.
 */
#include "ChildProcess.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    QString makeFile(const QString& name)
    {
        const QString path = m_files.file(name);
        EXPECT_TRUE(nltest::writeAll(path, "x"));
        return path;
    }

    nltest::TempDir m_runtime;
    nltest::TempDir m_files;
};

TEST_F(SingleInstanceTest, OneHolderAtATimeAndAKilledHolderNeverBlocks)
{
    {
        SingleInstance first(m_runtime.path());
        ASSERT_TRUE(first.tryAcquire());
        SingleInstance second(m_runtime.path());
        EXPECT_FALSE(second.tryAcquire());
        EXPECT_FALSE(second.isFirst());
        EXPECT_FALSE(second.listen());
        first.release();
        // The instance refused above can simply try again; no new object is needed.
        EXPECT_TRUE(second.tryAcquire());
    }

    // A holder that ends without giving the lock up (killed) leaves its
    // lock file behind; the next start takes it over.
    const QString folder = m_runtime.path();
    // The lock has to belong to a process that has ended, so the holder runs in a child.
    const int status = nltest::runInChild([folder] {
        auto* holder = new SingleInstance(folder);  // never destroyed: the lock stays on disk
        return holder->tryAcquire();
    });
    ASSERT_EQ(status, 0);
    // Without a leftover file the acquire below would be an ordinary first one and prove nothing
    // about taking over.
    ASSERT_TRUE(QFileInfo::exists(SingleInstance(folder).lockFilePath()));
    SingleInstance next(folder);
    EXPECT_TRUE(next.tryAcquire());
}

TEST_F(SingleInstanceTest, ServerTakesOnlyOpenableFilesFromItsOwnUser)
{
    SingleInstance first(m_runtime.path());
    ASSERT_TRUE(first.tryAcquire());
    ASSERT_TRUE(first.listen());
    // Reachable by the owner only.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(first.serverPath()).permissions() & others, QFile::Permissions());
    QSignalSpy received(&first, &SingleInstance::pathReceived);

    // A directory with an accepted suffix: the name alone must not be enough.
    QDir(m_files.path()).mkdir(QStringLiteral("folder.nalo"));
    struct Case
    {
        QString path;
        bool opened;
    };
    const Case cases[] = {
        {makeFile(QStringLiteral("project.nalo")), true},
        {makeFile(QStringLiteral("model with blanks.PLY")), true},
        {makeFile(QStringLiteral("mesh.stl")), true},
        {makeFile(QStringLiteral("notes.txt")), false},
        {makeFile(QStringLiteral("noSuffix")), false},
        {m_files.file(QStringLiteral("missing.nalo")), false},
        {m_files.file(QStringLiteral("folder.nalo")), false},
    };
    SingleInstance sender(m_runtime.path());
    for (const Case& c : cases) {
        received.clear();
        // This succeeds for the refused paths too, so the result tells of delivery and not of
        // whether the file was taken.
        ASSERT_TRUE(sender.sendPath(c.path)) << c.path.toStdString();
        // A refused path leaves no trace; wait long enough for a wrong one.
        nltest::waitUntil([&] { return !received.isEmpty(); }, c.opened ? 5000 : 300);
        if (c.opened) {
            ASSERT_EQ(received.size(), 1) << c.path.toStdString();
            EXPECT_EQ(received.first().first().toString(), c.path);
        } else {
            EXPECT_TRUE(received.isEmpty()) << c.path.toStdString();
        }
    }
    EXPECT_FALSE(SingleInstance::isOpenablePath(QStringLiteral("project.nalo")));  // relative
}

TEST_F(SingleInstanceTest, MessageIsReadToItsEndWithinTheSizeCap)
{
    SingleInstance first(m_runtime.path());
    ASSERT_TRUE(first.tryAcquire());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::pathReceived);
    const QString path = makeFile(QStringLiteral("split.nalo"));

    // Delivered in two parts with a pause between them: still one path.
    {
        QLocalSocket socket;
        socket.connectToServer(first.serverPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        const QByteArray bytes = path.toUtf8();
        const int half = bytes.size() / 2;
        socket.write(bytes.left(half));
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // A condition that is never true makes this a plain pause, time for a wrong signal on half
        // a path to show.
        nltest::waitUntil([] { return false; }, 200);
        EXPECT_TRUE(received.isEmpty());
        socket.write(bytes.mid(half));
        socket.flush();
        // Closing the connection ends the message; until then the server has signalled nothing.
        socket.disconnectFromServer();
    }
    ASSERT_TRUE(nltest::waitUntil([&] { return !received.isEmpty(); }));
    // Waits on after the first signal, so that a second one for the same message would be counted.
    nltest::waitUntil([] { return false; }, 100);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toString(), path);

    // Past the cap nothing is opened, even when the text starts with a good path.
    received.clear();
    {
        QLocalSocket socket;
        socket.connectToServer(first.serverPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        QByteArray bytes = path.toUtf8();
        // The zero byte ends the good path for code that reads the bytes as a C string. With the
        // filler the message is longer than the cap by the path and this byte.
        bytes.append(QByteArray(1, '\0'));
        bytes.append(QByteArray(SingleInstance::kMaxMessageBytes, 'a'));
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
    }
    nltest::waitUntil([&] { return !received.isEmpty(); }, 500);
    EXPECT_TRUE(received.isEmpty());
    // The sender has the limit as well: each 'p' is one byte in UTF-8, so this text is one byte
    // too long.
    EXPECT_FALSE(SingleInstance(m_runtime.path()).sendPath(QString(SingleInstance::kMaxMessageBytes + 1, 'p')));
}

TEST_F(SingleInstanceTest, PeerCredentialsAreChecked)
{
    int fds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Both ends of the pair were made by this process, so the peer has the same user.
    EXPECT_TRUE(SingleInstance::peerIsSameUser(fds[0]));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(SingleInstance::peerIsSameUser(-1));
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(SingleInstance::peerIsSameUser(pipeFds[0]));  // not a socket
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

} // namespace
