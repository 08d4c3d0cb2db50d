// SimDevice: streams and frames.

#include "FrameRenderer.h"
#include "KxError.h"
#include "KxLog.h"
#include "SimDevice.h"

#include "CalibPoses.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace detail {

namespace {

// Guards the per-stream arrays: the public calls that take a stream number test it here before
// using the number as an index.
bool isFrameStream(std::int32_t stream)
{
    return stream == Stream::Depth || stream == Stream::Colour;
}

// A negative timeout counts as 0, so the deadline is the present moment and not one in the past.
SimStream::Clock::time_point deadlineAfter(int timeoutMs)
{
    return SimStream::Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

} // namespace

// Copies the pointer under the lock, so the caller can go on using the stream after another thread
// has emptied the slot. Null means that no stream is running. The caller must have checked the
// index and must not hold m_streamMutex.
std::shared_ptr<SimStream> SimDevice::streamSlot(std::int32_t stream) const
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    return m_streams[static_cast<std::size_t>(stream)];
}

std::int32_t SimDevice::streamInfos(std::uint64_t token, std::int32_t stream, std::vector<StreamInfo>& list) const
{
    if (const std::int32_t code = check(token)) {
        return code;
    }
    if (!isFrameStream(stream)) {
        return ErrorCode::InvalidArgument;
    }
    list = stream == Stream::Depth ? m_description.depthStreams : m_description.colourStreams;
    return ErrorCode::Ok;
}

// Built on first use and then shared. If creation fails the member stays null, so the next call
// tries again. A mutex of its own keeps this work from holding up callers that need m_mutex or
// m_streamMutex.
std::shared_ptr<FrameRenderer> SimDevice::renderer(std::string& why)
{
    std::lock_guard<std::mutex> lock(m_rendererMutex);
    if (!m_renderer) {
        m_renderer = FrameRenderer::create(m_description, why, m_epoch);
    }
    return m_renderer;
}

std::shared_ptr<CalibFrameRenderer> SimDevice::calibRenderer(std::string& why)
{
    std::lock_guard<std::mutex> lock(m_calibRendererMutex);
    if (!m_calibRenderer) {
        m_calibRenderer = CalibFrameRenderer::create(m_description, why);
    }
    return m_calibRenderer;
}

// Decides whether makeFrame draws the calibration board instead of the scene. It may look up the
// depth stream's slot, so it must not be called with m_streamMutex held.
bool SimDevice::isCalibrationStream(std::int32_t stream, const StreamInfo& info) const
{
    const CalibrationOptions& c = m_description.calibration;
    // Seen through its own optics, the scanner shows the board in an
    // infrared stream of any size.
    if (c.enabled && c.ownOptics) {
        return stream == Stream::Depth && info.format == Format::Infrared;
    }
    if (!c.enabled || info.width != c.width || info.height != c.height) {
        return false;
    }
    if (stream == Stream::Depth) {
        return info.format == Format::Infrared;
    }
    // The colour camera shows the board while the infrared stream runs.
    const std::shared_ptr<SimStream> depth = streamSlot(Stream::Depth);
    // The inner call asks about the depth stream and so cannot come back to this line; the
    // recursion ends after one step. A colour stream that matches in size but runs without a
    // matching infrared stream shows the scene.
    return stream == Stream::Colour && depth && isCalibrationStream(Stream::Depth, depth->info());
}

