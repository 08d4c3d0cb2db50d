/*
 * Runs FileTransServer, with its version 1 and version 2 servers and the discovery server, against
 * real sockets the way the pairing dialog drives it. The fixture moves the ports and the
 * configuration folder aside, open() goes through the dialog's opening sequence, and FakeDialog
 * takes the notices and stops the version it does not follow. Version 1 is reached over plain HTTP
 * on a socket, version 2 over HTTPS by running curl. Notices arrive on other threads, so
 * FakeDialog's mutex guards what the tests read.
 */
#include "FileTransServer.h"

#include "DeviceDiscoverServer.h"
#include "HttpFileServer2.h"
#include "NaloDiscoverServer.h"
#include "NaloFShareVersion.h"
#include "NaloSharePorts.h"
#include "NaloTransNotice.h"
#include "NaloTransNoticeType.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Binds to port 0 so that the system picks a free port of the given socket type, then reads the
// choice back. The socket is closed before returning, so that a server can bind the port.
int facadeFreePort(int type)
{
    const int sock = socket(AF_INET, type, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length);
    close(sock);
    return ntohs(local.sin_port);
}

bool facadePortRefuses(int port)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool refused = connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0;
    close(sock);
    return refused;
}

// One plain HTTP GET on 127.0.0.1; the status code, 0 when none came.
int facadeHttpGet(int port, const std::string& target)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{20, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(sock);
        return 0;
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // Without MSG_NOSIGNAL a peer that has already closed would raise SIGPIPE and end the whole
    // test process.
    if (send(sock, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        close(sock);
        return 0;
    }
    std::string reply;
    char buffer[4096];
    ssize_t got;
    while ((got = recv(sock, buffer, sizeof buffer, 0)) > 0) {
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(sock);
    // The prefix is 9 characters long, so for "HTTP/1.1 401 Unauthorized" atoi starts at the 4 and
    // stops at the space, giving 401. An empty or shorter reply fails the comparison and gives 0.
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0) {
        return 0;
    }
    return std::atoi(reply.c_str() + 9);
}

// Runs command by the shell and returns its standard output. The child
// closes every inherited descriptor first, so that it holds no server
// socket open.
std::string facadeRun(const std::string& command)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return std::string();
    }
    const pid_t child = fork();
    if (child == 0) {
        // This must come before close_range, which closes everything from 3 up, the pipe's own
        // descriptors included. The copy on standard output is below 3 and does not carry the
        // close-on-exec flag, so it survives into the shell.
        dup2(out[1], STDOUT_FILENO);
        close_range(3, ~0U, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's write end has to go, or the read below would never see the end of the output.
    // Reading runs to that end before waitpid, as a child with more output than the pipe holds
    // could not exit otherwise.
    close(out[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    return output;
}

// A version 2 peer through curl, trusting the install's certificate.
std::string facadeCurl()
{
    return "curl -s --max-time 20 --cacert '" + HttpFileServer2::certificatePath() + "' ";
}

// Logs in; the token, empty when none came.
std::string facadeVersion2Login(int port, const std::string& code)
{
    const std::string head = facadeRun(facadeCurl() + "-u " + code + ":" + code + " -D - -o /dev/null https://127.0.0.1:"
                                       + std::to_string(port) + "/1/login");
    std::string token;
    std::size_t at = 0;
    // Each header is looked at right after a line feed, so the status line is passed over. Both
    // spellings are taken because HTTP/2 sends header names in lower case. "X-Token: abc" yields "
    // abc" from offset 8, then "abc" once the leading space is erased.
    while ((at = head.find('\n', at)) != std::string::npos) {
        ++at;
        if (head.compare(at, 8, "X-Token:") == 0 || head.compare(at, 8, "x-token:") == 0) {
            const std::size_t end = head.find_first_of("\r\n", at);
            token = head.substr(at + 8, end - at - 8);
            token.erase(0, token.find_first_not_of(' '));
        }
    }
    return token;
}

// Reports that the transfer begins; the HTTP status ("000": no answer).
std::string facadeVersion2Begin(int port, const std::string& token)
{
    // finish=1 without an error is what makes a session that has not begun yet send its begin
    // notice.
    return facadeRun(facadeCurl() + "-o /dev/null -w '%{http_code}' -X POST -H 'X-Token: " + token
                     + "' -H 'path: a.bin' 'https://127.0.0.1:" + std::to_string(port)
                     + "/1/uploadprogress?current=0&total=10&finish=1&error=0'");
}

// The pairing dialog's notice callback: follows the first version that
// reports, and stops the other version when a transfer begins, holding its
// own mutex all the while (as the dialog does).
struct FakeDialogState
{
    // Version whose notices are handled; 0 until the first notice arrives.
    int followed = 0;
    // Notices of the followed version only, while all also keeps those of the version being
    // ignored.
    std::vector<nl::NaloTransNotice> handled;
    std::vector<nl::NaloTransNotice> all;
};

struct FakeDialog : FakeDialogState
{
    std::mutex mutex;
    // A mutex cannot be assigned, so a reset replaces the recorded state alone. The caller holds
    // the mutex meanwhile.
    FakeDialog& operator=(const FakeDialogState& state)
    {
        FakeDialogState::operator=(state);
        return *this;
    }

    static void callback(const nl::NaloTransNotice& notice, void* context)
    {
        // Version 2 falls back on current, which therefore has to be set as long as a server may
        // still report.
        auto* self = static_cast<FakeDialog*>(context != nullptr ? context : current);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->all.push_back(notice);
        if (self->followed != 0 && self->followed != notice.version) {
            return;
        }
        self->followed = notice.version;
        self->handled.push_back(notice);
        if (notice.type == nl::NaloTransBegin) {
            // Called with the lock still held: a callback of the other version may be waiting for
            // this very mutex, so the stop must not wait here for that callback to finish.
            FileTransServer::stopServer(notice.version == 1 ? 2 : 1);
        }
    }
    bool sawBegin(int version)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& n : all) {
            if (n.version == version && n.type == nl::NaloTransBegin) {
                return true;
            }
        }
        return false;
    }
    static FakeDialog* current; // version 2 passes no context
};
FakeDialog* FakeDialog::current = nullptr;

// Polls every 5 ms until the predicate holds or the limit has passed. The predicate is tried
// before the clock is looked at, so it runs at least once.
template <class Predicate>
bool facadeWaitFor(Predicate predicate, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class FileTransServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("fts-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / "projects" / "download");
        std::filesystem::create_directories(m_folder / "config");
        // Set before any server starts, so that the certificate and key of version 2 land in the
        // test's own folder.
        setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        m_ports.discoveryUdp = facadeFreePort(SOCK_DGRAM);
        m_ports.version1Tcp = facadeFreePort(SOCK_STREAM);
        m_ports.version2Tcp = facadeFreePort(SOCK_STREAM);
        nl::NaloSharePorts::overrideWith(m_ports);
        FakeDialog::current = &m_dialog;
    }
    void TearDown() override
    {
        // The servers stop before current is cleared, as a late version 2 notice would otherwise
        // find no dialog to record in.
        FileTransServer::stop();
        NaloDiscoverServer::stop();
        nl::NaloSharePorts::reset();
        unsetenv("XDG_CONFIG_HOME");
        FakeDialog::current = nullptr;
        std::filesystem::remove_all(m_folder);
    }

    // The dialog's opening; the verify code.
    std::string open()
    {
        EXPECT_EQ(FileTransServer::stop(), 0);
        EXPECT_EQ(NaloDiscoverServer::stop(), 0);
        const std::string code = FileTransServer::createVerifyCode();
        EXPECT_EQ(code.size(), 4u);
        EXPECT_EQ(FileTransServer::start(1, projects(), code, &FakeDialog::callback, &m_dialog), 0);
        EXPECT_EQ(FileTransServer::start(2, projects() + "/download", code, &FakeDialog::callback, &m_dialog), 0);
        // Version 2 has a port only once it runs, and discovery is started with that number, so
        // the three starts keep this order.
        m_port2 = FileTransServer::getPort(2);
        EXPECT_GT(m_port2, 0);
        EXPECT_EQ(NaloDiscoverServer::start(m_port2, code), 0);
        std::vector<std::string> addresses;
        EXPECT_EQ(NaloDiscoverServer::getNetList(addresses), static_cast<int>(addresses.size()));
        return code;
    }
    std::string projects() const { return (m_folder / "projects").string(); }

    std::filesystem::path m_folder;
    nl::NaloSharePorts m_ports;
    FakeDialog m_dialog;
    int m_port2 = 0;
};

TEST_F(FileTransServerTest, VersionsAndPortsWithNothingRunning)
{
    EXPECT_EQ(FileTransServer::start(3, projects(), "1234", &FakeDialog::callback, &m_dialog), -1);
    EXPECT_EQ(FileTransServer::start(0, projects(), "1234", &FakeDialog::callback, &m_dialog), -1);
    EXPECT_EQ(FileTransServer::stopServer(3), 0);
    EXPECT_EQ(FileTransServer::stopServer(1), 0);
    EXPECT_EQ(FileTransServer::stop(), 0);
    // Version 1 reports its configured port even when stopped, whereas version 2 reports 0 until
    // it runs.
    EXPECT_EQ(FileTransServer::getPort(1), m_ports.version1Tcp);
    EXPECT_EQ(FileTransServer::getPort(2), 0);
    EXPECT_EQ(FileTransServer::getPort(3), 0);
    FileTransServer::setVerifyCode("1111"); // nothing runs: ignored
    EXPECT_TRUE(facadePortRefuses(m_ports.version1Tcp));
}

TEST_F(FileTransServerTest, DialogOrderBeginOnOneVersionStopsTheOther)
{
    const std::string code = open();
    // A repeated start keeps the running servers, then the code follows.
    // Its code must differ from the running one, which may be "0000" too.
    const std::string other = code == "0000" ? "0001" : "0000";
    EXPECT_EQ(FileTransServer::start(1, projects(), other, &FakeDialog::callback, &m_dialog), 0);
    EXPECT_EQ(FileTransServer::start(2, projects() + "/download", other, &FakeDialog::callback, &m_dialog), 0);
    EXPECT_EQ(FileTransServer::getPort(2), m_port2);
    // The second start returned 0 but its code was not taken over, so a peer using it is turned
    // away.
    EXPECT_EQ(facadeHttpGet(m_ports.version1Tcp, "/connect?verifycode=" + other), 401);

    // A new code: discovery, then both servers.
    const std::string fresh = code == "9999" ? "0001" : "9999";
    NaloDiscoverServer::setVerifyCode(fresh);
    FileTransServer::setVerifyCode(fresh);
    EXPECT_EQ(FileTransServer::getPort(2), m_port2);

    // Version 1 begins: its begin notice stops version 2.
    EXPECT_EQ(facadeHttpGet(m_ports.version1Tcp, "/connect?verifycode=" + fresh), 200);
    // The test relies on the begin notice being recorded before /connect is answered, so it does
    // not wait here.
    EXPECT_TRUE(m_dialog.sawBegin(1));
    // The stop of version 2 may still be under way at this point, hence the polling.
    EXPECT_TRUE(facadeWaitFor([] { return FileTransServer::getPort(2) == 0; }));
    EXPECT_TRUE(facadePortRefuses(m_port2));
    {
        std::lock_guard<std::mutex> lock(m_dialog.mutex);
        ASSERT_FALSE(m_dialog.handled.empty());
        EXPECT_EQ(m_dialog.handled.front().version, 1);
        EXPECT_EQ(m_dialog.handled.front().type, nl::NaloTransBegin);
    }

    // Closing: every port refuses.
    EXPECT_EQ(FileTransServer::stop(), 0);
    EXPECT_EQ(NaloDiscoverServer::stop(), 0);
    EXPECT_TRUE(facadePortRefuses(m_ports.version1Tcp));
    EXPECT_FALSE(DeviceDiscoverServer::isRunning());
}

TEST_F(FileTransServerTest, BothVersionsBeginTogetherWithoutDeadlock)
{
    // Each begin notice stops the other version from inside the callback,
    // under the dialog's mutex: done inline, the two stops would wait for
    // each other's callbacks. The version 1 peer starts at several delays
    // after the version 2 one, so that either may come first.
    for (const int delayMs : {0, 30, 80, 150}) {
        SCOPED_TRACE(delayMs);
        const std::string code = open();
        {
            std::lock_guard<std::mutex> lock(m_dialog.mutex);
            // Each round must start with followed at 0, or the version followed in the round
            // before would decide this one.
            m_dialog = FakeDialogState();
        }
        // Logging in beforehand leaves just the begin report itself to race with version 1.
        const std::string token = facadeVersion2Login(m_port2, code);
        ASSERT_FALSE(token.empty());
        auto version2 = std::async(std::launch::async, [this, token] { return facadeVersion2Begin(m_port2, token); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        auto version1 = std::async(std::launch::async, [this, code] {
            return facadeHttpGet(m_ports.version1Tcp, "/connect?verifycode=" + code);
        });
        ASSERT_EQ(version1.wait_for(30s), std::future_status::ready) << "deadlock";
        ASSERT_EQ(version2.wait_for(30s), std::future_status::ready) << "deadlock";
        version1.get();
        version2.get();
        // The dialog follows the version that reported first; the other
        // one has been stopped, and a close still returns.
        auto closing = std::async(std::launch::async, [] {
            FileTransServer::stop();
            NaloDiscoverServer::stop();
        });
        ASSERT_EQ(closing.wait_for(30s), std::future_status::ready) << "deadlock";
        EXPECT_TRUE(facadePortRefuses(m_ports.version1Tcp));
        EXPECT_TRUE(facadePortRefuses(m_port2));
        std::lock_guard<std::mutex> lock(m_dialog.mutex);
        ASSERT_FALSE(m_dialog.handled.empty());
        EXPECT_EQ(m_dialog.handled.front().type, nl::NaloTransBegin);
        // Notices of the version that came second are kept in all but never in handled.
        for (const auto& notice : m_dialog.handled) {
            EXPECT_EQ(notice.version, m_dialog.followed);
        }
    }
}

} // namespace
