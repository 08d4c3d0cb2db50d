#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace mtp {

// The one thread on which a device link talks to its device: runs posted
// jobs in order and, between them, a tick every tickMs (presence polling).
// The destructor ends the thread after the job in hand.
class DeviceThread
{
public:
    DeviceThread(std::string name, int tickMs, std::function<void()> tick);
    ~DeviceThread();

    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Runs job on the device thread and waits for its result; runs it at
    // once when called on the device thread itself. After stop(), or when
    // the job throws, returns a default value.
    template <typename F>
    auto call(F job) -> decltype(job())
    {
        using R = decltype(job());
        if (std::this_thread::get_id() == m_thread.get_id()) {
            return job();
        }
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> result = task->get_future();
        if (!post([task] { (*task)(); })) {
            return R();
        }
        try {
            return result.get();
        } catch (...) { // dropped by stop(), or the job threw
            return R();
        }
    }

    // Queues job without waiting; false after stop().
    bool post(std::function<void()> job);
    // Ends the thread (after the job in hand) and drops queued jobs.
    void stop();

private:
    void run();

    std::string m_name;
    std::chrono::milliseconds m_tick;
    std::function<void()> m_tickJob;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace mtp
