// Hole detection and hole filling.
#include "ComputeMeshTopology.h"
#include "ConsolidateMesh.h"
#include "ErrorCode.h"
#include "FillMeshHole.h"
#include "GeometryEdit.h"
#include "MeshTestSupport.h"
#include "TestSupport.h"
#include "TriMeshInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using namespace meshtest;

// A 12 x 12 grid with holes of 2 x 2, 3 x 3 and 2 x 2 cells.
DIZ::TriMesh gridWithThreeHoles()
{
    // The third number of each entry is the hole's size in cells. The holes lie apart from each
    // other and from the rim, so each has a border loop of its own: 8 vertices round a 2 x 2 hole,
    // 12 round the 3 x 3 one, and 48 round the grid itself.
    return makeGrid(12, {{2, 2, 2}, {7, 2, 3}, {3, 8, 2}});
}

// Uses a fresh TriMeshInfo on each call, so no topology cached for another mesh gets in. The
// result code is checked with EXPECT because ASSERT needs a function that returns void; after a
// failure the caller still gets the list as the call left it.
std::vector<std::vector<int>> findHoles(const DIZ::TriMesh& mesh, bool excludeOuter,
                                        std::vector<std::vector<int>>* outer = nullptr,
                                        std::vector<double>* areas = nullptr, std::vector<double>* lengths = nullptr)
{
    DIZ::TriMeshInfo info;
    std::vector<std::vector<int>> holes;
    EXPECT_EQ(DIZ::ComputeMeshTopology::FindTriMeshHoles(mesh, info, areas, lengths, outer, excludeOuter, holes),
              DIZ::ErrorCode::Success);
    return holes;
}

// Loops round the same hole may start at different vertices; as sets they compare by their members
// alone.
std::set<int> asSet(const std::vector<int>& v)
{
    return std::set<int>(v.begin(), v.end());
}

// Removes the triangles whose centroid satisfies pred.
template <typename Pred>
void cut(DIZ::TriMesh& mesh, Pred pred)
{
    // The indices are gathered first and deleted in one call, since deleting during the scan could
    // renumber the triangles still to be tested.
    std::vector<int> remove;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const DIZ::Triangle tri = mesh.GetTriangle(t);
        const DIZ::Vector3 c =
            (mesh.GetVertexCoord(tri[0]) + mesh.GetVertexCoord(tri[1]) + mesh.GetVertexCoord(tri[2])) / 3.0;
        if (pred(c)) {
            remove.push_back(t);
        }
    }
    // ASSERT returns from cut() alone, so the calling test goes on after a failure here.
    ASSERT_EQ(DIZ::DeleteTriMeshTriangles(mesh, remove, true), DIZ::ErrorCode::Success);
}

TEST(MeshHoles, findsTheHolesOfAPlaneButNotItsRim)
{
    const DIZ::TriMesh mesh = gridWithThreeHoles();
    std::vector<std::vector<int>> outer;
    std::vector<double> areas;
    std::vector<double> lengths;
    const auto holes = findHoles(mesh, true, &outer, &areas, &lengths);
    ASSERT_EQ(holes.size(), 3u);
    EXPECT_EQ(holes[0].size(), 12u); // longest first
    EXPECT_EQ(holes[1].size(), 8u);
    EXPECT_EQ(holes[2].size(), 8u);
    // Border edges of the grid have length 1, so the lengths are sums of whole numbers and can be
    // compared exactly.
    EXPECT_EQ(lengths, (std::vector<double>{12, 8, 8}));
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_NEAR(areas[0], 9.0, 1e-9);
    EXPECT_NEAR(areas[1], 4.0, 1e-9);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].size(), 48u);

    // Each loop runs along its triangles' winding.
    std::set<std::pair<int, int>> directed;
    // Collects every triangle edge in its winding direction. A border edge belongs to one triangle
    // and so is stored in one direction only; a loop listed the other way round would miss in the
    // lookup below.
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const DIZ::Triangle tri = mesh.GetTriangle(t);
        for (int k = 0; k < 3; ++k) {
            directed.emplace(tri[k], tri[(k + 1) % 3]);
        }
    }
    for (const auto& loop : holes) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            // The modulo pairs the last vertex with the first, so the closing edge of the loop is
            // tested too.
            EXPECT_TRUE(directed.count({loop[i], loop[(i + 1) % loop.size()]}));
        }
    }

    // With the rim no longer set apart there are 3 + 1 loops, and the rim comes first because its
    // 48 edges make it the longest.
    const auto all = findHoles(mesh, false);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].size(), 48u);
}

