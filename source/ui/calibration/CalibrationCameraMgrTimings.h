#pragma once

#include "ProcessWide.h"

// Every fixed wait of the calibration camera manager, in milliseconds, with
// the values the scanners need. Process-wide: the manager reads the current
// set when it needs a value, so tests shorten them (and restore the defaults
// with set(CalibrationCameraMgrTimings())).
struct CalibrationCameraMgrTimings : util::ProcessWide<CalibrationCameraMgrTimings>
{
    // Far/near camera of the companion scanner: the poll of its state and
    // the longest wait for one change.
    int cameraStatePollMs = 10;
    int cameraStateLimitMs = 30000;
    // After a light or infrared write.
    int lightPauseMs = 50;
    // After each parameter file read or upload, and after each staging
    // folder command of the write-back.
    int fileTransferPauseMs = 50;
    // After each of the write-back's copy, sync and link commands.
    int commandPauseMs = 10;
    // Around the companion scanner's stream restart when calibration ends.
    int streamStopPauseMs = 1000;
    int streamRestartPauseMs = 500;
    // After switching a scanner's stream back to scanning.
    int scanModePauseMs = 600;
};
