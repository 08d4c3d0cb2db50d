/*
 * Fetches frames from the connected camera, either from the running streams or after a software
 * trigger, and wraps each library frame in a FrameData. The grab methods share one course: switch
 * the trigger mode on, prepare extension 2817 if the depth stream started last is the triggered
 * format, fire, collect the depth frames, set the extension to (0, 3) and fetch one colour frame.
 * That order matters, since the writes configure the device for the trigger that follows.
 * m_triggerModeOn remembers the mode between calls, and the grabs leave it on. They differ in how
 * they treat missing frames.
 */
#include "ScannerMgr.h"

#include "DeviceTimings.h"
#include "FrameData.h"
#include "ScannerMgrResult.h"

#include "KxError.h"
#include "Logger.h"

#include <vector>

namespace nl {
namespace {

constexpr std::int32_t kFrameWaitMs = 1000;
// Shorter than the single-frame wait because it adds up: a series of 10 that gets no frame waits
// up to 5 seconds in its depth loop.
constexpr std::int32_t kSeriesFrameWaitMs = 500;

} // namespace

void ScannerMgr::setTriggerMode(bool on)
{
    // Asking for the current mode writes nothing to the device, so each grab can call this without
    // cost.
    if (m_triggerModeOn.load() == on) {
        return;
    }
    setProperty(kx::Stream::Device, 33, PropertyValue::fromInt32(on ? 2 : 0));
    m_triggerModeOn.store(on);
}

std::int32_t ScannerMgr::getFrame(std::int32_t streamType, FramePtr& frame, std::int32_t timeoutMs)
{
    (void)timeoutMs;  // the library is given its own wait
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (streamType != kx::Stream::Depth && streamType != kx::Stream::Colour) {
        return ScannerMgrResult::NotAccepted;
    }
    std::shared_ptr<kx::IFrame> raw;
    const std::int32_t code = m_camera->getFrame(streamType, raw, kFrameWaitMs);
    // Both are tested, since a code of Ok alone does not prove that there is a frame to wrap. On
    // failure the caller's frame is left untouched.
    if (code != kx::ErrorCode::Ok || !raw) {
        m_logger->info("get frame failed, error code: {}", code);
        return ScannerMgrResult::FrameFailed;
    }
    frame = FrameData::create(std::move(raw), streamType);
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::getPairFrame(FramePtr& depth, FramePtr& colour, FrameList& extra, std::int32_t timeoutMs)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    std::shared_ptr<kx::IFrame> rawDepth;
    std::shared_ptr<kx::IFrame> rawColour;
    std::vector<std::shared_ptr<kx::IFrame>> rawExtra;
    const std::int32_t code = m_camera->getPairFrame(rawDepth, rawColour, rawExtra, timeoutMs);
    // Only the depth frame is required; a missing colour frame does not fail the call.
    if (code != kx::ErrorCode::Ok || !rawDepth) {
        m_logger->info("get pair frame failed, error code: {}", code);
        // A lost device gets its own result, so callers can tell it from a frame that merely did
        // not arrive.
        return code == kx::ErrorCode::DeviceLost ? ScannerMgrResult::Failed : ScannerMgrResult::FrameFailed;
    }
    depth = FrameData::create(std::move(rawDepth), kx::Stream::Depth);
    colour = FrameData::create(std::move(rawColour), kx::Stream::Colour);
    // Cleared only after success, so a failed call leaves the caller's old list in place. Null
    // entries are skipped, so the list can be shorter than what the library returned.
    extra.clear();
    for (auto& raw : rawExtra) {
        if (raw) {
            extra.push_back(FrameData::create(std::move(raw), kx::Stream::Depth));
        }
    }
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::getCalibPairFrame(FramePtr& depth, FramePtr& colour)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    // A grab may have left the trigger mode on, and this pair is taken without a software trigger.
    // The mode stays off afterwards.
    setTriggerMode(false);
    std::shared_ptr<kx::IFrame> rawDepth;
    std::shared_ptr<kx::IFrame> rawColour;
    const std::int32_t code = m_camera->getPairFrame(rawDepth, rawColour, kFrameWaitMs);
    if (code != kx::ErrorCode::Ok || !rawDepth) {
        m_logger->info("get pair frame failed, error code: {}", code);
        return code == kx::ErrorCode::DeviceLost ? ScannerMgrResult::Failed : ScannerMgrResult::FrameFailed;
    }
    depth = FrameData::create(std::move(rawDepth), kx::Stream::Depth);
    colour = FrameData::create(std::move(rawColour), kx::Stream::Colour);
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::grabFramePair(FramePtr& depth, FramePtr& colour)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    // Goes by the stream that was actually started, not by m_depthFormatCode, which is the format
    // for the next choice.
    const bool triggered = m_depthStream.format == kx::Format::DepthTriggered;
    setTriggerMode(true);
    if (triggered) {
        writeExtensionInts(2817, {0, 0});
    }
    // Fires once, after the mode and extension are set; the depth frame is then awaited before the
    // colour frame.
    m_camera->softTrigger(1);
    std::shared_ptr<kx::IFrame> rawDepth;
    if (m_camera->getFrame(kx::Stream::Depth, rawDepth, kFrameWaitMs) != kx::ErrorCode::Ok || !rawDepth) {
        return ScannerMgrResult::FrameFailed;
    }
    if (triggered) {
        writeExtensionInts(2817, {0, 3});
    }
    std::shared_ptr<kx::IFrame> rawColour;
    if (m_camera->getFrame(kx::Stream::Colour, rawColour, kFrameWaitMs) != kx::ErrorCode::Ok || !rawColour) {
        return ScannerMgrResult::FrameFailed;
    }
    // Both outputs are set only when both frames are there, so a failed call changes neither.
    depth = FrameData::create(std::move(rawDepth), kx::Stream::Depth);
    colour = FrameData::create(std::move(rawColour), kx::Stream::Colour);
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::grabDepthSeries(FrameList& depthList, FramePtr& colour)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    // One copy of the timings serves the whole series, so every wait comes from the same set.
    const DeviceTimings timings = DeviceTimings::current();
    const bool triggered = m_depthStream.format == kx::Format::DepthTriggered;
    setTriggerMode(true);
    if (triggered) {
        writeExtensionInts(2817, {0, 0});
        sleepMs(timings.triggerStepMs);
    }
    // Extension 19 is 0 while the depth frames are taken and goes back to 1 before the colour
    // frame is fetched.
    writeExtensionInts(19, {0});
    sleepMs(timings.triggerStepMs);
    m_camera->softTrigger(3);
    sleepMs(timings.triggerSettleMs);
    for (int i = 0; i < 3; ++i) {
        // Written before the second wait, after the first frame has arrived or timed out, and not
        // after the whole series as in grabFrameSeries.
        if (i == 1 && triggered) {
            writeExtensionInts(2817, {0, 3});
        }
        std::shared_ptr<kx::IFrame> raw;
        if (m_camera->getFrame(kx::Stream::Depth, raw, kSeriesFrameWaitMs) != kx::ErrorCode::Ok || !raw) {
            m_logger->info("get frame failed");
            // A missing frame shortens the list but does not end the series. Frames are appended,
            // so entries already in depthList stay.
            continue;
        }
        depthList.push_back(FrameData::create(std::move(raw), kx::Stream::Depth));
    }
    writeExtensionInts(19, {1});
    sleepMs(timings.triggerStepMs);
    std::shared_ptr<kx::IFrame> rawColour;
    if (m_camera->getFrame(kx::Stream::Colour, rawColour, kSeriesFrameWaitMs) != kx::ErrorCode::Ok || !rawColour) {
        // The depth frames collected so far remain in depthList even though the call fails.
        return ScannerMgrResult::FrameFailed;
    }
    colour = FrameData::create(std::move(rawColour), kx::Stream::Colour);
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::grabFrameSeries(FrameList& depthList, FrameList& colourList, std::int32_t count)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    const DeviceTimings timings = DeviceTimings::current();
    const bool triggered = m_depthStream.format == kx::Format::DepthTriggered;
    setTriggerMode(true);
    if (triggered) {
        writeExtensionInts(2817, {0, 0});
    }
    // With a count of 0 or less nothing is fired and both loops are skipped, but the colour frame
    // is still requested.
    if (count > 0) {
        m_camera->softTrigger(count);
    }
    sleepMs(timings.triggerSettleMs);
    for (std::int32_t i = 0; i < count; ++i) {
        std::shared_ptr<kx::IFrame> raw;
        if (m_camera->getFrame(kx::Stream::Depth, raw, kSeriesFrameWaitMs) != kx::ErrorCode::Ok || !raw) {
            m_logger->info("get depth frame failed");
            continue;
        }
        depthList.push_back(FrameData::create(std::move(raw), kx::Stream::Depth));
    }
    // Set only after all depth waits are over, with an extra wait before the colour step.
    if (triggered) {
        writeExtensionInts(2817, {0, 3});
        sleepMs(timings.triggerRestoreMs);
    }
    sleepMs(timings.triggerStepMs);
    writeExtensionInts(19, {1});
    std::shared_ptr<kx::IFrame> rawColour;
    if (m_camera->getFrame(kx::Stream::Colour, rawColour, kSeriesFrameWaitMs) != kx::ErrorCode::Ok || !rawColour) {
        m_logger->info("get rgb frame failed");
        // Colour is optional here: the call still succeeds, with nothing added to colourList,
        // whereas grabDepthSeries fails in this case.
        return ScannerMgrResult::Ok;
    }
    const FramePtr frame = FrameData::create(std::move(rawColour), kx::Stream::Colour);
    // The same colour frame is added count times. With a count of 3 and one lost depth frame,
    // depthList gains 2 entries and colourList 3, so the lists must not be assumed to have equal
    // length.
    for (std::int32_t i = 0; i < count; ++i) {
        colourList.push_back(frame);
    }
    return ScannerMgrResult::Ok;
}

} // namespace nl
