#pragma once

#include <cstddef>
#include <cstdint>

namespace AS {
namespace SLAM {

// Names one stored frame of a scan and carries its flag word, as the frame
// store lists it (FrameStore::getFrameIndices). 12 packed bytes:
//    0 i32 mFusionId   fragment (fusion) the frame belongs to
//    4 i32 mFrameId    frame within the scan
//    8 u8  mFlag       not 0: the frame is usable; 0: it was marked invalid
//                      (FrameStore::setFrameValidFlag with valid = false)
//    9 u8  mState      3: registered into the model; 1: its fragment was
//                      rolled back (kept so that it can be recovered);
//                      0: stored without a valid pose
//   10 u8  mMark       mark byte of the last setFrameValidFlag call
//                      (0 when it was never called)
//   11 u8  mReserved   0
#pragma pack(push, 1)
struct FrameIndex
{
    std::int32_t mFusionId = 0;
    std::int32_t mFrameId = 0;
    std::uint8_t mFlag = 0;
    std::uint8_t mState = 0;
    std::uint8_t mMark = 0;
    std::uint8_t mReserved = 0;

    static constexpr std::uint8_t kStateUnposed = 0;
    static constexpr std::uint8_t kStateRolledBack = 1;
    static constexpr std::uint8_t kStateRegistered = 3;
};
#pragma pack(pop)

static_assert(sizeof(FrameIndex) == 12, "FrameIndex must be 12 bytes");
static_assert(offsetof(FrameIndex, mFlag) == 8, "FrameIndex layout");
static_assert(offsetof(FrameIndex, mState) == 9, "FrameIndex layout");
static_assert(offsetof(FrameIndex, mMark) == 10, "FrameIndex layout");

} // namespace SLAM
} // namespace AS
