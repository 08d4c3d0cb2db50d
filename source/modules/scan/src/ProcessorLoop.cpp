/*
 * Runs the worker loop that feeds scan input to the SLAM engine and carries out the work of the
 * current state. A turn that gets the state mutex reads the state, fetches input, runs the
 * matching pass, releases the frames, frees the mutex and only then waits. While scanning, a depth
 * frame or point set is checked, tagged with frame information and put in the engine's own queue;
 * the engine then registers queued frames, and a pass renders at most once. The passes use the
 * engine pointer without locking, relying on the mutex the loop holds around them.
 */
#include "Processor.h"

#include "ScanCodes.h"
#include "ScanFrameData.h"

#include "FrameExtraInfo.h"
#include "Manager.h"
#include "ScopeTime.h"

#include "LogRecord.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace nl {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps up to ms in short steps, ending early when the loop is stopped.
void sleepWhile(const std::atomic<bool>& running, Clock::duration rest)
{
    // The deadline is fixed once, so oversleeping in one step does not add up over the others. A
    // zero or negative rest returns without sleeping.
    const Clock::time_point end = Clock::now() + rest;
    while (running.load()) {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return;
        // Capping a step at 10 ms bounds how long a stop goes unnoticed; a rest of 25 ms is slept
        // as about 10, 10 and 5.
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
}

// Waits up to rest for an entry in the queue; returns at once when it holds
// one, and early when it is stopped or the loop ends.
template <typename T>
void waitForEntry(BlockingQueue<T>& queue, const std::atomic<bool>& running, Clock::duration rest)
{
    std::unique_lock<std::mutex> lock(queue.mutex);
    // The condition is tested under the queue's mutex before the first wait and after each wakeup,
    // so an entry already present is not missed and a spurious wakeup does not end the wait. The
    // entry stays in the queue; the caller has to fetch it.
    queue.condition.wait_for(lock, rest, [&] { return !queue.items.empty() || queue.stopped || !running.load(); });
}

// Gives the number of 16-bit values in a frame, leaving out the trailer that follows the image
// when gyro data is on. A plain 640x480 image of 614400 bytes gives 307200, and an odd last byte
// is rounded away. The trailer is subtracted only if the length covers it, because the unsigned
// difference would otherwise wrap to a huge count.
std::size_t depthValueCount(const ScanFrameData* depth, bool gyroTrailer)
{
    std::uint64_t bytes = depth->length;
    if (gyroTrailer && bytes >= AS::SLAM::FrameExtraInfo::kSize)
        bytes -= AS::SLAM::FrameExtraInfo::kSize;
    return static_cast<std::size_t>(bytes / 2);
}

} // namespace

// ---------------------------------------------------------------------------
// The scan loop

void Processor::scanLoop()
{
    NL_INFO << "thread begin";
    postScanStatus(scancode::kEventLoopStarted);
    while (m_running) {
        // A state change waiting for the state mutex goes first: the loop
        // would otherwise take it again as soon as it let it go.
        if (m_slamMutex.contended()) {
            sleepWhile(m_running, std::chrono::milliseconds(1));
            continue;
        }
        // Trying instead of blocking keeps the loop able to see m_running go false while another
        // thread holds the mutex.
        std::unique_lock<StateMutex> lock(m_slamMutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            sleepWhile(m_running, std::chrono::milliseconds(10));
            continue;
        }

        const Clock::time_point start = Clock::now();
        // The state is read once, so the choice of pass, the input test and the error messages
        // agree even if the atomic changes during the pass.
        const int state = m_workState.load();
        const bool pointInput = m_inputMode != 0;
        ScanFrameData* depth = nullptr;
        ScanFrameData* colour = nullptr;
        std::vector<float> points;
        std::vector<AS::MarkerPoint> markers;
        // State 10 leaves queued input untouched. The other states fetch even where their pass
        // takes no frame, as in states 4 to 9; such a frame is simply released after the switch.
        const bool hasInput = state != 10 && fetchInput(depth, colour, points, markers);

        // States 0 to 2 have nothing to do without input; the scanning pass
        // still lets the manager work off frames it holds, and the job,
        // rollback and removal passes do not depend on input.
        if (!hasInput && state <= 2) {
            lock.unlock();
            waitForInput(pointInput);
            continue;
        }

        // Set only after a pass returns, so a pass that throws leaves it at zero and the loop goes
        // on to the short input wait.
        Clock::duration rest = Clock::duration::zero();
        try {
            switch (state) {
            case 1:
                previewPass(depth, colour, points, markers);
                break;
            case 2:
                readyPass(depth, colour, points, markers);
                break;
            case 3:
                handleScanning(depth, colour, points, markers);
                break;
            case 4:
                fusingPass();
                rest = std::chrono::milliseconds(200);
                break;
            case 5:
                fusedPass();
                // Measured from the start of the pass to hold a period of about 200 ms: a pass of
                // 50 ms leaves 150 ms. The job states 4, 6 and 8 instead rest the full time after
                // their pass.
                rest = start + std::chrono::milliseconds(200) - Clock::now();
                break;
            case 6:
                meshingPass();
                rest = std::chrono::milliseconds(200);
                break;
            case 7:
                meshedPass();
                rest = start + std::chrono::milliseconds(200) - Clock::now();
                break;
            case 8:
                texturingPass();
                rest = std::chrono::milliseconds(1000);
                break;
            case 9:
                texturedPass();
                rest = start + std::chrono::milliseconds(200) - Clock::now();
                break;
            case 10:
                rollbackPass();
                rest = start + std::chrono::milliseconds(60) - Clock::now();
                break;
            case 11:
                if (!m_removalSent) {
                    renderRemoval();
                    // Set after the render, so a render that throws is tried again on the next
                    // turn. Later turns only rest until the flag is cleared.
                    m_removalSent = true;
                } else {
                    rest = std::chrono::milliseconds(20);
                }
                break;
            default:
                break;
            }
        } catch (const std::exception& e) {
            NL_ERROR << "scan loop pass of state " << state << " failed: " << e.what();
        } catch (...) {
            NL_ERROR << "scan loop pass of state " << state << " failed";
        }
        // Reached after a normal pass and after a caught exception alike, so passes must not
        // release these two frames themselves. Either pointer may be null here.
        releaseFrame(depth);
        releaseFrame(colour);
        lock.unlock();

        // The waits of the passes come after the state mutex is free, so
        // that state switches are not held up by them.
        if (rest > std::chrono::milliseconds(10)) {
            sleepWhile(m_running, rest);
            continue;
        }
        // The next input is taken as soon as it is there: a frame that
        // waits behind a fixed pause makes the queue fall behind the stream.
        waitForInput(pointInput);
    }
    NL_INFO << "thread end";
}

