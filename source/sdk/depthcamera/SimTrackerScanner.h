/*
 * Declares the pairing of a tracker and a scanner camera behind ITrackerScanner. Both public start
 * methods lead to the private start, which differs only in whether a colour stream is given, and
 * the methods work on a copy of the pair taken by cameras().
 */
#pragma once

#include "ITrackerScanner.h"

#include <mutex>

namespace kx {
namespace detail {

// The tracker-scanner pairing over two simulated devices (internal).
class SimTrackerScanner final : public ITrackerScanner
{
public:
    ~SimTrackerScanner() override;

    std::int32_t init(std::shared_ptr<ICamera> tracker, std::shared_ptr<ICamera> scanner) override;
    std::int32_t deinit() override;
    std::int32_t startCalibrationStream(const StreamInfo& tracker, const StreamInfo& scanner) override;
    std::int32_t startScanStream(const StreamInfo& tracker, const StreamInfo& scannerDepth,
                                 const StreamInfo& scannerColour) override;
    std::int32_t stopStream() override;
    std::int32_t pauseStream() override;
    std::int32_t resumeStream() override;
    std::int32_t getFramePair(std::shared_ptr<IFrame>& tracker, std::shared_ptr<IFrame>& scanner,
                              std::int32_t timeoutMs) override;
    std::int32_t getFrameSet(std::shared_ptr<IFrame>& tracker, std::shared_ptr<IFrame>& scanner,
                             std::shared_ptr<IFrame>& colour, std::int32_t timeoutMs) override;
    std::int32_t softTrigger(std::int32_t count) override;

private:
    // Tracker and scanner are set and cleared together, so the methods test only tracker to see
    // whether there is a pair.
    struct Cameras
    {
        std::shared_ptr<ICamera> tracker;
        std::shared_ptr<ICamera> scanner;
        bool colour = false;  // the scanner's colour stream was started
    };
    Cameras cameras() const;
    std::int32_t start(const StreamInfo& tracker, const StreamInfo& scanner, const StreamInfo* colour);

    // Guards m_cameras and m_started; mutable because cameras() is const and locks it.
    mutable std::mutex m_mutex;
    Cameras m_cameras;
    // True from a successful start until stopStream, which deinit calls too.
    bool m_started = false;
};

} // namespace detail
} // namespace kx