// Whatever can fail is checked or built before the slot is taken, so those errors leave nothing to
// undo. Once the stream sits in m_streams, each error path must take it out again and stop it.
std::int32_t SimDevice::startStream(std::uint64_t token, std::int32_t stream, const StreamInfo& requested,
                                    int firstFrameTimeoutMs)
{
    if (const std::int32_t code = check(token)) {
        return code;
    }
    if (!isFrameStream(stream)) {
        return ErrorCode::InvalidArgument;
    }
    const std::vector<StreamInfo>& offered =
        stream == Stream::Depth ? m_description.depthStreams : m_description.colourStreams;
    if (offered.empty()) {
        return ErrorCode::NotSupported;
    }
    // Matches on format and size only; the frame rate is settled separately below.
    const auto match = std::find_if(offered.begin(), offered.end(), [&](const StreamInfo& s) {
        return s.format == requested.format && s.width == requested.width && s.height == requested.height;
    });
    if (match == offered.end()) {
        return ErrorCode::InvalidArgument;
    }
    StreamInfo info = *match;
    // The caller can slow a stream down but not speed it up. With 15 fps offered, a request for 10
    // gives 10, while 30 or 0 gives 15.
    if (requested.frameRate > 0.0f && requested.frameRate < match->frameRate) {
        info.frameRate = requested.frameRate;
    }
    // Asked after the argument checks, so a request refused for its arguments does not use up a
    // simulated failure.
    if (consumeFailure(sim::Failure::StreamStart)) {
        return ErrorCode::Failed;
    }
    std::string why;
    if (!renderer(why)) {
        logWarn("device {}: the scene cannot be rendered: {}", m_description.serial, why);
        return ErrorCode::Failed;
    }
    if (m_description.calibration.enabled && !calibRenderer(why)) {
        logWarn("device {}: the calibration board cannot be rendered: {}", m_description.serial, why);
        return ErrorCode::Failed;
    }

    std::shared_ptr<SimStream> created;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        // The test and the filling of the slot share one lock, so of two simultaneous starts one
        // gets the slot and the other StreamState.
        if (m_streams[static_cast<std::size_t>(stream)]) {
            return ErrorCode::StreamState;
        }
        const int capacity = m_frameBufferCount ? m_frameBufferCount() : 4;
        // The stream calls back into this device for its frames, through a plain this pointer, so
        // the device must outlive the running stream. The cast in the callback relies on makeFrame
        // returning either a SimFrame or null.
        created = std::make_shared<SimStream>(
            info, static_cast<std::size_t>(capacity), m_epoch,
            [this, stream, info](double timestampMs, bool triggered) {
                return std::static_pointer_cast<SimFrame>(makeFrame(stream, info, timestampMs, triggered));
            },
            [this] { return consumeFailure(sim::Failure::DroppedFrames); });
        // The slot is filled before m_triggerMode is read below, so a mode change that comes after
        // that read already finds the stream in m_streams.
        m_streams[static_cast<std::size_t>(stream)] = created;
    }
    bool triggerMode = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        triggerMode = m_triggerMode;
        // Reset before the stream starts. makeFrame increments before use, so the first frame of
        // each run has number 1.
        m_frameNumbers[static_cast<std::size_t>(stream)] = 0;
    }
    created->start(triggerMode);
    // The connection may have ended meanwhile; the stream must not outlive it.
    if (const std::int32_t code = check(token)) {
        // The caller's token has just been refused and would be refused again by stopStream; token
        // 0 gets past that check.
        stopStream(0, stream);
        return code;
    }
    logInfo("device {}: stream {} started, format {} {}x{} at {} fps", m_description.serial, stream, info.format,
            info.width, info.height, info.frameRate);
    // Skipped in trigger mode, where the first frame may depend on a softTrigger that can come
    // only after this call has returned.
    if (firstFrameTimeoutMs > 0 && !triggerMode && !created->waitFirstFrame(deadlineAfter(firstFrameTimeoutMs))) {
        // Read before the clean-up, so that a lost connection is reported as such and not as a
        // timeout.
        const std::int32_t code = check(token);
        std::shared_ptr<SimStream> slot;
        {
            std::lock_guard<std::mutex> lock(m_streamMutex);
            // While this call waited, another thread may have stopped the stream and started a new
            // one in the same slot. The comparison leaves that newer stream alone.
            if (m_streams[static_cast<std::size_t>(stream)] == created) {
                m_streams[static_cast<std::size_t>(stream)].reset();
            }
        }
        created->stop();
        return code ? code : ErrorCode::Timeout;
    }
    return ErrorCode::Ok;
}

