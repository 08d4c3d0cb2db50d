// Quadric decimation keeping colours, texture coordinates and topology.
#include "ApiProgress.h"
#include "ComputeMeshGeometry.h"
#include "ComputeMeshTopology.h"
#include "ConsolidateMesh.h"
#include "ErrorCode.h"
#include "FillMeshHole.h"
#include "MeshDecimation.h"
#include "MeshTestSupport.h"
#include "TestSupport.h"
#include "TriMeshInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace {

using namespace meshtest;

// Counts the closed boundary loops, so a watertight mesh gives 0 and an open sheet counts its
// outer rim too. EXPECT is needed because ASSERT only works in functions returning void; after a
// failure the count is still returned.
int countLoops(const DIZ::TriMesh& mesh)
{
    DIZ::TriMeshInfo info;
    std::vector<std::vector<int>> loops;
    EXPECT_EQ(DIZ::ComputeMeshTopology::FindTriMeshHoles(mesh, info, nullptr, nullptr, nullptr, false, loops),
              DIZ::ErrorCode::Success);
    return static_cast<int>(loops.size());
}

TEST(MeshDecimation, sphereToTenPercentKeepsShapeColoursAndUvs)
{
    DIZ::TriMesh mesh = makeSphere(5, 1.0, DIZ::Vector3(), true); // 20480 triangles
    const int target = mesh.GetTriangleCount() / 10;
    ASSERT_EQ(DIZ::MeshDecimation::QuadricDecimate(mesh, target), DIZ::ErrorCode::Success);
    EXPECT_LE(mesh.GetTriangleCount(), target);
    // The result may undershoot by one percent at most: for a target of 2048, at least 2028
    // triangles must remain.
    EXPECT_GE(mesh.GetTriangleCount(), target - target / 100);
    EXPECT_TRUE(mesh.CheckConsistency());
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh));
    EXPECT_EQ(countLoops(mesh), 0);
    // In a closed mesh each edge has two triangles, so E = 3F / 2, and Euler's V - E + F = 2 turns
    // into V = F / 2 + 2. With 2048 triangles that is 1026 vertices; leftover unused vertices
    // would break it.
    EXPECT_EQ(mesh.GetVertexCount(), mesh.GetTriangleCount() / 2 + 2); // closed genus 0

    // Colour and UV errors are summed for an average, while the radius keeps its worst case, so a
    // single vertex off the sphere is enough to fail.
    double colourError = 0.0;
    double uvError = 0.0;
    double radiusError = 0.0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const DIZ::Vector3 p = mesh.GetVertexCoord(v);
        const DIZ::Vector3 unit = p.Normalized();
        radiusError = std::max(radiusError, std::abs(p.Length() - 1.0));
        // Vertices may have moved or merged, so the expected colour is worked out from where the
        // vertex is now, not looked up in the input.
        const DIZ::Color4 expected = gradientColor(unit);
        const DIZ::Color4 got = mesh.GetVertexColor(v);
        for (int k = 0; k < 3; ++k) {
            colourError += std::abs(double(got[k]) - double(expected[k]));
        }
        const DIZ::Vector3 uv = mesh.GetVertexTexcoord(v);
        uvError += std::abs(uv.x - (unit.x + 1) / 2) + std::abs(uv.y - (unit.y + 1) / 2);
        // A dot product of at least 0.95 allows the normal to lean about 18 degrees from the true
        // direction.
        ASSERT_NEAR(mesh.GetVertexNormal(v).Dot(unit), 1.0, 0.05);
    }
    EXPECT_LT(colourError / (3.0 * mesh.GetVertexCount()), 2.0); // of 255
    EXPECT_LT(uvError / (2.0 * mesh.GetVertexCount()), 0.005);
    EXPECT_LT(radiusError, 0.01);

    nltest::TempDir dir;
    EXPECT_TRUE(plyRoundTrip(mesh, dir.fileStd("decimated.ply")));
}

