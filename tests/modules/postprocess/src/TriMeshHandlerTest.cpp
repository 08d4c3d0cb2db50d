/*
 * Runs the mesh handler against small generated spheres and grids whose counts and indices can be
 * worked out by hand. Most operations read an input mesh and hand back a new one through an output
 * pointer; local smoothing, manifold repair and the bottom placement change the mesh they are
 * given. The tests therefore compare the input with an earlier copy, and preset the outputs to see
 * whether a failure leaves them alone or clears them. Which of the two happens depends on the
 * operation and the kind of failure. Local smoothing also needs a call to initNNQuery on the same
 * mesh beforehand.
 */
#include "ITriMeshHandler.h"
#include "PostProcessFixtures.h"

#include "ComputeMeshTopology.h"
#include "FillMeshHole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

using CloudPtr = std::shared_ptr<DIZ::PointCloud>;
using MeshPtr = std::shared_ptr<DIZ::TriMesh>;

// Compares the contents of the vertex, triangle and vertex colour lists by exact equality. Normals
// are left out, so a change to them alone goes unnoticed.
bool sameMesh(const DIZ::TriMesh& a, const DIZ::TriMesh& b)
{
    return *a.GetVertexList() == *b.GetVertexList() && *a.GetTriangleList() == *b.GetTriangleList() &&
           *a.GetVertexColorList() == *b.GetVertexColorList();
}

// Scales each vertex by a factor between 0.99 and 1.01, which moves it along its radius by up to
// 0.1 on the sphere of radius 10. The fixed seed gives the same mesh on each call, so the
// comparisons between smoothed and unsmoothed meshes are repeatable.
MeshPtr noisySphere(int subdivisions)
{
    MeshPtr mesh = pptest::icosphere(subdivisions);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        const DIZ::Vector3 p = mesh->GetVertexCoord(v);
        mesh->SetVertexCoord(v, p * (1.0 + jitter(rng) / 10.0));
    }
    mesh->UpdateNormal();
    return mesh;
}

// Mean distance of the vertices from the ideal surface. It holds only for spheres around the
// origin with radius 10, the default of icosphere, and the mesh needs at least one vertex for the
// division.
double radialError(const DIZ::TriMesh& mesh)
{
    double sum = 0.0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        sum += std::abs(mesh.GetVertexCoord(v).Length() - 10.0);
    }
    return sum / mesh.GetVertexCount();
}

// GoogleTest builds a new fixture for each test, so the factory is asked for a handler each time.
// The local smoothing test counts on receiving one that has no topology cached yet.
class TriMeshHandlerTest : public ::testing::Test
{
protected:
    std::shared_ptr<nl::ITriMeshHandler> handler = nl::createTriMeshHandler();
};

TEST_F(TriMeshHandlerTest, MissingMeshFailsAndLeavesOutputsAlone)
{
    // The outputs start with recognisable contents, so that a write or a reset by a refused call
    // shows.
    const MeshPtr sentinel = pptest::gridMesh(3, false, false);
    const CloudPtr cloudSentinel = std::make_shared<DIZ::PointCloud>();
    MeshPtr out = sentinel;
    CloudPtr cloudOut = cloudSentinel;
    std::set<int> ids{42};
    std::vector<std::vector<int>> holes{{1, 2, 3}};
    const nl::TriMeshSmoothParam param{0.5, 2};
    // One signature for all operations lets a single loop check them. The remaining arguments are
    // plausible values, which leaves the null mesh as the reason for the failure.
    const std::function<nl::NlResult(nl::ITriMeshHandler&)> ops[] = {
        [&](auto& h) { return h.simplify(nullptr, 10, out); },
        [&](auto& h) { return h.detectIsolation(nullptr, 0.5f, ids); },
        [&](auto& h) { return h.laplaceSmooth(nullptr, 0.5, out); },
        [&](auto& h) { return h.smoothGeometry(nullptr, param, out); },
        [&](auto& h) { return h.localSmooth(nullptr, param, {0, 1}); },
        [&](auto& h) { return h.initNNQuery(nullptr); },
        [&](auto& h) { return h.deleteVertices(nullptr, {0}, out); },
        [&](auto& h) { return h.deleteTriangles(nullptr, {0}, out); },
        [&](auto& h) { return h.sharpen(nullptr, 2.0f, out); },
        [&](auto& h) { return h.detectHoles(nullptr, holes, true); },
        [&](auto& h) { return h.fillHoles(nullptr, 1, {{1, 2, 3}}, out); },
        [&](auto& h) { return h.extractPointCloud(nullptr, cloudOut); },
        [&](auto& h) { return h.repairManifold(nullptr); },
        [&](auto& h) { return h.moveBottomCenterTo(nullptr, DIZ::Vector3()); },
    };
    // The outputs are not restored between rounds: once an operation has changed one, the later
    // rounds report it too, so the lowest index names the culprit.
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        EXPECT_EQ(ops[i](*handler), nl::FAILED) << "operation " << i;
        EXPECT_EQ(out, sentinel) << "operation " << i;
        EXPECT_EQ(cloudOut, cloudSentinel) << "operation " << i;
        EXPECT_EQ(ids, std::set<int>{42}) << "operation " << i;
        EXPECT_EQ(holes.size(), 1u) << "operation " << i;
    }
    EXPECT_EQ(handler->bottomCenter(nullptr), DIZ::Vector3());
}

