#pragma once

#include "Matrix4x4.h"

// Display state of one registered frame of a scan: its identity in the
// tracking manager, whether its camera pose is selected in the view, and
// the pose.
struct FrameDisplayState
{
    int frameId = 0;
    int fusionId = 0;
    bool selected = false;
    DIZ::Matrix4x4 pose;
};