TEST(MeshHoles, outerBorderRuleOnClosedAndOpenShapes)
{
    // Closed: no hole. A sphere with a small opening: one hole (not a rim).
    // A half sphere: its opening is its rim.
    DIZ::TriMesh sphere = makeSphere(3, 1.0);
    EXPECT_TRUE(findHoles(sphere, true).empty());
    DIZ::TriMesh opened = sphere;
    // Takes off a small cap near the pole. What remains is still most of a sphere, so the opening
    // has to count as a hole and outer has to stay empty.
    cut(opened, [](const DIZ::Vector3& c) { return c.z > 0.9; });
    std::vector<std::vector<int>> outer;
    EXPECT_EQ(findHoles(opened, true, &outer).size(), 1u);
    EXPECT_TRUE(outer.empty());
    DIZ::TriMesh half = sphere;
    // Takes off the lower half, which leaves a bowl whose single loop runs near the equator. That
    // loop is reported through outer when rims are excluded, and as an ordinary hole when they are
    // not.
    cut(half, [](const DIZ::Vector3& c) { return c.z < 0.0; });
    EXPECT_TRUE(findHoles(half, true, &outer).empty());
    EXPECT_EQ(outer.size(), 1u);
    EXPECT_EQ(findHoles(half, false).size(), 1u);

    DIZ::TriMeshInfo info;
    // Starts with a made-up loop, so the check below shows that the list is cleared even when the
    // call returns an error.
    std::vector<std::vector<int>> holes = {{1}};
    DIZ::TriMesh empty;
    EXPECT_EQ(DIZ::ComputeMeshTopology::FindTriMeshHoles(empty, info, nullptr, nullptr, nullptr, true, holes),
              DIZ::ErrorCode::EmptyInput);
    EXPECT_TRUE(holes.empty());
}

// The parameter is the fill type; each TEST_P on this fixture runs once for each of the four types
// listed in the instantiation below.
class FillTypes : public ::testing::TestWithParam<int>
{
};