TEST_F(TriMeshHandlerTest, SimplifyDecimatesACopyUpToTheTriangleCount)
{
    const MeshPtr mesh = pptest::icosphere(3); // 1280 triangles
    const DIZ::TriMesh before = *mesh;
    struct Case
    {
        int target;
        nl::NlResult result;
    };
    // The present count of 1280 is still a valid target and 1281 is the first one too large. A
    // target of 0 gets the general failure instead of the code for a count too large.
    const Case cases[] = {
        {300, nl::SUCCESS}, {1280, nl::SUCCESS}, {1281, nl::TARGET_TRIANGLE_COUNT_TOO_LARGE}, {0, nl::FAILED}};
    for (const Case& c : cases) {
        // Starts non-null, so that the null found after a refused target proves the handler
        // cleared it.
        MeshPtr out = pptest::gridMesh(2, false, false);
        EXPECT_EQ(handler->simplify(mesh, c.target, out), c.result) << c.target;
        if (c.result == nl::SUCCESS) {
            ASSERT_TRUE(out);
            EXPECT_LE(out->GetTriangleCount(), c.target);
            // One below the target is accepted. A closed triangle mesh has an even number of
            // triangles, since 3 x triangles = 2 x edges, so an odd target could not be met
            // exactly.
            EXPECT_GE(out->GetTriangleCount(), c.target - 1);
            EXPECT_TRUE(out->HasVertexNormal() && out->HasTriangleNormal());
            EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(*out));
        } else {
            EXPECT_FALSE(out) << c.target;
        }
    }
    EXPECT_TRUE(sameMesh(*mesh, before));
}

TEST_F(TriMeshHandlerTest, DetectIsolationGivesTrianglesNotVertices)
{
    const MeshPtr mesh = pptest::icosphere(2);
    // The sphere has 20 x 16 = 320 triangles and 162 vertices, so the fan owns triangles 320 to
    // 322 but vertices 162 to 166. The two ranges do not overlap, and a result given in vertex ids
    // would fail.
    const int fan = pptest::addFan(*mesh, DIZ::Vector3(50, 0, 0)); // 5 vertices, 3 triangles
    std::set<int> triangles;
    ASSERT_EQ(handler->detectIsolation(mesh, 0.1f, triangles), nl::SUCCESS);
    EXPECT_EQ(triangles, (std::set<int>{fan, fan + 1, fan + 2}));

    // The set still holds the fan's triangles here; finding nothing must empty it.
    EXPECT_EQ(handler->detectIsolation(pptest::icosphere(2), 0.5f, triangles), nl::NO_DATA_DETECTED);
    EXPECT_TRUE(triangles.empty());
}

