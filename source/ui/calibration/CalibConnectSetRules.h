#pragma once

#include <string>

// The plain rules of the calibration mode dialog (CalibScannerConnectSet):
// how its progress bar moves, which leaving message a scanner gets and what
// the dialog does with each entry result. No widgets: tests check them
// without a display.
namespace calibmode {

// The bar stops here and waits for the scanner; 99 and 100 never show.
constexpr int kProgressLimit = 98;

// The bar's value after one tick from value: +5 below 60, +2 below 90, +1
// from 90 on, never past kProgressLimit.
int nextProgressValue(int value);
// The timer stops once the bar shows this value.
bool progressFinished(int value);

// The firmware the companion scanner's cameras (device types 10 and 11)
// need at least to come back by themselves after calibration.
constexpr const char* kReferenceFirmware = "v2.3.103.20231230";

// Which message the leaving dialog shows.
enum class ExitTip
{
    // Leaving, and restart the scanner yourself afterwards.
    RestartDevice,
    // Leaving; re-plug the cable when it takes longer than 30 s.
    ReplugAfterWait,
    // Leaving, nothing more.
    Plain,
};

// The companion scanner's cameras with firmware up to the reference version
// (the date field not compared), or with a version that cannot be compared
// (empty, or another number of fields), must be restarted by the user;
// otherwise a scanner that restarts on leaving gets the re-plug advice.
ExitTip exitTip(int deviceType, bool restartOnExit, const std::string& firmwareVersion);

// What the dialog does with the result of an entry (CalibCameraInitErrorType
// value).
enum class EntryOutcome
{
    // In calibration mode: the dialog closes, then reports it.
    Entered,
    // "Camera parameters failed" notice, then leaving.
    CameraSettingFailed,
    // "Device not supported" notice, then leaving.
    NotSupported,
    // Leaving without a notice (the user stopped the entry).
    Stopped,
};

// 0 entered; 1 and 3 (no device record, unsupported type, a camera setting
// failed) and any unknown value the camera notice; 2 (the run model refused
// the scanner) the not-supported notice; 4 stopped.
EntryOutcome entryOutcome(int resultType);

} // namespace calibmode
