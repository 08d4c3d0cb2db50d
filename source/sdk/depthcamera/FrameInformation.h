#pragma once

#include <cstdint>

namespace kx {

// Motion of the device when a frame was taken (the gyro's sample), 56 bytes.
struct MotionRecord
{
    double acceleration[3];     // m/s^2 in camera axes, gravity included
    double angularVelocity[3];  // rad/s in camera axes
    double timestamp;           // ms, the frame's time stamp
};
static_assert(sizeof(MotionRecord) == 56, "MotionRecord is 56 bytes");

// Information record of a frame (IFrame::getInformation), 80 bytes.
struct FrameInformation
{
    std::uint32_t frameNumber;   // 0: counts the stream's frames from 1
    std::uint32_t reserved0;     // 4
    std::int8_t keyCode;         // 8: code of the scanner button last changed, 0 none
    std::uint8_t keyPressed;     // 9: 1 while that button is down
    std::uint8_t reserved1[2];   // 10
    std::int32_t keyValue;       // 12: value the button reports
    std::uint8_t reserved2[2];   // 16
    std::int8_t subFrameIndex;   // 18: position inside a frame series, 0 for single frames
    std::uint8_t reserved3[5];   // 19
    MotionRecord motion;         // 24 (zero on a device without gyro)
};
static_assert(sizeof(FrameInformation) == 80, "FrameInformation is 80 bytes");

} // namespace kx
