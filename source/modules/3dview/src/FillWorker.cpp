/*
 * Runs posted jobs one at a time on a single thread, which the first post() starts. The waiting
 * map and the m_flight fields are guarded by m_lock; run() releases it around a job's work and
 * takes it again for the delivery. Since deliveries run under that non-recursive lock, a delivery
 * must not call back into the worker, while a job's work may.
 */
#include "FillWorker.h"

#include "LogRecord.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace nl {

FillWorker::~FillWorker() { stop(); }

std::uint64_t FillWorker::post(const void* key, Work work)
{
    Job superseded;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            return 0;
        }
        Job& slot = m_waiting[key];
        superseded = std::move(slot);
        slot = Job{++m_lastTicket, std::move(work)};
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
        // What the superseded job held is freed on return, outside the lock.
        return slot.ticket;
    }
}

std::uint64_t FillWorker::supersede(const void* key)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ticket = ++m_lastTicket;
    }
    // A post() that slips in between the two locks keeps its job: with 7 as the last ticket this
    // fill gets 8, a post then gets 9, and cancelling up to 7 spares it.
    cancel(key, ticket - 1);
    return ticket;
}

std::uint64_t FillWorker::lastTicket() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastTicket;
}

void FillWorker::cancel(const void* key, std::uint64_t upTo)
{
    // Declared before the guard, so the job's captures are freed after the lock is released.
    Job dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_waiting.find(key);
    if (it != m_waiting.end() && it->second.ticket <= upTo) {
        dropped = std::move(it->second);
        m_waiting.erase(it);
    }
    if (m_flightKey == key && m_flightTicket <= upTo) {
        m_flightCancelled = true;
    }
}

void FillWorker::cancelAll(std::uint64_t upTo)
{
    std::map<const void*, Job> dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->second.ticket <= upTo) {
            dropped.insert(m_waiting.extract(it++));
        } else {
            ++it;
        }
    }
    if (m_flightKey != nullptr && m_flightTicket <= upTo) {
        m_flightCancelled = true;
    }
}

void FillWorker::stop()
{
    std::map<const void*, Job> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        m_flightCancelled = true;
        dropped.swap(m_waiting);
        m_wake.notify_all();
    }
    // Work may call stop() on the worker's own thread, where a join would wait for itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

bool FillWorker::isWaiting(const void* key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_waiting.count(key) != 0;
}

void FillWorker::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping) {
            return;
        }
        // The map is ordered by key address, so the oldest job has to be searched for by ticket.
        auto oldest = std::min_element(m_waiting.begin(), m_waiting.end(), [](const auto& a, const auto& b) {
            return a.second.ticket < b.second.ticket;
        });
        Job job = std::move(oldest->second);
        m_flightKey = oldest->first;
        m_flightTicket = job.ticket;
        m_flightCancelled = false;
        m_waiting.erase(oldest);
        lock.unlock();

        Delivery delivery;
        try {
            delivery = job.work(job.ticket);
        } catch (const std::exception& e) {
            NL_ERROR << "geometry fill failed: " << e.what();
        }
        job.work = nullptr;

        lock.lock();
        // A job that threw leaves delivery empty. Testing the flag under the lock that cancel()
        // takes means that once cancel() has returned, a covered delivery has either finished or
        // will not run.
        if (!m_flightCancelled && delivery) {
            delivery();
        }
        m_flightKey = nullptr;
        lock.unlock();
        delivery = nullptr;  // freed outside the lock
        lock.lock();
    }
}

} // namespace nl
