/*
 * Exercises the socket, address and thread wrappers against the real system. The UDP test binds
 * two sockets on loopback, learns the receiver's port from the system and sends datagrams from one
 * to the other. IP addresses pass through in network byte order, while ports are handled in host
 * order. The thread test counts runs of a small callback, once through a joined thread and once
 * through a handle that is closed without joining.
 */
#include "OssSystem.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

// Port the socket was bound to, in host byte order.
std::uint16_t boundPort(OSS_SOCKET sock)
{
    sockaddr_in sa;
    socklen_t length = sizeof sa;
    // Zero serves as the failure value, because a bound UDP socket has a non-zero port.
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

TEST(OssSystemTest, UdpSendAndReceiveOnLoopback)
{
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    const OSS_SOCKET receiver = ossCreateUdpSocket();
    const OSS_SOCKET sender = ossCreateUdpSocket();
    ASSERT_NE(receiver, INVALID_SOCKET);
    ASSERT_NE(sender, INVALID_SOCKET);
    // Port 0 lets the system pick a free port, so the test cannot collide with one already in use.
    // The chosen port is known only after the bind, hence the order here.
    ASSERT_TRUE(ossBindIpAndPort(receiver, loopback, 0));
    ASSERT_TRUE(ossBindIpAndPort(sender, loopback, 0));
    const std::uint16_t port = boundPort(receiver);
    ASSERT_NE(port, 0);

    // Binding a second socket to the same address and port fails.
    const OSS_SOCKET clash = ossCreateUdpSocket();
    EXPECT_FALSE(ossBindIpAndPort(clash, loopback, port));
    EXPECT_EQ(ossCloseSocket(clash), 0);

    const char message[] = "NaloScan discover";
    // sizeof counts the terminating zero, so 18 bytes travel for 17 characters. The receiving
    // buffer is not cleared beforehand, and the string comparison below relies on that zero
    // arriving.
    ASSERT_EQ(ossSendTo(sender, message, sizeof message, loopback, port), static_cast<int>(sizeof message));

    char buffer[1024];
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    ASSERT_EQ(ossRecvFrom(receiver, buffer, sizeof buffer, &from, &fromPort), static_cast<int>(sizeof message));
    EXPECT_STREQ(buffer, message);
    EXPECT_EQ(from, loopback);
    EXPECT_EQ(fromPort, boundPort(sender));

    // The outputs are optional.
    ASSERT_EQ(ossSendTo(sender, "x", 1, loopback, port), 1);
    EXPECT_EQ(ossRecvFrom(receiver, buffer, sizeof buffer, nullptr, nullptr), 1);

    EXPECT_EQ(ossCloseSocket(sender), 0);
    EXPECT_EQ(ossCloseSocket(receiver), 0);
}

TEST(OssSystemTest, GetIpByName)
{
    // Both sides are in network byte order, so they compare without conversion. A null name gives
    // INADDR_NONE, as the last check shows.
    EXPECT_EQ(ossGetIpByName("239.255.0.1"), inet_addr("239.255.0.1"));
    EXPECT_EQ(ossGetIpByName("127.0.0.1"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ossGetIpByName("localhost"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ossGetIpByName(nullptr), INADDR_NONE);
}

TEST(OssSystemTest, LocalAddressesAreDottedAndNotLoopback)
{
    // The old entry must be gone afterwards: if it stayed, inet_pton would reject "stale" as an
    // address.
    std::vector<std::string> list{"stale"};
    const int count = localIpv4Addresses(list);
    EXPECT_EQ(count, static_cast<int>(list.size()));
    for (const std::string& address : list) {
        in_addr parsed;
        ASSERT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
        // After ntohl the top byte is the first number of the dotted form, and 127 marks the
        // loopback network.
        EXPECT_NE(ntohl(parsed.s_addr) >> 24, 127u) << address;
    }
}

void setFlag(void* argument)
{
    // The argument is the caller's counter. It is atomic because the new thread writes it while
    // the test may be reading it.
    static_cast<std::atomic<int>*>(argument)->fetch_add(1);
}

TEST(OssSystemTest, Threads)
{
    // Null inputs have fixed results: no thread without a function, a failed join, but a
    // successful close.
    EXPECT_EQ(ossCreateThread(nullptr, nullptr), nullptr);
    EXPECT_FALSE(ossJoinThread(nullptr));
    EXPECT_TRUE(ossCloseHandle(nullptr));

    std::atomic<int> runs{0};
    OssThread* joined = ossCreateThread(&setFlag, &runs);
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(ossJoinThread(joined));
    EXPECT_EQ(runs.load(), 1);

    OssThread* detached = ossCreateThread(&setFlag, &runs);
    ASSERT_NE(detached, nullptr);
    EXPECT_TRUE(ossCloseHandle(detached));
    // Nothing can be joined after the close, so the test polls instead, sleeping at most 500 times
    // 2 ms, about one second.
    for (int i = 0; i < 500 && runs.load() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(runs.load(), 2);
}

} // namespace
