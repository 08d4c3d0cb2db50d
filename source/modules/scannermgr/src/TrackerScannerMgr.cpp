/*
 * Runs a tracker camera and a scanner camera as one pair through the camera library's combined
 * object, turning library codes into TrackerScannerResult values. init must come before
 * startStream, because it binds the two camera handles from which the stream descriptions are
 * read. Starting a stream lists what the cameras offer, picks one description per stream with
 * fastestOf or smallestOf, hands the picks to the combined object and then sets exposure on each
 * camera. Frames come back from the combined object as library frames and leave as FrameData. The
 * public operations check the combined object for null first and return NoObject without it.
 */
#include "TrackerScannerMgr.h"

#include "FrameData.h"
#include "IScannerMgr.h"
#include "Logger.h"

#include "DepthCamera.h"
#include "KxError.h"

namespace nl {

namespace {

constexpr std::int32_t kTrackerWidth = 1600;
constexpr std::int32_t kCalibrationScannerWidth = 640;
// Exclusive limit for smallestOf: a stream 9999 wide can be chosen, one 10000 wide cannot.
constexpr std::int32_t kWidthLimit = 10000;

} // namespace

ITrackerScannerMgr::~ITrackerScannerMgr() = default;

// Passes no combined object, so each manager made here asks the library for one.
std::shared_ptr<ITrackerScannerMgr> createTrackerScannerMgr()
{
    return std::make_shared<TrackerScannerMgr>();
}

// The library is asked only when combined is null. Its answer is not checked here, which is why
// the public operations test m_trackerS themselves.
TrackerScannerMgr::TrackerScannerMgr(std::shared_ptr<kx::ITrackerScanner> combined)
    : m_trackerS(combined ? std::move(combined) : kx::getTrackerScannerPtr()),
      m_logger(Logger::get("TrackerScannerMgr", nullptr))
{
}

// Releases the combined object before the cameras it was initialised with. Without the explicit
// resets the members would go in reverse order of declaration, cameras first and the combined
// object last.
TrackerScannerMgr::~TrackerScannerMgr()
{
    m_logger->info("~TrackerScannerMgr end {}", static_cast<const void*>(this));
    m_trackerS.reset();
    m_trackerCamera.reset();
    m_scannerCamera.reset();
}

// One pass in which chosen holds the best match so far. found is tested before chosen.frameRate,
// so whatever the caller left in chosen never competes, and chosen stays untouched when the result
// is false. With matching entries at 30, 60 and 60 frames the second is taken, because the
// comparison is strict.
bool TrackerScannerMgr::fastestOf(const std::vector<kx::StreamInfo>& list, std::int32_t format, std::int32_t width,
                                  kx::StreamInfo& chosen)
{
    bool found = false;
    for (const auto& info : list) {
        if (info.format == format && info.width == width && (!found || info.frameRate > chosen.frameRate)) {
            chosen = info;
            found = true;
        }
    }
    return found;
}

// Same scheme as fastestOf, but the width is the quantity compared and the frame rate plays no
// part. Widths 1280, 640 and 10000 of the right format give 640; a list holding only 10000 gives
// false.
bool TrackerScannerMgr::smallestOf(const std::vector<kx::StreamInfo>& list, std::int32_t format,
                                   kx::StreamInfo& chosen)
{
    bool found = false;
    for (const auto& info : list) {
        if (info.format == format && info.width < kWidthLimit && (!found || info.width < chosen.width)) {
            chosen = info;
            found = true;
        }
    }
    return found;
}

std::int32_t TrackerScannerMgr::init(std::shared_ptr<IScannerMgr> tracker, std::shared_ptr<IScannerMgr> scanner)
{
    if (!m_trackerS || !tracker || !scanner) {
        return TrackerScannerResult::NoObject;
    }
    // Kept as members because startScan and startCalibration later query stream lists and set
    // exposure on these handles directly, not through the combined object.
    m_trackerCamera = tracker->getCameraHandle();
    m_scannerCamera = scanner->getCameraHandle();
    const std::int32_t code = m_trackerS->init(m_trackerCamera, m_scannerCamera);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("init failed, error code: {}", code);
        return TrackerScannerResult::InitFailed;
    }
    return 0;
}

