#pragma once

// The camera manager's and the scanner module's fixed waits shrunk for
// tests that drive simulated scanners through a real camera manager: the
// device answers at once, so the waits only slow the tests. Header only:
// its users link the scanner module and the camera manager.

#include "CameraManagerTimings.h"
#include "DeviceTimings.h"

namespace simtest {

inline void useShortDeviceWaits()
{
    CameraManagerTimings camera;
    camera.connectRetryMs = 30;
    camera.connectRetryLimit = 2;
    camera.recoveryModeWaitMs = 30;
    camera.laserSwitchPauseMs = 5;
    camera.streamRestartPauseMs = 5;
    camera.scannerFetchFailureMs = 5;
    camera.trackerFetchFailureMs = 5;
    camera.trackerPairTimeoutMs = 500;
    camera.deviceFileMs = 1;
    CameraManagerTimings::set(camera);

    nl::DeviceTimings device;
    device.notificationRelayMs = 5;
    device.queryDeadlineMs = 100;
    device.queryRetryMs = 5;
    device.pauseAfterStartMs = 5;
    device.colourStartDelayMs = 5;
    device.depthPropertyStepMs = 1;
    device.colourManualExposureDelayMs = 5;
    device.triggerStepMs = 1;
    device.triggerSettleMs = 5;
    device.triggerRestoreMs = 5;
    nl::DeviceTimings::set(device);
}

} // namespace simtest
