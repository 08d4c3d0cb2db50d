#pragma once

// A stand-in for the 3-D mouse daemon on a unix socket of the test's own,
// speaking the daemon's socket protocol as libspnav expects it: the client
// opens with a 4-byte protocol question (0x7faa55nn), answered with the
// protocol version (1); events then go out as eight native 32-bit integers
// each (type 0 motion x y z rx ry rz period, 1 press and 2 release with the
// button number, 3 device change with op 0 added / 1 removed). Requests the
// client sends later are read and dropped. It serves one client at a time
// on a thread of its own, so that the client's blocking question is
// answered while the client's thread waits.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace spnavsim {

class SimulatedSpnavDaemon
{
public:
    explicit SimulatedSpnavDaemon(std::string path) : m_path(std::move(path)) {}
    ~SimulatedSpnavDaemon() { stop(); }
    SimulatedSpnavDaemon(const SimulatedSpnavDaemon&) = delete;
    SimulatedSpnavDaemon& operator=(const SimulatedSpnavDaemon&) = delete;

    // Listens at the path (a stale file there is replaced).
    bool start()
    {
        stop();
        ::unlink(m_path.c_str());
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_listen < 0 || m_path.size() >= sizeof(address.sun_path)) {
            return false;
        }
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(m_listen, 4) != 0) {
            ::close(m_listen);
            m_listen = -1;
            return false;
        }
        m_running = true;
        m_thread = std::thread([this] { serve(); });
        return true;
    }

    // The daemon ends: its client's connection and its socket go.
    void stop()
    {
        m_running = false;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client >= 0) {
            ::close(m_client);
            m_client = -1;
        }
        if (m_listen >= 0) {
            ::close(m_listen);
            m_listen = -1;
            ::unlink(m_path.c_str());
        }
        m_answered = false;
    }

    // Whether a client has connected and been told the protocol.
    bool hasClient() const { return m_answered; }
    int connections() const { return m_connections; }

    bool motion(std::array<int, 3> t, std::array<int, 3> r, int period)
    {
        return send({0, t[0], t[1], t[2], r[0], r[1], r[2], period});
    }
    bool button(int number, bool press) { return send({press ? 1 : 2, number, 0, 0, 0, 0, 0, 0}); }
    bool device(bool added) { return send({3, added ? 0 : 1, 0, 0, 0, 0, 0, 0}); }

    // One event packet to the client; false without one.
    bool send(const std::array<std::int32_t, 8>& packet)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client < 0 || !m_answered) {
            return false;
        }
        return writeAll(m_client, packet.data(), sizeof(packet));
    }

private:
    static bool writeAll(int fd, const void* data, std::size_t size)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    void serve()
    {
        while (m_running) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {-1, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                fds[1].fd = m_client;
            }
            if (::poll(fds, 2, 20) <= 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_client >= 0) {
                        ::close(m_client);
                    }
                    m_client = client;
                    m_answered = false;
                    m_pending = 0;
                    ++m_connections;
                }
                continue;
            }
            if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                readClient();
            }
        }
    }

    void readClient()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        char buffer[256];
        const ssize_t n = ::recv(m_client, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            ::close(m_client);
            m_client = -1;
            m_answered = false;
            return;
        }
        if (n < 0 || m_answered) {
            return; // later requests are dropped
        }
        // The protocol question: its first four bytes, answered with 1.
        m_pending += static_cast<int>(n);
        if (m_pending >= 4) {
            // Told before the answer goes: the client may look for it as
            // soon as it has read the answer (events wait for the lock).
            m_answered = true;
            const std::int32_t version = 1;
            m_answered = writeAll(m_client, &version, sizeof(version));
        }
    }

    std::string m_path;
    int m_listen = -1;
    int m_client = -1;
    int m_pending = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_answered{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::thread m_thread;
};

} // namespace spnavsim
