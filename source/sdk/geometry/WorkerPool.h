#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace DIZ {

// A few worker threads kept for the life of their owner (a renderer, the
// library's ParallelFor), so that every pass does not pay for starting threads (which costs
// milliseconds on a busy machine). run() hands one function to a number of
// workers, the calling thread being worker 0, and returns when all of them
// are done; an exception thrown by the function is rethrown there (the
// first one). One caller at a time; the destructor stops and joins the
// threads.
class WorkerPool
{
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Calls body(0) .. body(workers - 1) concurrently (at least one).
    void run(int workers, const std::function<void(int worker)>& body);

private:
    void loop(int index);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void(int)>* m_body = nullptr;
    int m_active = 0;       // workers of the current run, the caller included
    int m_pending = 0;      // pool threads of the current run still working
    std::uint64_t m_generation = 0;
    bool m_stop = false;
    std::exception_ptr m_error;
};

} // namespace DIZ
