/*
 * Runs handed work one piece at a time, in order, on a single background thread started by the
 * first piece. One mutex guards the queue and the busy flag; a waiter is let go when the queue is
 * empty and nothing runs. At process exit the worker's destructor first lets the queue run empty,
 * then joins the thread.
 */
#include "HttpFileServerStopper.h"

#include "HttpFileServerNotices.h"
#include "LogRecord.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

thread_local bool t_v1StopperThread = false;

class V1StopperWorker
{
public:
    ~V1StopperWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void hand(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(work));
        // Tested under the mutex, so two first callers cannot both start a thread.
        if (!m_thread.joinable()) {
            m_thread = std::thread(&V1StopperWorker::run, this);
        }
        m_wake.notify_all();
    }

    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_work.empty() && !m_busy; });
    }

private:
    void run()
    {
        t_v1StopperThread = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_work.empty(); });
            // m_quit alone does not end the loop: work still queued at exit is done first.
            if (m_work.empty()) {
                return; // quitting with nothing left
            }
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            // Set under the same lock as the removal, so waitIdle cannot find an empty queue while
            // the last piece is about to run.
            m_busy = true;
            // Unlocked while the work runs, so other threads, and the work itself, can hand more.
            lock.unlock();
            try {
                work();
            } catch (const std::exception& e) {
                NL_ERROR << "[http] stopping a server failed: " << e.what();
            }
            // Destroys what the work captured before idleness is reported, and with the mutex
            // free, since those destructors may run arbitrary code.
            work = nullptr;
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};

V1StopperWorker& v1Stopper()
{
    static V1StopperWorker worker;
    return worker;
}

} // namespace

void HttpFileServerStopper::hand(std::function<void()> work)
{
    v1Stopper().hand(std::move(work));
}

void HttpFileServerStopper::waitIdle()
{
    // On the stopper thread the wait would be for the caller itself; on a delivery thread it could
    // be for work that is waiting for this very callback.
    if (t_v1StopperThread || HttpFileServerNotices::onDeliveryThread()) {
        return;
    }
    v1Stopper().waitIdle();
}
