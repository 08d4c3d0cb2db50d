/*
 * Repeats a callback on a worker thread that waits on a condition variable, so a stop cuts the
 * wait short. Start and Stop both end a worker through stopWorker, which sets the flag, wakes and
 * joins. Start then launches run on a fresh thread.
 */
#include "CTimer.h"

#include <chrono>
#include <iostream>
#include <limits>

CTimer::CTimer(std::function<void()> callback)
    : m_callback(std::move(callback))
{
}

CTimer::~CTimer()
{
    if (!m_worker.joinable()) {
        return;
    }
    if (m_worker.get_id() == std::this_thread::get_id()) {
        m_stop.store(true);
        m_worker.detach();
        return;
    }
    stopWorker();
}

void CTimer::Start(std::uint32_t intervalMs, bool callAtStart)
{
    std::cout << "CTimer::Start" << std::endl;
    if (intervalMs == 0 || intervalMs == std::numeric_limits<std::uint32_t>::max()) {
        return;
    }
    if (m_worker.joinable()) {
        stopWorker();
    }
    // The previous worker is joined by now, so the flag and the plain m_intervalMs can be written
    // without a race.
    m_stop.store(false);
    m_intervalMs = intervalMs;
    m_callAtStart.store(callAtStart);
    m_worker = std::thread(&CTimer::run, this);
}

void CTimer::Stop()
{
    std::cout << "CTimer::Stop" << std::endl;
    stopWorker();
}

void CTimer::stopWorker()
{
    m_stop.store(true);
    {
        // The worker checks the flag and begins to wait under the mutex, so
        // passing through it here means the wake-up below cannot fall
        // between its check and its wait.
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CTimer::run()
{
    if (m_callAtStart.load() && m_callback) {
        m_callback();
    }
    for (;;) {
        if (m_stop.load()) {
            return;
        }
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_intervalMs);
            // The predicate sends spurious wake-ups back to waiting. A 200 ms callback with a 1000
            // ms interval gives calls about 1200 ms apart.
            m_wake.wait_until(lock, deadline, [this] { return m_stop.load(); });
        }
        if (m_stop.load()) {
            return;
        }
        if (m_callback) {
            m_callback();
        }
    }
}
