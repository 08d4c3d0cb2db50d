/*
 * Exercises the point cloud handler through its interface, on small synthetic clouds whose right
 * answer follows from their geometry. A test builds a cloud, runs an operation, then checks both
 * the result code and what happened to the output, since a failure may leave an output alone,
 * clear it or zero it. Operations that return a new cloud or mesh are also checked for leaving
 * their input unchanged, by comparing it with a copy taken beforehand. The handler carries state
 * between calls: localSmooth depends on an earlier initNNQuery for the same cloud, and the pitch
 * and level are kept for the cloud last measured.
 */
#include "IPointCloudHandler.h"
#include "PostProcessFixtures.h"

#include "DIZWrapper.h"
#include "ThreadCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace {

using CloudPtr = std::shared_ptr<DIZ::PointCloud>;
using MeshPtr = std::shared_ptr<DIZ::TriMesh>;

// Compares with exact equality, so a change in the last bit of one coordinate, normal or colour
// counts as a difference. The lists are dereferenced unchecked, so both clouds must have them.
bool sameCloud(const DIZ::PointCloud& a, const DIZ::PointCloud& b)
{
    return *a.GetCoordXList() == *b.GetCoordXList() && *a.GetCoordYList() == *b.GetCoordYList() &&
           *a.GetCoordZList() == *b.GetCoordZList() && *a.GetNormalXList() == *b.GetNormalXList() &&
           *a.GetColorList() == *b.GetColorList();
}

// A sphere of 2000 points and, far from it, a cluster of 6 points
// (indices 2000..2005).
CloudPtr sphereWithCluster()
{
    CloudPtr cloud = pptest::sphereCloud(2000, 10.0);
    for (int k = 0; k < 6; ++k) {
        // The six points run from (40, 0, 0) to (41.5, 0, 0.5), about 0.32 apart, while the sphere
        // of radius 10 ends near x = 10. They are appended last, which is what gives them the
        // indices 2000 to 2005.
        cloud->InsertPoint(DIZ::Vector3(40.0 + 0.3 * k, 0.0, 0.1 * k), DIZ::Vector3(0, 0, 1));
    }
    return cloud;
}

class PointCloudHandlerTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so no cached query or measured pitch
    // passes from one test to the next.
    std::shared_ptr<nl::IPointCloudHandler> handler = nl::createPointCloudHandler();
};

// Runs the operations with a null cloud and outputs that already hold something recognisable, so
// that clearing or replacing an output shows up as well as a wrong result code.
TEST_F(PointCloudHandlerTest, MissingCloudFailsAndLeavesOutputsAlone)
{
    const CloudPtr sentinel = pptest::gridCloud(2, 2, 1.0);
    const MeshPtr meshSentinel = std::make_shared<DIZ::TriMesh>();
    CloudPtr out = sentinel;
    MeshPtr meshOut = meshSentinel;
    std::set<int> indices{42};
    const std::vector<int> list{0};
    // The lambdas capture the outputs by reference and share them across the loop; they are not
    // reset between operations, so the first index reported is the one that wrote to an output.
    const std::function<nl::NlResult(nl::IPointCloudHandler&)> ops[] = {
        [&](auto& h) { return h.gridSample(nullptr, 1.0f, out); },
        [&](auto& h) { return h.geometrySimplify(nullptr, 1, out); },
        [&](auto& h) { return h.uniformSimplify(nullptr, 1, out); },
        [&](auto& h) { return h.detectIsolation(nullptr, nl::IsolationParam{0.5f, 8, 90}, indices); },
        [&](auto& h) { return h.smooth(nullptr, nl::PointCloudSmoothParam{8, 1, 0.5f}, out, nullptr); },
        [&](auto& h) { return h.localSmooth(nullptr, nl::PointCloudSmoothParam{8, 1, 0.5f}, list); },
        [&](auto& h) { return h.deletePoints(nullptr, std::set<int>{0}, out); },
        [&](auto& h) { return h.detectOverlap(nullptr, 1.0, indices); },
        [&](auto& h) { return h.reconstructMesh(nullptr, nl::MeshingParam{5.0f, false, 0.0f}, meshOut); },
        [&](auto& h) { return h.moveBottomCenterTo(nullptr, DIZ::Vector3(1, 2, 3)); },
        [&](auto& h) { return h.initNNQuery(nullptr, 8); },
    };
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        EXPECT_EQ(ops[i](*handler), nl::FAILED) << "operation " << i;
        EXPECT_EQ(out, sentinel) << "operation " << i;
        EXPECT_EQ(meshOut, meshSentinel) << "operation " << i;
        EXPECT_EQ(indices, std::set<int>{42}) << "operation " << i;
    }
    double value = 7.0;
    EXPECT_EQ(handler->calcPointPitch(nullptr, value), nl::FAILED);
    EXPECT_EQ(value, 0.0);
    // Set back to 7 because the call before has zeroed it; otherwise the second check for zero
    // would pass without any write. Numeric outputs are zeroed on failure, unlike the pointers and
    // sets above.
    value = 7.0;
    EXPECT_EQ(handler->recommendMeshingLevel(nullptr, value), nl::FAILED);
    EXPECT_EQ(value, 0.0);
    // There is no result code here: a null cloud gives the default vector, which a caller can't
    // tell from a real bottom centre at that position.
    EXPECT_EQ(handler->bottomCenter(nullptr), DIZ::Vector3());
}

