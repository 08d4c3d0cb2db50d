#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace nl {

// A queue guarded by its own mutex, with a condition variable on which
// readers wait and a stop flag that ends the waits.
template <typename T>
struct BlockingQueue
{
    std::mutex mutex;
    std::condition_variable condition;
    bool stopped = false;
    std::deque<T> items;
};

} // namespace nl
