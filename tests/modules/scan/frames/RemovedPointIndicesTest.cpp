/*
 * Checks removedPointIndices, which appends the indices of base points without a partner in the
 * result cloud, and pointsEqual, whose difference must stay strictly below the tolerance. Clouds
 * are built from short literal lists, so the expected indices can be read off the table. The log
 * capture is one shared instance, so it is cleared before a call whose messages are checked. A
 * threaded test runs two comparisons at once to show that calls do not disturb each other.
 */
#include "LogCapture.h"
#include "Processor.h"

#include "PointCloud.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using nltest::LogCapture;

std::shared_ptr<DIZ::PointCloud> cloudOf(const std::vector<DIZ::Vector3>& points)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    for (const DIZ::Vector3& p : points)
        cloud->InsertPoint(p);
    return cloud;
}

struct RemovedCase
{
    const char* name;
    std::vector<DIZ::Vector3> base;
    std::vector<DIZ::Vector3> result;
    // Indices into base, ascending, without the value that is already in the vector before the
    // call.
    std::vector<int> expected;
    // True when either cloud is empty or the result is larger than the base. An empty result still
    // yields all base indices, so the message does not imply that nothing was appended.
    bool invalidLogged;
};

TEST(FramesRemovedPointIndices, Table)
{
    const DIZ::Vector3 o(0, 0, 0), a(1, 2, 3), b(-4, 5, 0.5), c(7, 7, 7);
    // In the row {a, o, a, b} against {a, b, o}, a takes index 0, b index 3 and o index 1, which
    // leaves 2. With {a, a} on both sides both result points take index 0, so 1 counts as removed
    // although the sizes agree.
    const RemovedCase cases[] = {
        {"identical", {o, a, b, c}, {o, a, b, c}, {}, false},
        {"same points in another order", {o, a, b, c}, {c, b, a, o}, {}, false},
        {"last point removed", {o, a, b, c}, {o, a, b}, {3}, false},
        {"middle points removed", {o, a, b, c}, {o, c}, {1, 2}, false},
        {"z differs beyond the tolerance", {o, a}, {o, {1, 2, 3.00001}}, {1}, false},
        {"z differs within the tolerance", {o, a}, {o, {1, 2, 3.0000001}}, {}, false},
        {"duplicate base points: the first is matched", {a, o, a, b}, {a, b, o}, {2}, false},
        {"a duplicate result point matches the first again", {a, a}, {a, a}, {1}, false},
        {"result larger than base", {o}, {o, a}, {}, true},
        {"empty result", {o, a}, {}, {0, 1}, true},
        {"empty base", {}, {o}, {}, true},
    };
    for (const RemovedCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        LogCapture::instance().clear();
        std::vector<int> indices{-7}; // results are appended
        nl::removedPointIndices(cloudOf(rc.base), cloudOf(rc.result), indices);
        std::vector<int> expected{-7};
        expected.insert(expected.end(), rc.expected.begin(), rc.expected.end());
        EXPECT_EQ(indices, expected);
        // Compared in both directions, so a message logged for a valid pair fails as well.
        EXPECT_EQ(LogCapture::instance().contains("basePc or retPc is invalid!"), rc.invalidLogged);
    }
}

TEST(FramesRemovedPointIndices, MissingCloudAnswersNothing)
{
    const auto cloud = cloudOf({{0, 0, 0}});
    // Round 0 passes no base, round 1 no result.
    for (int which = 0; which < 2; ++which) {
        LogCapture::instance().clear();
        std::vector<int> indices;
        nl::removedPointIndices(which == 0 ? nullptr : cloud, which == 0 ? cloud : nullptr, indices);
        EXPECT_TRUE(indices.empty());
        EXPECT_TRUE(LogCapture::instance().contains("basePc or retPc is nullptr!"));
    }
}

TEST(FramesRemovedPointIndices, ConcurrentCallsDoNotMix)
{
    // Two comparisons of different clouds at the same time, each several
    // times; each must give exactly its own removed points.
    struct Job
    {
        std::shared_ptr<DIZ::PointCloud> base;
        std::shared_ptr<DIZ::PointCloud> result;
        std::vector<int> expected;
    };
    // Drops the indices divisible by removeEvery, starting with 0. Neighbours differ by 0.5 in x,
    // so no point of a job can stand in for another.
    auto makeJob = [](int n, int removeEvery, double offset) {
        Job job;
        std::vector<DIZ::Vector3> base, result;
        for (int i = 0; i < n; ++i) {
            const DIZ::Vector3 p(offset + i * 0.5, i % 7, -i * 0.25);
            base.push_back(p);
            if (i % removeEvery == 0)
                job.expected.push_back(i);
            else
                result.push_back(p);
        }
        job.base = cloudOf(base);
        job.result = cloudOf(result);
        return job;
    };
    // Job 0 loses 300 of 900 points and job 1 loses 140 of 700. Their x ranges do not meet: 0 to
    // 449.5 against 1000 to 1349.5.
    const Job jobs[2] = {makeJob(900, 3, 0.0), makeJob(700, 5, 1000.0)};
    // One vector per call, so the threads never share one and need no lock.
    std::vector<int> got[2][3];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            for (int round = 0; round < 3; ++round)
                nl::removedPointIndices(jobs[t].base, jobs[t].result, got[t][round]);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 2; ++t)
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(got[t][round], jobs[t].expected) << "job " << t << " round " << round;
}

TEST(FramesRemovedPointIndices, PointsEqualIsStrict)
{
    struct Case
    {
        std::vector<float> a, b;
        bool equal;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true},
        {{1, 2, 3}, {1, 2}, false},
        {{0}, {1e-6f}, false},          // a difference equal to the tolerance is too much
        {{0}, {0.9e-6f}, true},
        {{}, {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nl::pointsEqual(c.a, c.b, 1e-6f), c.equal);
}

} // namespace