TEST_F(PointCloudHandlerTest, GridSampleKeepsOnePointPerCellOrReportsPitchTooSmall)
{
    const CloudPtr cloud = pptest::gridCloud(10, 10, 1.0);
    const DIZ::PointCloud before = *cloud;
    CloudPtr out = pptest::gridCloud(1, 1, 1.0);

    // Cells of 0.5 are finer than the grid spacing of 1, so there is nothing to thin out. The
    // output is cleared, not left alone as it is for a null cloud.
    EXPECT_EQ(handler->gridSample(cloud, 0.5f, out), nl::PITCH_TOO_SMALL);
    EXPECT_FALSE(out);

    ASSERT_EQ(handler->gridSample(cloud, 2.0f, out), nl::SUCCESS);
    ASSERT_TRUE(out);
    // Ten points per side at spacing 1 fall two by two into cells of size 2, giving 5 x 5 = 25
    // cells with one point kept in each.
    EXPECT_EQ(out->GetPointCount(), 25);
    EXPECT_TRUE(out->HasNormal());
    EXPECT_TRUE(sameCloud(*cloud, before));
    EXPECT_NE(out, cloud);

    EXPECT_EQ(handler->gridSample(cloud, 0.0f, out), nl::FAILED);
    EXPECT_FALSE(out);
}

TEST_F(PointCloudHandlerTest, SimplifyToExactTargetsUpToThePointCount)
{
    const CloudPtr cloud = pptest::sphereCloud(1000);
    const DIZ::PointCloud before = *cloud;
    using Op = nl::NlResult (nl::IPointCloudHandler::*)(CloudPtr, int, CloudPtr&);
    // Both simplifiers have the same signature and must obey the same limits, so one table of
    // cases serves them through member function pointers.
    const Op ops[] = {&nl::IPointCloudHandler::geometrySimplify, &nl::IPointCloudHandler::uniformSimplify};
    for (Op op : ops) {
        struct Case
        {
            int target;
            nl::NlResult result;
        };
        // The limits are inclusive at the top: 1000 of 1000 points is a valid target, 1001 has its
        // own error code, and 0 is a plain failure.
        const Case cases[] = {
            {300, nl::SUCCESS}, {1000, nl::SUCCESS}, {1001, nl::TARGET_POINT_COUNT_TOO_LARGE}, {0, nl::FAILED}};
        for (const Case& c : cases) {
            // Starts as a real cloud, so the null check in the failing cases proves that the
            // handler cleared it.
            CloudPtr out = pptest::gridCloud(1, 1, 1.0);
            EXPECT_EQ(((*handler).*op)(cloud, c.target, out), c.result) << c.target;
            if (c.result == nl::SUCCESS) {
                ASSERT_TRUE(out);
                EXPECT_EQ(out->GetPointCount(), c.target);
                EXPECT_TRUE(out->HasColor());
                EXPECT_TRUE(out->HasNormal());
            } else {
                EXPECT_FALSE(out) << c.target;
            }
        }
    }
    EXPECT_TRUE(sameCloud(*cloud, before));
}

