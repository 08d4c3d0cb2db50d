/*
 * Forwards each gyro calibration call to the camera manager and returns its result;
 * calibrationState also turns the state reference into the pointer the manager takes.
 */
#include "CameraManagerGyroDevice.h"

#include "CameraManager.h"

std::int32_t CameraManagerGyroDevice::startCalibration(int plane)
{
    return m_camera.startIMUCalibration(plane);
}

std::int32_t CameraManagerGyroDevice::calibrationState(int plane, int& state)
{
    return m_camera.getIMUCalibrationState(plane, &state);
}

std::int32_t CameraManagerGyroDevice::stopCalibration()
{
    return m_camera.stopIMUCalibration();
}

std::int32_t CameraManagerGyroDevice::setCalibrationDate(unsigned int seconds)
{
    return m_camera.setIMUCalibrationDate(seconds);
}
