// The stage record that the fusion and the meshing fill for the end-to-mesh
// benchmark and the logs.

#include "StageClock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Stages add up by name in the order they first came, from any thread, and
// take() hands them over once.
TEST(StageClock, AddsUpByNameAndEmptiesOnTake)
{
    DIZ::StageClock::take();
    DIZ::StageClock::add("fusion integration", 1.5);
    DIZ::StageClock::add("meshing Poisson", 2.0);
    DIZ::StageClock::add("fusion integration", 0.25);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int k = 0; k < 1000; ++k) {
                DIZ::StageClock::add("fusion frame reading", 0.001);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    {
        DIZ::StageTimer timer("meshing trimming");
        EXPECT_GE(timer.stop(), 0.0);
        EXPECT_EQ(timer.stop(), 0.0);  // recorded once
    }
    const auto stages = DIZ::StageClock::take();
    ASSERT_EQ(stages.size(), 4u);
    EXPECT_EQ(stages[0].first, "fusion integration");
    EXPECT_DOUBLE_EQ(stages[0].second, 1.75);
    EXPECT_EQ(stages[1].first, "meshing Poisson");
    EXPECT_EQ(stages[2].first, "fusion frame reading");
    EXPECT_NEAR(stages[2].second, 4.0, 1e-9);
    EXPECT_EQ(stages[3].first, "meshing trimming");
    EXPECT_TRUE(DIZ::StageClock::take().empty());
}

// A record nobody takes stays bounded.
TEST(StageClock, KeepsAtMostSixtyFourNames)
{
    DIZ::StageClock::take();
    for (int k = 0; k < 200; ++k) {
        DIZ::StageClock::add("stage " + std::to_string(k), 1.0);
    }
    EXPECT_EQ(DIZ::StageClock::take().size(), 64u);
}
