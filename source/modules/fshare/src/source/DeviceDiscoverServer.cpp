/*
 * Answers UDP discovery searches from the local networks through one process-wide instance. start
 * opens the socket, the multicast memberships and a wake-up pipe, then runs receiveLoop on a
 * thread of its own. Each usable datagram goes to answer, which chooses a text or a JSON reply by
 * the form of the search. start, destroy and isRunning share the instance under one mutex, while
 * the socket and host name are set before the thread begins and outlive it.
 */
#include "DeviceDiscoverServer.h"

#include "DeviceDiscoverServerNet.h"
#include "LogRecord.h"
#include "MessageSender.h"
#include "NaloSharePorts.h"
#include "OssSystem.h"
#include "jsonxx.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

const char discoverTextStart[] = "R-SEARCH * HTTP/1.1";
// sizeof counts the closing NUL, hence the minus one: 19 characters here.
constexpr std::size_t discoverTextStartLength = sizeof discoverTextStart - 1;
// The code field of every reply: the code itself is never sent.
const char discoverCodeField[] = "ERROR";

std::mutex& discoverMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touched only with discoverMutex held; empty means not running. An instance still present at
// program exit is ended by its destructor.
std::unique_ptr<DeviceDiscoverServer>& discoverInstance()
{
    static std::unique_ptr<DeviceDiscoverServer> instance;
    return instance;
}

std::string discoverDottedAddress(std::uint32_t address)
{
    const std::uint32_t host = ntohl(address);
    std::ostringstream text;
    text << (host >> 24) << '.' << ((host >> 16) & 0xFF) << '.' << ((host >> 8) & 0xFF) << '.' << (host & 0xFF);
    return text.str();
}

// Setting fd to -1 makes a second call harmless: the number may by then belong to another open
// file.
void discoverCloseDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

DeviceDiscoverServer::DeviceDiscoverServer(int servicePort, std::uint16_t port)
    : m_port(port), m_servicePort(servicePort)
{
}

// The thread is joined before the socket and pipe it polls are closed. After a failed open there
// is no thread, and only descriptors of 0 or above are closed.
DeviceDiscoverServer::~DeviceDiscoverServer()
{
    if (m_thread) {
        // Cleared before the byte is written: receiveLoop polls without a timeout and reads the
        // flag as soon as poll returns.
        m_running = false;
        const char wake = 1;
        if (::write(m_wakeWrite, &wake, 1) < 0) {
            // The pipe holds a byte already, or is gone: the loop wakes anyway.
        }
        if (m_thread->joinable()) {
            m_thread->join();
        }
        m_thread.reset();
    }
    if (m_sock >= 0) {
        ossCloseSocket(m_sock);
        m_sock = -1;
    }
    discoverCloseDescriptor(m_wakeRead);
    discoverCloseDescriptor(m_wakeWrite);
}

bool DeviceDiscoverServer::start(int servicePort, const std::string& verifyCode)
{
    NL_INFO << "[phone import] DeviceDiscoverServer::start";
    std::lock_guard<std::mutex> lock(discoverMutex());
    std::unique_ptr<DeviceDiscoverServer>& instance = discoverInstance();
    // A second start keeps the running instance and its first servicePort; the new value is
    // ignored.
    if (instance) {
        setVerifyCode(verifyCode);
        return true;
    }
    const int port = nl::NaloSharePorts::current().discoveryUdp;
    // Checked before the cast to 16 bits, which would turn 65536 into 0, and binding to 0 takes
    // whatever port is free.
    if (port <= 0 || port > 65535) {
        NL_ERROR << "[phone import] DeviceDiscoverServer: no valid discovery port " << port;
        return false;
    }
    std::unique_ptr<DeviceDiscoverServer> server(new DeviceDiscoverServer(servicePort, static_cast<std::uint16_t>(port)));
    if (!server->open()) {
        return false;
    }
    // Must precede the thread, since receiveLoop ends as soon as it reads false.
    server->m_running = true;
    // When std::thread throws, m_thread is still empty, so the destructor skips the join and just
    // releases what open acquired.
    try {
        server->m_thread = std::make_unique<std::thread>(&DeviceDiscoverServer::receiveLoop, server.get());
    } catch (const std::system_error& error) {
        NL_ERROR << "[phone import] DeviceDiscoverServer: no receive thread: " << error.what();
        server->m_running = false;
        return false;
    }
    instance = std::move(server);
    NL_INFO << "[phone import] DeviceDiscoverServer::start success";
    return true;
}

