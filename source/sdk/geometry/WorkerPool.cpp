/*
 * Runs one function on several threads that stay alive between runs. run() publishes the function
 * under the mutex and raises the generation number, which wakes the threads waiting in loop(); the
 * caller does share 0 itself and then waits until the pending count is zero.
 */
#include "WorkerPool.h"

#include <algorithm>

namespace DIZ {

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_start.notify_all();
    for (std::thread& t : m_threads) {
        t.join();
    }
}

void WorkerPool::run(int workers, const std::function<void(int worker)>& body)
{
    workers = std::max(1, workers);
    // Start missing threads; if that fails, run with those there are.
    while (int(m_threads.size()) < workers - 1) {
        try {
            const int index = int(m_threads.size()) + 1;
            m_threads.emplace_back([this, index] { loop(index); });
        } catch (...) {
            workers = int(m_threads.size()) + 1;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_body = &body;
        m_active = workers;
        m_pending = workers - 1;
        m_error = nullptr;
        // The threads wait for a changed number, so a notification sent before a thread waits is
        // not lost.
        ++m_generation;
    }
    if (workers > 1) {
        m_start.notify_all();
    }
    std::exception_ptr own;
    try {
        body(0);
    } catch (...) {
        own = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits even when body(0) threw, since the workers still use the caller's body.
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_body = nullptr;
    std::exception_ptr error = own ? own : m_error;
    lock.unlock();
    if (error) {
        std::rethrow_exception(error);
    }
}

void WorkerPool::loop(int index)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop) {
            return;
        }
        seen = m_generation;
        // Threads beyond this run's worker count were not included in m_pending, so they must not
        // decrement it.
        if (index >= m_active) {
            continue;
        }
        const std::function<void(int)>* body = m_body;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*body)(index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !m_error) {
            m_error = error;
        }
        if (--m_pending == 0) {
            m_done.notify_one();
        }
    }
}

} // namespace DIZ
