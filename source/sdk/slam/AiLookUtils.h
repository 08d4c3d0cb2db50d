#pragma once

#include "CameraParams.h"

#include <cstdint>
#include <memory>

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {

// How a depth image becomes a cloud. Plain data: the caller fills the
// fields it needs and leaves the rest at their defaults.
struct DepthReconstructExtraParam
{
    // Reserved (0).
    std::uint8_t reserved0 = 0;
    // Removes the points on or below the clip plane (see clipPlane).
    std::uint8_t clipPlaneOn = 0;
    // Orientation of the sensor (SensorCoordRotate, -1 = none): the points
    // are turned by FrameFileConversion::SensorRotateMatrix(sensorRotate).
    std::int32_t sensorRotate = -1;
    // Sampling steps along the image columns and rows (values below 1 count
    // as 1): the cloud's grid has ceil(width / strideU) x ceil(height /
    // strideV) cells, cell (c, r) taken from pixel (c * strideU, r * strideV).
    std::int32_t strideU = 1;
    std::int32_t strideV = 1;
    // Depth limits (mm, along the optical axis): pixels farther than
    // depthFar or nearer than depthNear are invalid.
    float depthFar = 1e10f;
    float depthNear = 0.1f;
    // Margin (mm) above the clip plane that is removed with it.
    float clipDistance = 3.0f;
    // Reserved for the engine's plane fit (0.9848, 0.99); parsing ignores
    // them.
    float reservedCos = 0.9848f;
    float reservedRatio = 0.99f;
    // Clip plane a x + b y + c z + d = 0 in the output coordinates (after
    // the sensor rotation), with (a, b, c) pointing to the kept side. With
    // clipPlaneOn, points whose signed distance to the plane is below
    // clipDistance become invalid. A zero normal (a, b, c) clips nothing.
    float clipPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The colour image a cloud takes its colours from, and the cameras that
// relate it to the depth image.
struct DepthReconstructTextureParam
{
    // Colours are sampled when enabled is not 0 and an image is given.
    std::int32_t enabled = 0;
    // width x height pixels of `channels` 8-bit values (red, green, blue
    // first), row by row, rows packed. No image: null data or a zero size.
    const std::uint8_t* data = nullptr;
    // Bytes available at data; an image that does not fit is not sampled.
    std::uint32_t dataSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Values per pixel: 3 (RGB) or 4 (RGBA); anything else is not sampled.
    std::int32_t channels = 3;
    // Largest colour width or height accepted; bigger images are not
    // sampled.
    std::int32_t maxSide = 2560;
    // Depth camera -> colour camera.
    CameraParams::Extrinsics rt;
    // Colour camera intrinsics with its distortion; its size is the
    // calibration size: an image of another size is sampled with the
    // intrinsics scaled to it (pixel centres at whole coordinates, so the
    // image edge at -0.5 scales).
    CameraParams::Intrinsics prgb;
};

// Frame-level helpers of the tracking library.
class AiLookUtils
{
public:
    AiLookUtils() = delete;

    // Cloud of a depth image of pl->width x pl->height 16-bit values (row
    // by row, value x depthScale = millimetres along the optical axis, 0 =
    // no depth), unprojected with the pinhole pl (the rectified depth
    // camera; its distortion is ignored). The cloud is organised (see
    // DepthReconstructExtraParam::strideU): invalid pixels stay in the grid
    // as invalid (NaN) points. With a usable colour image every point gets
    // the colour of the pixel it projects to in the colour camera (nearest
    // pixel; black when it falls outside the image or behind the camera),
    // and the cloud has colours; otherwise it has none. Normals are not
    // computed (ModelProcess::ComputeNormalGrid).
    // Null when depth or pl is null, the size is zero or depthScale is not
    // positive and finite.
    static std::unique_ptr<DIZ::PointCloud> ParsePointCloud(const std::uint16_t* depth,
                                                            const CameraParams::Intrinsics* pl, float depthScale,
                                                            const DepthReconstructExtraParam& extra,
                                                            const DepthReconstructTextureParam& texture);

    // The same into out, reusing its lists: a frame loop that parses every
    // frame into one cloud allocates (and faults in) its memory once. Normals
    // out already has are kept in the grid's size (not recomputed); colours
    // follow the texture parameter; grey values are dropped. False, with out
    // unchanged, where the other form gives null.
    static bool ParsePointCloud(const std::uint16_t* depth, const CameraParams::Intrinsics* pl, float depthScale,
                                const DepthReconstructExtraParam& extra, const DepthReconstructTextureParam& texture,
                                DIZ::PointCloud& out);
};

} // namespace AS
