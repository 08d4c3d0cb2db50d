// The worker pool: every worker runs once per call, errors come
// back to the caller, and the pool stays usable.

#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(WorkerPool, RunsEachWorkerOnceAndReportsErrors)
{
    DIZ::WorkerPool pool;
    for (int workers : {1, 4, 2, 8, 3}) {
        SCOPED_TRACE(workers);
        std::vector<std::atomic<int>> calls(8);
        pool.run(workers, [&](int w) { ++calls[std::size_t(w)]; });
        for (int w = 0; w < 8; ++w) {
            EXPECT_EQ(calls[std::size_t(w)].load(), w < workers ? 1 : 0);
        }
    }
    EXPECT_THROW(pool.run(4, [](int w) {
        if (w == 2) {
            throw std::runtime_error("worker failed");
        }
    }),
                 std::runtime_error);
    std::atomic<int> sum{0};
    pool.run(4, [&](int w) { sum += w; });
    EXPECT_EQ(sum.load(), 6);
}
