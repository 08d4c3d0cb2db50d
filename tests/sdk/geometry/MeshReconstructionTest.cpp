#include "ErrorCode.h"
#include "MeshReconstruction.h"
#include "PointCloud.h"
#include "PointCloudTestShapes.h"
#include "ThreadCount.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <gtest/gtest.h>

#include <cmath>

using DIZ::MeshReconstruction;
using DIZ::PointCloud;
using DIZ::TriMesh;
using DIZ::Vector3;
using DIZ::ErrorCode::Success;

namespace {

// Open3D's Poisson runs OpenMP threads that busy-wait between its many
// short parallel loops; on a machine shared with other test programs that
// costs minutes. These tests run it on one thread.
class ThreadCountScope
{
public:
    explicit ThreadCountScope(int count) : m_previous(DIZ::GetThreadCount()) { DIZ::SetThreadCount(count); }
    ~ThreadCountScope() { DIZ::SetThreadCount(m_previous); }

private:
    int m_previous;
};

double area(const TriMesh& mesh)
{
    double sum = 0.0;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        const Vector3 a = mesh.GetVertexCoord(ids[0]);
        sum += 0.5 * (mesh.GetVertexCoord(ids[1]) - a).Cross(mesh.GetVertexCoord(ids[2]) - a).Length();
    }
    return sum;
}

int borderEdges(const TriMesh& mesh)
{
    DIZ::TriMeshInfo info;
    info.CacheEdgeInfos(mesh);
    int count = 0;
    for (int e = 0; e < info.GetEdgeCount(); ++e) {
        count += info.IsBorderEdge(e) ? 1 : 0;
    }
    return count;
}

} // namespace

// A sampled sphere gives a closed surface of the sphere's area, facing
// outwards, with the colours of the two halves where they were; without
// normals in the cloud the same surface comes out.
TEST(MeshReconstructionTest, SphereIsClosedWithItsAreaAndColours)
{
    const ThreadCountScope threads(1);
    const double r = 10.0;
    for (bool withNormals : {true, false}) {
        SCOPED_TRACE(withNormals);
        const PointCloud cloud = pctest::makeSphere(3000, r, Vector3(3, -2, 1), withNormals, true);
        TriMesh mesh;
        ASSERT_EQ(MeshReconstruction::Poisson(cloud, 1.0, 0.0, true, mesh), Success);
        ASSERT_GT(mesh.GetTriangleCount(), 1000);
        EXPECT_NEAR(area(mesh), 4.0 * pctest::kPi * r * r, 0.03 * 4.0 * pctest::kPi * r * r);
        EXPECT_EQ(borderEdges(mesh), 0);
        ASSERT_TRUE(mesh.HasVertexColor());
        ASSERT_TRUE(mesh.HasVertexNormal());
        ASSERT_TRUE(mesh.HasTriangleNormal());
        int wrongColour = 0;
        int inward = 0;
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            const Vector3 d = mesh.GetVertexCoord(v) - Vector3(3, -2, 1);
            const DIZ::Color4 c = mesh.GetVertexColor(v);
            if (d.z > 0.2 * r) {
                wrongColour += (c.r > 200 && c.b < 50) ? 0 : 1;
            } else if (d.z < -0.2 * r) {
                wrongColour += (c.b > 200 && c.r < 50) ? 0 : 1;
            }
            EXPECT_EQ(c.a, 255);
            inward += mesh.GetVertexNormal(v).Dot(d) > 0.0 ? 0 : 1;
        }
        EXPECT_EQ(wrongColour, 0);
        EXPECT_EQ(inward, 0);
    }
}

