#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nltest {

// Holds a worker inside a call until the test opens the gate again. A
// waiting worker goes on after ten seconds anyway, so that a failing test
// never hangs.
class Gate
{
public:
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    // Called by the worker: counts the entry, then waits while closed.
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_cv.notify_all();
        m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    }
    int entered() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    // True once a worker has entered (within ten seconds).
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered > 0; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = true;
    int m_entered = 0;
};

} // namespace nltest
