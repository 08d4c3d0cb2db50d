/*
 * Drives two cameras as one unit, a tracker with a depth stream and a scanner with depth and
 * optionally colour. Init stores the pair, one of the start methods opens the streams, frames are
 * then fetched from both, and stopStream or deinit ends them. The methods copy the pair under
 * m_mutex and call the cameras without it, so a long wait for a frame does not block the other
 * methods. Calls made without a pair mostly answer NotConnected.
 */
#include "SimTrackerScanner.h"

#include "KxError.h"

#include <algorithm>
#include <chrono>

namespace kx {

ITrackerScanner::~ITrackerScanner() = default;

namespace detail {

namespace {

// What is left of a time-out that started at start.
std::int32_t remainingMs(std::chrono::steady_clock::time_point start, std::int32_t timeoutMs)
{
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // With a time-out of 500 ms, 180 ms spent leave 320; 700 ms spent leave 0, never a negative
    // time-out.
    return std::max<std::int32_t>(0, timeoutMs - static_cast<std::int32_t>(spent.count()));
}

} // namespace

SimTrackerScanner::~SimTrackerScanner()
{
    deinit();
}

// The copy's shared pointers keep both cameras alive for the caller even if deinit clears the pair
// meanwhile.
SimTrackerScanner::Cameras SimTrackerScanner::cameras() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameras;
}

std::int32_t SimTrackerScanner::init(std::shared_ptr<ICamera> tracker, std::shared_ptr<ICamera> scanner)
{
    if (!tracker || !scanner || tracker == scanner) {
        return ErrorCode::InvalidArgument;
    }
    if (!tracker->isConnected() || !scanner->isConnected()) {
        return ErrorCode::NotConnected;
    }
    // Runs after the checks, so a refused init leaves the earlier pair and its streams as they
    // were. It must also come before the lock below, because deinit locks m_mutex itself.
    deinit();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameras.tracker = std::move(tracker);
    m_cameras.scanner = std::move(scanner);
    m_cameras.colour = false;
    return ErrorCode::Ok;
}

std::int32_t SimTrackerScanner::deinit()
{
    // The result is ignored: having no running stream or no pair is fine here, so deinit can be
    // repeated.
    stopStream();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameras = Cameras();
    return ErrorCode::Ok;
}

// Opens tracker depth, scanner depth and then, if colour is not null, scanner colour. A failure
// stops the streams this call has opened and returns the code of the failed start.
std::int32_t SimTrackerScanner::start(const StreamInfo& tracker, const StreamInfo& scanner, const StreamInfo* colour)
{
    const Cameras c = cameras();
    if (!c.tracker) {
        return ErrorCode::NotConnected;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started) {
            return ErrorCode::StreamState;
        }
    }
    std::int32_t code = c.tracker->startStream(Stream::Depth, tracker);
    if (code != ErrorCode::Ok) {
        return code;
    }
    code = c.scanner->startStream(Stream::Depth, scanner);
    // If colour fails, the scanner's depth stream is undone here and the tracker's in the next
    // block, which also covers a failure of scanner depth.
    if (code == ErrorCode::Ok && colour) {
        code = c.scanner->startStream(Stream::Colour, *colour);
        if (code != ErrorCode::Ok) {
            c.scanner->stopStream(Stream::Depth);
        }
    }
    if (code != ErrorCode::Ok) {
        c.tracker->stopStream(Stream::Depth);
        return code;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded only once all streams run; stopStream relies on both values to know what to stop.
    m_started = true;
    m_cameras.colour = colour != nullptr;
    return ErrorCode::Ok;
}

std::int32_t SimTrackerScanner::startCalibrationStream(const StreamInfo& tracker, const StreamInfo& scanner)
{
    return start(tracker, scanner, nullptr);
}

std::int32_t SimTrackerScanner::startScanStream(const StreamInfo& tracker, const StreamInfo& scannerDepth,
                                                const StreamInfo& scannerColour)
{
    return start(tracker, scannerDepth, &scannerColour);
}

std::int32_t SimTrackerScanner::stopStream()
{
    Cameras c;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            // Tells a pair that is not streaming from no pair at all.
            return m_cameras.tracker ? ErrorCode::StreamState : ErrorCode::NotConnected;
        }
        // Cleared before the cameras are called, so a second stopStream gets StreamState and does
        // not stop them again.
        m_started = false;
        c = m_cameras;
        m_cameras.colour = false;
    }
    // Both devices are stopped whatever the first one answers.
    std::int32_t code = c.tracker->stopStream(Stream::Depth);
    const std::int32_t scannerCode = c.scanner->stopStream(Stream::Depth);
    if (c.colour) {
        c.scanner->stopStream(Stream::Colour);
    }
    // The tracker's error comes first, then the scanner's depth error; the answer to stopping
    // colour is not reported.
    return code != ErrorCode::Ok ? code : scannerCode;
}

