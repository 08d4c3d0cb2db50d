/*
 * Checks that smoothing removes noise without flattening curvature, drifting along the surface or
 * touching points it was not given. The tests smooth a generated plane or sphere in place and
 * compare it with a copy taken beforehand or with the known shape. Quality 0 is the quadric fit
 * and 1 the plane fit, which the sphere test tells apart by the radius left over. The last test
 * runs a series of point-cloud operations on one shared cloud and reads the library's global
 * progress after each, so the reset between them matters.
 */
#include "ApiProgress.h"
#include "ConsolidatePointCloud.h"
#include "ErrorCode.h"
#include "PointCloud.h"
#include "PointCloudDensity.h"
#include "PointCloudInfo.h"
#include "PointCloudNormal.h"
#include "PointCloudTestShapes.h"
#include "SamplePointCloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using DIZ::ConsolidatePointCloud;
using DIZ::PointCloud;
using DIZ::Vector3;
using DIZ::ErrorCode::Success;

namespace {

double rmsHeight(const PointCloud& cloud, int from, int to)
{
    // Measures heights from z = 0, so it fits only planes generated at height 0. The range is half
    // open, and to must be greater than from, as an empty one would divide zero by zero.
    double sum = 0.0;
    for (int i = from; i < to; ++i) {
        const double z = cloud.GetPointCoord(i).z;
        sum += z * z;
    }
    return std::sqrt(sum / (to - from));
}

PointCloud noisyPlane()
{
    // 1600 points with spacing 1 in the plane z = 0. Other tests rely on that count and on the
    // normals pointing to +z.
    pctest::PlaneShape shape;
    shape.nx = 40;
    shape.ny = 40;
    shape.noise = 0.1;
    shape.normalZ = 1.0;
    return pctest::makePlane(shape);
}

} // namespace

TEST(PointCloudSmoothTest, NoiseOfAPlaneDrops)
{
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        PointCloud cloud = noisyPlane();
        const double before = rmsHeight(cloud, 0, cloud.GetPointCount());
        double moved = 0.0;
        ASSERT_EQ(ConsolidatePointCloud::SmoothGeometry(cloud, nullptr, 16, 3, nullptr, quality, &moved), Success);
        const double after = rmsHeight(cloud, 0, cloud.GetPointCount());
        EXPECT_LT(after, 0.5 * before);
        // The noise has a deviation of 0.1, so the reported movement has to be of that order; a
        // value near 0 would mean that it was not filled in.
        EXPECT_GT(moved, 0.05);
        // Points stay where they were along the plane.
        EXPECT_NEAR(cloud.GetPointCoord(500).x, 20.0, 0.05);
        // Normals stay on their side.
        for (int i = 0; i < cloud.GetPointCount(); ++i) {
            ASSERT_GT(cloud.GetPointNormal(i).z, 0.9);
        }
    }
}

// With an index list only those points move (the others stay bit for bit),
// a repeated index counts once, and the cached query of a local smooth is
// reused.
TEST(PointCloudSmoothTest, OnlyTheListedPointsMove)
{
    PointCloud cloud = noisyPlane();
    const PointCloud before = cloud;
    DIZ::PointCloudInfo info;
    // The query is prepared for 16 neighbours, the same number that the smoothing below asks for,
    // and before any point has moved.
    ASSERT_EQ(info.InitNNQuery(cloud, 16), Success);
    std::vector<int> subset;
    for (int i = 100; i < 400; i += 3) {
        subset.push_back(i);
    }
    // Repeats an index that is already in the list.
    subset.push_back(100);
    ASSERT_EQ(ConsolidatePointCloud::SmoothGeometry(cloud, &info, 16, 2, &subset, 0, nullptr), Success);
    // Flags per point make the membership test below direct and absorb the repeated index.
    std::vector<char> listed(cloud.GetPointCount(), 0);
    for (int i : subset) {
        listed[i] = 1;
    }
    double sumBefore = 0.0;
    double sumAfter = 0.0;
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        if (!listed[i]) {
            ASSERT_EQ(cloud.GetPointCoord(i), before.GetPointCoord(i)) << i;
            ASSERT_EQ(cloud.GetPointNormal(i), before.GetPointNormal(i)) << i;
        } else {
            sumBefore += std::fabs(before.GetPointCoord(i).z);
            sumAfter += std::fabs(cloud.GetPointCoord(i).z);
        }
    }
    // Both sums run over the same 100 points, so their ratio is that of the mean heights, and no
    // division is needed.
    EXPECT_LT(sumAfter, 0.7 * sumBefore);
}

