#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace nl {

// The thread of the simulated back end: runs posted tasks at their time, in
// posting order among tasks due at the same time. Every callback of the
// simulated central and its peripherals runs here.
class SimRadio
{
public:
    SimRadio();
    ~SimRadio();
    SimRadio(const SimRadio&) = delete;
    SimRadio& operator=(const SimRadio&) = delete;

    void post(std::chrono::milliseconds delay, std::function<void()> task);
    // Ends the thread; tasks not yet due are dropped.
    void stop();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>> m_tasks;
    std::uint64_t m_next = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace nl