TEST_F(TriMeshHandlerTest, SmoothingAndSharpeningWorkOnCopies)
{
    const MeshPtr mesh = noisySphere(3);
    const DIZ::TriMesh before = *mesh;
    MeshPtr out;

    ASSERT_EQ(handler->laplaceSmooth(mesh, 0.5, out), nl::SUCCESS);
    EXPECT_LT(radialError(*out), radialError(*mesh));
    ASSERT_EQ(handler->smoothGeometry(mesh, nl::TriMeshSmoothParam{0.5, 3}, out), nl::SUCCESS);
    EXPECT_LT(radialError(*out), radialError(*mesh));
    // Sharpening amplifies the noise, so the error has to grow where smoothing made it shrink.
    ASSERT_EQ(handler->sharpen(mesh, 2.0f, out), nl::SUCCESS);
    EXPECT_GT(radialError(*out), radialError(*mesh));
    EXPECT_TRUE(sameMesh(*mesh, before));

    // Parameters the library refuses: failures with no output.
    EXPECT_EQ(handler->laplaceSmooth(mesh, 0.0, out), nl::FAILED);
    EXPECT_FALSE(out);
    // Points out at a mesh again, as the failure before has just cleared it; otherwise the next
    // check for null would prove nothing. Only the pointer is reset by the handler, not the mesh
    // behind it.
    out = mesh;
    EXPECT_EQ(handler->smoothGeometry(mesh, nl::TriMeshSmoothParam{0.5, 0}, out), nl::FAILED);
    EXPECT_FALSE(out);
    out = mesh;
    EXPECT_EQ(handler->sharpen(mesh, -1.0f, out), nl::FAILED);
    EXPECT_FALSE(out);
}

TEST_F(TriMeshHandlerTest, LocalSmoothNeedsTheTopologyCachedForThatMesh)
{
    const nl::TriMeshSmoothParam param{1.0, 5};
    const MeshPtr mesh = noisySphere(3);
    // Equal in content but a separate object. It shows that the cache belongs to one mesh object,
    // and it later serves as the record of the original positions.
    const MeshPtr other = std::make_shared<DIZ::TriMesh>(*mesh);
    const std::vector<int> listed{20, 21, 22};

    EXPECT_EQ(handler->localSmooth(mesh, param, listed), nl::FAILED) << "before any cache";
    ASSERT_EQ(handler->initNNQuery(other), nl::SUCCESS);
    EXPECT_EQ(handler->localSmooth(mesh, param, listed), nl::FAILED) << "cache of another mesh";
    ASSERT_EQ(handler->initNNQuery(mesh), nl::SUCCESS);
    // The first id is valid and the second is one past the end. The comparison below shows that
    // vertex 20 was not moved before the bad id was found.
    EXPECT_EQ(handler->localSmooth(mesh, param, {20, mesh->GetVertexCount()}), nl::FAILED) << "id outside";
    EXPECT_TRUE(sameMesh(*mesh, *other));

    // This call moves vertices of the mesh itself; there is no output mesh. The loop below expects
    // the three listed vertices to move and their neighbours to stay exactly where they were.
    ASSERT_EQ(handler->localSmooth(mesh, param, listed), nl::SUCCESS);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        const bool isListed = v >= 20 && v <= 22;
        EXPECT_EQ(mesh->GetVertexCoord(v) != other->GetVertexCoord(v), isListed) << v;
    }
    // Normals follow the moved vertices.
    DIZ::TriMesh fresh = *mesh;
    // Recomputes the normals on a copy, so that the mesh under test keeps those the handler left,
    // and the two can be compared.
    fresh.UpdateNormal();
    for (int v : listed) {
        const DIZ::Vector3 a = mesh->GetVertexNormal(v), b = fresh.GetVertexNormal(v);
        EXPECT_NEAR((a - b).Length(), 0.0, 1e-5) << v;
    }

    // The object is the same but has grown by five vertices and three triangles, so the cached
    // topology no longer describes it.
    pptest::addFan(*mesh, DIZ::Vector3(50, 0, 0));
    EXPECT_EQ(handler->localSmooth(mesh, param, listed), nl::FAILED) << "mesh changed since the cache";
}

