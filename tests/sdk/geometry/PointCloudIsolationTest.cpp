#include "ConsolidatePointCloud.h"
#include "ErrorCode.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "PointCloudTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using DIZ::ConsolidatePointCloud;
using DIZ::PointCloud;
using DIZ::Vector3;
using DIZ::ErrorCode::Success;

namespace {

constexpr double kDeg = pctest::kPi / 180.0;

// The points whose value is below the rate, as the point-cloud handler
// collects them.
std::set<int> flagged(const std::vector<float>& values, double rate)
{
    std::set<int> out;
    for (int i = 0; i < int(values.size()); ++i) {
        if (double(values[i]) < rate) {
            out.insert(i);
        }
    }
    return out;
}

std::set<int> asSet(const std::vector<int>& v) { return {v.begin(), v.end()}; }

} // namespace

// A sphere of 3000 points (radius 10) with a detached patch of 30 points
// five radii away and one lone point: with the page's default rate (15 % of 0.25),
// neighbour count and angle, exactly the cluster and the lone point are
// isolated, with or without normals in the cloud.
TEST(PointCloudIsolationTest, FlagsExactlyTheDetachedParts)
{
    for (bool withNormals : {true, false}) {
        SCOPED_TRACE(withNormals);
        PointCloud cloud = pctest::makeSphere(3000, 10.0, Vector3(), true);
        pctest::PlaneShape patch;
        patch.nx = 6;
        patch.ny = 5;
        patch.spacing = 0.5;
        patch.x0 = 50.0;
        patch.normalZ = 1.0;
        pctest::addPlane(cloud, patch);
        cloud.InsertPoint(Vector3(0.0, 0.0, 14.0), Vector3(0, 0, 1));
        if (!withNormals) {
            cloud.SetHasNormal(false);
        }
        DIZ::PointCloudInfo info;
        std::vector<float> values;
        std::vector<int> parts;
        ASSERT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, &info, values, 10, nullptr, 60 * kDeg, &parts),
                  Success);
        ASSERT_EQ(values.size(), size_t(cloud.GetPointCount()));
        std::set<int> expected = asSet(pctest::range(3000, 31));
        EXPECT_EQ(flagged(values, 0.0375), expected);
        // Rate 0 flags nothing; the body's points all have value 1.
        EXPECT_TRUE(flagged(values, 0.0).empty());
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(values[i], 1.0f) << i;
            ASSERT_EQ(parts[i], 0);
        }
        EXPECT_NEAR(values[3000], 30.0 / 3000.0, 1e-6);
        EXPECT_NEAR(values[3030], 1.0 / 3000.0, 1e-6);
        EXPECT_EQ(parts[3000], 1);
        EXPECT_EQ(parts[3030], 2);
        EXPECT_TRUE(info.IsValidFor(cloud));  // the query is left for reuse
    }
}

// A body whose sampling density changes (half of a plane at spacing 1, the
// other half at 2.5) stays one part: links are measured against the local
// spacing, not the densest one.
TEST(PointCloudIsolationTest, SparserAreasStayConnected)
{
    pctest::PlaneShape dense;
    dense.nx = 40;
    dense.ny = 40;
    dense.normalZ = 1.0;
    PointCloud cloud = pctest::makePlane(dense);
    pctest::PlaneShape sparse = dense;
    sparse.spacing = 2.5;
    sparse.nx = 16;
    sparse.ny = 16;
    sparse.x0 = 41.0;
    pctest::addPlane(cloud, sparse);
    std::vector<float> values;
    ASSERT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, nullptr, 60 * kDeg), Success);
    EXPECT_TRUE(flagged(values, 0.25).empty());
}

// The angle limit separates surfaces that meet at a steep angle when the
// cloud has normals; an explicit link length overrides the spacing rule.
TEST(PointCloudIsolationTest, AngleAndLinkLengthLimits)
{
    pctest::PlaneShape floor;
    floor.nx = 30;
    floor.ny = 30;
    floor.normalZ = 1.0;
    PointCloud cloud = pctest::makePlane(floor);
    const int floorCount = cloud.GetPointCount();
    // A small wall of 5 x 5 points standing on the floor's far edge, its
    // normals facing +x.
    for (int j = 1; j <= 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            cloud.InsertPoint(Vector3(29.0, 10.0 + i, double(j)), Vector3(1, 0, 0));
        }
    }
    std::vector<float> values;
    ASSERT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, nullptr, 60 * kDeg), Success);
    EXPECT_EQ(flagged(values, 0.1), asSet(pctest::range(floorCount, 25)));
    ASSERT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, nullptr, pctest::kPi), Success);
    EXPECT_TRUE(flagged(values, 0.1).empty());

    // The same wall lifted to leave a gap of 2 above the floor, facing like
    // the floor: the spacing rule (2.5 x about 1.1) bridges the gap, a link
    // length of 1.5 does not.
    for (int i = floorCount; i < cloud.GetPointCount(); ++i) {
        cloud.SetPointCoord(i, cloud.GetPointCoord(i) + Vector3(0, 0, 1));
        cloud.SetPointNormal(i, Vector3(0, 0, 1));
    }
    ASSERT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, nullptr, 60 * kDeg), Success);
    EXPECT_TRUE(flagged(values, 0.1).empty());
    const double link = 1.5;
    ASSERT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, &link, 60 * kDeg), Success);
    EXPECT_EQ(flagged(values, 0.1), asSet(pctest::range(floorCount, 25)));
}

TEST(PointCloudIsolationTest, RefusesBadArguments)
{
    const PointCloud cloud = pctest::makeSphere(100, 1.0);
    std::vector<float> values{1.0f};
    const double zero = 0.0;
    EXPECT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 0, nullptr, 1.0),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, nullptr, 0.0),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(ConsolidatePointCloud::CalculateIsolation(cloud, nullptr, values, 10, &zero, 1.0),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(ConsolidatePointCloud::CalculateIsolation(PointCloud(), nullptr, values, 10, nullptr, 1.0),
              DIZ::ErrorCode::EmptyInput);
}