std::int32_t SimDevice::stopStream(std::uint64_t token, std::int32_t stream)
{
    // Token 0: the device's own clean-up, allowed whatever the connection.
    if (token != 0) {
        if (const std::int32_t code = check(token)) {
            return code;
        }
    }
    if (!isFrameStream(stream)) {
        return ErrorCode::InvalidArgument;
    }
    std::shared_ptr<SimStream> running;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        // Moving the pointer out empties the slot, so when two threads stop the same stream one of
        // them finds null and gets StreamState.
        running = std::move(m_streams[static_cast<std::size_t>(stream)]);
    }
    if (!running) {
        return ErrorCode::StreamState;
    }
    // Called with m_streamMutex released, because a frame still being made may need that mutex in
    // streamSlot. The dropped count is read after the stop and kept for droppedFrames.
    running->stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropped[static_cast<std::size_t>(stream)] = running->droppedFrames();
    return ErrorCode::Ok;
}

// Empties both slots in one step and then ends the streams outside the lock. With a code other
// than 0 the streams are aborted with that code, otherwise they are stopped normally. A slot that
// was already empty keeps its earlier dropped count.
void SimDevice::stopAllStreams(std::int32_t abortCode)
{
    std::array<std::shared_ptr<SimStream>, 2> running;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        running = m_streams;
        m_streams = {};
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
        if (!running[i]) {
            continue;
        }
        if (abortCode != 0) {
            running[i]->abort(abortCode);
        } else {
            running[i]->stop();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dropped[i] = running[i]->droppedFrames();
    }
}

std::int32_t SimDevice::pauseStream(std::uint64_t token, std::int32_t stream)
{
    if (const std::int32_t code = check(token)) {
        return code;
    }
    if (!isFrameStream(stream)) {
        return ErrorCode::InvalidArgument;
    }
    const std::shared_ptr<SimStream> running = streamSlot(stream);
    // The local pointer keeps the stream alive during the call, even if it is stopped at the same
    // time.
    return running ? running->pause() : ErrorCode::StreamState;
}

std::int32_t SimDevice::resumeStream(std::uint64_t token, std::int32_t stream)
{
    if (const std::int32_t code = check(token)) {
        return code;
    }
    if (!isFrameStream(stream)) {
        return ErrorCode::InvalidArgument;
    }
    const std::shared_ptr<SimStream> running = streamSlot(stream);
    return running ? running->resume() : ErrorCode::StreamState;
}

std::int32_t SimDevice::getFrame(std::uint64_t token, std::int32_t stream, std::shared_ptr<IFrame>& frame,
                                 int timeoutMs)
{
    if (const std::int32_t code = check(token)) {
        return code;
    }
    if (!isFrameStream(stream)) {
        return ErrorCode::InvalidArgument;
    }
    const std::shared_ptr<SimStream> running = streamSlot(stream);
    if (!running) {
        return ErrorCode::StreamState;
    }
    if (consumeFailure(sim::Failure::StreamError)) {
        return ErrorCode::StreamError;
    }
    std::shared_ptr<IFrame> got;
    const std::int32_t code = running->pop(got, deadlineAfter(timeoutMs));
    // The caller's pointer is replaced only on success, so after a timeout it still holds what it
    // held before.
    if (code == ErrorCode::Ok) {
        frame = std::move(got);
    }
    return code;
}

