#include "ParallelFor.h"

#include "ThreadCount.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace DIZ {

namespace {

// The shared pool's lock is never destroyed, the pool itself is: threads
// that outlive static objects (the simulated camera library's, joined while
// statics are destroyed) may still run loops at the process's end, and such
// a loop, finding the pool gone, starts threads of its own.
std::mutex& sharedPoolMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

bool g_sharedPoolGone = false; // under sharedPoolMutex

struct SharedPool
{
    WorkerPool pool;
    ~SharedPool()
    {
        std::lock_guard<std::mutex> lock(sharedPoolMutex());
        g_sharedPoolGone = true;
    }
};

WorkerPool& sharedPool()
{
    static SharedPool shared;
    return shared.pool;
}

// The pool of an OwnParallelPool alive on this thread, if any.
thread_local WorkerPool* t_ownPool = nullptr;

} // namespace

OwnParallelPool::OwnParallelPool() : m_pool(std::make_unique<WorkerPool>()), m_previous(t_ownPool)
{
    t_ownPool = m_pool.get();
}

OwnParallelPool::~OwnParallelPool()
{
    t_ownPool = m_previous;
}

void ParallelFor(int begin, int end, const std::function<void(int first, int last)>& body, int minChunk,
                 int threadCount)
{
    if (end <= begin) {
        return;
    }
    const long long count = static_cast<long long>(end) - begin;
    const long long chunk = std::max(minChunk, 1);
    const int threads = threadCount > 0 ? threadCount : GetEffectiveThreadCount();
    const long long parts = std::min<long long>(threads, (count + chunk - 1) / chunk);
    if (parts <= 1) {
        body(begin, end);
        return;
    }

    std::exception_ptr error;
    std::mutex errorMutex;
    auto run = [&](int first, int last) {
        try {
            body(first, last);
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex);
            if (!error) {
                error = std::current_exception();
            }
        }
    };
    const long long per = count / parts;
    const long long extra = count % parts;
    long long first = begin;
    std::vector<std::pair<int, int>> ranges;
    for (long long p = 0; p < parts; ++p) {
        const long long last = first + per + (p < extra ? 1 : 0);
        ranges.emplace_back(static_cast<int>(first), static_cast<int>(last));
        first = last;
    }
    // Workers take ranges in turn, so every range runs even when the pool
    // could not start all its threads.
    std::atomic<std::size_t> next{0};
    const auto take = [&](int) {
        for (std::size_t p = next++; p < ranges.size(); p = next++) {
            run(ranges[p].first, ranges[p].second);
        }
    };
    // A thread with a pool of its own uses it (its workers have none: a loop
    // nested in one of them takes the paths below).
    if (WorkerPool* own = t_ownPool) {
        // A loop nested in this thread's own range goes the other way.
        struct Restore
        {
            WorkerPool* pool;
            ~Restore() { t_ownPool = pool; }
        } restore{own};
        t_ownPool = nullptr;
        own->run(static_cast<int>(ranges.size()), take);
        if (error) {
            std::rethrow_exception(error);
        }
        return;
    }
    // The library's own pool serves one loop at a time; a loop started while
    // it is busy (another thread's, or one nested in a pool worker) starts
    // threads of its own.
    std::unique_lock<std::mutex> poolLock(sharedPoolMutex(), std::try_to_lock);
    if (poolLock.owns_lock() && !g_sharedPoolGone) {
        sharedPool().run(static_cast<int>(ranges.size()), take);
        poolLock.unlock();
        if (error) {
            std::rethrow_exception(error);
        }
        return;
    }
    if (poolLock.owns_lock()) {
        poolLock.unlock();
    }
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(parts - 1));
    try {
        for (std::size_t p = 1; p < ranges.size(); ++p) {
            workers.emplace_back(run, ranges[p].first, ranges[p].second);
        }
    } catch (...) {
        // Could not start a thread: run the remaining ranges here.
        for (std::size_t p = workers.size() + 1; p < ranges.size(); ++p) {
            run(ranges[p].first, ranges[p].second);
        }
    }
    run(ranges[0].first, ranges[0].second);
    for (std::thread& w : workers) {
        w.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace DIZ
