/*
 * Delivers notices to the callback one at a time on a thread of its own, in the order they were
 * queued. post appends or merges under m_mutex and wakes run, which makes the call unlocked and
 * then publishes the item's sequence number, on which a waiting post is released. close lets run
 * empty the queue before it joins the thread.
 */
#include "HttpFileServer2NoticeQueue.h"

#include "LogRecord.h"
#include "NaloTransNoticeType.h"

namespace {

thread_local bool t_v2InsideCallback = false;

} // namespace

HttpFileServer2NoticeQueue::HttpFileServer2NoticeQueue(nl::NaloTransNoticeCallback callback)
    : m_callback(callback)
{
    m_thread = std::thread([this] { run(); });
}

HttpFileServer2NoticeQueue::~HttpFileServer2NoticeQueue()
{
    close();
    if (m_thread.joinable()) {
        // Only reached when close() ran on the delivery thread itself.
        m_thread.detach();
    }
}

bool HttpFileServer2NoticeQueue::insideCallback()
{
    return t_v2InsideCallback;
}

void HttpFileServer2NoticeQueue::post(const nl::NaloTransNotice& notice, bool waitDelivered)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closing) {
        return;
    }
    std::uint64_t sequence = 0;
    // A progress notice still waiting at the back is overwritten and keeps its number: with 7 at
    // the back, the new one goes out as 7. This is tested before the limit, so it works on a full
    // queue.
    if (notice.type == nl::NaloTransProgress && !m_items.empty()
        && m_items.back().notice.type == nl::NaloTransProgress) {
        m_items.back().notice = notice;
        sequence = m_items.back().sequence;
    } else if (m_items.size() >= kLimit) {
        if (!m_dropLogged) {
            NL_WARN << "[file transfer] notice queue full, notices dropped";
            m_dropLogged = true;
        }
        return;
    } else {
        sequence = m_nextSequence++;
        m_items.push_back(Item{notice, sequence});
    }
    m_wake.notify_one();
    // On the delivery thread a wait would never end, as that thread does the delivering.
    if (waitDelivered && !t_v2InsideCallback) {
        m_delivered.wait(lock, [&] { return m_deliveredUpTo >= sequence || m_closing; });
    }
}

void HttpFileServer2NoticeQueue::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    m_delivered.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void HttpFileServer2NoticeQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return !m_items.empty() || m_closing; });
        if (m_items.empty()) {
            return; // closing, everything delivered
        }
        Item item = m_items.front();
        m_items.pop_front();
        lock.unlock();
        if (m_callback != nullptr) {
            t_v2InsideCallback = true;
            m_callback(item.notice, nullptr);
            t_v2InsideCallback = false;
        }
        lock.lock();
        // Counted even when the callback is null, so waiting posts are released all the same.
        m_deliveredUpTo = item.sequence;
        m_delivered.notify_all();
    }
}
