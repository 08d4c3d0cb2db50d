#include "ConsolidatePointCloud.h"
#include "ErrorCode.h"
#include "PointCloud.h"
#include "PointCloudTestShapes.h"

#include <gtest/gtest.h>

#include <set>

using DIZ::ConsolidatePointCloud;
using DIZ::PointCloud;
using DIZ::Vector3;
using DIZ::ErrorCode::Success;

namespace {

struct Split
{
    int first = 0;   // flagged points of the first layer
    int second = 0;  // flagged points of the second layer
};

Split count(const std::vector<int>& flagged, int firstLayerSize)
{
    Split s;
    for (int i : flagged) {
        (i < firstLayerSize ? s.first : s.second)++;
    }
    return s;
}

} // namespace

// Two layers of one surface, 0.4 to 1.2 apart (a second scan that does not
// fit exactly), with and without normals in the cloud: the second layer is
// found, the first is left alone.
TEST(PointCloudOverlapTest, FindsTheSecondLayer)
{
    struct Case
    {
        const char* name;
        double normalZ;     // 0: no normals
        double offset;      // between the layers
        double spacing2;    // spacing of the second layer
        double noise;
        int n2;             // second layer: n2 x n2 points
    };
    const Case cases[] = {
        {"sparser patch, normals", 1.0, 0.5, 1.3, 0.02, 20},
        {"sparser patch, no normals", 0.0, 0.5, 1.3, 0.02, 20},
        {"equal density, full overlap", 1.0, 0.4, 1.0, 0.02, 36},
        {"wide offset, no normals", 0.0, 1.2, 1.0, 0.02, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pctest::PlaneShape a;
        a.nx = 36;
        a.ny = 36;
        a.normalZ = c.normalZ;
        a.noise = c.noise;
        PointCloud cloud = pctest::makePlane(a);
        const int firstSize = cloud.GetPointCount();
        pctest::PlaneShape b = a;
        b.nx = c.n2;
        b.ny = c.n2;
        b.spacing = c.spacing2;
        b.x0 = 3.3;
        b.y0 = 2.7;
        b.height = c.offset;
        b.seed = 2;
        if (c.n2 == 36) {
            b.x0 = 0.5;
            b.y0 = 0.5;
        }
        pctest::addPlane(cloud, b);
        const int secondSize = cloud.GetPointCount() - firstSize;

        std::vector<int> flagged;
        ASSERT_EQ(ConsolidatePointCloud::DetectOverlap(cloud, 2.0, flagged), Success);
        const Split s = count(flagged, firstSize);
        EXPECT_EQ(s.first, 0);
        EXPECT_GE(s.second, secondSize * 9 / 10);
        EXPECT_TRUE(std::is_sorted(flagged.begin(), flagged.end()));
    }
}

// The same on a curved surface: two spheres of the same point count, 0.4
// apart; the later one goes.
TEST(PointCloudOverlapTest, FindsTheSecondLayerOfACurvedSurface)
{
    for (bool normals : {true, false}) {
        SCOPED_TRACE(normals);
        PointCloud cloud = pctest::makeSphere(4000, 10.0, Vector3(), normals);
        const PointCloud outer = pctest::makeSphere(4000, 10.4, Vector3(), normals);
        for (int i = 0; i < outer.GetPointCount(); ++i) {
            cloud.InsertPoint(outer.GetPointCoord(i), outer.GetPointNormal(i));
        }
        std::vector<int> flagged;
        ASSERT_EQ(ConsolidatePointCloud::DetectOverlap(cloud, 1.0, flagged), Success);
        const Split s = count(flagged, 4000);
        EXPECT_EQ(s.first, 0);
        EXPECT_GE(s.second, 3600);
    }
}

// Nothing is an overlap on one layer, however noisy or curved, nor on the
// two sides of a thin wall (opposite normals), nor on layers farther apart
// than the distance.
TEST(PointCloudOverlapTest, SingleLayersGiveNothing)
{
    std::vector<int> flagged{1};
    for (double noise : {0.0, 0.05, 0.15}) {
        pctest::PlaneShape plane;
        plane.nx = 40;
        plane.ny = 40;
        plane.noise = noise;
        ASSERT_EQ(ConsolidatePointCloud::DetectOverlap(pctest::makePlane(plane), 2.0, flagged), Success);
        EXPECT_TRUE(flagged.empty()) << noise;
    }
    for (bool normals : {true, false}) {
        ASSERT_EQ(ConsolidatePointCloud::DetectOverlap(pctest::makeSphere(4000, 10.0, Vector3(), normals), 1.0,
                                                       flagged),
                  Success);
        EXPECT_TRUE(flagged.empty()) << normals;
    }

    // A box: surfaces meeting at right angles are not layers.
    for (bool normals : {true, false}) {
        PointCloud box(normals);
        for (int axis = 0; axis < 3; ++axis) {
            for (double side : {-1.0, 1.0}) {
                for (int i = 0; i < 30; ++i) {
                    for (int j = 0; j < 30; ++j) {
                        double p[3];
                        p[axis] = 7.5 * side;
                        p[(axis + 1) % 3] = -7.25 + 0.5 * i;
                        p[(axis + 2) % 3] = -7.25 + 0.5 * j;
                        Vector3 n;
                        n[axis] = side;
                        box.InsertPoint(Vector3(p[0], p[1], p[2]), n);
                    }
                }
            }
        }
        ASSERT_EQ(ConsolidatePointCloud::DetectOverlap(box, 1.0, flagged), Success);
        EXPECT_TRUE(flagged.empty()) << normals;
    }

    pctest::PlaneShape front;
    front.nx = 30;
    front.ny = 30;
    front.normalZ = 1.0;
    PointCloud wall = pctest::makePlane(front);
    pctest::PlaneShape back = front;
    back.normalZ = -1.0;
    back.height = -0.5;
    pctest::addPlane(wall, back);
    ASSERT_EQ(ConsolidatePointCloud::DetectOverlap(wall, 2.0, flagged), Success);
    EXPECT_TRUE(flagged.empty());

    pctest::PlaneShape far = front;
    far.height = 3.0;
    PointCloud twoFar = pctest::makePlane(front);
    pctest::addPlane(twoFar, far);
    ASSERT_EQ(ConsolidatePointCloud::DetectOverlap(twoFar, 2.0, flagged), Success);
    EXPECT_TRUE(flagged.empty());
}

TEST(PointCloudOverlapTest, RefusesBadDistances)
{
    const PointCloud cloud = pctest::makeSphere(100, 1.0);
    std::vector<int> flagged{3};
    for (double d : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(ConsolidatePointCloud::DetectOverlap(cloud, d, flagged), DIZ::ErrorCode::InvalidArgument);
        EXPECT_TRUE(flagged.empty());
    }
    EXPECT_EQ(ConsolidatePointCloud::DetectOverlap(PointCloud(), 1.0, flagged), DIZ::ErrorCode::EmptyInput);
}
