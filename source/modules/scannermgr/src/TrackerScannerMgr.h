#pragma once

#include "ITrackerScannerMgr.h"

#include "ICamera.h"
#include "ITrackerScanner.h"
#include "StreamInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nl {

class Logger;

// The tracker pairing over the camera library's tracker-scanner object
// (ITrackerScannerMgr.h).
class TrackerScannerMgr : public ITrackerScannerMgr
{
public:
    static constexpr std::int32_t kFrameTimeoutMs = 5000;

    // With the library's combined object; combined may be given (tests) or
    // is made by the library when null.
    explicit TrackerScannerMgr(std::shared_ptr<kx::ITrackerScanner> combined = nullptr);
    ~TrackerScannerMgr() override;

    TrackerScannerMgr(const TrackerScannerMgr&) = delete;
    TrackerScannerMgr& operator=(const TrackerScannerMgr&) = delete;

    std::int32_t init(std::shared_ptr<IScannerMgr> tracker, std::shared_ptr<IScannerMgr> scanner) override;
    std::int32_t deinit() override;
    std::int32_t startStream(std::int32_t mode) override;
    std::int32_t stopStream() override;
    std::int32_t pauseStream() override;
    std::int32_t resumeStream() override;
    std::int32_t getFramePair(FramePtr& tracker, FramePtr& scanner) override;
    std::int32_t getFrameSet(FramePtr& tracker, FramePtr& scanner, FramePtr& colour) override;
    std::int32_t softTrigger(std::int32_t count) override;

    // Selection rules of the stream descriptions (false when none matches):
    // of the given format and width, the highest frame rate (first on a tie);
    // of the given format, the smallest width below 10000 (first on a tie).
    static bool fastestOf(const std::vector<kx::StreamInfo>& list, std::int32_t format, std::int32_t width,
                          kx::StreamInfo& chosen);
    static bool smallestOf(const std::vector<kx::StreamInfo>& list, std::int32_t format, kx::StreamInfo& chosen);

private:
    std::int32_t startScan();
    std::int32_t startCalibration();
    // Depth properties 0, 2, 1 of camera, stopping at the first failure.
    void setExposure(kx::ICamera& camera, float gain, float illumination, float exposure);

    std::shared_ptr<kx::ITrackerScanner> m_trackerS;
    std::shared_ptr<kx::ICamera> m_trackerCamera;
    std::shared_ptr<kx::ICamera> m_scannerCamera;
    std::shared_ptr<Logger> m_logger;
};

} // namespace nl