TEST_F(PointCloudHandlerTest, DetectIsolationFindsTheDetachedCluster)
{
    const CloudPtr cloud = sphereWithCluster();
    // The stale -5 must be gone afterwards: the set is replaced, not added to.
    std::set<int> indices{-5};
    ASSERT_EQ(handler->detectIsolation(cloud, nl::IsolationParam{0.05f, 8, 90}, indices), nl::SUCCESS);
    EXPECT_EQ(indices, (std::set<int>{2000, 2001, 2002, 2003, 2004, 2005}));

    // A zero first parameter is accepted but finds nothing, and empties the set filled by the call
    // before; a zero second parameter is refused as invalid.
    EXPECT_EQ(handler->detectIsolation(cloud, nl::IsolationParam{0.0f, 8, 90}, indices), nl::NO_DATA_DETECTED);
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(handler->detectIsolation(cloud, nl::IsolationParam{0.05f, 0, 90}, indices), nl::FAILED);
}

TEST_F(PointCloudHandlerTest, SmoothMakesASmoothedCopyWithNormals)
{
    const CloudPtr cloud = pptest::sphereCloud(3000, 10.0, 0.3);
    const DIZ::PointCloud before = *cloud;
    CloudPtr out;
    ASSERT_EQ(handler->smooth(cloud, nl::PointCloudSmoothParam{16, 2, 0.5f}, out, nullptr), nl::SUCCESS);
    ASSERT_TRUE(out);
    EXPECT_TRUE(sameCloud(*cloud, before));
    // Mean distance of the points from the ideal sphere of radius 10 about the origin: a point at
    // length 10.3 or 9.7 adds 0.3. The cloud must not be empty, because the sum is divided by its
    // count.
    auto radialError = [](const DIZ::PointCloud& c) {
        double sum = 0.0;
        for (int i = 0; i < c.GetPointCount(); ++i) {
            sum += std::abs(c.GetPointCoord(i).Length() - 10.0);
        }
        return sum / c.GetPointCount();
    };
    EXPECT_LT(radialError(*out), 0.5 * radialError(*cloud));
    // On a sphere about the origin the position itself points outward, so a positive dot product
    // means the normal was not flipped. Every 97th point is sampled.
    for (int i = 0; i < out->GetPointCount(); i += 97) { // outward normals kept
        EXPECT_GT(out->GetPointNormal(i).Dot(out->GetPointCoord(i)), 0.0) << i;
    }

    // A subset: unlisted points stay where they were.
    const std::vector<int> subset{0, 1, 2, 3};
    ASSERT_EQ(handler->smooth(cloud, nl::PointCloudSmoothParam{16, 1, 0.5f}, out, &subset), nl::SUCCESS);
    EXPECT_EQ(out->GetPointCoord(500), cloud->GetPointCoord(500));

    const CloudPtr sentinel = out;
    // Valid indices are 0 to 2999, so 3000 is the first one outside. A single bad index refuses
    // the whole call and leaves the earlier result in place.
    const std::vector<int> outside{0, 3000};
    EXPECT_EQ(handler->smooth(cloud, nl::PointCloudSmoothParam{16, 1, 0.5f}, out, &outside), nl::FAILED);
    EXPECT_EQ(out, sentinel);
}

