/*
 * Checks how point normals are estimated, turned to a consistent side, smoothed and sampled, using
 * generated spheres and planes whose true normals are known. Most checks go through
 * worstAgreement, which reports the worst point, so a single flipped normal fails a test that an
 * average would pass. The calls are made partly with a PointCloudInfo and partly with nullptr, as
 * the neighbour query is optional. Where a cloud is changed in place, a copy taken beforehand
 * serves as the reference.
 */
#include "ErrorCode.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "PointCloudNormal.h"
#include "PointCloudTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using DIZ::PointCloud;
using DIZ::PointCloudNormal;
using DIZ::Vector3;
using DIZ::ErrorCode::Success;

namespace {

// Smallest cosine between each point's normal and the reference direction
// reference(i).
template <class F>
double worstAgreement(const PointCloud& cloud, F reference)
{
    // Only the reference is normalised, so the cloud's normals are expected to have length 1. A
    // flipped normal gives about -1 and a zero normal gives 0; an empty cloud returns the starting
    // value 1.
    double worst = 1.0;
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        worst = std::min(worst, cloud.GetPointNormal(i).Dot(reference(i).Normalized()));
    }
    return worst;
}

} // namespace

// Without normals, the normals of closed shapes come out pointing
// outwards, whatever the shape's place; two separate spheres are each
// oriented on their own.
TEST(PointCloudNormalTest, ComputeOrientsClosedShapesOutwards)
{
    // Both centres lie far from the origin, so turning normals away from the origin wouldn't pass.
    // They are 30 apart with radii 5 and 8, which leaves a gap of 17 between the surfaces.
    const Vector3 c1(100.0, -50.0, 20.0);
    const Vector3 c2(130.0, -50.0, 20.0);
    PointCloud cloud = pctest::makeSphere(2000, 5.0, c1, false);
    PointCloud second = pctest::makeSphere(1500, 8.0, c2, false);
    for (int i = 0; i < second.GetPointCount(); ++i) {
        cloud.InsertPoint(second.GetPointCoord(i));
    }
    DIZ::PointCloudInfo info;
    ASSERT_EQ(PointCloudNormal::Compute(cloud, &info, 9), Success);
    ASSERT_TRUE(cloud.HasNormal());
    // The first 2000 points belong to the first sphere, so the index selects the centre. A cosine
    // of 0.95 allows about 18 degrees of error.
    EXPECT_GT(worstAgreement(cloud, [&](int i) { return cloud.GetPointCoord(i) - (i < 2000 ? c1 : c2); }), 0.95);
    EXPECT_TRUE(info.IsValidFor(cloud));
}

// With normals, Compute and Update keep every point's side, even when the
// given normals face inwards; normals of zero length follow their
// neighbours.
TEST(PointCloudNormalTest, ExistingOrientationIsKept)
{
    PointCloud cloud = pctest::makeSphere(2000, 5.0);
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        // Inward, tilted by 20 degrees, and a few missing.
        const Vector3 p = cloud.GetPointCoord(i);
        // The added 0.36 is about tan(20°). The tilt varies over the sphere, from none on the x
        // axis to at most about 21 degrees, so each given normal still points inwards.
        const Vector3 tilt = (-p.Normalized() + Vector3(0.36, 0.0, 0.0)).Normalized();
        // Every 50th point, 40 in all, gets a zero normal and has no side of its own.
        cloud.SetPointNormal(i, i % 50 == 0 ? Vector3() : tilt);
    }
    ASSERT_EQ(PointCloudNormal::Update(cloud, nullptr, 16), Success);
    // 0.97 allows about 14 degrees, less than the largest tilt, so Update has to compute new
    // directions and can't pass by keeping the old ones.
    EXPECT_GT(worstAgreement(cloud, [&](int i) { return -cloud.GetPointCoord(i); }), 0.97);
}

TEST(PointCloudNormalTest, ViewpointOrientation)
{
    pctest::PlaneShape shape;
    shape.nx = 20;
    shape.ny = 20;
    shape.height = 50.0;
    PointCloud cloud = pctest::makePlane(shape);
    ASSERT_EQ(PointCloudNormal::Compute(cloud, nullptr, 9, true), Success);  // the origin lies below
    EXPECT_GT(worstAgreement(cloud, [](int) { return Vector3(0, 0, -1); }), 0.999);
    const Vector3 above(0, 0, 100);
    // The cloud now has normals pointing down from the first call. The viewpoint above the plane
    // at height 50 has to override them and turn all of them up.
    ASSERT_EQ(PointCloudNormal::Compute(cloud, nullptr, 9, true, &above), Success);
    EXPECT_GT(worstAgreement(cloud, [](int) { return Vector3(0, 0, 1); }), 0.999);
}

