/*
 * Blocks the calling thread for a given time; nothing wakes it early.
 */
#include "DeviceTimings.h"

#include <chrono>
#include <thread>

namespace nl {
void sleepMs(std::int32_t ms)
{
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

} // namespace nl
