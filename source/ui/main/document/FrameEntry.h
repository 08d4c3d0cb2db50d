#pragma once

#include "Matrix4x4.h"
#include "PointCloud.h"

#include <memory>

// One frame of a scan as frame editing holds it: its position in the frame
// list, its points in its own coordinates (null: no data) and its pose.
struct FrameEntry
{
    int position = 0;
    std::shared_ptr<DIZ::PointCloud> cloud;
    DIZ::Matrix4x4 pose;
};
