// Manifold test and repair of meshes.
#include "ComputeMeshTopology.h"
#include "ConsolidateMesh.h"
#include "FillMeshHole.h"
#include "MeshDecimation.h"
#include "TriMeshInfo.h"
#include "ErrorCode.h"
#include "MeshTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <random>

namespace {

using namespace meshtest;

DIZ::TriMesh fromLists(const std::vector<DIZ::Vector3>& points, const std::vector<DIZ::Triangle>& triangles)
{
    DIZ::TriMesh mesh(true, true, true);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Texture coordinates grow with the index, so they differ from vertex to vertex and a copy
        // that took its data from the wrong vertex would show up.
        mesh.InsertVertex(points[i], DIZ::Vector3(0, 0, 1), gradientColor(points[i] * 0.5),
                          DIZ::Vector3(0.1 * i, 0.05 * i, 0));
    }
    for (const DIZ::Triangle& t : triangles) {
        mesh.InsertTriangle(t);
    }
    return mesh;
}

// Corner texture coordinates equal to the vertex ones (so that flips can be
// checked), triangle colours by index.
void addCornerData(DIZ::TriMesh& mesh)
{
    mesh.SetHasTriangleTexCoord(true);
    mesh.SetHasTriangleColor(true);
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            mesh.SetTriangleTexcoord(t, k, mesh.GetVertexTexcoord(mesh.GetTriangle(t)[k]));
        }
        // The cast wraps at 256, so in a mesh of 320 triangles number 256 has the same colour as
        // number 0.
        mesh.SetTriangleColor(t, DIZ::Color4(std::uint8_t(t), 1, 2));
    }
}

// One row of the repair test: how to build the mesh, what the manifold check must report about it,
// and what size it must have after the repair.
struct ManifoldCase
{
    const char* name;
    std::function<DIZ::TriMesh()> make;
    bool manifold;
    // A flat list with two ids for each edge, smaller id first: {5, 6, 5, 10} stands for the edges
    // 5-6 and 5-10.
    std::vector<int> badEdges;    // vertex pairs
    std::vector<int> badVertices;
    int trianglesAfterRepair;
    int copiesAfterRepair;        // vertex copies appended
};

// GoogleTest finds this overload by argument lookup and prints the case name in its messages in
// place of the raw bytes.
void PrintTo(const ManifoldCase& c, std::ostream* os)
{
    *os << c.name;
}

DIZ::TriMesh bowTie()
{
    // The triangles meet in vertex 0 and share no edge, so the fault is in the vertex and the list
    // of bad edges stays empty.
    return fromLists({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}});
}

