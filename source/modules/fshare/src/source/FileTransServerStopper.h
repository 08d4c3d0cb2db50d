#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs the server stops that notice callbacks ask for, one after another
// on a thread of its own. A notice callback runs on a file server's thread,
// and that server may wait for it (version 2 sends its begin notice from a
// request thread); stopping the other server right there would wait for
// that server's threads, which may be waiting for the same callback in
// turn. Stops asked for inside a callback are therefore posted here and the
// callback returns at once.
class FileTransServerStopper
{
public:
    static FileTransServerStopper& instance();

    // Queues stop; it runs after every stop posted before it.
    void post(std::function<void()> stop);
    // Waits until every stop posted so far has run. Not to be called from
    // inside a notice callback.
    void drain();

    // True on a thread while it runs a notice callback (see NoticeScope).
    static bool inNoticeCallback();

    // Marks the current thread as running a notice callback while it lives.
    class NoticeScope
    {
    public:
        NoticeScope();
        ~NoticeScope();
        NoticeScope(const NoticeScope&) = delete;
        NoticeScope& operator=(const NoticeScope&) = delete;
    };

    // Runs what is still queued, then ends the thread.
    ~FileTransServerStopper();

private:
    FileTransServerStopper() = default;
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_ending = false;
    std::thread m_thread;
};