// The depth stream must run; the colour stream is optional, and without one the call gives Ok and
// a null colour. Outputs are set only on success. Depth frames popped before a failure are not put
// back.
std::int32_t SimDevice::getPairFrame(std::uint64_t token, std::shared_ptr<IFrame>& depth,
                                     std::shared_ptr<IFrame>& colour, std::vector<std::shared_ptr<IFrame>>* extra,
                                     int timeoutMs)
{
    if (const std::int32_t code = check(token)) {
        return code;
    }
    const std::shared_ptr<SimStream> depthStream = streamSlot(Stream::Depth);
    if (!depthStream) {
        return ErrorCode::StreamState;
    }
    if (consumeFailure(sim::Failure::StreamError)) {
        return ErrorCode::StreamError;
    }
    const auto deadline = deadlineAfter(timeoutMs);
    std::shared_ptr<IFrame> gotDepth;
    std::int32_t code = depthStream->pop(gotDepth, deadline);
    if (code != ErrorCode::Ok) {
        return code;
    }
    std::shared_ptr<IFrame> gotColour;
    const std::shared_ptr<SimStream> colourStream = streamSlot(Stream::Colour);
    const auto* madeDepth = dynamic_cast<const SimFrame*>(gotDepth.get());
    const std::shared_ptr<IFrame> paired = madeDepth ? madeDepth->pairedColour() : nullptr;
    if (colourStream && paired) {
        // Taken together with the depth frame (a calibration set; seen
        // through the scanner's own optics at the set's size, whatever the
        // size of the colour stream).
        gotColour = paired;
    } else if (colourStream) {
        // The colour frame of the same moment (with a slower colour stream the
        // nearest one). A stream that fell behind skips moments, so when the
        // colour frame found is later, the depth frame of its moment is taken.
        // Colour gets at least two of its periods, however little time is left.
        const double halfPeriod = colourStream->periodMs() / 2.0;
        // With a colour period of 100 ms this allows at least 201 ms from now, so the call can
        // last longer than timeoutMs. Popping further depth frames stays bound to the caller's own
        // deadline.
        const auto colourDeadline =
            std::max(deadline, deadlineAfter(static_cast<int>(2.0 * colourStream->periodMs()) + 1));
        bool matched = false;
        // With a colour period of 100 ms and depth at 1000, colour from 950 to 1050 matches. If
        // colour comes at 1100, depth is asked for from 1050 on; a depth frame at 1067 then
        // accepts the same colour frame, its window reaching 1117. Eight rounds without a match
        // give Timeout.
        for (int attempt = 0; attempt < 8 && !matched; ++attempt) {
            // A colour frame already in hand is kept unless the newer depth frame has left it more
            // than half a period behind.
            if (!gotColour || gotColour->getTimestamp() < gotDepth->getTimestamp() - halfPeriod) {
                code = colourStream->popFrom(gotDepth->getTimestamp() - halfPeriod, gotColour, colourDeadline);
                if (code != ErrorCode::Ok) {
                    return code;
                }
            }
            matched = gotColour->getTimestamp() <= gotDepth->getTimestamp() + halfPeriod;
            if (!matched) {
                code = depthStream->popFrom(gotColour->getTimestamp() - halfPeriod, gotDepth, deadline);
                if (code != ErrorCode::Ok) {
                    return code;
                }
            }
        }
        if (!matched) {
            return ErrorCode::Timeout;
        }
    }
    if (extra) {
        // The depth frame may have changed while the colour frame was matched.
        const auto* made = dynamic_cast<const SimFrame*>(gotDepth.get());
        *extra = made ? made->companions() : std::vector<std::shared_ptr<IFrame>>();
    }
    depth = std::move(gotDepth);
    colour = std::move(gotColour);
    return ErrorCode::Ok;
}

std::int32_t SimDevice::softTrigger(std::uint64_t token, int count)
{
    if (const std::int32_t code = check(token)) {
        return code;
    }
    if (count < 1) {
        return ErrorCode::InvalidArgument;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_triggerMode) {
            return ErrorCode::StreamState;
        }
    }
    // Milliseconds since m_epoch, measured once, so both streams get the same trigger moment.
    const double now = std::chrono::duration<double, std::milli>(Clock::now() - m_epoch).count();
    std::array<std::shared_ptr<SimStream>, 2> running;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        running = m_streams;
    }
    bool any = false;
    for (const auto& s : running) {
        // One stream accepting the trigger is enough for Ok. StreamState therefore means that
        // trigger mode is off, that nothing runs, or that no running stream took the trigger.
        if (s && s->trigger(count, now) == ErrorCode::Ok) {
            any = true;
        }
    }
    return any ? ErrorCode::Ok : ErrorCode::StreamState;
}

// Searches from the newest change back, relying on m_hands being in time order. With changes at
// 100 and 500, the moment 300 gives the first one, and 50 gives a default CalibHand.
CalibHand SimDevice::handAtLocked(double timestampMs) const
{
    for (auto it = m_hands.rbegin(); it != m_hands.rend(); ++it) {
        if (it->sinceMs <= timestampMs) {
            return it->hand;
        }
    }
    return CalibHand();
}

