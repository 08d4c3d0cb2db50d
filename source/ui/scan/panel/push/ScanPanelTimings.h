#pragma once

#include "ProcessWide.h"

// The scan panel's waits and intervals, in milliseconds, with the values the
// scanner needs: the fixed pauses of a settings push and the periods of the
// device checks. Process-wide: a push reads the current set when it starts
// and a check when its timer starts, so tests shorten them.
struct ScanPanelTimings : util::ProcessWide<ScanPanelTimings>
{
    // ---- settings push
    // After each camera write of the exposure routine.
    int writePauseMs = 10;
    // After each write of the fill-light part.
    int fillLightPauseMs = 20;
    // Before the light flash is set up for framework alignment.
    int frameworkFlashPauseMs = 1000;
    // At the end of a push, before the changing marks are cleared.
    int settleMs = 1000;
    // Between reading the camera parameter text and writing its copy.
    int cameraParamCopyPauseMs = 50;
    // From a work-mode change to the main window's follow-up.
    int modeFollowUpMs = 100;

    // ---- device checks
    int devicePictureMs = 500;  // polls for the device picture file
    int firstTemperatureMs = 0; // the first temperature read after connecting
    int temperatureMs = 60000;  // later temperature reads
    int frameRateMs = 5000;     // frame-rate tick
    int cameraCheckMs = 5000;   // frames expected this soon after a stream start
    int grayFactorMs = 400;     // gray factor hand-over after a change
    int diskSpaceMs = 10000;    // free space of the project folder while scanning
};