TEST_P(FillTypes, fillsExactlyTheChosenHolesWithInterpolatedColours)
{
    const int fillType = GetParam();
    DIZ::TriMesh mesh = gridWithThreeHoles();
    const DIZ::TriMesh before = mesh;
    const auto holes = findHoles(mesh, true);
    ASSERT_EQ(holes.size(), 3u);
    const int m = mesh.GetVertexCount();

    // As the mesh handler calls it: colours as fractions, seeds = first
    // vertex of each chosen hole.
    std::vector<double> in(3 * static_cast<std::size_t>(m));
    for (int v = 0; v < m; ++v) {
        const DIZ::Color4 c = mesh.GetVertexColor(v);
        for (int k = 0; k < 3; ++k) {
            // Three values per vertex, stored one vertex after the other: component k of vertex v
            // is at 3 * v + k. Dividing by 255 turns a byte into a fraction from 0 to 1.
            in[3 * v + k] = c[k] / 255.0;
        }
    }
    // One border vertex is enough to choose a hole. These seeds pick the 12-vertex loop and one of
    // the 8-vertex loops; holes[1] is left out on purpose and must still be open afterwards.
    const std::vector<int> seeds = {holes[0][0], holes[2][0]};
    // The stale value must be gone after the call: with no new vertices the size check below
    // expects an empty list, which an appending implementation would not give.
    std::vector<double> out = {42.0};
    std::vector<int> newTriangles;
    DIZ::FillMeshHoleReport report;
    ASSERT_EQ(DIZ::FillMeshHole::FillHoles(mesh, &seeds, nullptr, fillType, &in, &out, &newTriangles, &report),
              DIZ::ErrorCode::Success);
    EXPECT_EQ(report.holeCount, 2);
    EXPECT_EQ(report.filledCount, 2);
    EXPECT_EQ(report.failedCount, 0);
    // New vertices are appended behind the m old ones, so new vertex j has mesh index m + j and
    // its fields start at out[3 * j].
    const int added = mesh.GetVertexCount() - m;
    EXPECT_EQ(report.newVertexCount, added);
    EXPECT_EQ(static_cast<int>(newTriangles.size()), report.newTriangleCount);
    EXPECT_EQ(static_cast<int>(out.size()), 3 * added);
    if (fillType == DIZ::FillMeshHoleTriangulate) {
        // Triangulating uses the border vertices alone. A loop of n vertices then takes n - 2
        // triangles, which gives 8 - 2 = 6 and 12 - 2 = 10.
        EXPECT_EQ(added, 0);
        EXPECT_EQ(report.newTriangleCount, 6 + 10); // 8- and 12-vertex loops
    } else {
        EXPECT_GT(added, 0);
    }

    // Exactly the third hole is left; old data untouched; new triangles
    // last.
    std::vector<std::vector<int>> outer;
    const auto left = findHoles(mesh, true, &outer);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(asSet(left[0]), asSet(holes[1]));
    EXPECT_EQ(outer.size(), 1u);
    EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh));
    for (int v = 0; v < m; ++v) {
        ASSERT_EQ(mesh.GetVertexCoord(v), before.GetVertexCoord(v));
        ASSERT_EQ(mesh.GetVertexColor(v), before.GetVertexColor(v));
    }
    // The reported indices must follow the old ones without a gap. The grid has 144 - 17 = 127
    // cells of two triangles, so the old ones end at 253 and the first new one is 254.
    for (int i = 0; i < static_cast<int>(newTriangles.size()); ++i) {
        EXPECT_EQ(newTriangles[i], before.GetTriangleCount() + i);
    }

    // New vertices: in the plane, fields and colours within the range of the
    // border they were filled from.
    for (int h : {0, 2}) {
        // lo starts at the top of the fraction range and hi at the bottom, so the first border
        // vertex already replaces both.
        double lo[3] = {1, 1, 1};
        double hi[3] = {0, 0, 0};
        for (int v : holes[h]) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], in[3 * v + k]);
                hi[k] = std::max(hi[k], in[3 * v + k]);
            }
        }
        // The box starts from a real border vertex, not from zero, so the origin cannot widen it.
        // Its z is set to 0 because just x and y are compared.
        DIZ::Vector3 bmin = mesh.GetVertexCoord(holes[h][0]);
        DIZ::Vector3 bmax = bmin;
        for (int v : holes[h]) {
            const DIZ::Vector3 p = mesh.GetVertexCoord(v);
            bmin = DIZ::Vector3(std::min(bmin.x, p.x), std::min(bmin.y, p.y), 0);
            bmax = DIZ::Vector3(std::max(bmax.x, p.x), std::max(bmax.y, p.y), 0);
        }
        for (int j = 0; j < added; ++j) {
            const DIZ::Vector3 p = mesh.GetVertexCoord(m + j);
            // The new vertices of both filled holes share one index range. The boxes of the two
            // holes do not overlap, so this test tells which vertices belong to hole h.
            if (p.x < bmin.x || p.x > bmax.x || p.y < bmin.y || p.y > bmax.y) {
                continue; // the other hole's vertex
            }
            EXPECT_NEAR(p.z, 0.0, 1e-4);
            const DIZ::Color4 c = mesh.GetVertexColor(m + j);
            for (int k = 0; k < 3; ++k) {
                // A blend of border values cannot leave their range; the 1e-9 allows for rounding
                // in the sums.
                EXPECT_GE(out[3 * j + k], lo[k] - 1e-9);
                EXPECT_LE(out[3 * j + k], hi[k] + 1e-9);
                // The mesh stores colours as bytes, and rounding to the nearest byte moves a
                // fraction by at most half a step, 0.5 / 255.
                EXPECT_NEAR(c[k] / 255.0, out[3 * j + k], 0.5 / 255.0 + 1e-9);
            }
        }
    }
    nltest::TempDir dir;
    EXPECT_TRUE(plyRoundTrip(mesh, dir.fileStd("filled.ply")));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, FillTypes,
                         ::testing::Values(DIZ::FillMeshHoleFlat, DIZ::FillMeshHoleCurved, DIZ::FillMeshHoleSmooth,
                                           DIZ::FillMeshHoleTriangulate));

TEST(MeshHoles, fillingWithoutSeedsClosesEveryHoleButTheRim)
{
    DIZ::TriMesh mesh = gridWithThreeHoles();
    DIZ::FillMeshHoleReport report;
    ASSERT_EQ(DIZ::FillMeshHole::FillHoles(mesh, nullptr, nullptr, DIZ::FillMeshHoleFlat, nullptr, nullptr, nullptr,
                                           &report),
              DIZ::ErrorCode::Success);
    EXPECT_EQ(report.filledCount, 3);
    // Asks for the rim as well, so the one loop expected here is the rim and the three holes are
    // shown to be closed.
    const auto loops = findHoles(mesh, false);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 48u);
}