TEST(MeshDecimation, planeKeepsItsBorderHolesAndTextureSeam)
{
    const int n = 30;
    DIZ::TriMesh mesh = makeGridWithSeam(n); // 1800 triangles, seam at x = 15
    ASSERT_EQ(DIZ::MeshDecimation::QuadricDecimate(mesh, 300), DIZ::ErrorCode::Success);
    EXPECT_LE(mesh.GetTriangleCount(), 300);
    EXPECT_GE(mesh.GetTriangleCount(), 297);
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh));
    DIZ::Vector3 lo, hi;
    ASSERT_TRUE(mesh.GetBoundingBox(lo, hi));
    // Compared exactly, without tolerance: the border has to keep its full extent, not merely come
    // close to it.
    EXPECT_EQ(lo, DIZ::Vector3(0, 0, 0));
    EXPECT_EQ(hi, DIZ::Vector3(n, n, 0));
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        // Every corner of a triangle in the chart of the triangle's side of
        // the seam, with that chart's mapping of the positions.
        const DIZ::Triangle tri = mesh.GetTriangle(t);
        // A corner on the seam belongs to both charts and cannot tell which side its triangle is
        // on, so the centroid decides.
        const double cx = (mesh.GetVertexCoord(tri[0]).x + mesh.GetVertexCoord(tri[1]).x +
                           mesh.GetVertexCoord(tri[2]).x) / 3.0;
        // Left of x = 15 u equals x / n, right of it x / n + 1. A corner that took its UV from the
        // wrong chart would be off by a whole unit.
        const double expectedOffset = cx < n / 2 ? 0.0 : 1.0;
        for (int k = 0; k < 3; ++k) {
            const DIZ::Vector3 p = mesh.GetVertexCoord(tri[k]);
            const DIZ::Vector3 uv = mesh.GetTriangleTexcoord(t, k);
            EXPECT_NEAR(uv.x - p.x / n, expectedOffset, 1e-4) << t;
            EXPECT_NEAR(uv.y, p.y / n, 1e-4) << t;
        }
    }
    double colourError = 0.0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const DIZ::Vector3 p = mesh.GetVertexCoord(v);
        // Positions from 0 to n are mapped to [-1, 1] before the gradient is evaluated, so x = 15
        // becomes 0.
        const DIZ::Color4 expected = gradientColor(DIZ::Vector3(2.0 * p.x / n - 1.0, 2.0 * p.y / n - 1.0, 0.0));
        for (int k = 0; k < 3; ++k) {
            colourError += std::abs(double(mesh.GetVertexColor(v)[k]) - double(expected[k]));
        }
    }
    EXPECT_LT(colourError / (3.0 * mesh.GetVertexCount()), 2.0);

    DIZ::TriMesh holed = makeGrid(20, {{4, 4, 3}, {12, 5, 2}, {6, 13, 2}});
    ASSERT_EQ(DIZ::MeshDecimation::QuadricDecimate(holed, holed.GetTriangleCount() / 5), DIZ::ErrorCode::Success);
    // Three holes plus the outer border make four loops; fewer would mean that decimation closed
    // or merged some.
    EXPECT_EQ(countLoops(holed), 4);
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(holed));
}

TEST(MeshDecimation, targetAboveCountAndBadArguments)
{
    DIZ::TriMesh mesh = makeSphere(2, 1.0);
    mesh.InsertTriangle(0, 0, 1); // degenerate
    const int count = mesh.GetTriangleCount();
    // The target already equals the count, so nothing has to be reduced, yet the degenerate
    // triangle is still removed. No vertex goes with it, since the sphere uses them all.
    ASSERT_EQ(DIZ::MeshDecimation::QuadricDecimate(mesh, count), DIZ::ErrorCode::Success);
    EXPECT_EQ(mesh.GetTriangleCount(), count - 1);
    EXPECT_EQ(mesh.GetVertexCount(), makeSphere(2, 1.0).GetVertexCount());

    EXPECT_EQ(DIZ::MeshDecimation::QuadricDecimate(mesh, 0), DIZ::ErrorCode::InvalidArgument);
    DIZ::MeshDecimationOptions bad;
    bad.maxNormalDeviationDegrees = 0.0;
    EXPECT_EQ(DIZ::MeshDecimation::QuadricDecimate(mesh, 10, &bad), DIZ::ErrorCode::InvalidArgument);
    DIZ::TriMesh empty;
    EXPECT_EQ(DIZ::MeshDecimation::QuadricDecimate(empty, 10), DIZ::ErrorCode::EmptyInput);
    // The refused calls must leave the mesh as the first, successful call left it.
    EXPECT_EQ(mesh.GetTriangleCount(), count - 1);
}

