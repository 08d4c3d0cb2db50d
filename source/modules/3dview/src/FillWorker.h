#pragma once
// One background thread that builds geometry for the targets of a view (its
// geodes), keeping only the newest waiting job of each target; waiting jobs
// run oldest first.
//
// Every job gets a ticket from one rising counter; supersede() hands out a
// ticket for a fill made elsewhere. A job's work runs without the worker's
// lock and returns its delivery, which then runs on the worker under that
// lock, unless a cancel covering the job came meanwhile: cancel(key, upTo)
// forgets the target's waiting job when its ticket is at most upTo and keeps
// the job in flight of such a ticket from delivering. So a caller that
// cancels and then drops what was delivered before (a hand-over waiting for
// the GUI thread) leaves nothing of those jobs behind. stop() (and the
// destructor) forgets every waiting job, keeps the one in flight from
// delivering and joins the thread; nothing is posted after it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace nl {

class FillWorker
{
public:
    using Delivery = std::function<void()>;
    // Gets the job's ticket.
    using Work = std::function<Delivery(std::uint64_t ticket)>;

    FillWorker() = default;
    ~FillWorker();
    FillWorker(const FillWorker&) = delete;
    FillWorker& operator=(const FillWorker&) = delete;

    // Queues work for key in place of the key's waiting job; its ticket, or
    // 0 after stop().
    std::uint64_t post(const void* key, Work work);
    // A ticket for a fill of key made elsewhere now: the key's jobs asked for
    // before it are cancelled.
    std::uint64_t supersede(const void* key);
    std::uint64_t lastTicket() const;
    void cancel(const void* key, std::uint64_t upTo);
    void cancelAll(std::uint64_t upTo);
    void stop();
    bool isWaiting(const void* key) const;

private:
    struct Job
    {
        std::uint64_t ticket = 0;
        Work work;
    };
    void run();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<const void*, Job> m_waiting;
    std::uint64_t m_lastTicket = 0;
    const void* m_flightKey = nullptr;
    std::uint64_t m_flightTicket = 0;
    bool m_flightCancelled = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace nl
