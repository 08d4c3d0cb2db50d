#pragma once

namespace AS {
namespace SLAM {

// What the scanner's motion sensor says about a frame (optional input of
// Tracker::track).
struct MotionHint
{
    // False: no reading (the hint is ignored).
    bool valid = false;
    // Turning speed of the scanner when the frame was taken (degrees per
    // second, magnitude of the gyro's angular velocity).
    double angularSpeed = 0.0;
};

} // namespace SLAM
} // namespace AS
