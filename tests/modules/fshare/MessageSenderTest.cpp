/*
 * Sends real UDP datagrams over loopback and checks what arrives. The receiver binds before
 * anything is sent, so its port is known and the kernel can queue a datagram until the test reads
 * it. One test compares the received bytes and the source port; the other expects silence and a
 * log entry. Every wait has a time limit, so a lost datagram fails the test instead of hanging it.
 */
#include "MessageSender.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A receiver on 127.0.0.1 with a port of its own.
struct SenderTestReceiver
{
    SenderTestReceiver()
    {
        sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, which makes the kernel pick a free one; getsockname then
        // reads back which one it was.
        bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length);
        port = ntohs(local.sin_port);
    }
    ~SenderTestReceiver() { close(sock); }

    bool receive(std::string& datagram, int& sourcePort, int timeoutMs) const
    {
        // Without poll, recvfrom would block for good when nothing comes.
        pollfd fd{sock, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return false;
        }
        datagram.assign(buffer, static_cast<std::size_t>(n));
        sourcePort = ntohs(from.sin_port);
        return true;
    }

    int sock = -1;
    std::uint16_t port = 0;
};

TEST(MessageSender, OneDatagramPerCallFromAFreshPort)
{
    SenderTestReceiver receiver;
    std::string datagram;
    int source = 0;

    // The explicit length of 10 keeps the NUL; built from the literal alone, the string would end
    // after "a".
    const std::string message("a\0b{\"x\":1}", 10);
    MessageSender::sendTo("127.0.0.1", receiver.port, message);
    ASSERT_TRUE(receiver.receive(datagram, source, 3000));
    EXPECT_EQ(datagram, message); // whole string, NUL included, nothing added
    EXPECT_NE(source, 0);
    EXPECT_NE(source, receiver.port);

    // An empty message still travels as a datagram. recvfrom returns 0 for it, which receive
    // counts as success since it rejects negative results.
    MessageSender::sendTo("127.0.0.1", receiver.port, "");
    ASSERT_TRUE(receiver.receive(datagram, source, 3000));
    EXPECT_TRUE(datagram.empty());
}

TEST(MessageSender, AHostNameIsNotResolvedAndTheFailureIsLogged)
{
    SenderTestReceiver receiver;
    // Cleared first, so an entry left by an earlier test can't satisfy the check below.
    nltest::LogCapture::instance().clear();
    MessageSender::sendTo("localhost", receiver.port, "hello");
    std::string datagram;
    int source = 0;
    EXPECT_FALSE(receiver.receive(datagram, source, 200));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("Fail to send message"));
}

} // namespace
