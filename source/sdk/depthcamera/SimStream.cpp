/*
 * Runs a thread that makes the frames of one stream and hands them to callers through a bounded
 * queue. After start, run picks the next moment, either a tick of the frame rate or a queued
 * trigger, calls the producer without the lock and passes the result to push, from where pop or
 * popFrom takes it. m_mutex guards the queues and state flags; m_wake rouses the thread,
 * m_frameReady the callers. Stop allows a later start, while abort closes the stream for good.
 */
#include "SimStream.h"

#include "KxError.h"
#include "KxLog.h"

#include <cmath>
#include <exception>

namespace kx {
namespace detail {

// Starts no thread. A capacity below 1 becomes 1, because with 0 the loop in push would pop from
// an empty deque.
SimStream::SimStream(StreamInfo info, std::size_t capacity, Clock::time_point epoch, Producer producer,
                     DropHook dropHook)
    : m_info(info), m_capacity(capacity < 1 ? 1 : capacity), m_epoch(epoch), m_producer(std::move(producer)),
      m_dropHook(std::move(dropHook))
{
}

SimStream::~SimStream()
{
    // Destroying a std::thread that is still joinable terminates the process, so the thread is
    // joined first.
    stop();
}

void SimStream::start(bool triggerMode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After an abort the stream stays closed, and a second start leaves the running thread alone.
    // When m_running is false, stop has already moved the old thread out, so the assignment below
    // meets an empty m_thread.
    if (m_running || m_abortCode != 0) {
        return;
    }
    m_running = true;
    m_paused = false;
    m_triggerMode = triggerMode;
    m_tookFrame = false;
    m_dropped = 0;
    m_thread = std::thread([this] { run(); });
}

// Must not be called from the producer or the drop hook, since they run on the very thread that is
// joined here.
void SimStream::stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_frames.clear();
        m_triggers.clear();
        // The thread is taken out under the lock but joined after its release: run needs m_mutex
        // to see m_running go false, so joining with the lock held would deadlock.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    m_frameReady.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void SimStream::abort(std::int32_t code)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before stop wakes the waiting callers, so that they get this code and not
        // StreamState.
        m_abortCode = code;
    }
    stop();
}

std::int32_t SimStream::pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = closedCode()) {
        return code;
    }
    // No wake is needed, as the thread looks at m_paused again after its timed wait. Frames
    // already kept can still be popped.
    m_paused = true;
    return ErrorCode::Ok;
}

std::int32_t SimStream::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const std::int32_t code = closedCode()) {
            return code;
        }
        if (!m_paused) {
            return ErrorCode::StreamState;
        }
        m_paused = false;
    }
    m_wake.notify_all();
    return ErrorCode::Ok;
}

void SimStream::setTriggerMode(bool on)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_triggerMode == on) {
            return;
        }
        m_triggerMode = on;
        // Lets push recognise and discard a frame whose making began in the old mode.
        ++m_modeGeneration;
        m_triggers.clear();
        m_frames.clear();
    }
    m_wake.notify_all();
}

std::int32_t SimStream::trigger(int count, double timestampMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const std::int32_t code = closedCode()) {
            return code;
        }
        if (!m_triggerMode) {
            return ErrorCode::StreamState;
        }
        m_frames.clear();
        m_triggers.clear();
        // At 10 frames per second, count 3 and timestampMs 500 queue the stamps 500, 600 and 700.
        // The thread takes them one after the other without waiting for those moments. A count of
        // 0 only clears the queues.
        for (int i = 0; i < count; ++i) {
            m_triggers.push_back(timestampMs + i * periodMs());
        }
    }
    m_wake.notify_all();
    return ErrorCode::Ok;
}

// Call with m_mutex held. The abort code takes precedence over StreamState; callers test the
// result as a condition, which relies on Ok being 0.
std::int32_t SimStream::closedCode() const
{
    if (m_abortCode != 0) {
        return m_abortCode;
    }
    return m_running ? ErrorCode::Ok : ErrorCode::StreamState;
}

std::int32_t SimStream::pop(std::shared_ptr<IFrame>& frame, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        if (const std::int32_t code = closedCode()) {
            return code;
        }
        // Looked at before waiting, so a kept frame is returned even when the deadline has passed.
        if (!m_frames.empty()) {
            frame = std::move(m_frames.front());
            m_frames.pop_front();
            return ErrorCode::Ok;
        }
        // A frame that arrives just as the wait times out is still delivered by the next round,
        // and a stop at that moment is reported in place of Timeout.
        if (m_frameReady.wait_until(lock, deadline) == std::cv_status::timeout && m_frames.empty()) {
            return closedCode() ? closedCode() : ErrorCode::Timeout;
        }
    }
}