std::int32_t SimTrackerScanner::pauseStream()
{
    const Cameras c = cameras();
    if (!c.tracker) {
        return ErrorCode::NotConnected;
    }
    const std::int32_t code = c.tracker->pauseStream(Stream::Depth);
    // The scanner is asked only after the tracker answered Ok. Only the depth streams are
    // addressed.
    return code != ErrorCode::Ok ? code : c.scanner->pauseStream(Stream::Depth);
}

std::int32_t SimTrackerScanner::resumeStream()
{
    const Cameras c = cameras();
    if (!c.tracker) {
        return ErrorCode::NotConnected;
    }
    const std::int32_t code = c.tracker->resumeStream(Stream::Depth);
    return code != ErrorCode::Ok ? code : c.scanner->resumeStream(Stream::Depth);
}

std::int32_t SimTrackerScanner::getFramePair(std::shared_ptr<IFrame>& tracker, std::shared_ptr<IFrame>& scanner,
                                             std::int32_t timeoutMs)
{
    const Cameras c = cameras();
    if (!c.tracker) {
        return ErrorCode::NotConnected;
    }
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<IFrame> t;
    std::shared_ptr<IFrame> s;
    std::int32_t code = c.tracker->getFrame(Stream::Depth, t, timeoutMs);
    if (code != ErrorCode::Ok) {
        return code;
    }
    // Both waits share one time-out: the scanner gets what the tracker left over.
    code = c.scanner->getFrame(Stream::Depth, s, remainingMs(start, timeoutMs));
    if (code != ErrorCode::Ok) {
        return code;
    }
    // The caller's pointers are written only once both frames are there, so they keep their values
    // on an error.
    tracker = std::move(t);
    scanner = std::move(s);
    return ErrorCode::Ok;
}

std::int32_t SimTrackerScanner::getFrameSet(std::shared_ptr<IFrame>& tracker, std::shared_ptr<IFrame>& scanner,
                                            std::shared_ptr<IFrame>& colour, std::int32_t timeoutMs)
{
    const Cameras c = cameras();
    if (!c.tracker) {
        return ErrorCode::NotConnected;
    }
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<IFrame> t;
    std::shared_ptr<IFrame> s;
    std::shared_ptr<IFrame> rgb;
    std::int32_t code = c.tracker->getFrame(Stream::Depth, t, timeoutMs);
    if (code != ErrorCode::Ok) {
        return code;
    }
    // The scanner delivers depth and colour in one call, within the time the tracker's frame left
    // over.
    code = c.scanner->getPairFrame(s, rgb, remainingMs(start, timeoutMs));
    if (code != ErrorCode::Ok) {
        return code;
    }
    tracker = std::move(t);
    scanner = std::move(s);
    colour = std::move(rgb);
    return ErrorCode::Ok;
}

std::int32_t SimTrackerScanner::softTrigger(std::int32_t count)
{
    const Cameras c = cameras();
    if (!c.tracker) {
        return ErrorCode::NotConnected;
    }
    const std::int32_t code = c.tracker->softTrigger(count);
    // The tracker is triggered first; if it refuses, the scanner is not triggered and the
    // tracker's code is returned.
    return code != ErrorCode::Ok ? code : c.scanner->softTrigger(count);
}

} // namespace detail
} // namespace kx