// An open scan (a plane with a round hole in it) stays open: the surface
// is trimmed where the cloud gives no support. Filling holes up to 5 % of
// the area (through Poisson) closes the hole but keeps the rim.
TEST(MeshReconstructionTest, OpenScanIsTrimmedAndSmallHolesFilled)
{
    const ThreadCountScope threads(1);
    pctest::PlaneShape shape;
    shape.nx = 61;
    shape.ny = 61;
    shape.spacing = 0.5;
    shape.normalZ = 1.0;
    shape.holeRadius = 3.0;
    shape.holeX = 15.0;
    shape.holeY = 15.0;
    const PointCloud cloud = pctest::makePlane(shape);
    const double planeArea = 30.0 * 30.0;
    const double holeArea = pctest::kPi * 9.0;

    TriMesh open;
    ASSERT_EQ(MeshReconstruction::Poisson(cloud, 1.0, 0.0, false, open), Success);
    EXPECT_FALSE(open.HasVertexColor());
    // The rim ends at most a cell (the trimming distance here) beyond the
    // last points.
    const double cell = 30.0 / 32.0;
    EXPECT_GT(area(open), (planeArea - holeArea) * 0.97);
    EXPECT_LT(area(open), (30.0 + 2.0 * cell) * (30.0 + 2.0 * cell) - holeArea * 0.25);
    // Nothing of the surface strays from the plane.
    for (int v = 0; v < open.GetVertexCount(); ++v) {
        ASSERT_LT(std::fabs(open.GetVertexCoord(v).z), 1.0);
    }
    const int openBorder = borderEdges(open);
    EXPECT_GT(openBorder, 0);
    double holeGap = 1e9;  // distance from the hole's centre to the nearest vertex
    for (int v = 0; v < open.GetVertexCount(); ++v) {
        holeGap = std::min(holeGap, (open.GetVertexCoord(v) - Vector3(15, 15, 0)).Length());
    }
    EXPECT_GT(holeGap, 1.5);

    TriMesh filled;
    ASSERT_EQ(MeshReconstruction::Poisson(cloud, 1.0, 0.05, false, filled), Success);
    EXPECT_GT(borderEdges(filled), 0);           // the rim stays
    EXPECT_LT(borderEdges(filled), openBorder);  // the hole is gone
    EXPECT_NEAR(area(filled), planeArea, 0.03 * planeArea);
}

TEST(MeshReconstructionTest, RefusesBadInput)
{
    const PointCloud cloud = pctest::makeSphere(200, 1.0);
    TriMesh mesh;
    mesh.InsertVertex(Vector3(1, 2, 3));
    EXPECT_EQ(MeshReconstruction::Poisson(cloud, std::nan(""), 0.0, false, mesh), DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(MeshReconstruction::Poisson(cloud, 2.0, -0.1, false, mesh), DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(MeshReconstruction::Poisson(pctest::makeSphere(9, 1.0), 2.0, 0.0, false, mesh),
              DIZ::ErrorCode::EmptyInput);
}

// The recommended level follows log2(s / pitch) - 4, cut to two decimals:
// extents (100, 50, 20) at pitch 0.1 give 5.96; (100, 20, 10) give 5.22
// (s = 3 x 20); then clamped.
TEST(MeshReconstructionTest, RecommendedLevel)
{
    auto box = [](double a, double b, double c) {
        PointCloud cloud;
        for (int i = 0; i < 8; ++i) {
            cloud.InsertPoint(Vector3(i & 1 ? a : 0.0, i & 2 ? b : 0.0, i & 4 ? c : 0.0));
        }
        return cloud;
    };
    EXPECT_DOUBLE_EQ(MeshReconstruction::RecommendLevel(box(100, 50, 20), 0.1, 5, 1, 7), 5.96);
    EXPECT_DOUBLE_EQ(MeshReconstruction::RecommendLevel(box(20, 100, 10), 0.1, 5, 1, 7), 5.22);
    EXPECT_DOUBLE_EQ(MeshReconstruction::RecommendLevel(box(100, 50, 20), 0.001, 5, 1, 7), 7.0);
    EXPECT_DOUBLE_EQ(MeshReconstruction::RecommendLevel(box(100, 50, 20), 50.0, 5, 1, 7), 1.0);
    EXPECT_DOUBLE_EQ(MeshReconstruction::RecommendLevel(PointCloud(), 0.1, 5, 1, 7), 5.0);
    // Without a density the spacing of the cloud is measured (edges of 1).
    pctest::PlaneShape shape;
    shape.nx = 33;
    shape.ny = 33;
    const double level = MeshReconstruction::RecommendLevel(pctest::makePlane(shape), 0.0, 5, -5, 7);
    EXPECT_NEAR(level, std::log2(32.0 / 1.08) - 4.0, 0.05);
}
