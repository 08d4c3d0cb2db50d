#pragma once

// The fixed waits of the calibration tests on simulated scanners. The
// device layer's, the camera manager's, the calibration camera manager's and
// the calibration dialogs' sets are saved when a CalibTestWaits is made and
// set back when it goes; in between the fixture shortens them. Header only:
// its users link the calibration window, the camera manager and the scanner
// module.

#include "CalibWizardTimings.h"
#include "CalibrationCameraMgrTimings.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"
#include "ShortDeviceWaits.h"

namespace calibtest {

class CalibTestWaits
{
public:
    // Saves the four sets and changes none of them.
    CalibTestWaits()
        : m_camera(CameraManagerTimings::current())
        , m_device(nl::DeviceTimings::current())
        , m_manager(CalibrationCameraMgrTimings::current())
        , m_wizard(CalibWizardTimings::current())
    {
    }

    // Saves them, shortens the device waits (shortenDeviceWaits) and gives
    // the dialogs a progress bar tick of progressTickMs, their other waits
    // as they are by default.
    CalibTestWaits(int cameraStateLimitMs, int progressTickMs)
        : CalibTestWaits()
    {
        shortenDeviceWaits(cameraStateLimitMs);
        CalibWizardTimings wizard;
        wizard.progressTickMs = progressTickMs;
        CalibWizardTimings::set(wizard);
    }

    ~CalibTestWaits()
    {
        CameraManagerTimings::set(m_camera);
        nl::DeviceTimings::set(m_device);
        CalibrationCameraMgrTimings::set(m_manager);
        CalibWizardTimings::set(m_wizard);
    }

    CalibTestWaits(const CalibTestWaits&) = delete;
    CalibTestWaits& operator=(const CalibTestWaits&) = delete;

    // The device layer, the camera manager and the calibration camera
    // manager wait next to nothing between their steps: a simulated scanner
    // answers at once. cameraStateLimitMs: the longest wait for the
    // companion scanner's camera change (30 s by default).
    static void shortenDeviceWaits(int cameraStateLimitMs)
    {
        simtest::useShortDeviceWaits();
        CalibrationCameraMgrTimings manager;
        manager.cameraStatePollMs = 2;
        manager.cameraStateLimitMs = cameraStateLimitMs;
        manager.lightPauseMs = 1;
        manager.fileTransferPauseMs = 1;
        manager.commandPauseMs = 1;
        manager.streamStopPauseMs = 1;
        manager.streamRestartPauseMs = 1;
        manager.scanModePauseMs = 1;
        CalibrationCameraMgrTimings::set(manager);
    }

private:
    CameraManagerTimings m_camera;
    nl::DeviceTimings m_device;
    CalibrationCameraMgrTimings m_manager;
    CalibWizardTimings m_wizard;
};

} // namespace calibtest
