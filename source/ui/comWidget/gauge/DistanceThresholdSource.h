#pragma once

#include "ScanParamThreshold.h"

#include <functional>

// Where the distance gauge finds the scanner's threshold records.
struct DistanceThresholdSource
{
    // The record of scan pattern, accuracy, mode and object
    // (CameraManager::getScanModeParam); false when there is none.
    std::function<bool(int pattern, int accuracy, int mode, int object, ScanParamThreshold& out)> lookup;
    // The record last looked up on the scanner's behalf; false when none.
    std::function<bool(ScanParamThreshold& out)> current;
};

// The application's camera manager, asked on every call (no records
// outside the program).
DistanceThresholdSource cameraManagerThresholdSource();
