#pragma once

#include "IFrameData.h"

#include <cstdint>
#include <memory>

namespace nl {

class IScannerMgr;

// Result codes of the tracker pairing beyond ScannerMgrResult.h.
namespace TrackerScannerResult {
constexpr std::int32_t NoObject = 0x3020000;       // no combined object, or an empty device handle at init
constexpr std::int32_t StreamStartFailed = 0x3020007;
constexpr std::int32_t FrameFailed = 0x3020008;    // frame fetch or software trigger failed
constexpr std::int32_t InitFailed = 0x302001C;
constexpr std::int32_t DeinitFailed = 0x302001D;
constexpr std::int32_t StopFailed = 0x302001F;
constexpr std::int32_t PauseFailed = 0x3020020;
constexpr std::int32_t ResumeFailed = 0x3020021;
} // namespace TrackerScannerResult

// The "tracker-s" pairing: a connected tracker and a connected scanner
// driven as one device (the camera library's tracker-scanner object), whose
// frames come in sets. Results: 0 or a TrackerScannerResult code. The class
// keeps no lock; the owner's stream control coordinates its calls with the
// receive thread.
class ITrackerScannerMgr
{
public:
    // Logs "~TrackerScannerMgr end " with the address; releases the members.
    virtual ~ITrackerScannerMgr();

    // Binds the camera objects of the two managers (both connected).
    virtual std::int32_t init(std::shared_ptr<IScannerMgr> tracker, std::shared_ptr<IScannerMgr> scanner) = 0;
    virtual std::int32_t deinit() = 0;
    // mode 0 scanning (tracker infrared, scanner depth and colour), 1
    // calibration (both infrared); any other mode does nothing (0).
    virtual std::int32_t startStream(std::int32_t mode) = 0;
    virtual std::int32_t stopStream() = 0;
    virtual std::int32_t pauseStream() = 0;
    virtual std::int32_t resumeStream() = 0;
    // A tracker frame and a scanner frame (both depth frames, stream type 0)
    // within 5000 ms; outputs are written only on success.
    virtual std::int32_t getFramePair(FramePtr& tracker, FramePtr& scanner) = 0;
    // As getFramePair, with the scanner's colour frame (stream type 1).
    virtual std::int32_t getFrameSet(FramePtr& tracker, FramePtr& scanner, FramePtr& colour) = 0;
    // Software trigger of both devices (trigger mode): count frames each.
    virtual std::int32_t softTrigger(std::int32_t count) = 0;
};

// A new pairing with its combined object (no cameras bound yet).
std::shared_ptr<ITrackerScannerMgr> createTrackerScannerMgr();

} // namespace nl
