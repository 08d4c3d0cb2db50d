#pragma once

#include "Matrix4x4.h"
#include "RegDepthErrorCode.h"

namespace AS {
namespace SLAM {

// Result of Tracker::track for one frame.
struct TrackResult
{
    // RegDepthErrorCode value.
    int code = RegDepthPreprocessFailed;
    // Camera-to-world pose of the frame when code is 0; otherwise the last
    // accepted pose.
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Identity();
    // Share of the frame's sampled valid points matched to the model, and
    // the root mean square point-to-plane residual of the matches (mm), of
    // the final alignment (0 when none was run).
    double fitness = 0.0;
    double rmse = 0.0;
    int inliers = 0;
    // The accepted frame was chosen as a key frame.
    bool keyFrame = false;
    // Index under which the frame was fused into the live model (code 0),
    // otherwise -1. Indices count up from 0 in the order of acceptance.
    int frameIndex = -1;
    // The frame was accepted by re-localisation after tracking was lost
    // (or on a seeded model).
    bool relocalised = false;
    // Time spent in track() (milliseconds).
    double milliseconds = 0.0;
};

} // namespace SLAM
} // namespace AS
