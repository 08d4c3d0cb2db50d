#include "SpnavSource.h"

#include <spnav.h>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kDefaultSocket = "/var/run/spnav.sock";

// Whether something accepts connections at the unix socket path.
bool accepts(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// libspnav 1.0 keeps a little memory from every spnav_open that finds no
// daemon; the session looks for one every few seconds for as long as the
// program runs. spnav_open is therefore called only when a daemon listens
// where libspnav looks ($SPNAV_SOCKET, then its default).
bool daemonListens()
{
    const char* set = std::getenv("SPNAV_SOCKET");
    return (set != nullptr && *set != '\0' && accepts(set)) || accepts(kDefaultSocket);
}

} // namespace

SpnavSource::~SpnavSource()
{
    close();
}

bool SpnavSource::open()
{
    if (m_open) {
        return true;
    }
    // A daemon that does not answer libspnav's protocol question holds this
    // for about 0.3 s; a missing one fails at once.
    m_open = daemonListens() && spnav_open() == 0;
    return m_open;
}

void SpnavSource::close()
{
    if (m_open) {
        spnav_close();
        m_open = false;
    }
}

int SpnavSource::socket() const
{
    return m_open ? spnav_fd() : -1;
}

bool SpnavSource::readPending(std::vector<SpaceMouseEvent>& events)
{
    if (!m_open) {
        return false;
    }
    spnav_event event;
    while (spnav_poll_event(&event) != 0) {
        switch (event.type) {
        case SPNAV_EVENT_MOTION:
            events.push_back(SpaceMouseEvent::motion({event.motion.x, event.motion.y, event.motion.z},
                                                     {event.motion.rx, event.motion.ry, event.motion.rz},
                                                     event.motion.period));
            break;
        case SPNAV_EVENT_BUTTON:
            events.push_back(SpaceMouseEvent::buttonEvent(event.button.bnum, event.button.press != 0));
            break;
        case SPNAV_EVENT_DEV: {
            SpaceMouseEvent device;
            device.kind = event.dev.op == SPNAV_DEV_RM ? SpaceMouseEvent::Kind::DeviceRemoved
                                                       : SpaceMouseEvent::Kind::DeviceAdded;
            events.push_back(device);
            break;
        }
        default:
            break; // configuration and raw events are not asked for
        }
    }
    // libspnav does not tell an ended connection from a quiet one: the
    // socket does. Nothing left to read and the end of the stream: the
    // daemon is gone.
    const int fd = spnav_fd();
    if (fd < 0) {
        return false;
    }
    char byte = 0;
    for (;;) {
        const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) {
            return true;
        }
        if (peeked == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

std::string SpnavSource::address() const
{
    const char* set = std::getenv("SPNAV_SOCKET");
    return set != nullptr && *set != '\0' ? std::string(set) + " (then " + kDefaultSocket + ")"
                                          : std::string(kDefaultSocket);
}
