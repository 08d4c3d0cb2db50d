// Connected regions grown from seeds in point clouds and meshes.
#include "ConnectedRegion.h"
#include "MeshTestSupport.h"
#include "PointCloudTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two 10 x 10 grids of spacing 1 side by side along x, gap apart: points
// 0..99 and 100..199.
DIZ::PointCloud twoGrids(double gap)
{
    pctest::PlaneShape a;
    a.nx = a.ny = 10;
    DIZ::PointCloud cloud = pctest::makePlane(a);
    pctest::PlaneShape b = a;
    b.x0 = 9.0 + gap;
    pctest::addPlane(cloud, b);
    return cloud;
}

TEST(ConnectedRegion, cloudGrowsOverNeighboursWithinTheRadius)
{
    EXPECT_NEAR(DIZ::ConnectedRegion::GrowthRadius(twoGrids(10.0)), 3.0, 1e-6);

    const std::vector<int> first = pctest::range(0, 100);
    const std::vector<int> second = pctest::range(100, 100);
    struct Case
    {
        const char* name;
        double gap;
        std::vector<int> seeds;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"seed in the first part", 10.0, {5}, first},
        {"seed in the second part", 10.0, {150}, second},
        {"seeds in both, repeated and unordered", 10.0, {150, 5, 5}, concat(first, second)},
        {"gap within the radius joins", 2.5, {5}, concat(first, second)},
        {"gap beyond the radius separates", 3.5, {5}, first},
        {"no seeds", 10.0, {}, {}},
        {"only seeds outside the cloud", 10.0, {-1, 200}, {}},
        {"seeds outside beside a valid one", 10.0, {-1, 200, 150}, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> region = {42};  // stale content is replaced
        DIZ::ConnectedRegion::FromSeeds(twoGrids(c.gap), c.seeds, region);
        EXPECT_EQ(region, c.expected);
    }
}

TEST(ConnectedRegion, cloudNeverJoinsInvalidPoints)
{
    // A line of spacing 1 with invalid points at 3 and 7.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DIZ::PointCloud cloud;
    for (int i = 0; i < 12; ++i) {
        if (i == 3 || i == 7) {
            cloud.InsertPoint(nan, 0.0f, 0.0f);
        } else {
            cloud.InsertPoint(static_cast<float>(i), 0.0f, 0.0f);
        }
    }
    std::vector<int> region;
    DIZ::ConnectedRegion::FromSeeds(cloud, {0}, region);
    EXPECT_EQ(region, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9, 10, 11}));

    DIZ::ConnectedRegion::FromSeeds(cloud, {7}, region);
    EXPECT_TRUE(region.empty());
    DIZ::ConnectedRegion::FromSeeds(cloud, {3, 11}, region);
    EXPECT_EQ(region, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9, 10, 11}));
}

TEST(ConnectedRegion, cloudSpacingSkipsDuplicatedPoints)
{
    // Every point stored twice (a merged scan): the nearest other point of
    // each is its twin at distance 0, which must not shrink the radius.
    const DIZ::PointCloud once = twoGrids(3.5);
    DIZ::PointCloud twice = once;
    for (int i = 0; i < once.GetPointCount(); ++i) {
        twice.InsertPoint(once.GetPointCoord(i));
    }
    EXPECT_NEAR(DIZ::ConnectedRegion::GrowthRadius(twice), 3.0, 1e-6);
    std::vector<int> region;
    DIZ::ConnectedRegion::FromSeeds(twice, {5}, region);
    EXPECT_EQ(region, concat(pctest::range(0, 100), pctest::range(200, 100)));
}

TEST(ConnectedRegion, meshTakesWholePartsOfTheSeedVertices)
{
    // Parts: sphere A (vertices 0..41, triangles 0..79), sphere B (vertices
    // 42..53, triangles 80..99), and vertex 54 used by no triangle.
    DIZ::TriMesh mesh = meshtest::makeSphere(1, 1.0);
    meshtest::append(mesh, meshtest::makeSphere(0, 0.3, DIZ::Vector3(3, 0, 0)));
    mesh.InsertVertex(DIZ::Vector3(5, 5, 5));
    ASSERT_EQ(mesh.GetVertexCount(), 55);
    ASSERT_EQ(mesh.GetTriangleCount(), 100);

    struct Case
    {
        const char* name;
        std::vector<int> seeds;
        std::vector<int> vertices;
        std::vector<int> triangles;
    };
    const std::vector<Case> cases = {
        {"seed in A", {0}, pctest::range(0, 42), pctest::range(0, 80)},
        {"seed in B", {42}, pctest::range(42, 12), pctest::range(80, 20)},
        {"seeds in both, repeated", {50, 1, 1}, pctest::range(0, 54), pctest::range(0, 100)},
        {"seed on the unused vertex", {54}, {}, {}},
        {"no seeds", {}, {}, {}},
        {"only seeds outside the mesh", {-1, 55}, {}, {}},
        {"seeds outside beside a valid one", {55, 43}, pctest::range(42, 12), pctest::range(80, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> vertices = {42};
        std::vector<int> triangles = {42};
        DIZ::ConnectedRegion::FromSeeds(mesh, c.seeds, vertices, &triangles);
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(triangles, c.triangles);
        DIZ::ConnectedRegion::FromSeeds(mesh, c.seeds, vertices);
        EXPECT_EQ(vertices, c.vertices);
    }
}

TEST(ConnectedRegion, meshPartsJoinThroughOneSharedVertex)
{
    // Triangles 0 and 2 touch only in vertex 2 and form one part; triangle 1
    // is a part of its own between them in the triangle order; triangle 3
    // names a vertex the mesh lacks and belongs to no part.
    DIZ::TriMesh mesh;
    for (int v = 0; v < 8; ++v) {
        mesh.InsertVertex(DIZ::Vector3(v, v % 2, 0));
    }
    mesh.InsertTriangle(0, 1, 2);
    mesh.InsertTriangle(5, 6, 7);
    mesh.InsertTriangle(2, 3, 4);
    mesh.GetTriangleList()->push_back(DIZ::Triangle(0, 1, 99));

    std::vector<int> vertices;
    std::vector<int> triangles;
    DIZ::ConnectedRegion::FromSeeds(mesh, {4}, vertices, &triangles);
    EXPECT_EQ(vertices, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(triangles, (std::vector<int>{0, 2}));

    DIZ::ConnectedRegion::FromSeeds(mesh, {6}, vertices, &triangles);
    EXPECT_EQ(vertices, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(triangles, (std::vector<int>{1}));
}

} // namespace
