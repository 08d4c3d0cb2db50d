/*
 * Tests the two halves of handing a stop to another thread: a per-thread mark for being inside a
 * notice callback, and a queue of stops shared by the process through instance(). NoticeScope
 * objects nest, and the mark clears when the outermost one ends. Posted stops run in posting order
 * off the caller's thread, and drain() blocks until they are done.
 */
#include "FileTransServerStopper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(FileTransServerStopper, NoticeScopeMarksOnlyItsThread)
{
    EXPECT_FALSE(FileTransServerStopper::inNoticeCallback());
    {
        FileTransServerStopper::NoticeScope outer;
        EXPECT_TRUE(FileTransServerStopper::inNoticeCallback());
        {
            FileTransServerStopper::NoticeScope inner;
            EXPECT_TRUE(FileTransServerStopper::inNoticeCallback());
        }
        EXPECT_TRUE(FileTransServerStopper::inNoticeCallback());
        bool elsewhere = true;
        std::thread([&elsewhere] { elsewhere = FileTransServerStopper::inNoticeCallback(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(FileTransServerStopper::inNoticeCallback());
}

TEST(FileTransServerStopper, PostedStopsRunInOrderElsewhereAndDrainWaitsForThem)
{
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i) {
        FileTransServerStopper::instance().post([&, i] {
            // The first stop is the slowest, 50 ms against 1 ms, so running them side by side
            // would put 0 last in order.
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 50 : 1));
            if (std::this_thread::get_id() == caller) {
                onCaller = true;
            }
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        });
    }
    FileTransServerStopper::instance().drain();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(onCaller);
    // Nothing queued: drain returns at once.
    FileTransServerStopper::instance().drain();
}

} // namespace
