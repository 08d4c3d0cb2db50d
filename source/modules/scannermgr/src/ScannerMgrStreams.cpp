/*
 * Starts, pauses, resumes and stops the depth and colour streams of one camera and remembers what
 * was chosen for them. setStreamFormat only stores the wish, so it must come before startStream,
 * which starts depth, adds colour where serial, format and width or mode 1 ask for it, and then
 * sends the exposure values. The chosen streams stay in m_depthStream and m_colourStream, where
 * getResolution, getDepthFrameFormat and the trigger reset look them up. startDepthStream and
 * startColourStream use the camera unchecked and rely on the check in startStream.
 */
#include "ScannerMgr.h"

#include "DeviceTimings.h"
#include "ScannerMgrResult.h"

#include "KxError.h"
#include "Logger.h"

#include <future>
#include <vector>

namespace nl {
namespace {

constexpr std::int32_t kFirstFrameTimeoutMs = 10000;

} // namespace

// m_depthStream is set before the start, so it names the stream asked for even when the start
// fails.
std::int32_t ScannerMgr::startDepthStream(std::int32_t mode, bool pauseAfterStart, std::int32_t width)
{
    m_depthStream = chooseDepthStream(m_deviceType, m_deviceInfo.connectMode, mode, width);
    const std::int32_t code = m_camera->startStream(kx::Stream::Depth, m_depthStream, kFirstFrameTimeoutMs);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("[sdk error] startStream error: {}", code);
        m_logger->info("start depth stream failed");
        return ScannerMgrResult::StreamStartFailed;
    }
    if (pauseAfterStart) {
        // The stream runs for the configured delay before it is paused. A failed pause has its own
        // code here, which startStream folds into StreamStartFailed.
        sleepMs(DeviceTimings::current().pauseAfterStartMs);
        if (m_camera->pauseStream(kx::Stream::Depth) != kx::ErrorCode::Ok) {
            m_logger->info("start depth stream failed");
            return ScannerMgrResult::PauseAfterStartFailed;
        }
    }
    // Extension 1799 is also the target of property type 6, so a depth range sent earlier through
    // setProperty is followed by 200 and 600 on each successful start in mode 0.
    if (mode == 0) {
        writeExtensionInts(1799, {200, 600});
    }
    m_logger->info("start depth stream successed");
    return ScannerMgrResult::Ok;
}

// Mode 1 takes the highest frame rate, the first in the list among equals; other modes take the
// narrowest colour stream below 10000. m_colourStream changes only when a choice was found.
std::int32_t ScannerMgr::startColourStream(std::int32_t mode)
{
    std::vector<StreamInfo> list;
    if (m_camera->getStreamInfos(kx::Stream::Colour, list) != kx::ErrorCode::Ok) {
        // A failed query counts as an empty list and ends in the "no colour stream" error below.
        list.clear();
    }
    const StreamInfo* choice = nullptr;
    for (const StreamInfo& d : list) {
        if (d.format != kx::Format::Colour) {
            continue;
        }
        if (mode == 1) {
            if (!choice || d.frameRate > choice->frameRate) {
                choice = &d;
            }
        } else if (d.width < 10000 && (!choice || d.width < choice->width)) {
            choice = &d;
            // Device type 20 stops at width 2000 once that is the narrowest so far: widths 4000,
            // 2000, 1000 in that order give 2000, where other devices go on to 1000.
            if (m_deviceType == 20 && d.width == 2000) {
                break;
            }
        }
    }
    if (!choice) {
        m_logger->info("[sdk error] startStream error: no colour stream");
        return ScannerMgrResult::StreamStartFailed;
    }
    m_colourStream = *choice;
    m_logger->info("[RGB stream]{}", m_colourStream.width);
    const std::int32_t code = m_camera->startStream(kx::Stream::Colour, m_colourStream);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("[sdk error] startStream error: {}", code);
        return ScannerMgrResult::StreamStartFailed;
    }
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::startStream(std::int32_t mode, bool pauseAfterStart, bool accuracyOff,
                                     bool colourAutoExposure, float colourExposure, float depthValue0,
                                     float depthValue2, float depthValue1, std::int32_t width, std::int32_t height)
{
    (void)colourExposure;  // not applied by the start
    (void)height;          // the depth choice goes by width
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (startDepthStream(mode, pauseAfterStart, width) != ScannerMgrResult::Ok) {
        return ScannerMgrResult::StreamStartFailed;
    }
    const std::string serial = ScannerInfo::text(m_deviceInfo.serial);
    const bool colour = colourDigit(serial) > 0;
    // This branch needs a colour digit above 0, one of the two depth formats and width 1600. If
    // one is missing, mode 1 still starts colour below, without the command, the delay or the
    // window; other modes run depth only.
    if (colour && (m_depthFormatCode == kx::Format::Depth || m_depthFormatCode == kx::Format::DepthTriggered)
        && m_preferredWidth == 1600) {
        sendColourCommandIfNeeded(ScannerInfo::text(m_deviceInfo.firmware), serial);
        sleepMs(DeviceTimings::current().colourStartDelayMs);
        if (startColourStream(mode) != ScannerMgrResult::Ok) {
            m_logger->info("start rgb stream failed");
            return ScannerMgrResult::StreamStartFailed;
        }
        m_logger->info("start rgb stream successed");
        if (mode == 1) {
            writeColourWindow(-15, m_deviceType == 0 ? 0 : 30, true);
        } else {
            writeColourWindow(0, 59, true);
        }
    } else if (mode == 1) {
        if (startColourStream(1) != ScannerMgrResult::Ok) {
            m_logger->info("start rgb stream failed");
            return ScannerMgrResult::StreamStartFailed;
        }
    }
    applyDepthValues(depthValue0, depthValue2, depthValue1);
    if (colour) {
        applyColourAutoExposure(colourAutoExposure);
    }
    if (mode == 0 && accuracyOff && (m_deviceType == 0 || m_deviceType == 1 || m_deviceType == 6
                                     || m_deviceType == 8 || m_deviceType == 14 || m_deviceType == 15
                                     || m_deviceType == 22)) {
        writeExtensionInts(10, {0});
    }
    return ScannerMgrResult::Ok;
}