// Prepares all that receiveLoop needs. On false, descriptors gained so far stay in the members for
// the destructor to close. A failed multicast join does not fail the open.
bool DeviceDiscoverServer::open()
{
    NL_INFO << "[phone import] DeviceDiscoverServer::psGetHostName";
    char host[128] = {};
    // The last of the 128 bytes is withheld and stays zero, so the name is terminated whatever its
    // length.
    if (gethostname(host, sizeof host - 1) == 0) {
        m_hostName = host;
    }

    NL_INFO << "[phone import] DeviceDiscoverServer::ossCreateUdpSocket";
    m_sock = ossCreateUdpSocket();
    if (m_sock == INVALID_SOCKET) {
        NL_ERROR << "[phone import] DeviceDiscoverServer: no UDP socket, errno: " << errno;
        return false;
    }
    NL_INFO << "[phone import] DeviceDiscoverServer::ossBindIpAndPort";
    if (!ossBindIpAndPort(m_sock, INADDR_ANY, m_port)) {
        NL_ERROR << "[phone import] DeviceDiscoverServer: cannot bind UDP port " << m_port << ", errno: " << errno;
        return false;
    }
    joinMulticastGroup();

    int wake[2] = {-1, -1};
    // Non-blocking, so the destructor's write cannot hang; close-on-exec, so programs started from
    // here do not inherit the ends.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        NL_ERROR << "[phone import] DeviceDiscoverServer: no wake-up pipe, errno: " << errno;
        return false;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    return true;
}

void DeviceDiscoverServer::joinMulticastGroup()
{
    // One membership per multicast-capable interface, so that searches
    // reach us on every network, not only on the one the default route
    // picks; the system's choice (interface 0.0.0.0) when none takes it.
    // Without any membership the responder still answers searches sent to
    // its own addresses.
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = inet_addr(multicastGroup);
    int joined = 0;
    int lastError = 0;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
            // The list has one entry per address, and ifa_addr may be null. The membership names
            // its interface by IPv4 address, so other families are no use. A second address of an
            // interface already joined is refused by the kernel, which only sets lastError.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET
                || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_MULTICAST) == 0) {
                continue;
            }
            membership.imr_interface = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
            if (setsockopt(m_sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0) {
                ++joined;
            } else {
                lastError = errno;
            }
        }
        freeifaddrs(interfaces);
    }
    if (joined == 0) {
        membership.imr_interface.s_addr = INADDR_ANY;
        if (setsockopt(m_sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0) {
            joined = 1;
        } else {
            lastError = errno;
        }
    }
    if (joined == 0) {
        NL_ERROR << "Fail to add to multicast group, errno: " << lastError;
    }
}

// Without an instance this only logs. A later start builds a new one, which is how a different
// servicePort takes effect.
void DeviceDiscoverServer::destroy()
{
    NL_INFO << "[phone import] DeviceDiscoverServer destroy";
    std::unique_ptr<DeviceDiscoverServer> server;
    {
        std::lock_guard<std::mutex> lock(discoverMutex());
        server = std::move(discoverInstance());
        // The destructor wakes and joins the receive thread, which never
        // takes this mutex, then closes the socket; done under the mutex
        // so that the port is free when a start that follows binds it.
        server.reset();
    }
}

void DeviceDiscoverServer::setVerifyCode(const std::string& /*verifyCode*/)
{
}

bool DeviceDiscoverServer::isRunning()
{
    std::lock_guard<std::mutex> lock(discoverMutex());
    return discoverInstance() != nullptr;
}

