#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Calls one callback again and again, every given number of milliseconds,
// on a worker thread of its own, until it is stopped. The file server of
// protocol version 1 uses it as the watchdog of a session's heartbeat.
//
// Each wait begins after the previous call returned, so calls never overlap
// and late ones are not caught up. Waits are measured on the monotonic
// clock. Start, Stop and the destructor must not run at the same time on
// one timer, and Stop must not be called from the callback (joining the
// worker from itself fails with a resource-deadlock error).
class CTimer
{
public:
    explicit CTimer(std::function<void()> callback);
    // Stops a timer that still runs and waits for its worker; released on
    // the worker thread itself (the callback dropped the last reference),
    // the worker is let go and ends on its own.
    virtual ~CTimer();

    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Prints "CTimer::Start". An interval of 0 or 4294967295 ms is refused
    // silently: nothing changes. Otherwise starts a worker that calls the
    // callback once at once when callAtStart is true, then after every
    // interval. A timer that still runs is stopped first.
    void Start(std::uint32_t intervalMs, bool callAtStart);
    // Prints "CTimer::Stop", asks the worker to end, wakes it and waits
    // until it has ended (a running callback first runs to its end). Safe
    // on a timer that never ran or is stopped already.
    void Stop();

private:
    void run();
    void stopWorker();

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_callAtStart{false};
    std::uint32_t m_intervalMs = 1000;
    std::function<void()> m_callback;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
