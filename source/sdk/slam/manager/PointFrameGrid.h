#pragma once

#include "CameraParams.h"

#include <vector>

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// Places the points of a device point frame (sensor = depth-camera
// coordinates, x right, y down, z forward) into the depth camera's grid so
// that they can be registered like a parsed depth frame: each point goes to
// the cell its projection with camera (pinhole; distortion ignored) falls
// into, on a grid of ceil(width / strideU) x ceil(height / strideV) cells;
// the nearest point wins a cell, the other cells stay invalid (NaN). Points
// behind the camera, outside the image or not finite are dropped, and so are
// points outside [depthNear, depthFar] along z.
class PointFrameGrid
{
public:
    PointFrameGrid() = delete;

    // points: x, y, z per point (no colours: device frames carry none). False
    // (out unchanged) for a camera without size or focal length, or a point list
    // that is not a multiple of three.
    static bool Project(const std::vector<float>& points, const CameraParams::Intrinsics& camera, int strideU,
                        int strideV, float depthNear, float depthFar, DIZ::PointCloud& out);

    // Gives every valid point of a frame's cloud (sensor coordinates) that
    // has no normal the unit direction from it towards the sensor: a laser
    // line's grid normals leave most of its points without one, and the live
    // preview draws such points unlit. Points with a normal keep it.
    static void FillSightNormals(DIZ::PointCloud& cloud);
};

} // namespace SLAM
} // namespace AS