TEST_F(TriMeshHandlerTest, DeleteVerticesAndTrianglesCheckTheirIds)
{
    const MeshPtr mesh = pptest::gridMesh(4, false, true); // 16 vertices, 18 triangles
    const DIZ::TriMesh before = *mesh;
    const MeshPtr sentinel = pptest::gridMesh(2, false, false);
    MeshPtr out = sentinel;
    EXPECT_EQ(handler->deleteVertices(mesh, {}, out), nl::FAILED);
    EXPECT_EQ(handler->deleteTriangles(mesh, {}, out), nl::FAILED);
    // Ids run from 0 to 15 for vertices and 0 to 17 for triangles, so 16 here and 18 below are the
    // first ones outside. The list {-1, 2} shows that one bad id refuses the whole request.
    EXPECT_EQ(handler->deleteVertices(mesh, {16}, out), nl::FAILED);
    EXPECT_EQ(handler->deleteTriangles(mesh, {-1, 2}, out), nl::FAILED);
    EXPECT_EQ(handler->deleteTriangles(mesh, {18}, out), nl::FAILED);
    EXPECT_EQ(out, sentinel);

    ASSERT_EQ(handler->deleteVertices(mesh, {0}, out), nl::SUCCESS);
    EXPECT_EQ(out->GetVertexCount(), 15);
    EXPECT_EQ(out->GetTriangleCount(), 16); // the corner vertex had two triangles
    // Triangles 0 and 1 are (0, 1, 5) and (0, 5, 4), the two that use vertex 0. Deleting them must
    // therefore give the same counts as deleting that vertex: 16 triangles and 15 vertices.
    ASSERT_EQ(handler->deleteTriangles(mesh, {0, 1}, out), nl::SUCCESS);
    EXPECT_EQ(out->GetTriangleCount(), 16);
    EXPECT_EQ(out->GetVertexCount(), 15); // the corner vertex became an orphan
    EXPECT_TRUE(out->HasVertexColor());
    EXPECT_TRUE(sameMesh(*mesh, before));
}

TEST_F(TriMeshHandlerTest, DetectHolesResults)
{
    std::vector<std::vector<int>> holes{{7}};
    // A mesh that has a vertex but no triangle already counts as empty. The preset hole list must
    // come back cleared.
    const MeshPtr noTriangles = std::make_shared<DIZ::TriMesh>();
    noTriangles->InsertVertex(DIZ::Vector3(1, 2, 3));
    EXPECT_EQ(handler->detectHoles(noTriangles, holes, false), nl::MESH_EMPTY);
    EXPECT_TRUE(holes.empty());

    EXPECT_EQ(handler->detectHoles(pptest::icosphere(2), holes, false), nl::NO_HOLES_DETECTED);

    // The missing quads lie around vertex 40, in columns and rows 3 to 5. Their border has 8
    // vertices, while the outer border has 32, so the size tells which loop was reported.
    const MeshPtr holed = pptest::gridMesh(9, true, false);
    ASSERT_EQ(handler->detectHoles(holed, holes, false), nl::SUCCESS);
    ASSERT_EQ(holes.size(), 1u) << "the outer border is no hole";
    EXPECT_EQ(holes[0].size(), 8u);

    // Repair first: a duplicated triangle makes the mesh non-manifold; it is
    // repaired in place and the hole is still found.
    holed->InsertTriangle(0, 1, 10);
    holed->UpdateNormal();
    ASSERT_FALSE(DIZ::ComputeMeshTopology::IsTriMeshManifold(*holed));
    ASSERT_EQ(handler->detectHoles(holed, holes, true), nl::SUCCESS);
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(*holed));
    EXPECT_EQ(holes.size(), 1u);
}

TEST_F(TriMeshHandlerTest, FillHolesFillsACopyAndColoursNewVertices)
{
    const MeshPtr mesh = pptest::gridMesh(9, true, true);
    const DIZ::TriMesh before = *mesh;
    std::vector<std::vector<int>> holes;
    ASSERT_EQ(handler->detectHoles(mesh, holes, false), nl::SUCCESS);

    const MeshPtr sentinel = pptest::gridMesh(2, false, false);
    MeshPtr out = sentinel;
    EXPECT_EQ(handler->fillHoles(mesh, DIZ::FillMeshHoleCurved, {}, out), nl::FAILED);
    // The mesh has 9 x 9 = 81 vertices, so 81 is the first id outside. Refused lists leave the
    // output as it was.
    EXPECT_EQ(handler->fillHoles(mesh, DIZ::FillMeshHoleCurved, {{0, 81}}, out), nl::FAILED);
    EXPECT_EQ(out, sentinel);

    for (int type : {DIZ::FillMeshHoleFlat, DIZ::FillMeshHoleCurved, DIZ::FillMeshHoleTriangulate}) {
        ASSERT_EQ(handler->fillHoles(mesh, type, holes, out), nl::SUCCESS) << type;
        ASSERT_TRUE(out);
        EXPECT_GT(out->GetTriangleCount(), mesh->GetTriangleCount()) << type;
        std::vector<std::vector<int>> left;
        // A second detection on the result shows that the hole is closed, which the larger
        // triangle count alone would not.
        EXPECT_EQ(handler->detectHoles(out, left, false), nl::NO_HOLES_DETECTED) << type;
        // The border's red runs from 95 to 159, blue likewise: new vertices
        // lie inside that range.
        for (int v = mesh->GetVertexCount(); v < out->GetVertexCount(); ++v) {
            // The hole's border spans columns 3 to 5: 255 x 3 / 8 gives 95 and 255 x 5 / 8 gives
            // 159, with one more allowed for rounding. Green is 50 on the whole grid and must stay
            // so. If a fill type adds no vertices, the loop has nothing to check.
            const DIZ::Color4 c = out->GetVertexColor(v);
            EXPECT_GE(c.r, 95) << v;
            EXPECT_LE(c.r, 160) << v;
            EXPECT_EQ(c.g, 50) << v;
        }
    }
    EXPECT_TRUE(sameMesh(*mesh, before));

    // A mesh without the hole named: nothing to fill.
    EXPECT_EQ(handler->fillHoles(pptest::gridMesh(9, false, false), DIZ::FillMeshHoleFlat, {{40}}, out),
              nl::NO_HOLES_DETECTED);
    // Unlike the refused id lists above, a fill that finds nothing to do clears the output.
    EXPECT_FALSE(out);
}

