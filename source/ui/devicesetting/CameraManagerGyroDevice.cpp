#include "CameraManagerGyroDevice.h"

#include "CameraManager.h"

bool CameraManagerGyroDevice::isSupported()
{
    if (!m_camera.isConnected(0)) {
        return false;
    }
    bool supported = false;
    short version = 0;
    m_camera.readGyroSupport(&supported, &version);
    return supported;
}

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