TEST(PointCloudNormalTest, SmoothReducesNormalNoiseOnlyWhereAsked)
{
    pctest::PlaneShape shape;
    shape.nx = 30;
    shape.ny = 30;
    PointCloud cloud = pctest::makePlane(shape);
    // The plane is made without normals, so they are switched on before the loop writes them.
    cloud.SetHasNormal(true);
    std::mt19937 rng(3);
    std::normal_distribution<double> gauss(0.0, 0.15);
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        cloud.SetPointNormal(i, Vector3(gauss(rng), gauss(rng), 1.0).Normalized());
    }
    const PointCloud before = cloud;
    // The plane's true normal is +z, so the z component of a unit normal is the cosine of its
    // error. The range is half open: from is included, to is not.
    auto meanCos = [](const PointCloud& c, int from, int to) {
        double sum = 0.0;
        for (int i = from; i < to; ++i) {
            sum += c.GetPointNormal(i).z;
        }
        return sum / (to - from);
    };
    // The 30 x 30 plane has 900 points. Only the first 450 may change, and the rest are compared
    // exactly.
    const std::vector<int> firstHalf = pctest::range(0, 450);
    ASSERT_EQ(PointCloudNormal::Smooth(cloud, nullptr, 0.5, 2, 9, &firstHalf), Success);
    EXPECT_GT(meanCos(cloud, 0, 450), meanCos(before, 0, 450) + 0.005);
    for (int i = 450; i < cloud.GetPointCount(); ++i) {
        ASSERT_EQ(cloud.GetPointNormal(i), before.GetPointNormal(i));
    }
    ASSERT_EQ(PointCloudNormal::Smooth(cloud, nullptr, 0.5, 1, 9), Success);
    // The second half was untouched by the first call, so its improvement over before comes from
    // the call without a list alone.
    EXPECT_GT(meanCos(cloud, 450, 900), meanCos(before, 450, 900));

    PointCloud bare = pctest::makePlane(shape);
    EXPECT_EQ(PointCloudNormal::Smooth(bare, nullptr, 0.5, 1, 9), DIZ::ErrorCode::NotSupported);
    EXPECT_EQ(PointCloudNormal::Smooth(cloud, nullptr, 1.5, 1, 9), DIZ::ErrorCode::InvalidArgument);
    // Index 5 is valid and 900 is the first one past the end, so one bad entry is enough to refuse
    // the whole list.
    const std::vector<int> outside{5, 900};
    EXPECT_EQ(PointCloudNormal::Smooth(cloud, nullptr, 0.5, 1, 9, &outside), DIZ::ErrorCode::IndexOutOfRange);
}

// Per-index normals follow the point's current side; an index outside the
// cloud gives a zero vector; the cloud is not changed.
TEST(PointCloudNormalTest, SamplePointNormals)
{
    PointCloud cloud = pctest::makeSphere(1500, 3.0);
    for (int i = 0; i < 1500; i += 2) {
        // Neighbours now disagree about the side, so a result taken from the surrounding points
        // would often be wrong; the point's own normal has to decide. In the list below, 0 and 700
        // face inwards, 1 and 1499 outwards.
        cloud.SetPointNormal(i, -cloud.GetPointNormal(i));  // every other one inwards
    }
    const PointCloud before = cloud;
    DIZ::PointCloudInfo info;
    ASSERT_EQ(info.InitNNQuery(cloud, 12), Success);
    const std::vector<int> indices{0, 1, 700, 1499, -1, 1500};
    // Runs once with the prepared query and once without. The casts give both entries the same
    // type, which the braced list needs.
    for (const DIZ::PointCloudInfo* query : {static_cast<const DIZ::PointCloudInfo*>(&info),
                                             static_cast<const DIZ::PointCloudInfo*>(nullptr)}) {
        const std::vector<Vector3> normals = PointCloudNormal::ComputeSamplePointNormal(cloud, query, indices);
        ASSERT_EQ(normals.size(), indices.size());
        // Only the first four indices are valid; -1 and 1500 lie just outside either end. The
        // results keep the order of the list, so invalid entries still take up their places.
        for (int k = 0; k < 4; ++k) {
            const int i = indices[k];
            EXPECT_GT(normals[k].Dot(cloud.GetPointNormal(i)), 0.99) << i;
        }
        EXPECT_EQ(normals[4], Vector3());
        EXPECT_EQ(normals[5], Vector3());
    }
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(cloud.GetPointNormal(i), before.GetPointNormal(i));
    }
}

TEST(PointCloudNormalTest, RefusesBadInput)
{
    PointCloud cloud = pctest::makeSphere(50, 1.0, Vector3(), false);
    // Two neighbours are too few, as a plane needs at least three points.
    EXPECT_EQ(PointCloudNormal::Compute(cloud, nullptr, 2), DIZ::ErrorCode::InvalidArgument);
    PointCloud empty;
    EXPECT_EQ(PointCloudNormal::Compute(empty, nullptr, 9), DIZ::ErrorCode::EmptyInput);
    // Checked after the refused call to show that it didn't leave the cloud marked as having
    // normals.
    EXPECT_FALSE(cloud.HasNormal());
}
