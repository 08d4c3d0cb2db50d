/*
 * Checks the discovery responder in two ways: the request parser, the JSON reader and the peer
 * filter are run as tables without a socket, and the running server is questioned over UDP on
 * loopback. The server is driven through static calls and is shared by the process, so the fixture
 * destroys it around each test and points the discovery port at a free one before start. A test
 * then starts the responder, sends datagrams from a DiscoverTestPeer and compares the answer and
 * its source port. Text searches of version 1 are answered from the discovery port; JSON and
 * version 2 searches get JSON from a different one.
 */
#include "DeviceDiscoverServer.h"
#include "DeviceDiscoverServerNet.h"
#include "DeviceDiscoverServerRequest.h"
#include "NaloSharePorts.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A UDP peer on 127.0.0.1 that sends searches and reads answers.
class DiscoverTestPeer
{
public:
    // The port stays 0, so bind lets the kernel choose a free one. Binding to loopback gives the
    // peer a fixed address for answers before it sends anything.
    DiscoverTestPeer()
    {
        m_sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~DiscoverTestPeer() { close(m_sock); }

    // Returns void because a fatal gtest assertion needs that. A failed assertion leaves only this
    // method, not the calling test, which then fails at its next receive.
    void send(const std::string& datagram, int port) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(m_sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }

    // The next datagram within timeoutMs, with its source port; false when
    // none arrives.
    bool receive(std::string& datagram, int& sourcePort, int timeoutMs = 3000) const
    {
        pollfd fd{m_sock, POLLIN, 0};
        // poll gives 0 on timeout and -1 on error; both count as no answer, so a silent responder
        // cannot block the test in recvfrom.
        if (poll(&fd, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return false;
        }
        // Built from the received length, so zero bytes are kept and an empty datagram yields an
        // empty string with true.
        datagram.assign(buffer, static_cast<std::size_t>(n));
        sourcePort = ntohs(from.sin_port);
        return true;
    }

private:
    int m_sock = -1;
};

// Binds to port 0 on all addresses and reads the kernel's choice back with getsockname. The socket
// is closed before returning because the responder has to bind the port itself.
int freeUdpPort()
{
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length);
    close(sock);
    return ntohs(local.sin_port);
}

std::string localHostName()
{
    // The array is zeroed and gethostname gets one byte less, so the text stays terminated even if
    // a long name is cut.
    char host[128] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// HOSTNAME carries the protocol version before the ';' and the device name after it. Version 1
// selects the text answer. The time exceeds 32 bits, so an exact echo shows it is kept whole.
const char kSearchV1[] =
    "R-SEARCH * HTTP/1.1\r\nMAN:R-SEARCH\r\nHOSTNAME:NALOSCAN_SHARE_VERSION_1;phone\r\nTRANSTIME:1700000000123\r\n\r\n";

// Gives each test a port of its own and a process without a responder. Tests call start
// themselves, since the service port and code differ between them.
class DeviceDiscoverServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A responder left running would make the next start keep the old service port, so it goes
        // first. The port override must be in place before start is called.
        DeviceDiscoverServer::destroy();
        m_port = freeUdpPort();
        nl::NaloSharePorts ports;
        ports.discoveryUdp = m_port;
        nl::NaloSharePorts::overrideWith(ports);
    }
    void TearDown() override
    {
        // The responder is stopped while the override still holds; only then do the ports return
        // to their defaults.
        DeviceDiscoverServer::destroy();
        nl::NaloSharePorts::reset();
    }

    int m_port = 0;
};