// The quadric fit keeps a sphere's radius; the plane fit pulls it in.
TEST(PointCloudSmoothTest, QuadricFitKeepsCurvature)
{
    auto meanRadius = [](const PointCloud& c) {
        double sum = 0.0;
        for (int i = 0; i < c.GetPointCount(); ++i) {
            // The sphere is centred on the origin, so the length of a position is its radius.
            sum += c.GetPointCoord(i).Length();
        }
        return sum / c.GetPointCount();
    };
    PointCloud quadric = pctest::makeSphere(1500, 5.0);
    PointCloud plane = quadric;
    ASSERT_EQ(ConsolidatePointCloud::SmoothGeometry(quadric, nullptr, 16, 5, nullptr, 0, nullptr), Success);
    // The neighbours of a point on a sphere lie below its tangent plane, so a fitted plane passes
    // inside the surface and each of the five passes pulls the point further in. The quadric can
    // follow the bend and stays within 0.01 of radius 5.
    ASSERT_EQ(ConsolidatePointCloud::SmoothGeometry(plane, nullptr, 16, 5, nullptr, 1, nullptr), Success);
    EXPECT_NEAR(meanRadius(quadric), 5.0, 0.01);
    EXPECT_LT(meanRadius(plane), 4.97);
    for (int i = 0; i < quadric.GetPointCount(); ++i) {
        // The position, normalised, is the true outward normal here. A dot product above 0.99
        // allows about 8 degrees of error and rejects flipped normals.
        ASSERT_GT(quadric.GetPointNormal(i).Dot(quadric.GetPointCoord(i).Normalized()), 0.99);
    }
}

TEST(PointCloudSmoothTest, BadInputChangesNothing)
{
    PointCloud cloud = noisyPlane();
    const PointCloud before = cloud;
    // The cloud ends at index 1599. The valid 3 comes first, so the unchanged cloud checked below
    // also shows that no listed point moves before the whole list has been accepted.
    const std::vector<int> outside{3, 1600};
    EXPECT_EQ(ConsolidatePointCloud::SmoothGeometry(cloud, nullptr, 16, 1, &outside, 0, nullptr),
              DIZ::ErrorCode::IndexOutOfRange);
    EXPECT_EQ(ConsolidatePointCloud::SmoothGeometry(cloud, nullptr, 2, 1, nullptr, 0, nullptr),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(ConsolidatePointCloud::SmoothGeometry(cloud, nullptr, 16, -1, nullptr, 0, nullptr),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(ConsolidatePointCloud::SmoothGeometry(cloud, nullptr, 16, 1, nullptr, 7, nullptr),
              DIZ::ErrorCode::InvalidArgument);
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        ASSERT_EQ(cloud.GetPointCoord(i), before.GetPointCoord(i));
    }
    // An empty list is valid and means no points, whereas a null list makes the smoothing take the
    // whole cloud.
    const std::vector<int> none;
    EXPECT_EQ(ConsolidatePointCloud::SmoothGeometry(cloud, nullptr, 16, 1, &none, 0, nullptr), Success);
}

// Every point-cloud operation drives the library's progress to the end.
TEST(PointCloudSmoothTest, EveryOperationReportsProgressToTheEnd)
{
    DIZ::EnableApiProgress();
    PointCloud cloud = noisyPlane();
    std::vector<int> indices;
    std::vector<float> values;
    double value = 0.0;
    // The lambdas share the cloud by reference and run in order, so those after SmoothGeometry
    // work on the smoothed points.
    const std::vector<std::function<int()>> operations = {
        [&] { return DIZ::SamplePointCloud::GridSample(cloud, 2.0, indices); },
        [&] { return DIZ::SamplePointCloud::UniformSample(cloud, 300, indices); },
        [&] { return DIZ::SamplePointCloud::GeometrySample(cloud, 300, indices); },
        [&] { return DIZ::PointCloudDensity::CalcDensity(cloud, nullptr, value, 5); },
        [&] { return ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, nullptr, 1.0); },
        [&] { return ConsolidatePointCloud::DetectOverlap(cloud, 0.5, indices); },
        [&] { return ConsolidatePointCloud::SmoothGeometry(cloud, nullptr, 10, 1, nullptr, 0, nullptr); },
        [&] { return DIZ::PointCloudNormal::Compute(cloud, nullptr, 9); },
        [&] { return DIZ::PointCloudNormal::Smooth(cloud, nullptr, 0.5, 1, 9); },
    };
    for (std::size_t k = 0; k < operations.size(); ++k) {
        // Without the reset, the 1.0 left by the previous operation would let one that reports
        // nothing pass.
        DIZ::ResetApiProgress();
        ASSERT_EQ(operations[k](), Success) << k;
        EXPECT_EQ(DIZ::GetApiProgress(), 1.0) << k;
    }
}
