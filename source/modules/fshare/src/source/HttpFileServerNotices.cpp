/*
 * Passes notices from any number of sending threads to one callback through a queue that a single
 * thread empties. Senders append under the mutex and wake that thread, which takes one entry at a
 * time and runs the callback with the mutex free, so the callback may itself queue notices. A
 * waiting sender shares a flag with its entry and sleeps until the flag is set or the queue is
 * released. Finishing queues an end entry behind everything else, so earlier notices are still
 * delivered.
 */
#include "HttpFileServerNotices.h"

#include "LogRecord.h"
#include "NaloTransNoticeType.h"

#include <exception>
#include <system_error>

namespace {
// One flag per thread, not per object: it is set on the delivery thread of every instance, so a
// callback of one server does not wait on another server's queue either.
thread_local bool t_v1DeliveryThread = false;
}

HttpFileServerNotices::HttpFileServerNotices(nl::NaloTransNoticeCallback callback, void* context,
                                             std::size_t maxQueuedProgress)
    : m_callback(callback)
    , m_context(context)
    , m_maxQueuedProgress(maxQueuedProgress)
{
}

HttpFileServerNotices::~HttpFileServerNotices()
{
    finish();
}

bool HttpFileServerNotices::start()
{
    try {
        m_thread = std::thread(&HttpFileServerNotices::run, this);
    } catch (const std::system_error&) {
        // The thread object stays not joinable here, so finish() skips the join.
        return false;
    }
    return true;
}

void HttpFileServerNotices::post(const nl::NaloTransNotice& notice)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finishing) {
        return;
    }
    const bool progress = notice.type == nl::NaloTransProgress;
    // Only progress notices can be dropped for lack of room: with a limit of 256, one that comes
    // while the counter stands at 256 is discarded, while a begin or end notice is still queued.
    if (progress && m_queuedProgress >= m_maxQueuedProgress) {
        return;
    }
    m_queue.push_back(Entry{notice, nullptr, false});
    if (progress) {
        ++m_queuedProgress;
    }
    m_wake.notify_one();
}

void HttpFileServerNotices::deliverAndWait(const nl::NaloTransNotice& notice)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_finishing) {
        return;
    }
    // Shared, because a released sender may return while its entry is still queued; the delivery
    // thread then still has a valid flag to set.
    auto delivered = std::make_shared<bool>(false);
    m_queue.push_back(Entry{notice, delivered, false});
    m_wake.notify_one();
    if (t_v1DeliveryThread) {
        return; // the queue cannot move while its own thread waits
    }
    m_done.wait(lock, [&] { return *delivered || m_released; });
}

void HttpFileServerNotices::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_done.notify_all();
}

void HttpFileServerNotices::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_finishing) {
            m_finishing = true;
            m_released = true;
            // Nothing is queued once m_finishing is set, so the end entry is the last one the
            // thread meets.
            m_queue.push_back(Entry{nl::NaloTransNotice(), nullptr, true});
            m_wake.notify_one();
            m_done.notify_all();
        }
    }
    // A thread cannot join itself, so a call from inside the callback only marks the end and
    // returns.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

bool HttpFileServerNotices::onDeliveryThread()
{
    return t_v1DeliveryThread;
}

void HttpFileServerNotices::run()
{
    t_v1DeliveryThread = true;
    for (;;) {
        Entry entry;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            if (entry.notice.type == nl::NaloTransProgress && !entry.end) {
                --m_queuedProgress;
            }
        }
        if (entry.end) {
            return;
        }
        // An exception leaving the thread function would end the process; it is logged and the
        // next notice follows.
        try {
            m_callback(entry.notice, m_context);
        } catch (const std::exception& e) {
            NL_ERROR << "[http] notice callback failed: " << e.what();
        } catch (...) {
            NL_ERROR << "[http] notice callback failed";
        }
        // Reached after a failed callback too, so its sender does not wait for ever. The flag
        // changes under the mutex, so the wake-up cannot fall between the sender's test and its
        // sleep.
        if (entry.delivered) {
            std::lock_guard<std::mutex> lock(m_mutex);
            *entry.delivered = true;
            m_done.notify_all();
        }
    }
}