TEST_F(PointCloudHandlerTest, LocalSmoothNeedsTheQueryCachedForThatCloud)
{
    const nl::PointCloudSmoothParam param{8, 3, 1.0f};
    const CloudPtr cloud = pptest::sphereCloud(2000, 10.0, 0.3);
    // Built with the same arguments, so it equals the first cloud point for point. It serves as
    // the untouched reference, and shows that the cached query is tied to the cloud object and not
    // to equal contents.
    const CloudPtr other = pptest::sphereCloud(2000, 10.0, 0.3);
    const std::vector<int> listed{10, 11, 12, 13, 14};

    EXPECT_EQ(handler->localSmooth(cloud, param, listed), nl::FAILED) << "before any query";

    ASSERT_EQ(handler->initNNQuery(other, 8), nl::SUCCESS);
    EXPECT_EQ(handler->localSmooth(cloud, param, listed), nl::FAILED) << "query of another cloud";
    EXPECT_TRUE(sameCloud(*cloud, *other));

    ASSERT_EQ(handler->initNNQuery(cloud, 8), nl::SUCCESS);
    // Index 10 is valid and 2000 is not. The comparison that follows shows the list is checked
    // before anything moves, which matters because localSmooth edits the cloud in place.
    EXPECT_EQ(handler->localSmooth(cloud, param, std::vector<int>{10, 2000}), nl::FAILED) << "index outside";
    EXPECT_TRUE(sameCloud(*cloud, *other));

    ASSERT_EQ(handler->localSmooth(cloud, param, listed), nl::SUCCESS);
    for (int i = 0; i < cloud->GetPointCount(); ++i) {
        const bool isListed = i >= 10 && i <= 14;
        // Holds in both directions: the five listed points must have moved and the others must be
        // exactly where they were.
        EXPECT_EQ(cloud->GetPointCoord(i) != other->GetPointCoord(i), isListed) << i;
    }
    for (int i : listed) {
        EXPECT_GT(cloud->GetPointNormal(i).Dot(other->GetPointNormal(i)), 0.0) << "normal keeps its side " << i;
    }

    // The cloud now has 2001 points while the query was built for 2000, so its neighbour data no
    // longer fits and a new initNNQuery is needed.
    cloud->InsertPoint(DIZ::Vector3(0, 0, 0));
    EXPECT_EQ(handler->localSmooth(cloud, param, listed), nl::FAILED) << "cloud changed size since the query";
}