TEST(MeshHoles, curvedFillFollowsTheSurface)
{
    DIZ::TriMesh sphere = makeSphere(3, 1.0);
    cut(sphere, [](const DIZ::Vector3& c) { return c.z > 0.7; });
    // Each call fills its own copy of the cut sphere, so the types are compared on the same
    // opening. The result is the mean distance of the new vertices from the unit sphere, found as
    // the difference between their length and 1.
    auto fillError = [&](int type) {
        DIZ::TriMesh mesh = sphere;
        const int m = mesh.GetVertexCount();
        EXPECT_EQ(DIZ::FillMeshHole::FillHoles(mesh, nullptr, nullptr, type, nullptr, nullptr, nullptr, nullptr),
                  DIZ::ErrorCode::Success);
        EXPECT_TRUE(findHoles(mesh, false).empty());
        double sum = 0.0;
        for (int v = m; v < mesh.GetVertexCount(); ++v) {
            sum += std::abs(mesh.GetVertexCoord(v).Length() - 1.0);
        }
        EXPECT_GT(mesh.GetVertexCount(), m);
        // EXPECT_GT does not stop the lambda, so the divisor is kept at 1 or more in case no
        // vertex was added.
        return sum / std::max(1, mesh.GetVertexCount() - m);
    };
    const double flat = fillError(DIZ::FillMeshHoleFlat);
    const double curved = fillError(DIZ::FillMeshHoleCurved);
    // A flat lid over a cut near z = 0.7 would lie about 0.3 under the pole, while a patch that
    // follows the curvature stays close to radius 1.
    EXPECT_LT(curved, 0.5 * flat);
    EXPECT_LT(curved, 0.02);
}

// Unit normal of triangle t from its corners (not the stored normals).
DIZ::Vector3 faceNormal(const DIZ::TriMesh& mesh, int t)
{
    const DIZ::Triangle tri = mesh.GetTriangle(t);
    const DIZ::Vector3 a = mesh.GetVertexCoord(tri[0]);
    // The direction of the cross product depends on the corner order, so reversing a triangle's
    // winding turns this normal round.
    DIZ::Vector3 n = (mesh.GetVertexCoord(tri[1]) - a).Cross(mesh.GetVertexCoord(tri[2]) - a);
    n.Normalize();
    return n;
}

// Every new triangle (index >= oldTriangles) that shares an edge with an old
// one faces the same side as that old one; returns how many such pairs the
// patches have.
int expectPatchesFaceLikeTheirRims(const DIZ::TriMesh& mesh, int oldTriangles)
{
    std::map<std::pair<int, int>, std::vector<int>> edgeTriangles;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const DIZ::Triangle tri = mesh.GetTriangle(t);
        for (int k = 0; k < 3; ++k) {
            const int a = tri[k];
            const int b = tri[(k + 1) % 3];
            // The smaller id goes first in the key, so both triangles of an edge land in the same
            // entry although they run along it in opposite directions.
            edgeTriangles[{std::min(a, b), std::max(a, b)}].push_back(t);
        }
    }
    int pairs = 0;
    for (const auto& entry : edgeTriangles) {
        const std::vector<int>& ts = entry.second;
        // Keeps edges with exactly one old and one new triangle. With oldTriangles = 254, the pair
        // 10 and 254 is compared, while 10 and 11 (both old) or 254 and 255 (both new) are
        // skipped.
        if (ts.size() != 2 || (ts[0] >= oldTriangles) == (ts[1] >= oldTriangles)) {
            continue;
        }
        ++pairs;
        // A positive dot product means the normals are less than 90 degrees apart. On a flat plate
        // it is 1 for a patch facing the right way and -1 for a reversed one.
        EXPECT_GT(faceNormal(mesh, ts[0]).Dot(faceNormal(mesh, ts[1])), 0.0)
            << "triangles " << ts[0] << " and " << ts[1];
    }
    return pairs;
}

