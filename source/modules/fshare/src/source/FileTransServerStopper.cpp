/*
 * Runs queued server stops one at a time, in posting order, on a single thread that the first post
 * starts. NoticeScope marks the threads that are inside a callback, which lets callers choose
 * between posting a stop and draining the queue before acting directly.
 */
#include "FileTransServerStopper.h"

#include "LogRecord.h"

#include <exception>

namespace {

// Counted per thread, so nested scopes work and a callback on one thread leaves the others
// unmarked.
thread_local int fileTransNoticeDepth = 0;

} // namespace

FileTransServerStopper& FileTransServerStopper::instance()
{
    static FileTransServerStopper stopper;
    return stopper;
}

void FileTransServerStopper::post(std::function<void()> stop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
        m_thread = std::thread(&FileTransServerStopper::run, this);
    }
    m_queue.push_back(std::move(stop));
    m_wake.notify_one();
}

void FileTransServerStopper::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Must not be called from a queued stop: m_busy stays true until that stop returns, so the
    // wait would never end.
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void FileTransServerStopper::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        // Stops still queued when the destructor sets m_ending are run before the thread ends.
        if (m_queue.empty()) {
            return; // ending, nothing left
        }
        std::function<void()> stop = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Unlocked so that other threads can post while the stop runs.
        lock.unlock();
        try {
            stop();
        } catch (const std::exception& error) {
            NL_ERROR << "[file transfer] stopping a server failed: " << error.what();
        }
        lock.lock();
        m_busy = false;
        if (m_queue.empty()) {
            m_idle.notify_all();
        }
    }
}

FileTransServerStopper::~FileTransServerStopper()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool FileTransServerStopper::inNoticeCallback()
{
    return fileTransNoticeDepth > 0;
}

FileTransServerStopper::NoticeScope::NoticeScope()
{
    ++fileTransNoticeDepth;
}

FileTransServerStopper::NoticeScope::~NoticeScope()
{
    --fileTransNoticeDepth;
}