// Writes camera properties 0, 2 and 1 in that order, which the parameter order follows. It waits
// between writes, so twice for three values, and ends at the first failure without sending the
// later ones.
std::int32_t ScannerMgr::applyDepthValues(float depthValue0, float depthValue2, float depthValue1)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    const std::int32_t step = DeviceTimings::current().depthPropertyStepMs;
    const std::int32_t properties[3] = {0, 2, 1};
    const float values[3] = {depthValue0, depthValue2, depthValue1};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            sleepMs(step);
        }
        const std::int32_t code = m_camera->setProperty(kx::Stream::Depth, properties[i], values[i]);
        m_logger->info("[camera property] {} {:f}", properties[i], values[i]);
        if (code != kx::ErrorCode::Ok) {
            return ScannerMgrResult::PropertyWriteFailed;
        }
    }
    return ScannerMgrResult::Ok;
}

void ScannerMgr::applyColourAutoExposure(bool on)
{
    if (!m_camera || !hasColourCamera()) {
        return;
    }
    if (on) {
        const bool ok = m_camera->setProperty(kx::Stream::Colour, 5, 1.0f) == kx::ErrorCode::Ok;
        m_logger->info(ok ? "set rgb auto exposure sucess!" : "set rgb auto exposure failed!");
    } else {
        // Only the change to manual exposure waits first; switching auto exposure on is sent at
        // once.
        sleepMs(DeviceTimings::current().colourManualExposureDelayMs);
        const bool ok = m_camera->setProperty(kx::Stream::Colour, 5, 0.0f) == kx::ErrorCode::Ok;
        m_logger->info(ok ? "set rgb manual exposure sucess!" : "set rgb manual exposure failed!");
    }
}

// Writes only if trigger mode is on and the depth stream is a triggered one. pauseStream and
// stopStream call it before they touch the stream.
void ScannerMgr::restoreTriggerConfiguration()
{
    if (m_triggerModeOn.load() && m_depthStream.format == kx::Format::DepthTriggered) {
        writeExtensionInts(2817, {0, 3});
    }
}

std::int32_t ScannerMgr::stopStream()
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (ScannerInfo::text(m_deviceInfo.serial).empty()) {
        return ScannerMgrResult::Failed;
    }
    restoreTriggerConfiguration();
    if (hasColourCamera()) {
        // The task holds its own shared pointers, so camera and logger stay alive until its thread
        // ends.
        std::shared_ptr<kx::ICamera> camera = m_camera;
        std::shared_ptr<Logger> logger = m_logger;
        auto task = std::async(std::launch::async, [camera, logger] {
            logger->info("thread begin");
            const std::int32_t code = camera->stopStream(kx::Stream::Colour);
            if (code != kx::ErrorCode::Ok) {
                logger->info("stop rgb stream failed!");
            }
            logger->info("thread end");
            return code;
        });
        // Colour has finished stopping before depth is stopped. The task's code is not read: a
        // colour failure is logged, and only the depth stop decides the result.
        task.wait();
    }
    if (m_camera->stopStream(kx::Stream::Depth) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::DepthStopFailed;
    }
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::pauseStream()
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    restoreTriggerConfiguration();
    return m_camera->pauseStream(kx::Stream::Depth) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                         : ScannerMgrResult::Failed;
}

std::int32_t ScannerMgr::resumeStream()
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    return m_camera->resumeStream(kx::Stream::Depth) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                          : ScannerMgrResult::Failed;
}

std::int32_t ScannerMgr::restart()
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (m_camera->restart() != kx::ErrorCode::Ok) {
        m_logger->info("restart device failed");
        return ScannerMgrResult::RestartFailed;
    }
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::getResolution(std::int32_t streamType, std::int32_t& width, std::int32_t& height)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (streamType == kx::Stream::Device) {
        return ScannerMgrResult::NotAccepted;
    }
    // Any type other than depth and device gets the colour stream, as last chosen by a start.
    const StreamInfo& stream = streamType == kx::Stream::Depth ? m_depthStream : m_colourStream;
    width = stream.width;
    height = stream.height;
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::getDepthFrameFormat()
{
    switch (m_depthStream.format) {
    case kx::Format::CompressedColour:
        return FrameFormat::CompressedColour;
    case kx::Format::DepthTriggered:
        return FrameFormat::DepthTriggered;
    default:
        return FrameFormat::Depth;
    }
}

void ScannerMgr::setStreamFormat(std::int32_t formatIndex, std::int32_t preferredWidth)
{
    // Indexes 0 to 5 pick a code, so 2 gives 261; a negative index or one above 5 gives 266.
    // m_formatIndex keeps the number as given, and getStreamFormat returns it unchanged.
    static const std::int32_t kCodes[] = {4, 260, 261, 262, 3, 265};
    m_formatIndex = formatIndex;
    m_depthFormatCode = formatIndex >= 0 && formatIndex < 6 ? kCodes[formatIndex] : 266;
    m_preferredWidth = preferredWidth;
}

void ScannerMgr::getStreamFormat(std::int32_t& formatIndex, std::int32_t& preferredWidth) const
{
    formatIndex = m_formatIndex;
    preferredWidth = m_preferredWidth;
}

} // namespace nl
