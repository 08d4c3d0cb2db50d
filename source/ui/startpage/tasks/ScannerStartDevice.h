#pragma once

#include <cstdint>

// The scanner as the start task before a new scan needs it; the camera
// manager in the program (CameraManagerStartDevice), a stand-in in tests.
// Called from a worker thread.
class ScannerStartDevice
{
public:
    virtual ~ScannerStartDevice() = default;

    // The camera's scan pattern: 0 area, 1-3 laser lines, 4 turntable.
    virtual int scanPattern() const = 0;
    virtual void setScannerStreamFormat(int formatIndex, int width, int height) = 0;
    // 0 on success, else the device's result.
    virtual std::int32_t startStream(int mode, bool keepReceiveThread, bool accuracyOff, bool colourAutoExposure,
                                     float colourExposure, int device, int width, int height) = 0;
    // Records the laser as on without sending a command to the scanner.
    virtual void markLaserEnabled() = 0;
};