TEST(MeshDecimation, nonManifoldEdgesStayAndTheRestIsDecimated)
{
    // A grid with a third sheet on one inner edge: that edge's vertices
    // keep their place, the rest of the grid is decimated.
    DIZ::TriMesh mesh = makeGrid(16);
    // A grid of 16 cells has 17 vertices per row, so this is the vertex at (8, 8) and b is its
    // neighbour at (9, 8). The apex stands above the middle of that edge, giving it a third
    // triangle.
    const int a = 8 * 17 + 8;
    const int b = a + 1;
    const int apex = mesh.InsertVertex(DIZ::Vector3(8.5, 8, 3));
    mesh.InsertTriangle(a, b, apex);
    // Saved as positions because decimation renumbers vertices, so a and b mean nothing
    // afterwards.
    const DIZ::Vector3 pa = mesh.GetVertexCoord(a);
    const DIZ::Vector3 pb = mesh.GetVertexCoord(b);
    ASSERT_EQ(DIZ::MeshDecimation::QuadricDecimate(mesh, 100), DIZ::ErrorCode::Success);
    EXPECT_LE(mesh.GetTriangleCount(), 100);
    int found = 0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        found += (mesh.GetVertexCoord(v) == pa || mesh.GetVertexCoord(v) == pb) ? 1 : 0;
    }
    // Exact matches are counted over all vertices, so the total also rises above 2 if one of the
    // two was duplicated.
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(mesh.CheckConsistency());
}

TEST(MeshAlgorithms, reportProgressToTheEnd)
{
    DIZ::EnableApiProgress();
    const DIZ::TriMesh sphere = makeSphere(2, 1.0);
    DIZ::TriMesh holed = makeGrid(8, {{2, 2, 2}});
    DIZ::TriMeshInfo info;
    // The neighbours are cached from the sphere itself. Each operation gets a copy of that sphere,
    // so the cache fits the mesh it is used with.
    info.CacheVertexVertexNeighbors(sphere);
    std::vector<float> values;
    std::vector<std::vector<int>> holes;
    std::map<int, int> vertexMap;
    // Return codes are ignored on purpose of the check: only the final progress value matters
    // here.
    const std::vector<std::function<void(DIZ::TriMesh&)>> ops = {
        [&](DIZ::TriMesh& m) { DIZ::MeshDecimation::QuadricDecimate(m, 100); },
        [&](DIZ::TriMesh& m) { DIZ::ComputeMeshGeometry::LaplaceSmooth(m, true, 0.5); },
        [&](DIZ::TriMesh& m) { DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(m, info, 2, 0.5, {1, 2, 3}); },
        [&](DIZ::TriMesh& m) { DIZ::ComputeMeshGeometry::EnhanceDetail(m, 2.0); },
        [&](DIZ::TriMesh& m) { DIZ::ConsolidateMesh::SmoothGeometry(m, 2, 1.0); },
        [&](DIZ::TriMesh& m) { DIZ::ConsolidateMesh::MakeTriMeshManifold(m, vertexMap); },
        [&](DIZ::TriMesh& m) { DIZ::ComputeMeshTopology::CalculateTriMeshIsolation(m, info, values); },
        [&](DIZ::TriMesh& m) { DIZ::ComputeMeshTopology::IsTriMeshManifold(m); },
        [&](DIZ::TriMesh& m) {
            DIZ::ComputeMeshTopology::FindTriMeshHoles(m, info, nullptr, nullptr, nullptr, true, holes);
        },
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // Most of these operations change their mesh, so each starts from a new copy and the order
        // of the list has no effect on the input.
        DIZ::TriMesh mesh = sphere;
        // Without the reset, the 1.0 left by the previous operation would let one that reports
        // nothing pass.
        DIZ::ResetApiProgress();
        ops[i](mesh);
        EXPECT_DOUBLE_EQ(DIZ::GetApiProgress(), 1.0) << i;
    }
    DIZ::ResetApiProgress();
    // Filling runs apart from the list because the sphere is closed and would give it no hole to
    // work on.
    DIZ::FillMeshHole::FillHoles(holed, nullptr, nullptr, DIZ::FillMeshHoleCurved, nullptr, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(DIZ::GetApiProgress(), 1.0);
}

} // namespace
