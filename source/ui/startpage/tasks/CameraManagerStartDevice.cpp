/*
 * Forwards each call of the start task's device interface to the camera manager, with the
 * arguments and results unchanged. It keeps no state and does no locking of its own, so the calls
 * run on the thread the task uses.
 */
#include "CameraManagerStartDevice.h"

#include "CameraManager.h"

// The interface's scan pattern is what the camera manager calls its scan mode.
int CameraManagerStartDevice::scanPattern() const
{
    return m_camera.scanMode();
}

void CameraManagerStartDevice::setScannerStreamFormat(int formatIndex, int width, int height)
{
    m_camera.setScannerStreamFormat(formatIndex, width, height);
}

std::int32_t CameraManagerStartDevice::startStream(int mode, bool keepReceiveThread, bool accuracyOff,
                                                   bool colourAutoExposure, float colourExposure, int device,
                                                   int width, int height)
{
    return m_camera.startStream(mode, keepReceiveThread, accuracyOff, colourAutoExposure, colourExposure, device,
                                width, height);
}

void CameraManagerStartDevice::markLaserEnabled()
{
    m_camera.markLaserEnabled();
}
