#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace AS {
namespace SLAM {

// The 80-byte record handed to the tracking manager with every frame. A
// depth buffer of a scanner with motion support ends with such a record as
// the frame's producer wrote it (copy it out with fromBytes); all fields
// are plain values, so any 80 bytes form a valid record.
//
//   0 u8  frameFlag        1 u8  shotFlag (1: taken in shot mode)
//   2 u8[2] reserved
//   4 i32 cameraIndex      (index of the camera parameter set)
//   8 i32 colourTimeOffset (colour minus depth time stamp)
//  12 f32 motionValue      (1.0 in an empty record)
//  16 f32 value16
//  20 u8[16] motionFlags   (the producer writes the 32-bit 1 at 20)
//  36 u8[16] motionRecord  (first 16 bytes of the device's motion record)
//  52 i32 deviceTime       (the device's time stamp of the frame in ms; 0:
//                           none, the manager then times the frame itself)
//  56 f32[6] list
#pragma pack(push, 1)
struct FrameExtraInfo
{
    std::uint8_t frameFlag = 0;
    std::uint8_t shotFlag = 0;
    std::uint8_t reserved2[2] = {0, 0};
    std::int32_t cameraIndex = 0;
    std::int32_t colourTimeOffset = 0;
    float motionValue = 1.0f;
    float value16 = 0.0f;
    std::uint8_t motionFlags[16] = {};
    std::uint8_t motionRecord[16] = {};
    std::int32_t deviceTime = 0;
    float list[6] = {};

    static constexpr std::size_t kSize = 80;

    // A record copied from kSize bytes (a frame's trailer).
    static FrameExtraInfo fromBytes(const void* bytes)
    {
        FrameExtraInfo info;
        std::memcpy(&info, bytes, kSize);
        return info;
    }
};
#pragma pack(pop)

static_assert(sizeof(FrameExtraInfo) == FrameExtraInfo::kSize, "FrameExtraInfo must be 80 bytes");
static_assert(offsetof(FrameExtraInfo, shotFlag) == 1, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, cameraIndex) == 4, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, colourTimeOffset) == 8, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, motionValue) == 12, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, value16) == 16, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, motionFlags) == 20, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, motionRecord) == 36, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, deviceTime) == 52, "FrameExtraInfo layout");
static_assert(offsetof(FrameExtraInfo, list) == 56, "FrameExtraInfo layout");

} // namespace SLAM
} // namespace AS
