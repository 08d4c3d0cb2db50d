#pragma once

#include "CameraParams.h"

#include "Color4.h"
#include "Matrix4x4.h"
#include "PointCloud.h"

#include <cstdint>
#include <vector>

namespace AS {
namespace SLAM {

// One registered frame as the fusion reads it, whatever stores it.
//
// A frame carries either a depth image or a cloud:
// - depth frame: depth (depthIntrinsics.width x depthIntrinsics.height
//   values, row by row, value x depthScale = millimetres along the optical
//   axis, 0 = no depth) seen by the rectified depth camera depthIntrinsics
//   (pinhole; its distortion is ignored). An optional colour image
//   (colourWidth x colourHeight pixels of colourChannels bytes, 3 = RGB or
//   4 = RGBA, rows packed) from the colour camera colourIntrinsics (with its
//   distortion; its size is the calibration size), placed by depthToColour
//   (depth-camera coordinates -> colour-camera coordinates). Or, in its
//   place, depthColours: the colour each depth pixel sees, one per pixel
//   in the depth image's order, as parsing the depth with the colour image
//   samples it (a source that parses the depth anyway gives it so that the
//   fusion does not parse again).
// - point frame (isPointFrame, or a frame without a usable depth image):
//   cloud, in sensor (camera) coordinates, organised or not, invalid points
//   as NaN; normals and colours are used when it has them.
// pose takes camera coordinates to world coordinates (millimetres).
struct FusionFrame
{
    bool isPointFrame = false;
    DIZ::Matrix4x4 pose;

    std::vector<std::uint16_t> depth;
    float depthScale = 0.1f;
    CameraParams::Intrinsics depthIntrinsics;

    std::vector<std::uint8_t> colour;
    int colourWidth = 0;
    int colourHeight = 0;
    int colourChannels = 3;
    CameraParams::Intrinsics colourIntrinsics;
    CameraParams::Extrinsics depthToColour;
    std::vector<DIZ::Color4> depthColours;

    DIZ::PointCloud cloud;

    // A depth image of the size its intrinsics give, a usable camera and a
    // positive, finite depth scale.
    bool hasDepth() const;
    // A colour image whose byte count fits its size and channels.
    bool hasColour() const;
    // Colours of the depth pixels, one for each.
    bool hasDepthColours() const;
    // Empties the images and the cloud, keeping their memory.
    void clear();
};

} // namespace SLAM
} // namespace AS
