#pragma once

#include <cstdint>

// The scanner's gyro (IMU) calibration as the gyro calibration dialog
// drives it: the application's camera manager in the program
// (CameraManagerGyroDevice), a stand-in in tests. GUI thread.
class GyroCalibrationDevice
{
public:
    virtual ~GyroCalibrationDevice() = default;

    // Starts the calibration of a plane (2 vertical, 0 horizontal); 0 on
    // success.
    virtual std::int32_t startCalibration(int plane) = 0;
    // 0 when the reading succeeded; state is then 1 once the plane is
    // calibrated, and untouched otherwise.
    virtual std::int32_t calibrationState(int plane, int& state) = 0;
    virtual std::int32_t stopCalibration() = 0;
    // Seconds since the epoch.
    virtual std::int32_t setCalibrationDate(unsigned int seconds) = 0;
};