// Called by makeFrame before it takes m_mutex, since setCalibrationHand locks that mutex itself.
// When the poll reports nothing to apply, the hand stays as it is.
void SimDevice::followHandFile()
{
    std::string why;
    const std::shared_ptr<CalibFrameRenderer> calib = calibRenderer(why);
    if (!calib) {
        return;
    }
    CalibHand hand;
    if (!m_handFile->poll(Clock::now(), [&calib](double distance) { return calib->qrBoardPose(distance); }, hand)) {
        return;
    }
    if (const std::int32_t code = setCalibrationHand(hand)) {
        logWarn("device {}: the hand of the hand file is refused ({})", m_description.serial, code);
    }
}

std::int32_t SimDevice::setGuidedPose(const sim::GuidedPose& pose)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_description.calibration.enabled) {
        return ErrorCode::NotSupported;
    }
    m_guide.pose = pose;
    // A new pose replaces one still being followed and starts its delay afresh. Kind None goes
    // straight to Held, so followGuide does nothing more and the board stays where it was last
    // shown.
    m_guide.stage = pose.kind == sim::GuidedPose::Kind::None ? Guide::Stage::Held : Guide::Stage::Moving;
    m_guide.due = Clock::now() + kGuideFollowDelay;
    return ErrorCode::Ok;
}

// Moves on by at most one step per call: Moving shows the blurred board and becomes Settling,
// Settling shows the sharp board and becomes Held. There is no timer; the steps happen when
// makeFrame makes calibration frames, so without them the pose waits.
void SimDevice::followGuide()
{
    sim::GuidedPose pose;
    bool moving = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Clock::time_point now = Clock::now();
        if (m_guide.stage == Guide::Stage::Held || now < m_guide.due) {
            return;
        }
        moving = m_guide.stage == Guide::Stage::Moving;
        // The stage advances under the same lock that tested it, so two streams making frames at
        // once cannot both take one step. The pose is copied out because setCalibrationHand below
        // needs m_mutex again.
        m_guide.stage = moving ? Guide::Stage::Settling : Guide::Stage::Held;
        m_guide.due = now + kGuideSettleDelay;
        pose = m_guide.pose;
    }
    std::string why;
    const std::shared_ptr<CalibFrameRenderer> calib = calibRenderer(why);
    if (!calib) {
        return;
    }
    CalibHand hand;
    hand.inView = true;
    // The board comes into view blurred by the moving hand, then is held
    // still.
    hand.blurSigma = moving ? kMovingHandBlur : 0.0;
    if (pose.kind == sim::GuidedPose::Kind::Qr) {
        hand.boardToLeft = calib->qrBoardPose(CalibHandFile::kQrDistance);
    } else {
        ::sim::CalibPoseTarget step;
        step.height = pose.height;
        step.angleLR = pose.angleLR;
        step.angleFB = pose.angleFB;
        step.mark = pose.mark;
        hand.boardToLeft = calib->stepBoardPose(step);
    }
    if (const std::int32_t code = setCalibrationHand(hand)) {
        logWarn("device {}: the hand cannot hold the board where the page asks ({})", m_description.serial, code);
    }
}

std::int32_t SimDevice::setCalibrationHand(const CalibHand& hand)
{
    // The blur and all 16 matrix elements must be finite. The range test alone would let a NaN
    // blur through, as it compares false with both limits.
    bool finite = std::isfinite(hand.blurSigma);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            finite = finite && std::isfinite(hand.boardToLeft(r, c));
        }
    }
    if (!finite || hand.blurSigma < 0.0 || hand.blurSigma > 50.0) {
        return ErrorCode::InvalidArgument;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_description.calibration.enabled) {
        return ErrorCode::NotSupported;
    }
    // Measured under the lock: a frame that looks the hand up later, for a
    // moment at or after this one, finds the change.
    const double now = std::chrono::duration<double, std::milli>(Clock::now() - m_epoch).count();
    m_hands.push_back(HandChange{now, hand});
    // Changes superseded long ago serve no frame any more.
    constexpr double kKeptMs = 10000.0;
    constexpr std::size_t kMostChanges = 4096;
    // The oldest change holds until the second one begins, so it may go only once the second is
    // over 10 seconds old. With changes at 0, 5000 and 16000 and the time now 16000, the first is
    // dropped and the one at 5000 stays. Above 4096 entries the oldest goes regardless of age.
    while (m_hands.size() > 1 && (m_hands[1].sinceMs < now - kKeptMs || m_hands.size() > kMostChanges)) {
        m_hands.pop_front();
    }
    return ErrorCode::Ok;
}