DIZ::TriMesh book()
{
    // Three sheets on the edge 0-1.
    return fromLists({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
}

DIZ::TriMesh gridWithDuplicates()
{
    DIZ::TriMesh mesh = makeGrid(3);
    // The copy runs along its edges in the same direction as the original, so even the two on the
    // rim, 2-3 and 3-7, are bad.
    mesh.InsertTriangle(mesh.GetTriangle(4));
    const DIZ::Triangle t = mesh.GetTriangle(7);
    // Edges 4-9 and 8-9 now have three triangles each. Edge 4-8 is on the rim, where the original
    // and the reversed copy run in opposite directions like proper neighbours, so it is missing
    // from the expected list.
    mesh.InsertTriangle(t[2], t[1], t[0]); // reversed copy
    return mesh;
}

DIZ::TriMesh gridWithFlippedTriangle()
{
    DIZ::TriMesh mesh = makeGrid(3);
    addCornerData(mesh);
    const DIZ::Triangle t = mesh.GetTriangle(8);
    // Both coordinates are read before either is written, and they are swapped along with the ids
    // so that each one stays with its vertex. Triangle 8 lies inside the grid, so all three of its
    // edges clash with a neighbour.
    const DIZ::Vector3 uv1 = mesh.GetTriangleTexcoord(8, 1);
    const DIZ::Vector3 uv2 = mesh.GetTriangleTexcoord(8, 2);
    mesh.SetTriangleVertexIds(8, t[0], t[2], t[1]);
    mesh.SetTriangleTexcoord(8, 1, uv2);
    mesh.SetTriangleTexcoord(8, 2, uv1);
    return mesh;
}

class ManifoldFixtures : public ::testing::TestWithParam<ManifoldCase>
{
};

TEST_P(ManifoldFixtures, detectsAndRepairsKeepingAttributes)
{
    const ManifoldCase& c = GetParam();
    DIZ::TriMesh mesh = c.make();
    addCornerData(mesh);
    std::vector<int> edges;
    std::vector<int> vertices;
    EXPECT_EQ(DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh, &edges, &vertices), c.manifold);
    EXPECT_EQ(edges, c.badEdges);
    EXPECT_EQ(vertices, c.badVertices);

    const DIZ::TriMesh before = mesh;
    // The made-up entry must be gone after the call, or the size check against copiesAfterRepair
    // fails.
    std::map<int, int> vertexMap = {{99, 99}};
    std::vector<int> triangleMap;
    ASSERT_EQ(DIZ::ConsolidateMesh::MakeTriMeshManifold(mesh, vertexMap, &triangleMap), DIZ::ErrorCode::Success);
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh));
    EXPECT_TRUE(mesh.CheckConsistency());
    EXPECT_EQ(mesh.GetTriangleCount(), c.trianglesAfterRepair);
    EXPECT_EQ(mesh.GetVertexCount(), before.GetVertexCount() + c.copiesAfterRepair);
    EXPECT_EQ(static_cast<int>(vertexMap.size()), c.copiesAfterRepair);
    ASSERT_EQ(triangleMap.size(), static_cast<std::size_t>(before.GetTriangleCount()));

    // Kept vertices keep every attribute; copies carry their source's.
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        // Old vertices keep their index and copies come after them; vertexMap leads from a copy to
        // its source. In the bow-tie the five old vertices are followed by copy 5, which maps to
        // 0. A copy without an entry makes at() throw and the test fail.
        const int src = v < before.GetVertexCount() ? v : vertexMap.at(v);
        ASSERT_EQ(mesh.GetVertexCoord(v), before.GetVertexCoord(src));
        ASSERT_EQ(mesh.GetVertexColor(v), before.GetVertexColor(src));
        ASSERT_EQ(mesh.GetVertexTexcoord(v), before.GetVertexTexcoord(src));
        ASSERT_EQ(mesh.GetVertexNormal(v), before.GetVertexNormal(src));
    }
    // Surviving triangles keep their colour and their corner data stays
    // with its vertex (also after a flip).
    for (int old = 0; old < before.GetTriangleCount(); ++old) {
        const int t = triangleMap[old];
        // triangleMap is indexed by the old triangle, and a negative entry means that the repair
        // dropped it, as with the duplicated faces.
        if (t < 0) {
            continue;
        }
        EXPECT_EQ(mesh.GetTriangleColor(t), before.GetTriangleColor(old));
        for (int k = 0; k < 3; ++k) {
            const int v = mesh.GetTriangle(t)[k];
            const int src = v < before.GetVertexCount() ? v : vertexMap.at(v);
            // addCornerData gave each corner the coordinate of its vertex, so the old vertex data
            // is the right reference even where a flip changed the corner order or a copy replaced
            // the vertex.
            EXPECT_EQ(mesh.GetTriangleTexcoord(t, k), before.GetVertexTexcoord(src));
        }
    }

    nltest::TempDir dir;
    EXPECT_TRUE(plyRoundTrip(mesh, dir.fileStd("repaired.ply")));
}

// The book's two copies are new versions of vertices 0 and 1, which free one of the three sheets
// from the shared edge. The duplicated grid goes from 20 triangles back to 18. The last argument
// uses the case names as test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ManifoldFixtures,
    ::testing::Values(ManifoldCase{"closedSphere", [] { return makeSphere(2, 1.0); }, true, {}, {}, 320, 0},
                      ManifoldCase{"bowTie", bowTie, false, {}, {0}, 2, 1},
                      ManifoldCase{"book", book, false, {0, 1}, {}, 3, 2},
                      ManifoldCase{"duplicatedFaces", gridWithDuplicates, false, {2, 3, 2, 7, 3, 7, 4, 9, 8, 9}, {}, 18, 0},
                      ManifoldCase{"flippedTriangle", gridWithFlippedTriangle, false, {5, 6, 5, 10, 6, 10}, {}, 18, 0}),
    [](const ::testing::TestParamInfo<ManifoldCase>& info) { return std::string(info.param.name); });