// Undoes only the library's init. The camera handles stay held until the next init replaces them
// or the destructor drops them.
std::int32_t TrackerScannerMgr::deinit()
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    const std::int32_t code = m_trackerS->deinit();
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("deinit failed, error code: {}", code);
        return TrackerScannerResult::DeinitFailed;
    }
    return 0;
}

// Mode 0 starts tracker, depth and colour for scanning, mode 1 starts tracker and scanner infrared
// for calibration. Any other mode starts nothing and returns 0. The null check here also covers
// startScan and startCalibration, which use m_trackerS without testing it.
std::int32_t TrackerScannerMgr::startStream(std::int32_t mode)
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    if (mode == 0) {
        if (startScan() != 0) {
            m_logger->info("start scan stream failed");
            return TrackerScannerResult::StreamStartFailed;
        }
        m_logger->info("start scan stream successed");
    } else if (mode == 1) {
        if (startCalibration() != 0) {
            m_logger->info("start calibration stream failed");
            return TrackerScannerResult::StreamStartFailed;
        }
        m_logger->info("start calibration stream successed");
    }
    return 0;
}

// Returns nothing, so a refused property does not fail the stream start: the properties after it
// simply keep their previous values.
void TrackerScannerMgr::setExposure(kx::ICamera& camera, float gain, float illumination, float exposure)
{
    if (camera.setProperty(kx::Stream::Depth, 0, gain) != kx::ErrorCode::Ok) {
        return;
    }
    if (camera.setProperty(kx::Stream::Depth, 2, illumination) != kx::ErrorCode::Ok) {
        return;
    }
    camera.setProperty(kx::Stream::Depth, 1, exposure);
}

// The tracker needs an infrared stream of exactly 1600 width and gets the fastest one; the scanner
// gets its narrowest depth and colour streams, whatever their frame rate.
std::int32_t TrackerScannerMgr::startScan()
{
    // Cameras not bound (no init): no descriptions to choose from.
    if (!m_trackerCamera || !m_scannerCamera) {
        return TrackerScannerResult::StreamStartFailed;
    }
    std::vector<kx::StreamInfo> trackerList;
    std::vector<kx::StreamInfo> depthList;
    std::vector<kx::StreamInfo> colourList;
    m_trackerCamera->getStreamInfos(kx::Stream::Depth, trackerList);
    m_scannerCamera->getStreamInfos(kx::Stream::Depth, depthList);
    m_scannerCamera->getStreamInfos(kx::Stream::Colour, colourList);
    kx::StreamInfo tracker{};
    kx::StreamInfo depth{};
    kx::StreamInfo colour{};
    // All three picks must succeed before the library is called, so a camera lacking one of them
    // leads to failure with no stream started.
    if (!fastestOf(trackerList, kx::Format::Infrared, kTrackerWidth, tracker)
        || !smallestOf(depthList, kx::Format::Depth, depth) || !smallestOf(colourList, kx::Format::Colour, colour)) {
        return TrackerScannerResult::StreamStartFailed;
    }
    if (m_trackerS->startScanStream(tracker, depth, colour) != kx::ErrorCode::Ok) {
        return TrackerScannerResult::StreamStartFailed;
    }
    // Set only once the streams have started. The tracker gets the same values as in calibration,
    // while the scanner's illumination and exposure differ between the two modes.
    setExposure(*m_trackerCamera, 1.0f, 22000.0f, 20000.0f);
    setExposure(*m_scannerCamera, 1.0f, 9000.0f, 70000.0f);
    return 0;
}

