/*
 * Keeps one set of limits for the whole process behind one mutex. Readers get a copy, so a later
 * override or reset leaves limits already taken unchanged.
 */
#include "HttpFileServerLimits.h"

#include <mutex>

namespace {

std::mutex& v1LimitsMutex()
{
    static std::mutex mutex;
    return mutex;
}

HttpFileServerLimits& v1LimitsInForce()
{
    static HttpFileServerLimits limits;
    return limits;
}

} // namespace

HttpFileServerLimits HttpFileServerLimits::current()
{
    std::lock_guard<std::mutex> lock(v1LimitsMutex());
    return v1LimitsInForce();
}

void HttpFileServerLimits::overrideWith(const HttpFileServerLimits& limits)
{
    std::lock_guard<std::mutex> lock(v1LimitsMutex());
    v1LimitsInForce() = limits;
}

void HttpFileServerLimits::reset()
{
    // Takes no lock here: overrideWith locks the mutex, which is not recursive.
    overrideWith(HttpFileServerLimits());
}