TEST_F(PointCloudHandlerTest, LocalSmoothAndQueryRebuildsRunOneAfterTheOther)
{
    const CloudPtr cloud = pptest::sphereCloud(3000, 10.0, 0.2);
    // The query must exist before the threads start, since the smoothing thread may run first and
    // would fail without one.
    ASSERT_EQ(handler->initNNQuery(cloud, 8), nl::SUCCESS);
    std::atomic<int> failures{0};
    std::thread rebuild([&] {
        for (int k = 0; k < 10; ++k) {
            if (handler->initNNQuery(cloud, 8) != nl::SUCCESS) {
                ++failures;
            }
        }
    });
    std::thread smoothing([&] {
        for (int k = 0; k < 10; ++k) {
            if (handler->localSmooth(cloud, nl::PointCloudSmoothParam{8, 1, 1.0f}, {k, k + 100, k + 200}) !=
                nl::SUCCESS) {
                ++failures;
            }
        }
    });
    // Both threads use locals of this test by reference, so they must be joined before it ends and
    // before the count is read.
    rebuild.join();
    smoothing.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(PointCloudHandlerTest, DeletePointsChecksTheSetAndCopies)
{
    const CloudPtr cloud = pptest::gridCloud(5, 5, 1.0);
    const CloudPtr sentinel = pptest::gridCloud(1, 1, 1.0);
    CloudPtr out = sentinel;
    EXPECT_EQ(handler->deletePoints(cloud, {}, out), nl::FAILED);
    EXPECT_EQ(out, sentinel);
    // Index 3 is fine but 25 is one past the end of 25 points; one bad index rejects the whole
    // set.
    EXPECT_EQ(handler->deletePoints(cloud, {3, 25}, out), nl::FAILED);
    EXPECT_EQ(handler->deletePoints(cloud, {-1}, out), nl::FAILED);
    EXPECT_EQ(out, sentinel);

    ASSERT_EQ(handler->deletePoints(cloud, {0, 24, 7}, out), nl::SUCCESS);
    EXPECT_EQ(out->GetPointCount(), 22);
    EXPECT_EQ(cloud->GetPointCount(), 25);
    // Point 0 was deleted, so the old point 1 moves to the front: the remaining points keep their
    // order but not their indices.
    EXPECT_EQ(out->GetPointCoord(0), cloud->GetPointCoord(1));
}

TEST_F(PointCloudHandlerTest, DetectOverlapFindsTheSecondLayer)
{
    // A dense plane and a sparser copy 0.2 above it.
    const CloudPtr cloud = pptest::gridCloud(40, 40, 0.5);
    // The 400 points of the upper layer follow the 1600 of the dense plane and so take the indices
    // 1600 to 1999.
    const CloudPtr upper = pptest::gridCloud(20, 20, 1.0, 0.2);
    for (int i = 0; i < upper->GetPointCount(); ++i) {
        cloud->InsertPoint(upper->GetPointCoord(i), DIZ::Vector3(0, 0, 1));
    }
    std::set<int> indices;
    ASSERT_EQ(handler->detectOverlap(cloud, 0.5, indices), nl::SUCCESS);
    ASSERT_FALSE(indices.empty());
    // The set is ordered, so checking its smallest index proves that no point of the dense plane
    // was reported.
    EXPECT_GE(*indices.begin(), 1600) << "the sparser layer is the one to drop";

    const CloudPtr single = pptest::gridCloud(40, 40, 0.5);
    EXPECT_EQ(handler->detectOverlap(single, 0.5, indices), nl::NO_DATA_DETECTED);
    EXPECT_TRUE(indices.empty());
}

TEST_F(PointCloudHandlerTest, PitchAndRecommendedLevel)
{
    double pitch = -1.0;
    ASSERT_EQ(handler->calcPointPitch(pptest::gridCloud(20, 20, 1.0), pitch), nl::SUCCESS);
    EXPECT_GT(pitch, 1.0);
    EXPECT_LT(pitch, 1.5);
    // A single point has no neighbour to measure a distance to, so the call fails and zeroes the
    // earlier pitch.
    EXPECT_EQ(handler->calcPointPitch(pptest::gridCloud(1, 1, 1.0), pitch), nl::FAILED);
    EXPECT_EQ(pitch, 0.0);

    double level = -1.0;
    ASSERT_EQ(handler->recommendMeshingLevel(pptest::sphereCloud(2000), level), nl::SUCCESS);
    EXPECT_GE(level, 1.0);
    EXPECT_LE(level, 7.0);
}

// The pitch and the level are kept for the cloud last measured. Each answer
// is the one a fresh measure of the cloud as it is gives: asked again, and
// after edits of the same cloud in place (points added between the others,
// which leaves the box as it was, then every point moved).
TEST_F(PointCloudHandlerTest, PitchAndLevelFollowTheCloudEditedInPlace)
{
    const CloudPtr cloud = pptest::gridCloud(20, 20, 1.0);
    // Measured first, asked again unchanged, then edited twice. The third step adds 19 x 19 = 361
    // points without changing the box; the fourth triples the coordinates without changing the
    // count of 761. A cache that noticed only the box or only the count would give a stale answer
    // in one of them.
    const std::function<void()> edits[] = {
        [] {},
        [] {},
        [&cloud] {
            for (int j = 0; j + 1 < 20; ++j) {
                for (int i = 0; i + 1 < 20; ++i) {
                    cloud->InsertPoint(DIZ::Vector3(i + 0.5, j + 0.5, 0.0), DIZ::Vector3(0, 0, 1));
                }
            }
        },
        [&cloud] {
            for (int i = 0; i < cloud->GetPointCount(); ++i) {
                cloud->SetPointCoord(i, cloud->GetPointCoord(i) * 3.0);
            }
        },
    };
    std::vector<double> pitches;
    for (const auto& edit : edits) {
        edit();
        double fresh = 0.0;
        // The reference values come straight from the library, past whatever the handler keeps,
        // and are compared exactly, so the handler must measure with these same arguments.
        ASSERT_TRUE(AS::DIZWrapper::CalcPointCloudDensity(*cloud, nullptr, fresh, 5));
        const double freshLevel = AS::DIZWrapper::CalcMeshReconstructQuality2(*cloud, nullptr, 0.0, 5.0, 1.0, 7.0);
        double pitch = -1.0;
        double level = -1.0;
        ASSERT_EQ(handler->recommendMeshingLevel(cloud, level), nl::SUCCESS);
        ASSERT_EQ(handler->calcPointPitch(cloud, pitch), nl::SUCCESS);
        EXPECT_EQ(pitch, fresh) << pitches.size();
        EXPECT_EQ(level, freshLevel) << pitches.size();
        pitches.push_back(pitch);
    }
    // The edits changed what is measured.
    EXPECT_LT(pitches[2], 0.8 * pitches[1]);
    // Scaling every coordinate by 3 scales the distances by 3; the tolerance is relative to allow
    // for rounding.
    EXPECT_NEAR(pitches[3], 3.0 * pitches[2], 1e-6 * pitches[3]);
    // A cloud without a pitch, measured twice.
    double pitch = -1.0;
    const CloudPtr single = pptest::gridCloud(1, 1, 1.0);
    EXPECT_EQ(handler->calcPointPitch(single, pitch), nl::FAILED);
    // Asked twice so that a kept failure is not mistaken for a valid pitch the second time.
    EXPECT_EQ(handler->calcPointPitch(single, pitch), nl::FAILED);
    EXPECT_EQ(pitch, 0.0);
}

TEST_F(PointCloudHandlerTest, MeshingLevelAndPitchFormulas)
{
    struct LevelCase
    {
        double pitch;
        DIZ::Vector3 extent;
        double lowest, highest, level;
    };
    // The level is log2(s / pitch) - 4, cut down to two decimals and then clamped. For s = 100 and
    // pitch 0.1, log2(1000) is 9.9658, which gives 5.9658 and so 5.96, not 5.97. A long thin box
    // is limited to three times its middle side: sides 20, 100 and 10 give s = 60.
    const LevelCase levels[] = {
        {0.1, {100, 50, 20}, 0.0, 10.0, 5.96}, // s = 100
        {0.1, {20, 100, 10}, 0.0, 10.0, 5.22}, // s = 3 x 20 = 60, any axis order
        {0.1, {100, 50, 20}, 1.0, 5.0, 5.0},   // clamped to the highest
        {10.0, {100, 50, 20}, 1.0, 7.0, 1.0},  // log2(10) - 4 < lowest
        {0.1, {0, 0, 0}, 1.0, 7.0, 1.0},       // empty box
    };
    for (const LevelCase& c : levels) {
        double level = -99.0;
        // An arbitrary corner away from the origin: only the extent of the box may affect the
        // level.
        const DIZ::Vector3 low(-3, 4, 5);
        EXPECT_EQ(handler->calcMeshingLevel(c.pitch, low, low + c.extent, level, c.lowest, c.highest), nl::SUCCESS);
        EXPECT_NEAR(level, c.level, 1e-12) << c.pitch << " " << c.extent.x;
    }

    struct PitchCase
    {
        double level;
        DIZ::Vector3 extent;
        double pitch;
    };
    // The pitch is the longest side divided by 2^(level + 4), with the divisor at least 1. Level 0
    // with longest side 32 gives 32 / 16 = 2; level -5 would divide by 0.5, so the pitch stays at
    // 10. The limit of three times the middle side does not apply here.
    const PitchCase pitches[] = {
        {5.96, {100, 50, 20}, 100.0 / std::pow(2.0, 9.96)}, // about 0.1004
        {-5.0, {10, 2, 1}, 10.0},                           // divisor clamped to 1
        {0.0, {3, 32, 1}, 2.0},
    };
    for (const PitchCase& c : pitches) {
        double pitch = -1.0;
        EXPECT_EQ(handler->meshingPitchForLevel(c.level, DIZ::Vector3(), c.extent, pitch), nl::SUCCESS);
        EXPECT_NEAR(pitch, c.pitch, 1e-12) << c.level;
    }
    double pitch = 0.0;
    // Going back from level 5.96 gives 0.1004 and not the 0.1 it came from, because cutting the
    // level to two decimals loses a little.
    handler->meshingPitchForLevel(5.96, DIZ::Vector3(), DIZ::Vector3(100, 50, 20), pitch);
    EXPECT_NEAR(pitch, 0.1004, 5e-5);
}

TEST_F(PointCloudHandlerTest, BoxBottomCentreAndPlacement)
{
    const CloudPtr box = std::make_shared<DIZ::PointCloud>(true);
    for (int k = 0; k < 8; ++k) {
        // The three low bits of k choose the x, y and z side, so the loop visits all eight
        // corners: k = 5 is binary 101 and gives (2, 0, 6).
        box->InsertPoint(DIZ::Vector3(k & 1 ? 2 : 0, k & 2 ? 4 : 0, k & 4 ? 6 : 0), DIZ::Vector3(0, 0, 1));
    }
    DIZ::Vector3 low, high;
    EXPECT_EQ(handler->boundingBox(box, low, high), nl::SUCCESS);
    EXPECT_EQ(low, DIZ::Vector3(0, 0, 0));
    EXPECT_EQ(high, DIZ::Vector3(2, 4, 6));
    EXPECT_EQ(handler->bottomCenter(box), DIZ::Vector3(1, 2, 0));

    // The bottom centre is the middle of the box in x and y at its lowest z, here (1, 2, 0), so
    // the cloud shifts in place by (9, -7, 3). Normals are directions and must not change.
    ASSERT_EQ(handler->moveBottomCenterTo(box, DIZ::Vector3(10, -5, 3)), nl::SUCCESS);
    const DIZ::Vector3 c = handler->bottomCenter(box);
    EXPECT_NEAR(c.x, 10.0, 1e-5);
    EXPECT_NEAR(c.y, -5.0, 1e-5);
    EXPECT_NEAR(c.z, 3.0, 1e-5);
    EXPECT_EQ(box->GetPointNormal(0), DIZ::Vector3(0, 0, 1));
}

TEST_F(PointCloudHandlerTest, ReconstructMeshGivesAMeshOrFails)
{
    // A coarse level on one thread keeps the reconstruction quick (the
    // Poisson solver's many short parallel loops crawl on a loaded machine).
    const int threads = DIZ::GetThreadCount();
    DIZ::SetThreadCount(1);
    const CloudPtr cloud = pptest::sphereCloud(1000, 10.0);
    const DIZ::PointCloud before = *cloud;
    MeshPtr out;
    const nl::NlResult result = handler->reconstructMesh(cloud, nl::MeshingParam{1.0f, true, 0.05f}, out);
    // Restored before the first ASSERT, which returns from the test on failure and would otherwise
    // leave later tests on one thread.
    DIZ::SetThreadCount(threads);
    ASSERT_EQ(result, nl::SUCCESS);
    ASSERT_TRUE(out);
    EXPECT_GT(out->GetTriangleCount(), 100);
    EXPECT_TRUE(out->HasVertexColor());
    EXPECT_TRUE(sameCloud(*cloud, before));

    // Too few points for a surface: a failure, never an empty success.
    EXPECT_EQ(handler->reconstructMesh(pptest::gridCloud(2, 2, 1.0), nl::MeshingParam{1.0f, false, 0.0f}, out),
              nl::FAILED);
    // The mesh from the successful run above must be gone, so a caller can't take it for the
    // result of the failed one.
    EXPECT_FALSE(out);
}

} // namespace
