#pragma once

#include "Image.h"
#include "MarkerObservation.h"

#include "Matrix4x4.h"

#include <vector>

namespace sim {

// One rendered frame and its ground truth. Images the settings did not ask
// for are empty.
struct Frame
{
    int index = 0;
    // Seconds from the start of the scan.
    double timestamp = 0.0;
    // Depth camera to scene coordinates (camera-to-world).
    DIZ::Matrix4x4 pose;
    // Depth in units of the rig's depth scale, in the depth camera's grid.
    DepthImage depth;
    // Rectified left infrared image (same grid as depth) and right one.
    GreyImage infrared;
    GreyImage infraredRight;
    // RGB image of the colour camera (with its distortion).
    ColourImage colour;
    // Markers seen by the depth camera, in depth-camera coordinates.
    std::vector<MarkerObservation> markers;
};

} // namespace sim