void DeviceDiscoverServer::receiveLoop()
{
    // The extra byte holds the terminator when a datagram fills maxDatagram exactly.
    char buffer[maxDatagram + 1];
    while (m_running) {
        // The pipe is watched but never read: a byte in it means the loop is about to end.
        pollfd fds[2] = {{m_sock, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (!m_running) {
            break;
        }
        // A poll interrupted by a signal returns -1 and is retried. POLLERR goes on to recvfrom,
        // which collects the pending socket error; left there, it would make every poll return at
        // once.
        if (ready <= 0 || (fds[0].revents & (POLLIN | POLLERR)) == 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC makes the result the datagram's full length, so an
        // oversized datagram is seen and dropped rather than cut.
        const ssize_t received = ::recvfrom(m_sock, buffer, maxDatagram, MSG_TRUNC | MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        // received is negative too when the announced datagram is gone, as MSG_DONTWAIT does not
        // block. The length check also keeps the terminator written below inside the buffer.
        if (received <= 0 || static_cast<std::size_t>(received) > maxDatagram || from.sin_family != AF_INET) {
            continue;
        }
        buffer[received] = '\0';
        // The text up to the first NUL.
        answer(std::string(buffer), from.sin_addr.s_addr, ntohs(from.sin_port));
    }
}

// Runs on the receive thread. address is still in network byte order, port already in host order.
void DeviceDiscoverServer::answer(const std::string& text, std::uint32_t address, std::uint16_t port)
{
    // Tested before any parsing, so a peer outside the subnets gets no reply of either form.
    if (!isDiscoverPeerAllowed(address, discoverHostSubnets())) {
        NL_DEBUG << "[phone import] DeviceDiscoverServer: search from outside the local networks ignored";
        return;
    }
    const std::string peer = discoverDottedAddress(address);
    // The length must exceed the start line, so a bare start line with nothing after it goes to
    // the JSON attempt instead.
    if (text.size() > discoverTextStartLength && text.compare(0, discoverTextStartLength, discoverTextStart) == 0) {
        DiscoverRequest request;
        if (!request.parse(text)) {
            NL_ERROR << "[DeviceDiscoverServer] parser failed";
            return;
        }
        if (request.kind() != DiscoverRequest::KindRequest) {
            return;
        }
        // The version picks the reply form: 1 gets text from m_sock, any other version the same
        // JSON that a JSON search gets, with transTime as its timestamp.
        if (request.version() == 1) {
            const std::string reply = textReply(request, m_hostName, m_port);
            ossSendTo(m_sock, reply.data(), static_cast<int>(reply.size()), address, port);
        } else {
            MessageSender::sendTo(peer, port, jsonReply(static_cast<std::int32_t>(request.transTime()), m_servicePort));
        }
        return;
    }
    int timestamp = 0;
    if (jsonSearchTimestamp(text, timestamp)) {
        MessageSender::sendTo(peer, port, jsonReply(timestamp, m_servicePort));
    }
}

// Each line ends in CRLF and an empty line closes the reply. port is the discovery port the server
// is bound to, whereas jsonReply announces the service port.
std::string DeviceDiscoverServer::textReply(const DiscoverRequest& request, const std::string& hostName,
                                            std::uint16_t port)
{
    std::ostringstream reply;
    reply << "200 OK * HTTP/1.1\r\n"
          << (request.man() == DiscoverRequest::ManSearch ? "MAN:R-SEARCH" : "MAN:R-NONE") << "\r\n"
          << "HOSTNAME:NALOSCAN_SHARE_VERSION_2;" << hostName << "\r\n"
          << "HOSTIP:0.0.0.0\r\n"
          << "HOSTPORT:" << port << "\r\n"
          << "TRANSTIME:" << request.transTime() << "\r\n"
          << "VERIFYCODE:" << discoverCodeField << "\r\n"
          << "\r\n";
    return reply.str();
}

// timestamp is the searcher's own value handed back, not this host's time.
std::string DeviceDiscoverServer::jsonReply(int timestamp, int servicePort)
{
    jsonxx::json_variant reply(jsonxx::json_kind::object);
    reply["identification"] = jsonxx::json_variant("naloscan");
    reply["port"] = jsonxx::json_variant(servicePort);
    reply["timestamp"] = jsonxx::json_variant(timestamp);
    reply["verifyCode"] = jsonxx::json_variant(discoverCodeField);
    reply["version"] = jsonxx::json_variant(2);
    return reply.to_text();
}

// Accepts an object that has a version, whatever its value, and a numeric timestamp. On false,
// timestamp is left unchanged.
bool DeviceDiscoverServer::jsonSearchTimestamp(const std::string& text, int& timestamp)
{
    try {
        const jsonxx::json_variant search = jsonxx::json_variant::from_text(text);
        if (!search.is_object() || search.find("version") == search.end()) {
            return false;
        }
        const auto member = search.find("timestamp");
        if (member == search.end()) {
            return false;
        }
        const jsonxx::json_variant& value = *member;
        if (value.is_integer()) {
            timestamp = value.get_integer();
            return true;
        }
        if (!value.is_floating()) {
            return false;
        }
        // Integers beyond 32 bits arrive as floating values: truncate
        // toward zero and keep the low 32 bits.
        const double whole = std::trunc(value.get_float());
        // The negated comparison also refuses NaN. The limit lies just below 2^63, because
        // converting a double outside the 64-bit range is undefined.
        if (!(std::fabs(whole) < 9.2e18)) {
            return false;
        }
        // The unsigned step wraps modulo 2^32: 3000000000 becomes -1294967296, and 4294967296
        // becomes 0.
        timestamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(whole)));
        return true;
    } catch (const std::exception&) {
        // An exception from parsing or reading counts as no search; let out of the receive thread,
        // it would terminate the process.
        return false;
    }
}
