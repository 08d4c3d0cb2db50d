#pragma once

#include "IFrame.h"
#include "SimFrame.h"
#include "StreamInfo.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kx {
namespace detail {

// One running stream of a simulated scanner (internal): a thread of its own
// takes frames at the stream's rate (or on software triggers) and keeps at
// most `capacity` of them for the caller, dropping the oldest when the
// caller falls behind.
//
// Frame n of a free-running stream is taken at epoch + n / frameRate and
// carries that moment as its time stamp (ms since epoch), so streams of one
// device with the same rate carry the same time stamps.
class SimStream
{
public:
    using Clock = std::chrono::steady_clock;
    // Makes the frame for a moment; runs on the stream's thread; null when
    // no frame could be made.
    using Producer = std::function<std::shared_ptr<SimFrame>(double timestampMs, bool triggered)>;
    // Asked before each frame: true to lose it on the way.
    using DropHook = std::function<bool()>;

    SimStream(StreamInfo info, std::size_t capacity, Clock::time_point epoch, Producer producer, DropHook dropHook);
    ~SimStream();

    SimStream(const SimStream&) = delete;
    SimStream& operator=(const SimStream&) = delete;

    const StreamInfo& info() const { return m_info; }

    // Starts the thread; free run or trigger mode.
    void start(bool triggerMode);
    // Ends the thread and drops the frames kept. Also wakes waiting callers,
    // who then get ErrorCode::StreamState (or the code given to abort).
    void stop();
    // The stream ends for good: waiting and later callers get code.
    void abort(std::int32_t code);
    std::int32_t pause();
    std::int32_t resume();
    // Frames kept, and the one being made, are dropped.
    void setTriggerMode(bool on);
    // Trigger mode: drops the frames kept and takes count frames, the first
    // at timestampMs, the next one frame period later each.
    std::int32_t trigger(int count, double timestampMs);

    // The oldest frame kept, waiting until deadline.
    std::int32_t pop(std::shared_ptr<IFrame>& frame, Clock::time_point deadline);
    // The oldest frame whose time stamp is at least minimumMs; older ones are
    // dropped. Waits until deadline.
    std::int32_t popFrom(double minimumMs, std::shared_ptr<IFrame>& frame, Clock::time_point deadline);
    // Waits until the stream took its first frame.
    bool waitFirstFrame(Clock::time_point deadline);

    std::uint64_t droppedFrames() const;
    double periodMs() const { return 1000.0 / static_cast<double>(m_info.frameRate); }

private:
    void run();
    // Keeps a frame unless the mode changed while it was being made.
    void push(std::shared_ptr<SimFrame> frame, std::uint64_t modeGeneration);
    // Ok while frames may come, else the code callers get.
    std::int32_t closedCode() const;

    const StreamInfo m_info;
    const std::size_t m_capacity;
    const Clock::time_point m_epoch;
    const Producer m_producer;
    const DropHook m_dropHook;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;       // the thread: state changes, triggers
    std::condition_variable m_frameReady; // callers: frames, state changes
    std::deque<std::shared_ptr<IFrame>> m_frames;
    std::deque<double> m_triggers;  // time stamps of triggered frames still to take
    bool m_running = false;
    bool m_paused = false;
    bool m_triggerMode = false;
    std::uint64_t m_modeGeneration = 0;  // counts trigger-mode changes
    bool m_tookFrame = false;
    std::int32_t m_abortCode = 0;
    std::uint64_t m_dropped = 0;
    std::thread m_thread;
};

} // namespace detail
} // namespace kx
