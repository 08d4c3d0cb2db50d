#pragma once

#include "ProcessWide.h"

#include <cstdint>

namespace nl {

// Every fixed wait of the scanner-manager module, in milliseconds. One set
// holds for the whole process; tests shrink the waits with set(). A value
// below 0 counts as 0.
struct DeviceTimings : util::ProcessWide<DeviceTimings>
{
    // Device notifications: wait before a relay passes them on.
    std::int32_t notificationRelayMs = 500;
    // Device query: how long to ask again while no device is listed, and
    // the pause between two requests.
    std::int32_t queryDeadlineMs = 1000;
    std::int32_t queryRetryMs = 10;
    // Stream start: wait between the depth start and its pause, and before
    // the colour start.
    std::int32_t pauseAfterStartMs = 500;
    std::int32_t colourStartDelayMs = 1000;
    // Exposure set-up: wait between two depth property writes, and before
    // switching colour auto exposure off.
    std::int32_t depthPropertyStepMs = 100;
    std::int32_t colourManualExposureDelayMs = 1000;
    // Triggered grabs: short step between extension writes, settling after
    // a trigger, and the wait after restoring the trigger configuration.
    std::int32_t triggerStepMs = 10;
    std::int32_t triggerSettleMs = 100;
    std::int32_t triggerRestoreMs = 300;

    // The defaults above.
    static DeviceTimings defaults() { return DeviceTimings(); }
};

// Sleeps ms milliseconds (nothing for ms <= 0).
void sleepMs(std::int32_t ms);

} // namespace nl
