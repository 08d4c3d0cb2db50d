#pragma once

#include "ICamera.h"
#include "IFrame.h"
#include "StreamInfo.h"

#include <cstdint>
#include <memory>

namespace kx {

// A tracker and a scanner driven as one device (kx::getTrackerScannerPtr):
// both cameras must be connected (each through its own camera object) before
// init. Every operation returns a kx::ErrorCode; before init (or after
// deinit) ErrorCode::NotConnected. The frames of one set are the next frames
// of each stream, fetched together.
//
// Virtual operations in the library's slot order (slots 5 and 6 are not
// used by this library).
class ITrackerScanner
{
public:
    virtual ~ITrackerScanner();  // slot 0: deinit

    // 1: takes the two connected cameras.
    virtual std::int32_t init(std::shared_ptr<ICamera> tracker, std::shared_ptr<ICamera> scanner) = 0;
    // 2: stops what runs and lets the cameras go (they stay connected).
    virtual std::int32_t deinit() = 0;
    // 3: calibration: the tracker's stream 0 and the scanner's stream 0.
    virtual std::int32_t startCalibrationStream(const StreamInfo& tracker, const StreamInfo& scanner) = 0;
    // 4: scanning: the tracker's stream 0, the scanner's depth and colour streams.
    virtual std::int32_t startScanStream(const StreamInfo& tracker, const StreamInfo& scannerDepth,
                                         const StreamInfo& scannerColour) = 0;
    // 7, 8, 9: stop, pause, resume everything started.
    virtual std::int32_t stopStream() = 0;
    virtual std::int32_t pauseStream() = 0;
    virtual std::int32_t resumeStream() = 0;
    // 10: a tracker frame and a scanner depth frame.
    virtual std::int32_t getFramePair(std::shared_ptr<IFrame>& tracker, std::shared_ptr<IFrame>& scanner,
                                      std::int32_t timeoutMs) = 0;
    // 11: a tracker frame, a scanner depth frame and the scanner's colour frame
    // taken with it.
    virtual std::int32_t getFrameSet(std::shared_ptr<IFrame>& tracker, std::shared_ptr<IFrame>& scanner,
                                     std::shared_ptr<IFrame>& colour, std::int32_t timeoutMs) = 0;
    // 12: software trigger of both devices (trigger mode).
    virtual std::int32_t softTrigger(std::int32_t count) = 0;
};

} // namespace kx
