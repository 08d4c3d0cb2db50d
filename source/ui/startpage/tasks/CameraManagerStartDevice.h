/*
 * Adapts the camera manager to the ScannerStartDevice interface, so that the start task depends on
 * that small interface only and can run with another implementation in tests.
 */
#pragma once

#include "ScannerStartDevice.h"

class CameraManager;

// The application's camera manager as the scanner start task's device.
class CameraManagerStartDevice : public ScannerStartDevice
{
public:
    explicit CameraManagerStartDevice(CameraManager& camera)
        : m_camera(camera)
    {
    }

    int scanPattern() const override;
    void setScannerStreamFormat(int formatIndex, int width, int height) override;
    std::int32_t startStream(int mode, bool keepReceiveThread, bool accuracyOff, bool colourAutoExposure,
                             float colourExposure, int device, int width, int height) override;
    void markLaserEnabled() override;

private:
    // Not owned: the camera manager must outlive this object.
    CameraManager& m_camera;
};