// Both cameras deliver infrared here, and both descriptions come from their Depth stream lists.
// The widths must match exactly, 1600 for the tracker and 640 for the scanner, so a scanner
// offering infrared only at other widths cannot start calibration.
std::int32_t TrackerScannerMgr::startCalibration()
{
    if (!m_trackerCamera || !m_scannerCamera) {
        return TrackerScannerResult::StreamStartFailed;
    }
    std::vector<kx::StreamInfo> trackerList;
    std::vector<kx::StreamInfo> scannerList;
    m_trackerCamera->getStreamInfos(kx::Stream::Depth, trackerList);
    m_scannerCamera->getStreamInfos(kx::Stream::Depth, scannerList);
    kx::StreamInfo tracker{};
    kx::StreamInfo scanner{};
    if (!fastestOf(trackerList, kx::Format::Infrared, kTrackerWidth, tracker)
        || !fastestOf(scannerList, kx::Format::Infrared, kCalibrationScannerWidth, scanner)) {
        return TrackerScannerResult::StreamStartFailed;
    }
    const std::int32_t code = m_trackerS->startCalibrationStream(tracker, scanner);
    if (code != kx::ErrorCode::Ok) {
        return TrackerScannerResult::StreamStartFailed;
    }
    // Reached only on success, so the logged code is the library's Ok value.
    m_logger->info("m_trackerS startStream, error code: {}", code);
    setExposure(*m_trackerCamera, 1.0f, 22000.0f, 20000.0f);
    setExposure(*m_scannerCamera, 1.0f, 22000.0f, 20000.0f);
    return 0;
}

std::int32_t TrackerScannerMgr::stopStream()
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    const std::int32_t code = m_trackerS->stopStream();
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("stop stream failed, error code: {}", code);
        return TrackerScannerResult::StopFailed;
    }
    return 0;
}

std::int32_t TrackerScannerMgr::pauseStream()
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    const std::int32_t code = m_trackerS->pauseStream();
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("pause stream failed, error code: {}", code);
        return TrackerScannerResult::PauseFailed;
    }
    return 0;
}

std::int32_t TrackerScannerMgr::resumeStream()
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    const std::int32_t code = m_trackerS->resumeStream();
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("resume stream failed, error code: {}", code);
        return TrackerScannerResult::ResumeFailed;
    }
    return 0;
}

// The library gets a limit of 5000 ms for delivering both frames. tracker and scanner are assigned
// only after success; on failure they keep whatever the caller passed in, so the result must be
// checked before they are used.
std::int32_t TrackerScannerMgr::getFramePair(FramePtr& tracker, FramePtr& scanner)
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    std::shared_ptr<kx::IFrame> first;
    std::shared_ptr<kx::IFrame> second;
    const std::int32_t code = m_trackerS->getFramePair(first, second, kFrameTimeoutMs);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("get frame failed, error code: {}", code);
        return TrackerScannerResult::FrameFailed;
    }
    tracker = FrameData::create(first, 0);
    scanner = FrameData::create(second, 0);
    return 0;
}

// Works like getFramePair with a colour frame added, which suits mode 0, where startScan starts a
// colour stream. The colour frame is created with 1 as second argument, the other two with 0.
std::int32_t TrackerScannerMgr::getFrameSet(FramePtr& tracker, FramePtr& scanner, FramePtr& colour)
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    std::shared_ptr<kx::IFrame> first;
    std::shared_ptr<kx::IFrame> second;
    std::shared_ptr<kx::IFrame> third;
    const std::int32_t code = m_trackerS->getFrameSet(first, second, third, kFrameTimeoutMs);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("get frame failed, error code: {}", code);
        return TrackerScannerResult::FrameFailed;
    }
    tracker = FrameData::create(first, 0);
    scanner = FrameData::create(second, 0);
    colour = FrameData::create(third, 1);
    return 0;
}

// count goes to the library unchecked. A failure shares the FrameFailed code with the frame
// getters, so only the log text tells them apart.
std::int32_t TrackerScannerMgr::softTrigger(std::int32_t count)
{
    if (!m_trackerS) {
        return TrackerScannerResult::NoObject;
    }
    const std::int32_t code = m_trackerS->softTrigger(count);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("soft trigger failed, error code: {}", code);
        return TrackerScannerResult::FrameFailed;
    }
    return 0;
}

} // namespace nl
