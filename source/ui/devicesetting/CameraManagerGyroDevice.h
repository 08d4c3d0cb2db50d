/*
 * Lets code written against GyroCalibrationDevice drive a CameraManager, through an adapter that
 * keeps only a reference to it.
 */
#pragma once

#include "GyroCalibrationDevice.h"

class CameraManager;

// The application's camera manager as the gyro calibration device.
class CameraManagerGyroDevice : public GyroCalibrationDevice
{
public:
    explicit CameraManagerGyroDevice(CameraManager& camera)
        : m_camera(camera)
    {
    }

    std::int32_t startCalibration(int plane) override;
    std::int32_t calibrationState(int plane, int& state) override;
    std::int32_t stopCalibration() override;
    std::int32_t setCalibrationDate(unsigned int seconds) override;

private:
    // Not owned: the camera manager must outlive this adapter.
    CameraManager& m_camera;
};