TEST_P(FillTypes, patchesFaceTheWayTheirRimsDo)
{
    // A flat plate, a sphere with openings on both sides (one hole's rim
    // faces up, the other's down) and the same sphere seen from inside (its
    // triangles flipped): the patches follow the rim in every case.
    DIZ::TriMesh sphere = makeSphere(3, 1.0);
    cut(sphere, [](const DIZ::Vector3& c) { return std::abs(c.z) > 0.8; });
    DIZ::TriMesh inside = sphere;
    for (DIZ::Triangle& t : *inside.GetTriangleList()) {
        // Swapping two corners reverses the winding. The stored normals do not change with the
        // ids, hence UpdateNormal() after the loop.
        std::swap(t[1], t[2]);
    }
    inside.UpdateNormal();
    DIZ::TriMesh noisy = makeGrid(16, {{3, 3, 3}, {9, 8, 4}});
    addNormalNoise(noisy, 0.15);
    // Two holes that touch at one corner, after the manifold repair: one
    // border loop that runs twice through that corner (two copies of it).
    DIZ::TriMesh touching = makeGrid(16, {{4, 4, 2}, {6, 6, 3}, {11, 2, 2}});
    std::map<int, int> copies;
    ASSERT_EQ(DIZ::ConsolidateMesh::MakeTriMeshManifold(touching, copies), DIZ::ErrorCode::Success);
    // The 2 x 2 hole at 4 ends at corner (6, 6), where the 3 x 3 hole begins. The repair splits
    // that one vertex, which joins both borders into one loop, so this grid of three holes counts
    // as two in the table below.
    ASSERT_EQ(copies.size(), 1u);
    const struct
    {
        const char* name;
        DIZ::TriMesh mesh;
        int holes;
    } cases[] = {
        {"plate", gridWithThreeHoles(), 3},
        {"noisy plate", noisy, 2},
        {"sphere", sphere, 2},
        {"sphere inside out", inside, 2},
        {"holes touching at a corner", touching, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DIZ::TriMesh mesh = c.mesh;
        // Taken before the fill, because this count is what later separates rim triangles from
        // patch triangles.
        const int oldTriangles = mesh.GetTriangleCount();
        DIZ::FillMeshHoleReport report;
        ASSERT_EQ(DIZ::FillMeshHole::FillHoles(mesh, nullptr, nullptr, GetParam(), nullptr, nullptr, nullptr, &report),
                  DIZ::ErrorCode::Success);
        EXPECT_EQ(report.filledCount, c.holes);
        // The number of pairs must not be zero, or the facing check would have passed without
        // comparing anything.
        EXPECT_GT(expectPatchesFaceLikeTheirRims(mesh, oldTriangles), 0);
        EXPECT_TRUE(DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh));
        EXPECT_TRUE(findHoles(mesh, true).empty());
    }
}

TEST(MeshHoles, badArgumentsAndSeedsOffTheBorder)
{
    DIZ::TriMesh mesh = gridWithThreeHoles();
    const DIZ::TriMesh before = mesh;
    const std::vector<double> shortFields(5, 0.0);
    // The first index past the end, so the smallest one that is out of range.
    const std::vector<int> outside = {mesh.GetVertexCount()};
    // Row 6, column 6 with 13 vertices per row. The index is valid, but no hole touches that
    // vertex.
    const std::vector<int> inner = {13 * 6 + 6}; // an inner vertex of the grid
    EXPECT_EQ(DIZ::FillMeshHole::FillHoles(mesh, nullptr, nullptr, 4, nullptr, nullptr, nullptr, nullptr),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(DIZ::FillMeshHole::FillHoles(mesh, nullptr, nullptr, 0, &shortFields, nullptr, nullptr, nullptr),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(DIZ::FillMeshHole::FillHoles(mesh, &outside, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              DIZ::ErrorCode::IndexOutOfRange);
    DIZ::FillMeshHoleReport report;
    std::vector<double> out;
    // A seed that lies on no border is not an error: the call succeeds, finds no hole to fill and
    // leaves the mesh alone.
    EXPECT_EQ(DIZ::FillMeshHole::FillHoles(mesh, &inner, nullptr, 0, nullptr, &out, nullptr, &report),
              DIZ::ErrorCode::Success);
    EXPECT_EQ(report.holeCount, 0);
    EXPECT_TRUE(out.empty());
    // Compared with the copy from the start of the test, so these counts also cover the three
    // refused calls.
    EXPECT_EQ(mesh.GetVertexCount(), before.GetVertexCount());
    EXPECT_EQ(mesh.GetTriangleCount(), before.GetTriangleCount());
}

} // namespace