// A running stream gives its live count; otherwise the count saved when the last run was stopped
// is returned. An invalid stream number gives 0, not an error.
std::uint64_t SimDevice::droppedFrames(std::int32_t stream) const
{
    if (!isFrameStream(stream)) {
        return 0;
    }
    if (const std::shared_ptr<SimStream> running = streamSlot(stream)) {
        return running->droppedFrames();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped[static_cast<std::size_t>(stream)];
}

// The running streams call this for each frame. It first brings the hand up to date, then copies
// the settings under m_mutex, and draws with the lock released so that slow rendering does not
// block property calls. Null means that the renderer needed could not be created.
std::shared_ptr<IFrame> SimDevice::makeFrame(std::int32_t stream, const StreamInfo& info, double timestampMs,
                                             bool triggered)
{
    const bool calibrationFrame = isCalibrationStream(stream, info);
    // A hand file takes precedence over guided poses: while one is set, followGuide is not called.
    if (calibrationFrame && m_handFile) {
        followHandFile();
    } else if (calibrationFrame) {
        followGuide();
    }
    CaptureState state{};
    std::uint32_t number = 0;
    {
        // One lock covers the whole copy, so a frame does not mix settings from before and after a
        // write. The at() calls throw when an entry is missing, so those properties and extensions
        // must be present before streams run; 2829 alone may be absent and then counts as 0.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto& depthProps = m_properties[0];
        const auto& colourProps = m_properties[1];
        state.gain = depthProps.at(0).value;
        state.exposure = depthProps.at(1).value;
        state.confidence = depthProps.at(6).value;
        state.colourGain = colourProps.at(0).value;
        state.colourExposure = colourProps.at(1).value;
        state.colourAuto = colourProps.at(5).value >= 0.5f;
        state.depthScale = m_extensions.at(0).floatAt(0);
        state.depthMin = m_extensions.at(1799).int32At(0);
        state.depthMax = m_extensions.at(1799).int32At(4);
        const auto pointFormat = m_extensions.find(2829);
        state.pointFormat = pointFormat == m_extensions.end() ? 0 : pointFormat->second.int32At(0);
        state.keyCode = m_keyCode;
        state.keyPressed = m_keyPressed;
        state.keyValue = m_keyValue;
        // True only once the switch has finished. During it the state is 2 and frames still use
        // the full depth range.
        state.nearCamera = farNearStateLocked() == 1;
        state.zoom = m_extensions.at(2826).floatAt(0);
        state.autoWhiteBalance = colourProps.at(6).value >= 0.5f;
        state.whiteBalance = colourProps.at(7).value;
        // A light that is off counts as 0, whatever luminance it has stored. Fully on, 255
        // multiplies the infrared gain below by 1 + 255/510, which is 1.5.
        state.fillLight = m_lights[0].on ? static_cast<float>(m_lights[0].luminance) : 0.0f;
        // The hand as it is while the set is made: a set made after a
        // change shows it, also when a stream that fell behind gives it an
        // earlier moment's time stamp.
        state.hand = handAtLocked(std::chrono::duration<double, std::milli>(Clock::now() - m_epoch).count());
        number = ++m_frameNumbers[static_cast<std::size_t>(stream)];
    }
    // A frame of the stream with this set's number and the key state.
    const auto newFrame = [&](std::int32_t format) {
        auto frame = std::make_shared<SimFrame>(format, info.width, info.height, timestampMs, triggered);
        FrameInformation& information = frame->information();
        information.frameNumber = number;
        information.keyCode = state.keyCode;
        information.keyPressed = state.keyPressed;
        information.keyValue = state.keyValue;
        return frame;
    };
    if (calibrationFrame) {
        std::string why;
        const std::shared_ptr<CalibFrameRenderer> calib = calibRenderer(why);
        if (!calib) {
            return nullptr;
        }
        auto frame = newFrame(info.format);
        if (stream == Stream::Depth) {
            const std::shared_ptr<SimStream> colour = streamSlot(Stream::Colour);
            // The last argument is true while a colour stream runs that goes with the set: one of
            // any size with the scanner's own optics, otherwise one of the calibration size.
            calib->renderInfrared(*frame, state.hand, timestampMs,
                                  colour && (m_description.calibration.ownOptics ||
                                             isCalibrationStream(Stream::Colour, colour->info())));
        } else {
            calib->renderColour(*frame, state.hand, timestampMs);
        }
        return frame;
    }
    std::string why;
    // With its own optics the scanner has no colour calibration stream by the rule in
    // isCalibrationStream, so colour frames arrive here. If the infrared stream is not running, or
    // its renderer is missing, the scene is drawn as usual.
    if (stream == Stream::Colour && m_description.calibration.ownOptics) {
        // While the calibration sets run, the colour stream shows what the
        // sets' colour camera sees, not the scene.
        const std::shared_ptr<SimStream> depth = streamSlot(Stream::Depth);
        const std::shared_ptr<CalibFrameRenderer> calib =
            depth && isCalibrationStream(Stream::Depth, depth->info()) ? calibRenderer(why) : nullptr;
        if (calib) {
            auto frame = newFrame(info.format);
            calib->repeatLatestColour(*frame);
            return frame;
        }
    }
    const std::shared_ptr<FrameRenderer> r = renderer(why);
    if (!r) {
        return nullptr;
    }
    std::int32_t format = info.format;
    // Extension 2829 swaps one point format for another. A stream of a different kind, such as
    // infrared, keeps the format it was started with.
    if (stream == Stream::Depth && state.pointFormat >= Format::PointsCrossLine &&
        state.pointFormat <= Format::PointsParallelLines &&
        (format == Format::PointsCrossLine || format == Format::PointsSingleLine ||
         format == Format::PointsParallelLines)) {
        format = state.pointFormat;
    }
    auto frame = newFrame(format);

    FrameRenderer::Exposure exposure;
    if (stream == Stream::Depth) {
        // The infrared fill light adds up to half the light again.
        exposure.gain = state.gain * (1.0f + state.fillLight / 510.0f);
        exposure.exposureUs = state.exposure;
        exposure.confidence = state.confidence;
        exposure.depthScale = state.depthScale;
        exposure.depthMin = state.depthMin;
        exposure.depthMax = state.depthMax;
        if (state.nearCamera) {
            // The near camera measures the near part of the range only.
            exposure.depthMin = std::max(state.depthMin, m_description.nearDepthMin);
            // Keeps the range at least 1 wide. With near limits 200 to 600, a setting of 100 to
            // 1000 becomes 200 to 600, while 800 to 1000 lies beyond the near camera and becomes
            // 800 to 801.
            exposure.depthMax = std::max(exposure.depthMin + 1, std::min(state.depthMax, m_description.nearDepthMax));
        }
        exposure.zoom = state.zoom;
        r->renderDepth(*frame, exposure, timestampMs, m_description.gyro);
    } else {
        // In automatic mode fixed values replace the stored gain and exposure, which are kept and
        // apply again when the mode is turned off. White balance has its own switch, and 0 is
        // passed on for automatic.
        exposure.gain = state.colourAuto ? 1.0f : state.colourGain;
        exposure.exposureUs = state.colourAuto ? 10000.0f : state.colourExposure;
        exposure.whiteBalanceK = state.autoWhiteBalance ? 0.0f : state.whiteBalance;
        r->renderColour(*frame, exposure, timestampMs);
    }
    return frame;
}

} // namespace detail
} // namespace kx
