#pragma once
// Hands values from worker threads to the thread of a QObject (the GUI
// thread of a view), keeping only the newest pending value per target.
//
// post() on the receiver's thread applies the value at once and forgets any
// pending one of that target. From another thread the value is stored as
// the target's newest (behind a std::mutex) and a queued call is posted to
// the receiver; the call applies its value only if no newer one came for the
// target meanwhile, so a slow receiver builds no backlog and a superseded
// value is freed at once. Applied values keep their place among the other
// calls queued to the receiver: a call queued after a post sees that value,
// or a newer one when it was posted before the call. drop() forgets a
// target's pending value (a target removed meanwhile gets nothing), dropIf()
// only one that matches; clear()
// forgets every one. The queued calls end with the receiver; the hand-over
// must live as long as the receiver (a member of it).
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace nl {

template <typename Key, typename Value>
class LatestHandOver
{
public:
    // apply(const Value&, bool queued) runs on the receiver's thread; queued
    // is false when post() was called there.
    template <typename Apply>
    void post(QObject* receiver, const Key& key, Value value, Apply apply)
    {
        if (QThread::currentThread() == receiver->thread()) {
            drop(key);
            apply(value, false);
            return;
        }
        std::uint64_t ticket = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ticket = ++m_lastTicket;
            m_pending[key] = Pending{ticket, std::move(value)};
        }
        QMetaObject::invokeMethod(
            receiver,
            [this, key, ticket, apply]() mutable {
                Value mine;
                if (take(key, ticket, mine)) {
                    apply(mine, true);
                }
            },
            Qt::QueuedConnection);
    }

    // Moves the target's pending value to out if it is the one of that
    // ticket; false when none or a newer one is pending.
    bool take(const Key& key, std::uint64_t ticket, Value& out)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_pending.find(key);
        if (it == m_pending.end() || it->second.ticket != ticket) {
            return false;
        }
        out = std::move(it->second.value);
        m_pending.erase(it);
        return true;
    }

    void drop(const Key& key)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.erase(key);
    }

    // Forgets the target's pending value when pred(value) holds.
    template <typename Pred>
    void dropIf(const Key& key, Pred pred)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_pending.find(key);
        if (it != m_pending.end() && pred(static_cast<const Value&>(it->second.value))) {
            m_pending.erase(it);
        }
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.clear();
    }

    bool isPending(const Key& key) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_pending.count(key) != 0;
    }

private:
    struct Pending
    {
        std::uint64_t ticket = 0;
        Value value;
    };
    mutable std::mutex m_lock;
    std::uint64_t m_lastTicket = 0;
    std::map<Key, Pending> m_pending;
};

} // namespace nl
