#pragma once

#include "NaloTransNotice.h"
#include "NaloTransNoticeCallback.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// Delivers the version 2 server's notices to the owner's callback, in the
// order they were posted, on one thread of its own (never a request
// thread). A run of progress notices that waits in the queue is kept as its
// newest one, and the queue holds at most kLimit notices, so a flood of
// reports costs neither threads nor memory.
class HttpFileServer2NoticeQueue
{
public:
    static constexpr std::size_t kLimit = 1024;

    explicit HttpFileServer2NoticeQueue(nl::NaloTransNoticeCallback callback);
    // Closes the queue (see close).
    ~HttpFileServer2NoticeQueue();

    HttpFileServer2NoticeQueue(const HttpFileServer2NoticeQueue&) = delete;
    HttpFileServer2NoticeQueue& operator=(const HttpFileServer2NoticeQueue&) = delete;

    // Queues the notice; with waitDelivered, returns once the callback has
    // returned for it (or at once when the queue is closing). Nothing is
    // queued after close.
    void post(const nl::NaloTransNotice& notice, bool waitDelivered = false);
    // Delivers what is queued, then ends the thread. Must not be called from
    // the callback (it would wait for itself); it then only stops taking
    // notices.
    void close();

    // True on a thread that is running a notice callback of this kind.
    static bool insideCallback();

private:
    void run();

    struct Item
    {
        nl::NaloTransNotice notice;
        std::uint64_t sequence = 0;
    };

    nl::NaloTransNoticeCallback m_callback;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_delivered;
    std::deque<Item> m_items;
    std::uint64_t m_nextSequence = 1;
    std::uint64_t m_deliveredUpTo = 0;
    bool m_closing = false;
    bool m_dropLogged = false;
    std::thread m_thread;
};
