/*
 * Checks the sampling and density functions against clouds whose right answer can be computed
 * independently. The sampling calls hand back ascending point indices, so the tests judge both the
 * returned code and the list, including what the list holds after a refused call. Grid sampling is
 * compared with a brute-force search over the cells. The count-based modes are checked for exact
 * size, repeatability, even cover and preference for bends. Density is compared with spacings
 * worked out by hand. Random clouds come from fixed seeds, which lets a test call the same
 * function twice and expect equal results.
 */
#include "ErrorCode.h"
#include "KdTree.h"
#include "PointCloud.h"
#include "PointCloudDensity.h"
#include "PointCloudTestShapes.h"
#include "SamplePointCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>

using DIZ::ErrorCode::EmptyInput;
using DIZ::ErrorCode::InvalidArgument;
using DIZ::ErrorCode::Success;
using DIZ::PointCloud;
using DIZ::SamplePointCloud;
using DIZ::Vector3;

namespace {

// Points scattered at random in a box (a cloud without any regular
// structure).
PointCloud makeScatter(int n, unsigned seed)
{
    // The generator is local and seeded by the caller, so two calls with the same n and seed give
    // the same cloud and no test depends on which ran before it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(0.0, 10.0);
    PointCloud cloud(true, true, true);
    for (int i = 0; i < n; ++i) {
        // The box is 10 x 10 x 3. Red and grey follow the index with different periods, 256 and
        // 200: point 300 gets red 44 and grey 100. Within 500 points no two share both values, so
        // a mixed-up attribute shows.
        cloud.InsertPoint(Vector3(uni(rng), uni(rng), 0.3 * uni(rng)), Vector3(0, 0, 1),
                          DIZ::Color4(std::uint8_t(i), 2, 3, 4), std::uint8_t(i % 200));
    }
    return cloud;
}

bool isStrictlyAscending(const std::vector<int>& v)
{
    // Looks for the first neighbouring pair that fails to rise; reaching the end means there is
    // none. Equal neighbours fail too, so {1, 2, 2} is rejected and a pass also proves that no
    // index occurs twice. Empty and one-element lists pass.
    return std::adjacent_find(v.begin(), v.end(), [](int a, int b) { return a >= b; }) == v.end();
}

} // namespace

TEST(PointCloudSamplingTest, GridSampleKeepsThePointNearestEachCellCentre)
{
    const PointCloud cloud = makeScatter(3000, 11);
    Vector3 lo, hi;
    // The cells are counted from the lower corner of the bounding box, so the reference must start
    // from the same corner or its cells would be shifted against those of GridSample.
    cloud.GetBoundingBox(lo, hi);
    for (double pitch : {0.37, 1.0, 2.5}) {
        SCOPED_TRACE(pitch);
        std::vector<int> kept;
        ASSERT_EQ(SamplePointCloud::GridSample(cloud, pitch, kept), Success);
        EXPECT_TRUE(isStrictlyAscending(kept));

        // Expected: per occupied cell the point nearest its centre.
        std::map<std::tuple<long, long, long>, std::pair<double, int>> best;
        for (int i = 0; i < cloud.GetPointCount(); ++i) {
            const Vector3 p = cloud.GetPointCoord(i);
            const long cx = long(std::floor((p.x - lo.x) / pitch));
            const long cy = long(std::floor((p.y - lo.y) / pitch));
            const long cz = long(std::floor((p.z - lo.z) / pitch));
            // With pitch 1.0, a point 2.3 above lo.x falls in cell 2, whose centre lies 2.5 above
            // lo.x, so it is 0.2 off along that axis.
            const Vector3 c(lo.x + (cx + 0.5) * pitch, lo.y + (cy + 0.5) * pitch, lo.z + (cz + 0.5) * pitch);
            const double d = (p - c).LengthSquared();
            auto key = std::make_tuple(cx, cy, cz);
            auto it = best.find(key);
            // The strict comparison leaves the earlier point in place on a tie, so the lowest
            // index wins.
            if (it == best.end() || d < it->second.first) {
                best[key] = {d, i};
            }
        }
        std::vector<int> expected;
        for (const auto& entry : best) {
            expected.push_back(entry.second.second);
        }
        // The map runs in cell order, not in index order; GridSample returns ascending indices, so
        // the reference is sorted before the two are compared.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected);
    }
}

TEST(PointCloudSamplingTest, GridSampleSkipsInvalidPointsAndRefusesBadInput)
{
    PointCloud grid(false, false, false, true);
    ASSERT_TRUE(grid.SetGrid(4, 4));
    // Only the even slots of the 16 receive a coordinate. These points are 2 apart along x, so at
    // pitch 0.5 each has a cell to itself and all eight must be kept.
    for (int i = 0; i < 16; i += 2) {
        grid.SetPointCoord(i, Vector3(i, 0, 0));
    }
    std::vector<int> kept;
    ASSERT_EQ(SamplePointCloud::GridSample(grid, 0.5, kept), Success);
    EXPECT_EQ(kept, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));

    // On entry to the first round kept still holds the eight indices from above, so the emptiness
    // check shows that a refused call clears the list.
    for (double pitch : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        EXPECT_EQ(SamplePointCloud::GridSample(grid, pitch, kept), InvalidArgument);
        EXPECT_TRUE(kept.empty());
    }
    EXPECT_EQ(SamplePointCloud::GridSample(PointCloud(), 1.0, kept), EmptyInput);
    PointCloud broken(true);
    broken.InsertPoint(1, 2, 3);
    // Emptying one normal list leaves one point with no normal x value, a mismatch that must be
    // reported instead of being read past.
    broken.GetNormalXList()->clear();
    EXPECT_EQ(SamplePointCloud::GridSample(broken, 1.0, kept), DIZ::ErrorCode::InconsistentData);
}

