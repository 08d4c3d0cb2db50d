#pragma once

#include "AiLookUtils.h"
#include "FrameIndex.h"
#include "MarkerPoint.h"

#include "Matrix4x4.h"

#include <cstdint>
#include <vector>

namespace AS {
namespace SLAM {

// What the frame store keeps about a frame besides its depth image, colour
// image or points: handed to FrameStore::addDepthFrame / addPointFrame and
// returned by FrameStore::getFrameInfo.
struct StoredFrameInfo
{
    // The frame's name: (fusion id, frame id). Frames of one fusion id form
    // one fragment of the scan.
    std::int32_t fusionId = 0;
    std::int32_t frameId = 0;
    // Camera parameter set the frame was taken with (FrameStore::
    // setCameraParams); depth frames need it to become clouds.
    std::int32_t cameraIndex = 0;
    // Camera-to-world pose (column vectors, millimetres).
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Identity();
    // FrameIndex::mState (3 registered, 1 rolled back, 0 without pose).
    std::uint8_t state = FrameIndex::kStateRegistered;
    // FrameIndex::mFlag (not 0 = usable).
    std::uint8_t flag = 1;
    // FrameIndex::mMark (mark byte of the last validity change).
    std::uint8_t mark = 0;
    // Whether the frame is a key frame (colour source for texturing).
    bool keyFrame = false;
    // Seconds since the start of the scan (or the producer's time stamp).
    double timestamp = 0.0;
    // Millimetres per depth unit of the depth image (finite, > 0; the
    // scanners' 0.1). Not used by point frames.
    float depthScale = 0.1f;
    // The settings the frame was parsed with live (sensor rotation, depth
    // limits, clip plane; the strides are replaced by the sampling stride
    // of FrameStore::getFramePointCloud). Not used by point frames.
    DepthReconstructExtraParam extra;
    // Markers seen in the frame, in sensor coordinates (at most
    // FrameStore::kMaxMarkers).
    std::vector<MarkerPoint> markers;
};

} // namespace SLAM
} // namespace AS