TEST_F(TriMeshHandlerTest, ExtractPointCloud)
{
    const MeshPtr mesh = pptest::gridMesh(3, false, true);
    CloudPtr out;
    ASSERT_EQ(handler->extractPointCloud(mesh, out), nl::SUCCESS);
    ASSERT_EQ(out->GetPointCount(), 9);
    EXPECT_TRUE(out->HasNormal());
    ASSERT_TRUE(out->HasColor());
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out->GetPointColor(i), mesh->GetVertexColor(i)) << i;
    }
    out = std::make_shared<DIZ::PointCloud>();
    // An empty mesh is no general failure but has a code of its own, and the cloud preset above is
    // dropped.
    EXPECT_EQ(handler->extractPointCloud(std::make_shared<DIZ::TriMesh>(), out), nl::NO_POINTS_EXTRACTED);
    EXPECT_FALSE(out);
}

TEST_F(TriMeshHandlerTest, RepairManifoldWorksInPlace)
{
    const MeshPtr mesh = pptest::gridMesh(4, false, false);
    mesh->InsertTriangle(0, 1, 5); // a copy of triangle 0
    ASSERT_FALSE(DIZ::ComputeMeshTopology::IsTriMeshManifold(*mesh));
    ASSERT_EQ(handler->repairManifold(mesh), nl::SUCCESS);
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(*mesh));
    // Back to the 18 triangles of the 4 x 4 grid: the repair took out one of the two equal
    // triangles and kept the other.
    EXPECT_EQ(mesh->GetTriangleCount(), 18);
    EXPECT_TRUE(mesh->HasVertexNormal() && mesh->HasTriangleNormal());
}

TEST_F(TriMeshHandlerTest, BottomCentreAndPlacement)
{
    // One subdivision puts a vertex at the exact bottom, the midpoint of the edge between base
    // vertices 6 and 7, which gives z = -2. The undivided shape would end at about -1.70.
    const MeshPtr mesh = pptest::icosphere(1, 2.0);
    const DIZ::Vector3 c = handler->bottomCenter(mesh);
    EXPECT_NEAR(c.x, 0.0, 1e-6);
    EXPECT_NEAR(c.y, 0.0, 1e-6);
    EXPECT_NEAR(c.z, -2.0, 1e-6);
    // Moves the given mesh itself, so that the bottom centre found before at (0, 0, -2) lands on
    // the target point.
    ASSERT_EQ(handler->moveBottomCenterTo(mesh, DIZ::Vector3(5, 6, 0)), nl::SUCCESS);
    const DIZ::Vector3 moved = handler->bottomCenter(mesh);
    EXPECT_NEAR(moved.x, 5.0, 1e-5);
    EXPECT_NEAR(moved.y, 6.0, 1e-5);
    EXPECT_NEAR(moved.z, 0.0, 1e-5);
    EXPECT_EQ(handler->bottomCenter(std::make_shared<DIZ::TriMesh>()), DIZ::Vector3());
}

} // namespace