std::int32_t SimStream::popFrom(double minimumMs, std::shared_ptr<IFrame>& frame, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        if (const std::int32_t code = closedCode()) {
            return code;
        }
        // With frames 80, 120 and 160 kept and a minimum of 120, 80 is discarded, 120 returned and
        // 160 stays. Frames skipped here do not count in m_dropped.
        while (!m_frames.empty() && m_frames.front()->getTimestamp() < minimumMs) {
            m_frames.pop_front();
        }
        if (!m_frames.empty()) {
            frame = std::move(m_frames.front());
            m_frames.pop_front();
            return ErrorCode::Ok;
        }
        if (m_frameReady.wait_until(lock, deadline) == std::cv_status::timeout && m_frames.empty()) {
            return closedCode() ? closedCode() : ErrorCode::Timeout;
        }
    }
}

bool SimStream::waitFirstFrame(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Stays true once a frame was kept, even if it has been popped since; only the next start
    // resets it.
    return m_frameReady.wait_until(lock, deadline, [this] { return m_tookFrame || closedCode() != 0; }) &&
           m_tookFrame;
}

std::uint64_t SimStream::droppedFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

void SimStream::push(std::shared_ptr<SimFrame> frame, std::uint64_t modeGeneration)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lock was free while the frame was made, so a stop or a mode change may have come in
        // between.
        if (!m_running || modeGeneration != m_modeGeneration) {
            return;
        }
        while (m_frames.size() >= m_capacity) {
            m_frames.pop_front();
            ++m_dropped;
        }
        m_frames.push_back(std::move(frame));
        m_tookFrame = true;
    }
    m_frameReady.notify_all();
}

void SimStream::run()
{
    const double period = periodMs();
    const auto periodDuration = std::chrono::duration<double, std::milli>(period);
    // Index of the next free-running frame: the first tick not before now.
    auto nextTickAfter = [&](Clock::time_point t) {
        // With a period of 40 ms, 90 ms after the epoch gives ceil(2.25) = 3, the frame due at 120
        // ms.
        const double since = std::chrono::duration<double, std::milli>(t - m_epoch).count();
        return static_cast<std::uint64_t>(std::ceil(since / period));
    };
    std::uint64_t tick = nextTickAfter(Clock::now());

    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running) {
        double timestamp = 0.0;
        bool triggered = false;
        if (m_triggerMode) {
            if (m_triggers.empty() || m_paused) {
                m_wake.wait(lock);
                continue;
            }
            timestamp = m_triggers.front();
            m_triggers.pop_front();
            triggered = true;
        } else {
            if (m_paused) {
                m_wake.wait(lock);
                // Ticks that passed during the pause are skipped, not caught up.
                tick = nextTickAfter(Clock::now());
                continue;
            }
            // Computed from the epoch each time, so lateness of single frames does not add up to
            // drift.
            const Clock::time_point due =
                m_epoch + std::chrono::duration_cast<Clock::duration>(periodDuration * static_cast<double>(tick));
            if (Clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;  // look at the state again: stop, pause or trigger mode may have come
            }
            timestamp = static_cast<double>(tick) * period;
            // A frame that could not be made in time is not made late: the
            // next one is the first tick still ahead.
            tick = std::max(tick + 1, nextTickAfter(Clock::now()));
        }
        const std::uint64_t modeGeneration = m_modeGeneration;
        // Callers can pop, pause or stop while the producer works; push also locks m_mutex itself,
        // which is not recursive.
        lock.unlock();
        std::shared_ptr<SimFrame> frame;
        try {
            // A frame lost here leaves its tick or trigger used up and is not counted by
            // droppedFrames. An exception leaving the thread would end the process, hence the
            // handlers below.
            if (!m_dropHook || !m_dropHook()) {
                frame = m_producer(timestamp, triggered);
            }
        } catch (const std::exception& e) {
            logWarn("stream frame failed: {}", e.what());
        } catch (...) {
            logWarn("stream frame failed");
        }
        if (frame) {
            push(std::move(frame), modeGeneration);
        }
        lock.lock();
    }
}

} // namespace detail
} // namespace kx
