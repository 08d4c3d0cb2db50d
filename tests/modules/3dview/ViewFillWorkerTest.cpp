// The view's fill worker: the newest waiting job per target, oldest first;
// cancels by ticket, also of the job in flight; a stopped worker takes
// nothing more. The worker is held inside a job at a gate, so what waits is
// known exactly.
#include "FillWorker.h"

#include "TestGate.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fillworkertest {

// The worker and a log of what it delivered, "A1 B2 " (target, value).
struct Fixture
{
    nl::FillWorker worker;
    std::mutex lock;
    std::string delivered;
    std::map<char, int> keys;  // stable addresses as targets

    const void* key(char target) { return &keys[target]; }

    std::uint64_t post(char target, int value, nltest::Gate* gate = nullptr)
    {
        return worker.post(key(target), [this, target, value, gate](std::uint64_t) {
            if (gate != nullptr) {
                gate->pass();
            }
            return nl::FillWorker::Delivery([this, target, value] {
                std::lock_guard<std::mutex> l(lock);
                delivered += std::string(1, target) + std::to_string(value) + " ";
            });
        });
    }
    // Waits until every job posted so far is done: a last job on its own
    // target runs after them.
    std::string drain()
    {
        std::promise<void> done;
        worker.post(key('#'), [&done](std::uint64_t) {
            return nl::FillWorker::Delivery([&done] { done.set_value(); });
        });
        EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        std::lock_guard<std::mutex> l(lock);
        return delivered;
    }
};

TEST(ViewFillWorker, NewestWaitingJobPerTargetOldestFirstAndCancelsByTicket)
{
    // Steps while the worker is held in job G0: "A1" posts value 1 for A,
    // "-A" cancels A's jobs posted so far, "*" cancels all of them.
    struct Case
    {
        const char* name;
        std::vector<std::string> steps;
        std::string delivered;
    };
    const std::vector<Case> cases = {
        {"newest of a target only, in the order posted", {"A1", "B1", "A2", "C1", "A3"}, "G0 B1 C1 A3 "},
        {"cancel forgets the target's waiting job", {"A1", "B1", "-A"}, "G0 B1 "},
        {"a job posted after a cancel stays", {"A1", "-A", "A2"}, "G0 A2 "},
        {"cancel of every target, the held one too", {"A1", "B1", "*", "C1"}, "C1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        nltest::Gate gate;
        gate.close();
        f.post('G', 0, &gate);
        ASSERT_TRUE(gate.waitEntered());
        for (const std::string& s : c.steps) {
            if (s == "*") {
                f.worker.cancelAll(f.worker.lastTicket());
            } else if (s[0] == '-') {
                f.worker.cancel(f.key(s[1]), f.worker.lastTicket());
            } else {
                f.post(s[0], std::stoi(s.substr(1)));
            }
        }
        gate.open();
        EXPECT_EQ(f.drain(), c.delivered);
    }
}

// A job in flight delivers unless a cancel covering its ticket came while it
// worked; a fill made elsewhere supersedes the jobs asked for before it.
TEST(ViewFillWorker, CancelOrSupersedeWhileAJobWorksKeepsItFromDelivering)
{
    struct Case
    {
        const char* name;
        int cancelOffset;  // cancel up to the job's ticket plus this; 99: supersede; -99: nothing
        bool delivered;
    };
    for (const Case& c : {Case{"cancel up to its ticket", 0, false}, Case{"cancel of older jobs only", -1, true},
                          Case{"a fill made elsewhere", 99, false}, Case{"nothing", -99, true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        nltest::Gate gate;
        gate.close();
        const std::uint64_t ticket = f.post('A', 1, &gate);
        ASSERT_TRUE(gate.waitEntered());
        if (c.cancelOffset == 99) {
            EXPECT_GT(f.worker.supersede(f.key('A')), ticket);
        } else if (c.cancelOffset != -99) {
            f.worker.cancel(f.key('A'), ticket + c.cancelOffset);
        }
        gate.open();
        EXPECT_EQ(f.drain(), c.delivered ? "A1 " : "");
    }
}

TEST(ViewFillWorker, StopEndsTheJobInFlightUndeliveredAndTakesNothingMore)
{
    Fixture f;
    nltest::Gate gate;
    gate.close();
    f.post('A', 1, &gate);
    ASSERT_TRUE(gate.waitEntered());
    f.post('B', 1);
    // The gate opens once the worker is stopping (it takes no more posts).
    std::thread opener([&] {
        while (f.worker.post(f.key('Z'), [](std::uint64_t) { return nl::FillWorker::Delivery(); }) != 0) {
            std::this_thread::yield();
        }
        gate.open();
    });
    f.worker.stop();
    opener.join();
    EXPECT_EQ(f.worker.post(f.key('C'), [](std::uint64_t) { return nl::FillWorker::Delivery(); }), 0u);
    EXPECT_FALSE(f.worker.isWaiting(f.key('C')));
    EXPECT_EQ(f.delivered, "");
}

} // namespace fillworkertest
