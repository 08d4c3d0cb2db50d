#pragma once

#include <cstdint>

namespace kx {

// Streams of a device.
namespace Stream {
constexpr std::int32_t Depth = 0;
constexpr std::int32_t Colour = 1;
constexpr std::int32_t Device = 2;  // the device as a whole: properties only, no frames
} // namespace Stream

// Frame format codes of a stream description and of a frame (IFrame::getFormat).
//
// Frame layouts (width W, height H; planes one after the other):
//   depth (3, 265): 16-bit depth values (2WH bytes), then the 8-bit infrared
//     image of the left camera (plane 1, WH bytes), then that of the right
//     camera (plane 2, WH bytes). Depth values times the depth scale
//     (property extension 0, a float) are millimetres along the optical
//     axis; 0 means no depth.
//   infrared (4): the left infrared image (plane 1, WH bytes), then the right
//     one (plane 2, WH bytes).
//   points (260 cross-line, 261 single line, 262 parallel lines): the left
//     infrared image (plane 1, WH bytes); the frame carries the laser points
//     and the markers seen (IFrame::getPoints, getMarkers) in camera
//     coordinates (mm).
//   colour (1): W x H x 3 bytes of RGB.
// Format 0 (compressed colour) is a code of the protocol that the simulated
// scanners never offer.
namespace Format {
constexpr std::int32_t CompressedColour = 0;
constexpr std::int32_t Colour = 1;
constexpr std::int32_t Depth = 3;
constexpr std::int32_t Infrared = 4;
constexpr std::int32_t PointsCrossLine = 260;
constexpr std::int32_t PointsSingleLine = 261;
constexpr std::int32_t PointsParallelLines = 262;
constexpr std::int32_t DepthTriggered = 265;  // depth as 3, for the trigger configuration of extension 2817
} // namespace Format

// One stream description, 16 bytes.
struct StreamInfo
{
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    float frameRate;  // frames per second
};
static_assert(sizeof(StreamInfo) == 16, "StreamInfo is 16 bytes");

} // namespace kx

// The name the scanner-manager module uses.
using StreamInfo = kx::StreamInfo;
