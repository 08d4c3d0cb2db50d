#include "ParallelFor.h"

#include "ThreadCount.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace DIZ {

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
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(parts - 1));
    const long long per = count / parts;
    const long long extra = count % parts;
    long long first = begin;
    std::vector<std::pair<int, int>> ranges;
    for (long long p = 0; p < parts; ++p) {
        const long long last = first + per + (p < extra ? 1 : 0);
        ranges.emplace_back(static_cast<int>(first), static_cast<int>(last));
        first = last;
    }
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
