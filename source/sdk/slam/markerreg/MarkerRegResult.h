#pragma once

#include "Matrix4x4.h"

#include <vector>

namespace AS {
namespace SLAM {

// Outcome of matching a frame's markers against the marker map.
//   Ok             the pose is valid.
//   TooFewMarkers  the frame holds fewer usable markers than the minimum
//                  match count, or only 1 .. minimum - 1 of them match the
//                  map (tracking manager: RegDepthErrorCode 11, "too few
//                  markers").
//   Ambiguous      the matched markers lie on one line (rotation about it
//                  undetermined), or two clearly different poses explain
//                  the frame equally well (a regular marker layout); the
//                  manager maps it to 11 as well.
//   NotFound       enough markers, but no consistent match with the map
//                  (the manager maps it to 8, "tracking lost").
//   EmptyMap       the map holds no marker yet; the manager starts the map
//                  from this frame (its pose defines the world).
enum class MarkerRegStatus : int
{
    Ok = 0,
    TooFewMarkers = 1,
    Ambiguous = 2,
    NotFound = 3,
    EmptyMap = 4,
};

struct MarkerRegResult
{
    MarkerRegStatus status = MarkerRegStatus::NotFound;
    // Sensor-to-world pose of the frame (identity unless status is Ok).
    DIZ::Matrix4x4 pose;
    // Matched markers and the root mean square distance (mm) between the
    // frame's matched markers moved by pose and their map markers.
    int inliers = 0;
    double rmsError = 0.0;
    // Per frame marker: the id of its map marker, or -1 (also for every
    // marker when status is not Ok). Hand it to MarkerMap::addFrame.
    std::vector<int> matchedIds;
    // True when the match came from the predicted pose, false when from the
    // pose-free search.
    bool fromPrediction = false;

    bool ok() const { return status == MarkerRegStatus::Ok; }
    // The tracking manager's registration error code for this outcome:
    // 0 Ok, 11 TooFewMarkers and Ambiguous, 8 NotFound, 0 EmptyMap (the
    // frame starts the map).
    int regDepthErrorCode() const;
};

} // namespace SLAM
} // namespace AS