TEST(DiscoverRequest, ParseTable)
{
    const std::string start = "R-SEARCH * HTTP/1.1\r\n";
    // kind is 1 for a search start line, 2 for "200 OK" and 0 when no line was completed. man is 1
    // for R-SEARCH, also when the MAN line is absent, and 2 for R-NOTIFY. version falls back to 1
    // once a start line was read. A HOSTNAME without ';' is kept whole as the name, and a
    // TRANSTIME that is no number gives 0.
    const struct
    {
        std::string text;
        bool accepted;
        int kind, man, version;
        std::string hostName;
        long long transTime;
    } cases[] = {
        {kSearchV1, true, 1, 1, 1, "phone", 1700000000123LL},
        // 20 to 31 bytes: too short.
        {"R-SEARCH * HTTP/1.1\r\nMAN:R-SE", false, 0, 0, 0, "", 0},
        {start + "MAN: R-SEARCH\r\nTRANSTIME:1\r\n", false, 0, 0, 0, "", 0},    // blank after ':'
        {start + "man:R-SEARCH\r\nTRANSTIME:1\r\n", false, 0, 0, 0, "", 0},     // keys are case-sensitive
        {start + "MAN:R-SEARCH\r\n   \r\nTRANSTIME:1\r\n", false, 0, 0, 0, "", 0}, // blanks: a key without ':'
        {start + ":x\r\nMAN:R-SEARCH\r\n", false, 0, 0, 0, "", 0},             // empty key
        {start + "COLOR:red\r\nMAN:R-SEARCH\r\n", false, 0, 0, 0, "", 0},      // unknown key
        {start + "HOSTIP:phone.local\r\nMAN:R-SEARCH\r\n", false, 0, 0, 0, "", 0}, // names never looked up
        {start + "HOSTIP:255.255.255.255\r\nMAN:R-SEARCH\r\n", false, 0, 0, 0, "", 0},
        {start + "HOSTNAME:NALOSCAN_SHARE_VERSION_x;a\r\n", false, 0, 0, 0, "", 0},
        {start + "HOSTNAME:NALOSCAN_SHARE_VERSION_99999999999;a\r\n", false, 0, 0, 0, "", 0},
        // Empty lines skipped, a lone LF or CR ends a line, a value keeps its ':'.
        {start + "\n\nMAN:R-NOTIFY\rLOCATION:a:b\nHOSTIP:192.168.1.7\r\nHOSTPORT:70000\r\n", true, 1, 2, 1, "", 0},
        {start + "HOSTNAME:NALOSCAN_SHARE_VERSION_2;tab\r\nTRANSTIME:4294967313\r\n", true, 1, 1, 2, "tab", 4294967313LL},
        {start + "HOSTNAME:NALOSCAN_SHARE_VERSION_12\r\nMAN:R-SEARCH\r\n", true, 1, 1, 12,
         "NALOSCAN_SHARE_VERSION_12", 0},
        {start + "HOSTNAME:plainname\r\nTRANSTIME:abc\r\n", true, 1, 1, 1, "plainname", 0},
        // The last line, not ended by CR or LF, is left out (here: a bad key).
        {start + "MAN:R-SEARCH\r\nTRANSTIME:5\r\nBAD", true, 1, 1, 1, "", 5},
        // No line end at all: start line unfinished, kind 0 and no fields.
        {"R-SEARCH * HTTP/1.1 and more text without any end", true, 0, 0, 0, "", 0},
        {"200 OK * HTTP/1.1\r\nMAN:R-SEARCH\r\nTRANSTIME:9\r\n", true, 2, 1, 1, "", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DiscoverRequest request;
        ASSERT_EQ(request.parse(c.text), c.accepted);
        // The fields after a refused parse are not part of what is tested, so only the refusal
        // itself is compared.
        if (!c.accepted) {
            continue;
        }
        EXPECT_EQ(request.kind(), c.kind);
        EXPECT_EQ(request.man(), c.man);
        EXPECT_EQ(request.version(), c.version);
        EXPECT_EQ(request.hostName(), c.hostName);
        EXPECT_EQ(request.transTime(), c.transTime);
    }

    // Covers the fields the table has no columns for. The address is compared in network byte
    // order, as inet_addr returns it, and the port keeps its low 16 bits: 70000 becomes 4464.
    DiscoverRequest fields;
    ASSERT_TRUE(fields.parse(start + "HOSTIP:192.168.1.7\r\nHOSTPORT:70000\r\nLOCATION:a:b\r\nVERIFYCODE:1234\r\n"));
    EXPECT_EQ(fields.hostIpText(), "192.168.1.7");
    EXPECT_EQ(fields.hostIp(), inet_addr("192.168.1.7"));
    EXPECT_EQ(fields.hostPort(), 70000 % 65536);
    EXPECT_EQ(fields.location(), "a:b");
    EXPECT_EQ(fields.verifyCode(), "1234");
}

TEST(DeviceDiscoverServer, JsonSearchTable)
{
    // Both keys must be present in a top-level object, but the value of version is not checked:
    // the text "any" passes. The timestamp must be a number; fractions are cut toward zero, so
    // -1.9 gives -1, and 4294967313 is 2^32 + 17, which leaves 17.
    const struct
    {
        const char* text;
        bool answered;
        int timestamp;
    } cases[] = {
        {R"({"version":2,"timestamp":17})", true, 17},
        {R"({"timestamp":1.9,"version":"any"})", true, 1},
        {R"({"version":2,"timestamp":-1.9})", true, -1},
        {R"({"version":2,"timestamp":4294967313})", true, 17}, // low 32 bits
        {R"({"version":2})", false, 0},
        {R"({"timestamp":5})", false, 0},
        {R"({"version":2,"timestamp":"5"})", false, 0},
        {R"({"Version":2,"timestamp":5})", false, 0},
        {R"([{"version":2,"timestamp":5}])", false, 0},
        {R"({"version":2,"timestamp":5} x)", false, 0},
        {"R-SEARCH * HTTP/1.1", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value no row expects, so a call that returns true without writing the
        // timestamp is caught.
        int timestamp = 12345;
        ASSERT_EQ(DeviceDiscoverServer::jsonSearchTimestamp(c.text, timestamp), c.answered);
        if (c.answered) {
            EXPECT_EQ(timestamp, c.timestamp);
        }
    }
}

TEST(DeviceDiscoverServer, PeerFilterTable)
{
    const std::vector<DiscoverSubnet> subnets = {
        {inet_addr("192.168.1.20"), inet_addr("255.255.255.0")},
        {inet_addr("10.8.0.5"), inet_addr("255.255.255.255")},
    };
    const struct
    {
        const char* peer;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},      {"127.1.2.3", true},       {"192.168.1.77", true},
        {"192.168.2.77", false},  {"8.8.8.8", false},        {"192.168.1.255", false},
        {"192.168.1.0", false},   {"10.8.0.5", true},        {"10.8.0.6", false},
        {"239.255.0.1", false},   {"224.0.0.1", false},      {"255.255.255.255", false},
        {"0.0.0.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        EXPECT_EQ(isDiscoverPeerAllowed(inet_addr(c.peer), subnets), c.allowed);
    }
    // Loopback is always among the host's own networks.
    EXPECT_TRUE(isDiscoverPeerAllowed(inet_addr("127.0.0.1"), discoverHostSubnets()));
}

// Compares the whole text answer, since other devices parse it: field order, line ends and the
// closing blank line all count.
TEST_F(DeviceDiscoverServerTest, TextSearchGetsByteExactReplyFromTheDiscoveryPort)
{
    ASSERT_TRUE(DeviceDiscoverServer::start(9707, "4821"));
    DiscoverTestPeer peer;
    peer.send(kSearchV1, m_port);
    std::string reply;
    int source = 0;
    ASSERT_TRUE(peer.receive(reply, source));
    // The answer names version 2 even to a version 1 search. HOSTPORT is the discovery port, not
    // the service port 9707 given to start, and TRANSTIME repeats the sender's value.
    const std::string expected = "200 OK * HTTP/1.1\r\nMAN:R-SEARCH\r\nHOSTNAME:NALOSCAN_SHARE_VERSION_2;"
        + localHostName() + "\r\nHOSTIP:0.0.0.0\r\nHOSTPORT:" + std::to_string(m_port)
        + "\r\nTRANSTIME:1700000000123\r\nVERIFYCODE:ERROR\r\n\r\n";
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(source, m_port);
    // The code is never sent, whatever it is.
    EXPECT_EQ(reply.find("4821"), std::string::npos);

    // R-NOTIFY answers with MAN:R-NONE.
    peer.send("R-SEARCH * HTTP/1.1\r\nMAN:R-NOTIFY\r\nTRANSTIME:-5\r\n\r\n", m_port);
    ASSERT_TRUE(peer.receive(reply, source));
    EXPECT_NE(reply.find("\r\nMAN:R-NONE\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\r\nTRANSTIME:-5\r\n"), std::string::npos) << reply;
}

// A JSON search and a version 2 text search get the same bytes, with keys in alphabetical order
// and the service port 9707. The text search sends 4294967313 and gets 17 back, so its time is cut
// to 32 bits here, unlike in the text answer.
TEST_F(DeviceDiscoverServerTest, JsonAndVersion2SearchesGetSortedJsonFromAnotherPort)
{
    ASSERT_TRUE(DeviceDiscoverServer::start(9707, "4821"));
    DiscoverTestPeer peer;
    peer.send(R"({"version":2,"timestamp":17})", m_port);
    std::string reply;
    int source = 0;
    ASSERT_TRUE(peer.receive(reply, source));
    EXPECT_EQ(reply, R"({"identification":"naloscan","port":9707,"timestamp":17,"verifyCode":"ERROR","version":2})");
    // Unlike a text answer, this one does not come from the port that was asked, so a client must
    // not filter by source port.
    EXPECT_NE(source, m_port);

    peer.send("R-SEARCH * HTTP/1.1\r\nMAN:R-SEARCH\r\nHOSTNAME:NALOSCAN_SHARE_VERSION_2;tab\r\nTRANSTIME:4294967313\r\n\r\n",
              m_port);
    ASSERT_TRUE(peer.receive(reply, source));
    EXPECT_EQ(reply, R"({"identification":"naloscan","port":9707,"timestamp":17,"verifyCode":"ERROR","version":2})");
    EXPECT_NE(source, m_port);
}

TEST_F(DeviceDiscoverServerTest, BadDatagramsGetNoAnswerAndTheResponderGoesOn)
{
    ASSERT_TRUE(DeviceDiscoverServer::start(9707, ""));
    // Cleared after start, so the count at the end holds only failures caused by the datagrams
    // below.
    nltest::LogCapture::instance().clear();
    DiscoverTestPeer peer;
    const std::string start = "R-SEARCH * HTTP/1.1\r\n";
    // The oversized entry is 28 bytes of valid JSON plus 1100 blanks, 1128 in all. Cut to 1024
    // bytes it would still be valid and be answered with 99, so silence shows it was dropped.
    const std::vector<std::string> silent = {
        "R-SEARCH * HTTP/1.1",                                       // 19 bytes: JSON, invalid
        "R-SEARCH * HTTP/1.1\r\nMAN:R-SE",                           // too short: parser failed
        start + "COLOR:red\r\nMAN:R-SEARCH\r\n\r\n",                  // parser failed
        start + "HOSTIP:localhost\r\nMAN:R-SEARCH\r\n\r\n",           // parser failed
        "R-SEARCH * HTTP/1.1 with no line end and long enough",       // kind 0: no answer
        "200 OK * HTTP/1.1\r\nMAN:R-SEARCH\r\nTRANSTIME:1\r\n\r\n",  // not a search
        R"({"version":2})", R"({"timestamp":5})", R"({"version":2,"timestamp":"5"})", "not json",
        // Over 1024 bytes: dropped, not cut.
        R"({"version":2,"timestamp":99})" + std::string(1100, ' '),
    };
    for (const std::string& datagram : silent) {
        peer.send(datagram, m_port);
    }
    // Sent last from the same socket: its answer shows the responder survived the bad ones, and
    // timestamp 3 tells it apart from an answer to any of them.
    peer.send(R"({"version":2,"timestamp":3})", m_port);
    std::string reply;
    int source = 0;
    ASSERT_TRUE(peer.receive(reply, source));
    // The first answer is the one to the last, good search.
    EXPECT_EQ(reply, R"({"identification":"naloscan","port":9707,"timestamp":3,"verifyCode":"ERROR","version":2})");
    EXPECT_FALSE(peer.receive(reply, source, 200)) << reply;
    // Exactly the second, third and fourth datagrams fail in the parser. The 19-byte one takes the
    // JSON path, and the two that follow the failures parse but call for no answer.
    EXPECT_EQ(nltest::LogCapture::instance().count("[DeviceDiscoverServer] parser failed"), 3);
}

// The second start also returns true, yet its arguments are ignored while a responder runs: the
// answer still names port 1111.
TEST_F(DeviceDiscoverServerTest, SecondStartKeepsTheFirstServicePort)
{
    ASSERT_TRUE(DeviceDiscoverServer::start(1111, "1111"));
    ASSERT_TRUE(DeviceDiscoverServer::start(2222, "2222"));
    DiscoverTestPeer peer;
    peer.send(R"({"version":2,"timestamp":1})", m_port);
    std::string reply;
    int source = 0;
    ASSERT_TRUE(peer.receive(reply, source));
    EXPECT_EQ(reply, R"({"identification":"naloscan","port":1111,"timestamp":1,"verifyCode":"ERROR","version":2})");
}

TEST_F(DeviceDiscoverServerTest, DestroyReturnsAtOnceAndFreesThePort)
{
    // The second round starts on the same port, which works only if the first destroy released it.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(DeviceDiscoverServer::start(9707, "1234"));
        ASSERT_TRUE(DeviceDiscoverServer::isRunning());
        // Let the receive thread block in its wait.
        usleep(50 * 1000);
        // The limit of one second shows that destroy wakes the blocked receive thread instead of
        // waiting for a datagram that never comes.
        const auto before = std::chrono::steady_clock::now();
        DeviceDiscoverServer::destroy();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
        EXPECT_FALSE(DeviceDiscoverServer::isRunning());
        DeviceDiscoverServer::destroy(); // nothing runs: nothing happens
    }
    // The port is free again: nobody answers, and it can be bound.
    DiscoverTestPeer peer;
    peer.send(R"({"version":2,"timestamp":1})", m_port);
    std::string reply;
    int source = 0;
    EXPECT_FALSE(peer.receive(reply, source, 200));
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(m_port));
    // The address was left zero, which means all interfaces. The socket stays open past this check
    // because it plays the other program that holds the port for the start below.
    EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);

    // Taken by another program: start fails and leaves no responder.
    EXPECT_FALSE(DeviceDiscoverServer::start(9707, "1234"));
    EXPECT_FALSE(DeviceDiscoverServer::isRunning());
    close(sock);
}

} // namespace
