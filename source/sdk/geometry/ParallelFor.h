#pragma once

#include <functional>
#include <memory>

namespace DIZ {

class WorkerPool;

// Runs body(first, last) over [begin, end) split into contiguous chunks of
// at least minChunk items, on up to threadCount threads (0: the library's
// thread count) including the calling thread. Returns when all chunks are
// done. body must be safe to call concurrently on disjoint ranges. An
// exception thrown by body is rethrown on the calling thread after every
// chunk has finished (the first one caught).
void ParallelFor(int begin, int end, const std::function<void(int first, int last)>& body,
                 int minChunk = 1024, int threadCount = 0);

// While an object of this class lives on a thread, the ParallelFor loops
// that thread starts run on worker threads of its own, kept for the
// object's life, instead of the library's shared pool: for a long-lived
// thread whose loops run beside another thread's (a loop started while the
// shared pool is busy would start fresh threads every time). Create and
// destroy it on the same thread; scopes nest.
class OwnParallelPool
{
public:
    OwnParallelPool();
    ~OwnParallelPool();
    OwnParallelPool(const OwnParallelPool&) = delete;
    OwnParallelPool& operator=(const OwnParallelPool&) = delete;

private:
    std::unique_ptr<WorkerPool> m_pool;
    WorkerPool* m_previous;
};

} // namespace DIZ