TEST(PointCloudSamplingTest, ExactCountsInBothModes)
{
    const PointCloud cloud = makeScatter(2000, 5);
    const int n = cloud.GetPointCount();
    for (int mode : {0, 1}) {
        // The targets include both limits, 0 and n, which are valid, and the values on either side
        // of half the cloud (999, 1000, 1001), where an off-by-one in a halving or rounding step
        // would show.
        for (int target : {0, 1, 17, 999, 1000, 1001, n - 1, n}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " target " << target);
            std::vector<int> kept;
            ASSERT_EQ(SamplePointCloud::Sample(cloud, target, mode, kept), Success);
            EXPECT_EQ(int(kept.size()), target);
            EXPECT_TRUE(isStrictlyAscending(kept));
            // Target 0 leaves the list empty, and front() and back() need an element. As the list
            // ascends, testing its two ends bounds all the indices between them.
            if (!kept.empty()) {
                EXPECT_GE(kept.front(), 0);
                EXPECT_LT(kept.back(), n);
            }
            std::vector<int> again;
            SamplePointCloud::Sample(cloud, target, mode, again);
            EXPECT_EQ(kept, again);  // deterministic
        }
        // Filled beforehand so that the check after the refused call proves clearing and not just
        // an untouched empty list.
        std::vector<int> kept{1, 2};
        EXPECT_EQ(SamplePointCloud::Sample(cloud, n + 1, mode, kept), InvalidArgument);
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(SamplePointCloud::Sample(cloud, -1, mode, kept), InvalidArgument);
    }
    std::vector<int> kept;
    EXPECT_EQ(SamplePointCloud::Sample(cloud, 10, 2, kept), InvalidArgument);
}

TEST(PointCloudSamplingTest, TargetCountsOnlyValidPoints)
{
    PointCloud grid(false, false, false, true);
    ASSERT_TRUE(grid.SetGrid(10, 10));
    // Half of the 100 slots are set, five per row, so 50 is the largest target that can be met.
    // Asking for 51 must fail although the cloud has 100 slots.
    for (int i = 0; i < 100; i += 2) {
        grid.SetPointCoord(i, Vector3(i % 10, i / 10, 0));
    }
    for (int mode : {0, 1}) {
        std::vector<int> kept;
        ASSERT_EQ(SamplePointCloud::Sample(grid, 50, mode, kept), Success);
        EXPECT_EQ(kept.size(), 50u);
        for (int i : kept) {
            EXPECT_TRUE(grid.IsPointValid(i));
        }
        EXPECT_EQ(SamplePointCloud::Sample(grid, 51, mode, kept), InvalidArgument);
    }
}

TEST(PointCloudSamplingTest, UniformSampleCoversTheSurfaceEvenly)
{
    pctest::PlaneShape shape;
    shape.nx = 80;
    shape.ny = 80;
    shape.spacing = 0.5;
    shape.noise = 0.01;
    const PointCloud cloud = pctest::makePlane(shape);
    // 80 x 80 points give 6400, so 800 are kept.
    const int target = cloud.GetPointCount() / 8;
    std::vector<int> kept;
    ASSERT_EQ(SamplePointCloud::UniformSample(cloud, target, kept), Success);

    // Every input point has a kept point close by: the spacing of the
    // sample is about sqrt(8) x 0.5 = 1.41, so nothing should be farther
    // than about one spacing.
    std::vector<DIZ::Vector3f> points;
    for (int i : kept) {
        points.emplace_back(cloud.GetPointCoord(i));
    }
    DIZ::KdTree tree;
    tree.Build(points);
    double worst = 0.0;
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        float sq = 0.0f;
        // The tree returns a squared distance, hence the root on the next line. Querying with each
        // input point finds the largest gap that the sample leaves.
        tree.SearchNearest(cloud.GetPointCoord(i), &sq);
        worst = std::max(worst, std::sqrt(double(sq)));
    }
    EXPECT_LT(worst, 1.6);
    // ... and no two kept points are much closer than the input spacing.
    double closest = 1e9;
    std::vector<int> idx;
    std::vector<float> sq;
    for (const DIZ::Vector3f& p : points) {
        // Each query point is itself in the tree and comes back first at distance 0, so two
        // neighbours are requested and the second one is measured.
        tree.SearchKnn(p.ToVector3(), 2, idx, &sq);
        closest = std::min(closest, std::sqrt(double(sq[1])));
    }
    // Kept points are input points, at least 0.5 apart in the plane, so a value below 0.45 means
    // that one point was kept twice.
    EXPECT_GE(closest, 0.45);
}

