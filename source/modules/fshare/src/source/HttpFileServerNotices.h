#pragma once

#include "NaloTransNotice.h"
#include "NaloTransNoticeCallback.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// The one notice queue and delivery thread of a version 1 file server:
// the owner's callback runs only on this thread, one notice at a time, in
// the order they were queued.
//
// A sender may wait until its notice was delivered (deliverAndWait); once
// the server stops (release), nobody waits any more, so a callback that
// stops the server cannot be waited for by the requests it stops.
class HttpFileServerNotices
{
public:
    HttpFileServerNotices(nl::NaloTransNoticeCallback callback, void* context, std::size_t maxQueuedProgress);
    // finish() when it was not called.
    ~HttpFileServerNotices();

    HttpFileServerNotices(const HttpFileServerNotices&) = delete;
    HttpFileServerNotices& operator=(const HttpFileServerNotices&) = delete;

    // Starts the delivery thread; false when it cannot be started.
    bool start();

    // Queues the notice. Progress notices beyond the queue's limit are
    // dropped (a later one carries newer figures).
    void post(const nl::NaloTransNotice& notice);
    // Queues the notice and waits until the callback has returned for it,
    // or the queue was released.
    void deliverAndWait(const nl::NaloTransNotice& notice);
    // From now on nobody waits: waiting senders go on at once.
    void release();
    // Delivers what is queued, then ends the delivery thread and waits for
    // it. Never from the delivery thread itself.
    void finish();

    // True on the delivery thread of any server.
    static bool onDeliveryThread();

private:
    struct Entry
    {
        nl::NaloTransNotice notice;
        std::shared_ptr<bool> delivered; // set for a waited-for notice
        bool end = false;
    };

    void run();

    nl::NaloTransNoticeCallback m_callback;
    void* m_context;
    std::size_t m_maxQueuedProgress;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // the delivery thread
    std::condition_variable m_done;  // waiting senders
    std::deque<Entry> m_queue;
    std::size_t m_queuedProgress = 0;
    bool m_released = false;
    bool m_finishing = false;
    std::thread m_thread;
};
