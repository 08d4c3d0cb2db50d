/*
 * Owns a worker thread that alternates between queued jobs and a periodic tick. post() appends a
 * job under the lock and wakes run(), which takes one job per round and executes it with the lock
 * released, so a job may post further ones. stop() sets a flag under the same lock, wakes the loop
 * and joins it; from then on post() refuses.
 */
#include "MtpDeviceThread.h"

#include "LogRecord.h"

#include <exception>

namespace mtp {

DeviceThread::DeviceThread(std::string name, int tickMs, std::function<void()> tick)
    : m_name(std::move(name)), m_tick(tickMs), m_tickJob(std::move(tick))
{
    m_thread = std::thread([this] { run(); });
}

DeviceThread::~DeviceThread()
{
    stop();
}

bool DeviceThread::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            return false;
        }
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void DeviceThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    // A job may call stop() from the device thread itself, and a thread cannot join itself; the
    // loop then ends once that job returns.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id()) {
        m_thread.join();
    }
}

void DeviceThread::run()
{
    NL_INFO << m_name << " thread begin";
    auto nextTick = std::chrono::steady_clock::now() + m_tick;
    for (;;) {
        std::function<void()> job;
        bool tick = false;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait_until(lock, nextTick, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) {
                m_jobs.clear(); // their futures report broken promises to waiting callers
                break;
            }
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            } else {
                tick = true;
            }
        }
        try {
            if (job) {
                job();
            } else if (tick) {
                // Counted from now rather than from the old deadline, so a tick delayed by long
                // jobs is not followed by a burst of catch-up ticks.
                nextTick = std::chrono::steady_clock::now() + m_tick;
                if (m_tickJob) {
                    m_tickJob();
                }
            }
        } catch (const std::exception& e) {
            NL_ERROR << m_name << " device job failed: " << e.what();
        }
    }
    NL_INFO << m_name << " thread end";
}

} // namespace mtp
