/*
 * Wraps IPv4 UDP sockets, address lookup and threads in plain functions. Addresses travel as
 * 32-bit values in network byte order, ports in host byte order, and the conversion of ports
 * happens here. A thread handle from ossCreateThread() is given up through either ossJoinThread()
 * or ossCloseHandle(); both free it, so it must not be used after either succeeds.
 */
#include "OssSystem.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Destroying a std::thread that is still joinable terminates the process, so both release
// functions join or detach before they delete the handle.
struct OssThread
{
    std::thread thread;
};

namespace {

sockaddr_in ipv4Address(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

// Reads the bytes in memory order, which is network order, so the first octet comes first on any
// host: bytes 7F 00 00 01 give 127.0.0.1.
std::string dotted(std::uint32_t address)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    char text[100];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

bool isLoopback(std::uint32_t address)
{
    return (ntohl(address) >> 24) == 127;
}

} // namespace

OSS_SOCKET ossCreateUdpSocket()
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return sock < 0 ? INVALID_SOCKET : sock;
}

bool ossBindIpAndPort(OSS_SOCKET sock, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in sa = ipv4Address(address, port);
    return bind(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

int ossCloseSocket(OSS_SOCKET sock)
{
    return close(sock);
}

std::uint32_t ossGetIpByName(const char* text)
{
    if (text == nullptr) {
        return INADDR_NONE;
    }
    // Numeric text is parsed first and needs no resolver; only other text goes on to the name
    // lookup.
    const in_addr_t parsed = inet_addr(text);
    if (parsed != INADDR_NONE) {
        return parsed;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &found) != 0 || found == nullptr) {
        return INADDR_NONE;
    }
    std::uint32_t address = INADDR_NONE;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
            // The first IPv4 answer wins. It is copied out because the list is freed before the
            // return.
            address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}

int ossRecvFrom(OSS_SOCKET sock, char* buffer, int size, std::uint32_t* address, std::uint16_t* port)
{
    sockaddr_in from;
    std::memset(&from, 0, sizeof from);
    socklen_t fromLength = sizeof from;
    const auto got = recvfrom(sock, buffer, size > 0 ? static_cast<std::size_t>(size) : 0, 0,
                              reinterpret_cast<sockaddr*>(&from), &fromLength);
    // An empty datagram (0) or an error (-1) leaves the caller's address and port as they were.
    if (got > 0) {
        if (address != nullptr) {
            *address = from.sin_addr.s_addr;
        }
        if (port != nullptr) {
            *port = ntohs(from.sin_port);
        }
    }
    return static_cast<int>(got);
}

int ossSendTo(OSS_SOCKET sock, const char* data, int length, std::uint32_t address, std::uint16_t port)
{
    // A length of zero or less still sends a datagram, with no payload.
    const sockaddr_in to = ipv4Address(address, port);
    return static_cast<int>(sendto(sock, data, length > 0 ? static_cast<std::size_t>(length) : 0, 0,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int localIpv4Addresses(std::vector<std::string>& list)
{
    list.clear();
    // The buffer starts zeroed and its last byte is withheld from gethostname(), so a truncated
    // name still ends in a zero.
    char host[600] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        // One answer per address, not one per socket type.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
            for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
                if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) {
                    continue;
                }
                // Debian maps the host name to 127.0.1.1, which no peer can
                // reach.
                const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
                if (!isLoopback(address)) {
                    list.push_back(dotted(address));
                }
            }
            freeaddrinfo(found);
        }
    }
    if (list.empty()) {
        ifaddrs* interfaces = nullptr;
        if (getifaddrs(&interfaces) == 0) {
            std::vector<std::string> seen;
            for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
                if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET
                    || (i->ifa_flags & IFF_LOOPBACK) != 0 || i->ifa_name == nullptr) {
                    continue;
                }
                // Only the first IPv4 address of each interface name is listed: a second address
                // on eth0 is skipped.
                bool first = true;
                for (const std::string& name : seen) {
                    first = first && name != i->ifa_name;
                }
                if (!first) {
                    continue;
                }
                seen.emplace_back(i->ifa_name);
                list.push_back(dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
            }
            freeifaddrs(interfaces);
        }
    }
    return static_cast<int>(list.size());
}

OssThread* ossCreateThread(OssThreadFunction function, void* argument)
{
    if (function == nullptr) {
        return nullptr;
    }
    auto* handle = new (std::nothrow) OssThread;
    if (handle == nullptr) {
        return nullptr;
    }
    try {
        // The new thread may run before this function returns, so it cannot count on the caller
        // having stored the handle yet. If the system refuses a thread, the handle is freed and
        // the caller gets null.
        handle->thread = std::thread(function, argument);
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    return handle;
}

bool ossJoinThread(OssThread* thread)
{
    // A thread cannot wait for its own end. On this refusal the handle stays alive and still has
    // to be released, for instance with ossCloseHandle().
    if (thread == nullptr || thread->thread.get_id() == std::this_thread::get_id()) {
        return false;
    }
    if (thread->thread.joinable()) {
        thread->thread.join();
    }
    delete thread;
    return true;
}

bool ossCloseHandle(OssThread* thread)
{
    if (thread != nullptr) {
        if (thread->thread.joinable()) {
            // The detached thread runs on without the handle, so its argument must stay valid for
            // as long as the thread uses it.
            thread->thread.detach();
        }
        delete thread;
    }
    return true;
}
