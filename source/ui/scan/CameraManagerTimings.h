#pragma once

#include "ProcessWide.h"

// Every fixed wait of the camera manager, in milliseconds, with the values
// the device needs. Process-wide: the camera manager reads the current set
// when it needs a value, so tests shrink them before they create a manager
// (and may restore the defaults with set(CameraManagerTimings())).
struct CameraManagerTimings : util::ProcessWide<CameraManagerTimings>
{
    // Pause after a failed connection attempt before the next one.
    int connectRetryMs = 2000;
    // Attempts after the first failed one; then the device is given up
    // until it goes offline and comes back.
    int connectRetryLimit = 5;
    // Wait after a recovery-mode device message before it is reported.
    int recoveryModeWaitMs = 3000;
    // Pause between pausing the stream and switching between laser-line
    // scan methods.
    int laserSwitchPauseMs = 100;
    // Pause between stopping the scanner stream and setting its format.
    int streamRestartPauseMs = 200;
    // Pauses of the receive loops after a failed frame fetch.
    int scannerFetchFailureMs = 100;
    int trackerFetchFailureMs = 200;
    // Frame fetch time-outs of the receive loops.
    int frameTimeoutMs = 500;
    int pairFrameTimeoutMs = 1000;
    int trackerPairTimeoutMs = 5000;
    // Pause around each camera parameter file transfer.
    int deviceFileMs = 50;
};