TEST(PointCloudSamplingTest, GeometrySampleKeepsMorePointsWhereTheSurfaceBends)
{
    // A flat square with a sharp ridge along x = 0: a roof of two planes
    // (slope 1) over [-10, 10] x [-10, 10].
    PointCloud cloud;
    for (int j = 0; j <= 80; ++j) {
        for (int i = 0; i <= 80; ++i) {
            const double x = -10.0 + 0.25 * i;
            const double y = -10.0 + 0.25 * j;
            cloud.InsertPoint(Vector3(x, y, -std::fabs(x)));
        }
    }
    // 81 x 81 points give 6561, so 1312 are kept. The points carry no normals, so the bend has to
    // be found from positions alone.
    const int target = cloud.GetPointCount() / 5;
    auto nearRidge = [&](const std::vector<int>& kept) {
        int count = 0;
        for (int i : kept) {
            // At a step of 0.25 this takes the five columns from x = -0.5 to 0.5, 405 points in
            // all. An even sample would keep about 81 of them; the geometry sample must keep more
            // than twice what the uniform one does.
            count += std::fabs(cloud.GetPointCoord(i).x) <= 0.6 ? 1 : 0;
        }
        return count;
    };
    std::vector<int> uniform, geometry;
    ASSERT_EQ(SamplePointCloud::UniformSample(cloud, target, uniform), Success);
    ASSERT_EQ(SamplePointCloud::GeometrySample(cloud, target, geometry), Success);
    ASSERT_EQ(int(geometry.size()), target);
    EXPECT_GT(nearRidge(geometry), 2 * nearRidge(uniform));
}

TEST(PointCloudSamplingTest, SampleIntoCloudCarriesEveryAttribute)
{
    const PointCloud cloud = makeScatter(500, 3);
    std::vector<int> kept;
    // The index form is run first with the same arguments. Because sampling is deterministic,
    // point k of the output cloud must be input point kept[k].
    ASSERT_EQ(SamplePointCloud::Sample(cloud, 120, SamplePointCloud::Uniform, kept), Success);
    PointCloud out;
    ASSERT_EQ(SamplePointCloud::Sample(cloud, 120, SamplePointCloud::Uniform, out), Success);
    ASSERT_EQ(out.GetPointCount(), 120);
    ASSERT_TRUE(out.HasNormal() && out.HasColor() && out.HasGrey());
    for (int k = 0; k < 120; ++k) {
        const int i = kept[k];
        EXPECT_EQ(out.GetPointCoord(k), cloud.GetPointCoord(i));
        EXPECT_EQ(out.GetPointColor(k), cloud.GetPointColor(i));
        EXPECT_EQ(out.GetPointGrey(k), cloud.GetPointGrey(i));
        EXPECT_EQ(out.GetPointNormal(k), cloud.GetPointNormal(i));
    }
    // One more than the 500 points available is refused. Here the output cloud keeps its old
    // content, unlike the index list, which is cleared on failure.
    PointCloud untouched = makeScatter(3, 1);
    EXPECT_EQ(SamplePointCloud::Sample(cloud, 501, 0, untouched), InvalidArgument);
    EXPECT_EQ(untouched.GetPointCount(), 3);
}

TEST(PointCloudSamplingTest, DensityIsTheMeanSpacing)
{
    // A 1 x 1 grid: the five nearest are four at 1 and one at sqrt(2)
    // inside; the borders raise the mean a little.
    pctest::PlaneShape shape;
    shape.nx = 60;
    shape.ny = 60;
    const PointCloud cloud = pctest::makePlane(shape);
    double density = 0.0;
    ASSERT_EQ(DIZ::PointCloudDensity::CalcDensity(cloud, nullptr, density, 5), Success);
    // The expected value is (4 + 1.414) / 5 = 1.083. A point on an edge has three neighbours at 1
    // and two at sqrt(2), a mean of 1.166, but few points lie there, so 0.02 is enough slack.
    EXPECT_NEAR(density, (4.0 + std::sqrt(2.0)) / 5.0, 0.02);
    double quick = 0.0;
    ASSERT_EQ(DIZ::PointCloudDensity::CalcDensityQuick(cloud, nullptr, quick, 4, 100), Success);
    EXPECT_NEAR(quick, 1.0, 0.05);

    EXPECT_EQ(DIZ::PointCloudDensity::CalcDensity(cloud, nullptr, density, 0), InvalidArgument);
    // A lone point has no neighbour to measure a spacing to, so it counts as empty input and the
    // result is 0.
    PointCloud single;
    single.InsertPoint(1, 1, 1);
    EXPECT_EQ(DIZ::PointCloudDensity::CalcDensity(single, nullptr, density, 5), EmptyInput);
    EXPECT_EQ(density, 0.0);
    EXPECT_EQ(DIZ::PointCloudDensity::CalcDensityQuick(single, nullptr, quick, 4, 100), EmptyInput);
}