TEST(MeshManifold, orientsAPartToItsMajorityAndRejectsBadInput)
{
    DIZ::TriMesh mesh = gridWithFlippedTriangle();
    std::map<int, int> vertexMap;
    ASSERT_EQ(DIZ::ConsolidateMesh::MakeTriMeshManifold(mesh, vertexMap), DIZ::ErrorCode::Success);
    const DIZ::TriMesh reference = makeGrid(3);
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        // Same winding as the untouched grid (rotation of the ids allowed).
        const DIZ::Triangle a = mesh.GetTriangle(t);
        // The same index can be used in both meshes because the repair removes no triangle from
        // this grid.
        const DIZ::Triangle b = reference.GetTriangle(t);
        // The three rotations of a triangle keep its winding: 5, 6, 10 matches 6, 10, 5 and 10, 5,
        // 6. A triangle left flipped, such as 5, 10, 6, matches none of them.
        const bool same = (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) ||
                          (a[0] == b[1] && a[1] == b[2] && a[2] == b[0]) ||
                          (a[0] == b[2] && a[1] == b[0] && a[2] == b[1]);
        EXPECT_TRUE(same) << t;
    }

    DIZ::TriMesh bad = bowTie();
    bad.InsertTriangle(1, 1, 2); // repeated corner
    EXPECT_FALSE(DIZ::ComputeMeshTopology::IsTriMeshManifold(bad));
    std::vector<int> triangleMap;
    ASSERT_EQ(DIZ::ConsolidateMesh::MakeTriMeshManifold(bad, vertexMap, &triangleMap), DIZ::ErrorCode::Success);
    // The degenerate triangle is dropped and the two before it keep their numbers.
    EXPECT_EQ(triangleMap, (std::vector<int>{0, 1, -1}));

    DIZ::TriMesh inconsistent = bowTie();
    inconsistent.GetVertexColorList()->clear();
    EXPECT_EQ(DIZ::ConsolidateMesh::MakeTriMeshManifold(inconsistent, vertexMap), DIZ::ErrorCode::InconsistentData);
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(DIZ::TriMesh()));
}

TEST(MeshManifold, randomSoupsAlwaysBecomeManifoldAndStayUsable)
{
    // Random triangles over few vertices: every kind of non-manifold edge
    // and vertex, repeated and reversed triangles. The repair must always
    // succeed; holes, hole filling and decimation must then run cleanly.
    for (unsigned seed = 1; seed <= 25; ++seed) {
        // A generator of its own for each round, so a failing seed printed in the message can be
        // run again by itself.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, 19);
        std::uniform_real_distribution<double> coord(-1.0, 1.0);
        DIZ::TriMesh mesh(true, true, true);
        for (int i = 0; i < 20; ++i) {
            const DIZ::Vector3 p(coord(rng), coord(rng), coord(rng));
            mesh.InsertVertex(p, p.Normalized(), gradientColor(p), DIZ::Vector3(0.05 * i, 0, 0));
        }
        for (int t = 0; t < 50; ++t) {
            // With 150 corners on 20 vertices, each vertex is used about seven times. The picks
            // are independent, so a triangle can also name the same vertex twice.
            mesh.InsertTriangle(pick(rng), pick(rng), pick(rng));
        }
        addCornerData(mesh);
        const DIZ::TriMesh before = mesh;
        std::map<int, int> vertexMap;
        ASSERT_EQ(DIZ::ConsolidateMesh::MakeTriMeshManifold(mesh, vertexMap), DIZ::ErrorCode::Success) << seed;
        ASSERT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh)) << seed;
        ASSERT_TRUE(mesh.CheckConsistency());
        for (const auto& kv : vertexMap) {
            ASSERT_EQ(mesh.GetVertexColor(kv.first), before.GetVertexColor(kv.second));
        }

        DIZ::TriMeshInfo info;
        std::vector<std::vector<int>> holes;
        ASSERT_EQ(DIZ::ComputeMeshTopology::FindTriMeshHoles(mesh, info, nullptr, nullptr, nullptr, false, holes),
                  DIZ::ErrorCode::Success);
        // Filling works on a copy, so the decimation further down starts from the repaired mesh
        // and does not depend on how the filling went.
        DIZ::TriMesh filled = mesh;
        DIZ::FillMeshHoleReport report;
        const int code = DIZ::FillMeshHole::FillHoles(filled, nullptr, nullptr, DIZ::FillMeshHoleCurved, nullptr,
                                                      nullptr, nullptr, &report);
        // Some of these tangled loops may have no valid patch, so Failed is accepted too. Whatever
        // the code, each hole must be counted as either filled or failed and the mesh must stay
        // consistent.
        EXPECT_TRUE(code == DIZ::ErrorCode::Success || code == DIZ::ErrorCode::Failed) << seed;
        EXPECT_EQ(report.filledCount + report.failedCount, report.holeCount);
        EXPECT_TRUE(filled.CheckConsistency());
        DIZ::TriMesh decimated = mesh;
        // Aims at half the triangles; max() keeps the target at 1 or more, since the integer
        // division gives 0 for a single triangle.
        ASSERT_EQ(DIZ::MeshDecimation::QuadricDecimate(decimated, std::max(1, mesh.GetTriangleCount() / 2)),
                  DIZ::ErrorCode::Success);
        EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(decimated)) << seed;
    }
}

} // namespace
