/*
 * Guards one process-wide timing record with a mutex and passes it by copy, so a later
 * setCurrent() leaves copies already taken unchanged.
 */
#include "AccessoryTimings.h"

#include <mutex>

namespace nl {

namespace {
std::mutex g_timingsMutex;
AccessoryTimings g_timings;
} // namespace

AccessoryTimings AccessoryTimings::current()
{
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    return g_timings;
}

void AccessoryTimings::setCurrent(const AccessoryTimings& timings)
{
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    g_timings = timings;
}

} // namespace nl
