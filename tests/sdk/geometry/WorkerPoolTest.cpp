// The worker pool: every worker runs once per call, errors come
// back to the caller, and the pool stays usable.

#include "WorkerPool.h"

#include "LateThread.h"
#include "ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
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

namespace {

// Runs a loop over n indices and checks that each index ran once.
void expectEachIndexOnce(int n, bool nested)
{
    std::vector<std::atomic<int>> hits(static_cast<std::size_t>(n));
    DIZ::ParallelFor(
        0, n,
        [&](int first, int last) {
            if (nested) {
                DIZ::ParallelFor(
                    first, last,
                    [&](int a, int b) {
                        for (int i = a; i < b; ++i) {
                            ++hits[std::size_t(i)];
                        }
                    },
                    16, 2);
                return;
            }
            for (int i = first; i < last; ++i) {
                ++hits[std::size_t(i)];
            }
        },
        64, 4);
    for (const auto& h : hits) {
        ASSERT_EQ(h.load(), 1);
    }
}

} // namespace

// A thread with a pool of its own runs its loops there while another thread
// runs loops on the shared pool: every index once, nested loops too, an
// error comes back to its caller, and the thread uses the shared pool again
// once its pool is gone.
TEST(WorkerPool, AThreadsOwnPoolRunsItsLoopsBesideTheSharedOne)
{
    std::thread own([] {
        {
            DIZ::OwnParallelPool pool;
            for (int k = 0; k < 40; ++k) {
                expectEachIndexOnce(5000 + k, k % 4 == 0);
            }
            EXPECT_THROW(DIZ::ParallelFor(
                             0, 1000,
                             [](int first, int) {
                                 if (first > 0) {
                                     throw std::runtime_error("chunk failed");
                                 }
                             },
                             10, 4),
                         std::runtime_error);
            expectEachIndexOnce(3000, false);
        }
        expectEachIndexOnce(3000, true);
    });
    for (int k = 0; k < 40; ++k) {
        expectEachIndexOnce(4000 + k, k % 4 == 1);
    }
    own.join();
}

namespace {

nltest::LateThread g_lateThread;

} // namespace

// Loops still run while the process ends, after the shared pool is gone,
// and they still cover their whole range.
TEST(WorkerPoolDeathTest, LoopsRunWhileTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            DIZ::ParallelFor(0, 64, [](int, int) {}); // the shared pool exists
            g_lateThread.thread = std::thread([] {
                while (!g_lateThread.stop) {
                    std::atomic<int> covered{0};
                    DIZ::ParallelFor(0, 64, [&](int first, int last) { covered += last - first; }, 1);
                    if (covered != 64) {
                        std::_Exit(3);
                    }
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
