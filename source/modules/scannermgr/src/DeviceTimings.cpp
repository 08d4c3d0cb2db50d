#include "DeviceTimings.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace nl {
namespace {

std::mutex& timingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

DeviceTimings& timingsInForce()
{
    static DeviceTimings timings;
    return timings;
}

} // namespace

DeviceTimings DeviceTimings::current()
{
    std::lock_guard<std::mutex> lock(timingsMutex());
    return timingsInForce();
}

void DeviceTimings::set(const DeviceTimings& timings)
{
    std::lock_guard<std::mutex> lock(timingsMutex());
    timingsInForce() = timings;
}

void sleepMs(std::int32_t ms)
{
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

} // namespace nl