void Processor::waitForInput(bool pointInput)
{
    constexpr auto rest = std::chrono::milliseconds(10);
    if (pointInput)
        waitForEntry(m_pointFrames, m_running, rest);
    else
        waitForEntry(m_depthFrames, m_running, rest);
}

void Processor::handleScanning(ScanFrameData* depth, ScanFrameData* colour, std::vector<float>& points,
                               std::vector<AS::MarkerPoint>& markers)
{
    if (!m_pSLAM)
        return;

    bool hasFrame = false;
    if (m_inputMode == 1)
        hasFrame = !points.empty() || !markers.empty();
    else if (m_inputMode == 0)
        hasFrame = depth != nullptr;
    // A pass without input only lets the manager work off what it holds;
    // an idle one is not timed.
    if (!hasFrame && !m_pSLAM->isProcessing())
        return;
    AS::ScopeTime timer("handleScanning");

    bool handed = false;
    // Input that arrives while registration is off or the engine is not ready is passed over and
    // counted neither as handed nor as not handed.
    if (hasFrame && m_registering && m_engineReady) {
        const auto handOver = [&](bool shot) {
            return m_inputMode == 1 ? addPointsToEngine(points, markers, shot) : addDepthToEngine(depth, colour, shot);
        };
        if (!m_countValidFrames) {
            handed = handOver(false);
            ++(handed ? m_intakeHanded : m_intakeNotHanded);
        } else if (m_remainingShots.load() > 0) {
            handed = handOver(true);
            // Only a frame the engine accepted uses up a shot: with 3 remaining, a rejected frame
            // leaves 3.
            if (handed)
                --m_remainingShots;
            ++(handed ? m_intakeHanded : m_intakeNotHanded);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Continuous depth scanning registers every frame that is ready in one
    // pass and renders once after them; shot mode and point input keep one
    // frame a pass (their renders count frames).
    const bool batch = m_inputMode == 0 && !m_countValidFrames.load();
    if (handed && batch)
        handOverQueuedDepth();

    if (!handed && !m_pSLAM->isProcessing())
        return;

    int taken = 0;
    {
        AS::ScopeTime processTimer("process");
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kRegisterBatchMs);
        // The time limit is tested after a frame is taken, so a batch registers at least one frame
        // if the engine has one, even when the limit is short. Outside batch mode the loop ends
        // after the first.
        while (m_pSLAM->addOnePointCloudFromQueue()) {
            ++taken;
            if (!batch || Clock::now() >= end)
                break;
        }
        // Runs even when no frame was taken, which lets the engine continue work it already holds.
        m_pSLAM->process();
    }
    if (taken == 0)
        return;
    m_intakeTaken += taken;
    bool render = true;
    // Point input skips every third render: counts 1 and 2 render, 3 does not, 4 and 5 do.
    if (m_inputMode == 1)
        render = ++m_pointRenderCount % 3 != 0;
    if (render) {
        renderScanning();
        ++m_intakeRenders;
    }
    if (m_pSLAM)
        m_pSLAM->setRequestRender(false);
}

void Processor::handOverQueuedDepth()
{
    // The limit on the engine's queue ends the loop even when input keeps arriving; what is left
    // stays in the intake queue. Registration is read again on each turn, so switching it off
    // stops the handover between frames.
    while (m_registering.load() && m_pSLAM && m_pSLAM->queuedFrames() < kEngineBacklog) {
        ScanFrameData* depth = nullptr;
        ScanFrameData* colour = nullptr;
        std::vector<float> points;
        std::vector<AS::MarkerPoint> markers;
        if (!fetchInput(depth, colour, points, markers))
            break;
        bool handed = false;
        try {
            handed = addDepthToEngine(depth, colour, false);
        } catch (...) {
            // These frames are local to this method and unknown to the loop's own cleanup, so they
            // must be released before the exception travels on.
            releaseFrame(depth);
            releaseFrame(colour);
            throw;
        }
        ++(handed ? m_intakeHanded : m_intakeNotHanded);
        releaseFrame(depth);
        releaseFrame(colour);
    }
}

Processor::IntakeCounts Processor::intakeCounts() const
{
    // Each counter is loaded separately, so the result is not one consistent snapshot: a frame
    // handled during the copy may show in one count and not in another.
    IntakeCounts c;
    c.received = m_intakeReceived.load();
    c.droppedBehind = m_intakeDropped.load();
    c.handed = m_intakeHanded.load();
    c.notHanded = m_intakeNotHanded.load();
    c.taken = m_intakeTaken.load();
    c.renders = m_intakeRenders.load();
    return c;
}

int Processor::intakeBacklog()
{
    int waiting = 0;
    {
        // Each queue lock is dropped before the next lock is tried, so this method never holds two
        // of them together.
        std::lock_guard<std::mutex> lock(m_depthFrames.mutex);
        waiting += static_cast<int>(m_depthFrames.items.size());
    }
    {
        std::lock_guard<std::mutex> lock(m_pointFrames.mutex);
        waiting += static_cast<int>(m_pointFrames.items.size());
    }
    // Trying the lock means the caller never waits for a pass. With 2 depth and 1 point entries, a
    // busy mutex gives 4; a free one with 5 frames in the engine gives 8.
    std::unique_lock<StateMutex> lock(m_slamMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return waiting + 1;  // a pass is running
    if (m_pSLAM)
        waiting += m_pSLAM->queuedFrames();
    return waiting;
}

bool Processor::addDepthToEngine(ScanFrameData* depth, ScanFrameData* colour, bool shot)
{
    if (!depth || !depth->data)
        return false;
    const bool gyro = m_gyroSupport;
    // The configured size takes precedence; the frame's own size is used only when that product is
    // zero, with negative dimensions clamped to zero before they become unsigned.
    std::size_t pixels = static_cast<std::size_t>(m_depthWidth) * m_depthHeight;
    if (pixels == 0)
        pixels = static_cast<std::size_t>(std::max(depth->width, 0)) * static_cast<std::size_t>(std::max(depth->height, 0));
    const std::size_t available = depthValueCount(depth, gyro);
    // This must precede the reads below: it guarantees that index pixels - 1 lies inside the image
    // data and that a full trailer exists when gyro is on.
    if (pixels == 0 || pixels > available || (gyro && depth->length < AS::SLAM::FrameExtraInfo::kSize)) {
        NL_WARN << "depth frame dropped: " << depth->length << " bytes do not hold a " << m_depthWidth << "x"
                << m_depthHeight << " depth image";
        return false;
    }
    // A last pixel of 0xFFFF marks the whole frame as unusable; for 640x480 that is index 307199.
    if (reinterpret_cast<const std::uint16_t*>(depth->data)[pixels - 1] == 0xFFFF) {
        postScanStatus(scancode::kStatusHoldSteady);
        return false;
    }
    // Kept in members because the engine is told the image size later, in handOverDepth. A frame
    // without colour leaves the previous size in place.
    if (colour) {
        m_rgbWidth = static_cast<std::uint16_t>(colour->width);
        m_rgbHeight = static_cast<std::uint16_t>(colour->height);
    }

    AS::SLAM::FrameExtraInfo info;
    // Replaces the whole structure, so it has to come before the assignments below, which would
    // otherwise be lost.
    if (gyro)
        info = AS::SLAM::FrameExtraInfo::fromBytes(depth->data + depth->length - AS::SLAM::FrameExtraInfo::kSize);
    info.shotFlag = shot ? 1 : 0;
    info.cameraIndex = m_currentCameraIndex;
    info.deviceTime = depth->timestamp;
    info.colourTimeOffset = 0;
    // Both timestamps are made signed before subtracting so that an earlier colour image gives a
    // negative offset: colour 1000 and depth 1040 give -40. A zero timestamp on either side leaves
    // the offset at 0.
    if (m_timeSync.load() != 0 && colour && colour->timestamp != 0 && depth->timestamp != 0)
        info.colourTimeOffset = static_cast<std::int32_t>(static_cast<std::int64_t>(colour->timestamp) -
                                                          static_cast<std::int64_t>(depth->timestamp));
    if (gyro)
        postMessage(scancode::kEventGyro, 0, info.motionValue);
    return handOverDepth(depth, colour, info);
}

bool Processor::addPointsToEngine(std::vector<float>& points, std::vector<AS::MarkerPoint>& markers, bool shot)
{
    AS::SLAM::FrameExtraInfo info;
    info.shotFlag = shot ? 1 : 0;
    info.cameraIndex = m_currentCameraIndex;
    // Point input has no trailer to read a motion value from, so a fixed one is passed.
    info.motionValue = 1.0f;
    return handOverPoints(points, markers, info);
}

bool Processor::handOverPoints(const std::vector<float>& points, const std::vector<AS::MarkerPoint>& markers,
                               const AS::SLAM::FrameExtraInfo& info)
{
    if (!m_pSLAM)
        return false;
    return m_pSLAM->addDepthFrameToAddQueue(points, markers, info);
}

bool Processor::handOverDepth(const ScanFrameData* depth, const ScanFrameData* colour,
                              const AS::SLAM::FrameExtraInfo& info)
{
    if (!m_pSLAM || !depth)
        return false;
    const std::uint16_t* values = reinterpret_cast<const std::uint16_t*>(depth->data);
    // Counts every value before the trailer, which may be more than width times height.
    const std::size_t count = depthValueCount(depth, m_gyroSupport);
    if (!m_textureOn)
        return m_pSLAM->addDepthFrameToPreloadQueueEx(values, count, nullptr, 0, info);
    // Comes before the frame is queued, since the queue call passes only the colour bytes and
    // their length, not the dimensions.
    m_pSLAM->setImageInfo(m_rgbWidth, m_rgbHeight, 3, info.cameraIndex);
    return m_pSLAM->addDepthFrameToPreloadQueueEx(values, count, colour ? colour->data : nullptr,
                                                  colour ? static_cast<std::size_t>(colour->length) : 0, info);
}

// ---------------------------------------------------------------------------
// Passes of the paused, texturing and textured states

void Processor::rollbackPass()
{
    // The request is copied so that the whole pass acts on one value: 1 undoes, 2 redoes, and 0
    // just renders.
    int request = m_undoRequest.load();
    if (m_pSLAM) {
        if (request == 2) {
            if (m_pSLAM->recoverOneFragment(nullptr))
                ++m_validFrameCount;
            NL_INFO << "Rollback REDO";
        } else if (request == 1) {
            // Continuous scanning steps back by 15, shot mode by 1, and the shot count drops only
            // if the engine did roll back.
            if (!m_countValidFrames) {
                m_pSLAM->rollbackOneFragment(15, nullptr);
            } else if (m_pSLAM->rollbackOneFragment(1, nullptr)) {
                --m_validFrameCount;
            }
            // Once nothing is left to undo, the current number of registered frames becomes the
            // new base.
            if (!m_pSLAM->canRollbackOneFragment())
                m_fragmentBase = m_registeredFrames;
            NL_INFO << "Rollback UNDO";
        }
        if (request == 1 || request == 2) {
            m_pSLAM->setPreviewCacheRenderDirty(true);
            m_pSLAM->setPreviewPendRenderDirty(true);
            m_pSLAM->setPreviewMarkRenderDirty(true);
        }
        renderRollback();
    }
    if (request != 0) {
        // A request made meanwhile (a redo comes without the state mutex)
        // stays for the next pass.
        std::lock_guard<std::mutex> lock(m_undoMutex);
        // Clears the request only if it still holds the value just handled: if 1 became 2 during
        // the pass, the exchange fails and 2 remains. This also happens without an engine, so a
        // request does not stay pending for lack of one.
        m_undoRequest.compare_exchange_strong(request, 0);
    }
    m_undoCondition.notify_all();
}

void Processor::texturingPass()
{
    // Progress counts as 0 unless m_textureOn is exactly 1 and an engine exists.
    const int progress = (m_textureOn == 1 && m_pSLAM) ? m_pSLAM->getTextureProgress() : 0;
    if (raiseJobProgress(progress))
        NL_INFO << "texture progress " << progress;
}

void Processor::texturedPass()
{
    // Reports 100 here as well, so completion does not depend on the last poll in texturingPass
    // having seen it.
    if (raiseJobProgress(100))
        NL_INFO << "texture progress " << 100;
    renderMeshResult();
}

} // namespace nl
