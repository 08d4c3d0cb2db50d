/*
 * Carries SIGTERM, SIGINT and SIGHUP from the signal handler to the Qt event loop over a socket
 * pair. The handler writes the signal number as one byte to end 0; a socket notifier on end 1 runs
 * readSignal(), which emits terminationRequested(). The descriptors and previous handlers are
 * file-wide because a plain signal handler gets no object pointer.
 */
#include "TerminationSignals.h"

#include "LogRecord.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFds[2] = {-1, -1};
const int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[3];

// Async-signal-safe: only write(2).
extern "C" void forwardTerminationSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    const ssize_t written = ::write(g_signalFds[0], &byte, 1);
    (void)written;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // A descriptor already set means another object is live. This one then stays inactive, with
    // m_notifier null.
    if (g_signalFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) {
        NL_WARN << "termination signals are not handled";
        return;
    }
    ::fcntl(g_signalFds[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    // Handlers go in last, so a signal never finds the socket or notifier unfinished.
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = forwardTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kHandledSignals[i], &action, &g_previous[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    // An inactive object must not undo the handlers or close the sockets of the active one.
    if (!m_notifier) {
        return;
    }
    // Restore the handlers before closing, or a late signal would write to a closed descriptor.
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kHandledSignals[i], &g_previous[i], nullptr);
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalFds[0]);
    ::close(g_signalFds[1]);
    g_signalFds[0] = g_signalFds[1] = -1;
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    if (::read(g_signalFds[1], &byte, 1) == 1) {
        NL_INFO << "signal " << static_cast<int>(byte) << " received, closing";
        emit terminationRequested(byte);
    }
}
