/*
 * Keeps one process-wide set of ports behind a mutex and hands out copies, so a reader on another
 * thread sees no half-written override.
 */
#include "NaloSharePorts.h"

#include <mutex>

namespace nl {
namespace {

std::mutex& portsMutex()
{
    static std::mutex mutex;
    return mutex;
}

NaloSharePorts& portsInForce()
{
    static NaloSharePorts ports;
    return ports;
}

} // namespace

NaloSharePorts NaloSharePorts::current()
{
    std::lock_guard<std::mutex> lock(portsMutex());
    return portsInForce();
}

void NaloSharePorts::overrideWith(const NaloSharePorts& ports)
{
    std::lock_guard<std::mutex> lock(portsMutex());
    portsInForce() = ports;
}

void NaloSharePorts::reset()
{
    // Must not lock here: overrideWith takes the mutex.
    overrideWith(NaloSharePorts());
}

} // namespace nl
