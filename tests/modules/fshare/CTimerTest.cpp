/*
 * Drives CTimer with real threads and counts callbacks in atomics, because they run on the timer's
 * worker thread. Expected events are polled with waitFor, while the absence of a call is shown by
 * a fixed sleep or a finished stop followed by a look at the count. Intervals of 60000 ms exceed
 * the 10 s guard, so a Stop that sat out the wait would fail its test. Counters are declared
 * before the timer whose callback captures them by reference, so they outlive it even when an
 * assertion leaves the test early.
 */
#include "CTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Failure guard only: no test expects anything to take this long.
constexpr auto kGuard = 10s;

// Tests the predicate before the deadline, so a condition that already holds counts as met even
// when this thread was scheduled late. The steady clock keeps wall clock changes out of the limit.
template <class Predicate>
bool waitFor(Predicate predicate)
{
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs Stop on another thread so that a Stop that hangs fails the test
// instead of blocking it.
bool stopWithinGuard(CTimer& timer)
{
    // std::launch::async forces a thread of its own; a deferred task would leave Stop unrun and
    // wait_for would not report ready.
    auto done = std::async(std::launch::async, [&timer] { timer.Stop(); });
    return done.wait_for(kGuard) == std::future_status::ready;
}

// Both ends of the range, 0 and 4294967295, are refused: the start line is printed, but even the
// requested call at start is not made.
TEST(CTimer, RefusedIntervalsStartNothingButStillPrint)
{
    for (const std::uint32_t interval : {std::uint32_t(0), std::numeric_limits<std::uint32_t>::max()}) {
        std::atomic<int> calls{0};
        CTimer timer([&] { ++calls; });
        testing::internal::CaptureStdout();
        timer.Start(interval, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "CTimer::Start\n") << interval;
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(calls.load(), 0) << interval;
        // A refused Start leaves the timer idle: a valid one afterwards runs.
        timer.Start(1, false);
        // Two calls rather than one show that the timer repeats; no call at start was asked for,
        // so both come from elapsed intervals.
        EXPECT_TRUE(waitFor([&] { return calls.load() >= 2; })) << interval;
        EXPECT_TRUE(stopWithinGuard(timer));
    }
}

TEST(CTimer, CallAtStartCallsOnceAtOnceOnTheWorker)
{
    std::atomic<int> calls{0};
    std::thread::id callThread;
    std::mutex mutex;
    // callThread is a plain variable written on the worker, so the mutex covers it here and at the
    // final read. It is set before the count that the test waits for.
    CTimer timer([&] {
        std::lock_guard<std::mutex> lock(mutex);
        callThread = std::this_thread::get_id();
        ++calls;
    });
    // With an interval of a minute only the call at start can happen.
    timer.Start(60000, true);
    ASSERT_TRUE(waitFor([&] { return calls.load() == 1; }));
    ASSERT_TRUE(stopWithinGuard(timer));
    EXPECT_EQ(calls.load(), 1);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_NE(callThread, std::this_thread::get_id());
}

TEST(CTimer, StopBeforeTheFirstIntervalEndsWakesTheWorkerWithoutACall)
{
    std::atomic<int> calls{0};
    CTimer timer([&] { ++calls; });
    for (int round = 0; round < 50; ++round) {
        // A minute-long wait that only the stop's wake-up can end promptly;
        // some rounds stop before the worker has begun to wait.
        timer.Start(60000, false);
        if (round % 2 == 1) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(stopWithinGuard(timer)) << round;
    }
    EXPECT_EQ(calls.load(), 0);
}

TEST(CTimer, StopStartOrders)
{
    std::atomic<int> calls{0};
    CTimer timer([&] { ++calls; });

    // Stop on a timer that never ran: it prints and returns.
    testing::internal::CaptureStdout();
    timer.Stop();
    timer.Stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CTimer::Stop\nCTimer::Stop\n");

    // A Start after that runs normally, and so does one after each Stop.
    for (int round = 0; round < 3; ++round) {
        // The count runs on across rounds, so each round waits for three calls beyond its own
        // starting value.
        const int before = calls.load();
        timer.Start(1, false);
        ASSERT_TRUE(waitFor([&] { return calls.load() >= before + 3; })) << round;
        ASSERT_TRUE(stopWithinGuard(timer)) << round;
        // Read only after Stop has returned. The 20 ms that follow would hold about twenty
        // intervals, so a worker still running would move the count.
        const int after = calls.load();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(calls.load(), after) << "a call after Stop returned, round " << round;
    }
}

TEST(CTimer, EmptyCallbackRepeatsWithoutCalling)
{
    // Braces keep this from being parsed as a function declaration. Calling an empty std::function
    // throws std::bad_function_call, which would end the process if it left the worker thread
    // uncaught.
    CTimer timer{std::function<void()>()};
    timer.Start(1, true);
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stopWithinGuard(timer));
}

TEST(CTimer, CallsNeverOverlapWhenTheCallbackOutlastsTheInterval)
{
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
    CTimer timer([&] {
        // fetch_add returns the value before the addition, so anything but 0 means another call is
        // still inside.
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        std::this_thread::sleep_for(5ms);
        inside.fetch_sub(1);
        ++calls;
    });
    timer.Start(1, true);
    ASSERT_TRUE(waitFor([&] { return calls.load() >= 5; }));
    ASSERT_TRUE(stopWithinGuard(timer));
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(CTimer, StopWaitsForTheRunningCallbackAndNoCallFollows)
{
    // The promise holds the callback inside its call until the test lets go, so Stop is certain to
    // meet a running callback.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    CTimer timer([&] {
        ++calls;
        entered = true;
        released.wait();
        finished = true;
    });
    timer.Start(1, false);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));

    std::atomic<bool> finishedWhenStopReturned{false};
    auto stopping = std::async(std::launch::async, [&] {
        timer.Stop();
        finishedWhenStopReturned = finished.load();
    });
    EXPECT_EQ(stopping.wait_for(50ms), std::future_status::timeout) << "Stop returned while the callback ran";
    release.set_value();
    ASSERT_EQ(stopping.wait_for(kGuard), std::future_status::ready);
    EXPECT_TRUE(finishedWhenStopReturned.load());
    std::this_thread::sleep_for(20ms);
    // Still one, although many 1 ms intervals passed while the callback was held: missed intervals
    // are not made up after the stop.
    EXPECT_EQ(calls.load(), 1);
}

// Leaving the lambda destroys the timer with no Stop call, so the destructor itself has to end the
// minute-long wait within the guard.
TEST(CTimer, ReleasingARunningTimerStopsIt)
{
    std::atomic<int> calls{0};
    auto released = std::async(std::launch::async, [&] {
        CTimer timer([&] { ++calls; });
        timer.Start(60000, false);
    });
    EXPECT_EQ(released.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(calls.load(), 0);
}

} // namespace
