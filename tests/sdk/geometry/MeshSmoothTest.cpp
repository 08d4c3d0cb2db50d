// Mesh smoothing (least-squares Laplacian, feature-keeping denoising, brush
// smoothing of a vertex subset) and sharpening.
#include "ComputeMeshGeometry.h"
#include "ConsolidateMesh.h"
#include "ErrorCode.h"
#include "MeshTestSupport.h"
#include "TestSupport.h"
#include "TriMeshInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

namespace {

using namespace meshtest;

constexpr double kNoise = 0.02; // edge length of the level-4 sphere: about 0.06

// One smoothing method with fixed parameters. run works on the mesh in place and returns the
// method's error code. maxNoiseLeft is compared with the rms radius error after smoothing divided
// by the one before, so 0.4 means that at least 60 % of the error must go.
struct SmoothCase
{
    const char* name;
    std::function<int(DIZ::TriMesh&)> run;
    double maxNoiseLeft; // share of the noise (rms) that may remain
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages. Without it the parameter would appear as a dump of raw bytes.
void PrintTo(const SmoothCase& c, std::ostream* os)
{
    *os << c.name;
}

class WholeMeshSmoothing : public ::testing::TestWithParam<SmoothCase>
{
};

// Runs each method on a noisy sphere and on a clean one. The rms error is taken against radius 1,
// so it grows with leftover noise and with shrinking alike; the separate mean radius check shows
// which of the two went wrong.
TEST_P(WholeMeshSmoothing, removesNoiseWithoutShrinkingASphere)
{
    DIZ::TriMesh clean = makeSphere(4, 1.0);
    DIZ::TriMesh noisy = clean;
    addNormalNoise(noisy, kNoise);
    // Has to be measured before run, which overwrites noisy. Uniform noise of 0.02 has an rms of
    // about 0.02 / sqrt(3) = 0.0115, so a limit of 0.4 allows about 0.0046.
    const double before = radiusRms(noisy, 1.0);
    ASSERT_EQ(GetParam().run(noisy), DIZ::ErrorCode::Success);
    EXPECT_LT(radiusRms(noisy, 1.0), GetParam().maxNoiseLeft * before) << GetParam().name;
    EXPECT_NEAR(meanRadius(noisy), 1.0, 0.01) << GetParam().name;

    // A clean sphere keeps its size.
    ASSERT_EQ(GetParam().run(clean), DIZ::ErrorCode::Success);
    // The tolerance is tighter than the 0.01 used for the noisy sphere, because here a change of
    // the mean radius can come only from the method itself.
    EXPECT_NEAR(meanRadius(clean), 1.0, 0.003) << GetParam().name;
    EXPECT_TRUE(clean.CheckConsistency());
    nltest::TempDir dir;
    EXPECT_TRUE(plyRoundTrip(noisy, dir.fileStd("smoothed.ply")));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, WholeMeshSmoothing,
    ::testing::Values(
        SmoothCase{"laplace strong", [](DIZ::TriMesh& m) { return DIZ::ComputeMeshGeometry::LaplaceSmooth(m, true, 0.1); }, 0.4},
        SmoothCase{"laplace mild", [](DIZ::TriMesh& m) { return DIZ::ComputeMeshGeometry::LaplaceSmooth(m, true, 0.8); }, 0.7},
        SmoothCase{"denoise", [](DIZ::TriMesh& m) { return DIZ::ConsolidateMesh::SmoothGeometry(m, 3, 1.0); }, 0.4}),
    [](const ::testing::TestParamInfo<SmoothCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "laplace
        // strong" becomes "laplace_strong". Names must also stay distinct after the replacement.
        std::string name = info.param.name;
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

TEST(MeshSmooth, strongerPositionWeightSmoothsLess)
{
    DIZ::TriMesh a = makeSphere(4, 1.0);
    addNormalNoise(a, kNoise);
    // Copied after the noise is added, so both meshes start from identical vertices and differ
    // only in the weight.
    DIZ::TriMesh b = a;
    ASSERT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(a, true, 0.1), DIZ::ErrorCode::Success);
    ASSERT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(b, true, 1.0), DIZ::ErrorCode::Success);
    EXPECT_LT(radiusRms(a, 1.0), radiusRms(b, 1.0));
}

TEST(MeshSmooth, denoisingKeepsASharpEdge)
{
    // A grid folded by 90 degrees along x = 5 with noise: denoising removes
    // the noise on the flat parts and keeps the crease, which Laplacian
    // smoothing rounds off.
    DIZ::TriMesh mesh = makeGrid(10);
    // Folds the half beyond x = 5 upwards without stretching it: a vertex at x = 7 goes to (5, y,
    // 2), still 2 away from the crease. Vertices at x = 5 stay and form the crease.
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        DIZ::Vector3 p = mesh.GetVertexCoord(v);
        if (p.x > 5) {
            p = DIZ::Vector3(5, p.y, p.x - 5);
        }
        mesh.SetVertexCoord(v, p);
    }
    // The normals must be renewed before the noise is added. makeGrid gives every vertex the
    // normal +z, which would push the vertices of the upright half within their own plane and
    // leave it smooth.
    mesh.UpdateNormal();
    addNormalNoise(mesh, 0.03);
    // Measures the mean distance from the ideal folded shape. The 11 vertices per row make v % 11
    // the column and v / 11 the row. Columns 0 to 3 are measured against z = 0, columns 7 to 10
    // against x = 5, and column 5 against its exact place on the crease. Columns 4 and 6 are left
    // out because smoothing next to the crease mixes both sides.
    auto errors = [](const DIZ::TriMesh& m, double& flat, double& crease) {
        flat = crease = 0.0;
        int flatCount = 0;
        int creaseCount = 0;
        for (int v = 0; v < m.GetVertexCount(); ++v) {
            const int i = v % 11;
            const int j = v / 11;
            const DIZ::Vector3 p = m.GetVertexCoord(v);
            if (i == 5) {
                crease += (p - DIZ::Vector3(5, j, 0)).Length();
                ++creaseCount;
            } else if (i != 4 && i != 6) {
                flat += i < 5 ? std::abs(p.z) : std::abs(p.x - 5);
                ++flatCount;
            }
        }
        flat /= flatCount;
        crease /= creaseCount;
    };
    double flat0, crease0;
    errors(mesh, flat0, crease0);
    DIZ::TriMesh denoised = mesh;
    DIZ::TriMesh laplace = mesh;
    ASSERT_EQ(DIZ::ConsolidateMesh::SmoothGeometry(denoised, 5, 1.0), DIZ::ErrorCode::Success);
    ASSERT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(laplace, true, 0.1), DIZ::ErrorCode::Success);
    double flat1, crease1, flat2, crease2;
    errors(denoised, flat1, crease1);
    errors(laplace, flat2, crease2);
    // The flat parts are compared with the noisy input, but the crease with the Laplacian result,
    // since the point is that denoising damages the edge far less than plain smoothing.
    EXPECT_LT(flat1, 0.5 * flat0);
    EXPECT_LT(crease1, 0.5 * crease2);
}

// Checks which vertices may move at all: the border of an open mesh has to stay exactly in place,
// and a vertex list has to limit the change to its members.
TEST(MeshSmooth, fixedBorderStaysAndSubsetMovesOnlyListedVertices)
{
    DIZ::TriMesh grid = makeGrid(12);
    addNormalNoise(grid, 0.2);
    const DIZ::TriMesh before = grid;
    ASSERT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(grid, true, 0.3), DIZ::ErrorCode::Success);
    int moved = 0;
    for (int v = 0; v < grid.GetVertexCount(); ++v) {
        const DIZ::Vector3 p = before.GetVertexCoord(v);
        // Exact comparison works here because the grid's normals are (0, 0, 1), so the noise
        // changes only z and leaves x and y as whole numbers.
        const bool border = p.x == 0 || p.y == 0 || p.x == 12 || p.y == 12;
        if (border) {
            ASSERT_EQ(grid.GetVertexCoord(v), p);
        } else {
            moved += grid.GetVertexCoord(v) != p ? 1 : 0;
        }
    }
    // A 13 x 13 vertex grid has 11 * 11 = 121 inner vertices, and each of them has to move.
    EXPECT_EQ(moved, 11 * 11);

    // Only the listed vertices move, in both subset forms.
    const std::vector<int> listed = {20, 21, 22, 40, 60, 61, 60};
    // The list names vertex 60 twice to show that duplicates are accepted; the set gives quick
    // lookup. With 13 vertices per row all entries are inner ones, for example 20 = row 1, column
    // 7, so the fixed border doesn't interfere.
    const std::set<int> listedSet(listed.begin(), listed.end());
    DIZ::TriMesh a = before;
    DIZ::TriMesh b = before;
    ASSERT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(a, true, 0.3, &listed), DIZ::ErrorCode::Success);
    DIZ::TriMeshInfo info;
    info.CacheVertexVertexNeighbors(b);
    info.CacheEdgeInfos(b);
    info.CacheVertexFaceNeighbors(b);
    ASSERT_EQ(DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(b, info, 5, 1.0, listed), DIZ::ErrorCode::Success);
    for (int v = 0; v < before.GetVertexCount(); ++v) {
        const bool isListed = listedSet.count(v) > 0;
        // Comparing the two flags tests both directions: a listed vertex that stays fails just
        // like an unlisted one that moves.
        EXPECT_EQ(a.GetVertexCoord(v) != before.GetVertexCoord(v), isListed) << v;
        EXPECT_EQ(b.GetVertexCoord(v) != before.GetVertexCoord(v), isListed) << v;
    }
    // Smoothed towards the plane.
    for (int v : listedSet) {
        EXPECT_LT(std::abs(b.GetVertexCoord(v).z), 0.2);
    }
}

TEST(MeshSmooth, brushSmoothingWorksWithAStaleCache)
{
    DIZ::TriMesh sphere = makeSphere(3, 1.0);
    addNormalNoise(sphere, 0.05);
    std::vector<int> all(static_cast<std::size_t>(sphere.GetVertexCount()));
    for (int v = 0; v < sphere.GetVertexCount(); ++v) {
        all[v] = v;
    }
    DIZ::TriMeshInfo stale; // built for another mesh
    // The level-1 sphere has 42 vertices while the smoothed level-3 sphere has 642, so neighbour
    // lists from this cache can't fit the mesh.
    stale.CacheVertexVertexNeighbors(makeSphere(1, 1.0));
    DIZ::TriMesh viaCache = sphere;
    DIZ::TriMeshInfo fresh;
    fresh.CacheVertexVertexNeighbors(viaCache);
    fresh.CacheEdgeInfos(viaCache);
    ASSERT_EQ(DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(sphere, stale, 2, 0.5, all), DIZ::ErrorCode::Success);
    ASSERT_EQ(DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(viaCache, fresh, 2, 0.5, all), DIZ::ErrorCode::Success);
    for (int v = 0; v < sphere.GetVertexCount(); ++v) {
        // Compared with == and no tolerance: a cache that doesn't fit must lead to the same result
        // as one built for the mesh.
        ASSERT_EQ(sphere.GetVertexCoord(v), viaCache.GetVertexCoord(v));
    }
    // The spread is taken around the sphere's own mean radius, so a slight overall shrinking
    // doesn't count as remaining noise.
    EXPECT_LT(radiusRms(sphere, meanRadius(sphere)), 0.05 / 2);
}

// Covers three factors: 1 leaves the mesh as it is within 1e-6, 2 has to raise the radius error by
// more than half, and 3 must not inflate a sphere without noise.
TEST(MeshSharpen, scalesDetailAndKeepsTheShape)
{
    DIZ::TriMesh clean = makeSphere(4, 1.0);
    DIZ::TriMesh noisy = clean;
    addNormalNoise(noisy, 0.01);
    DIZ::TriMesh same = noisy;
    ASSERT_EQ(DIZ::ComputeMeshGeometry::EnhanceDetail(same, 1.0), DIZ::ErrorCode::Success);
    for (int v = 0; v < same.GetVertexCount(); ++v) {
        ASSERT_NEAR((same.GetVertexCoord(v) - noisy.GetVertexCoord(v)).Length(), 0.0, 1e-6);
    }
    // noisy is the reference for the loop above and is changed in place by the next call, so both
    // the loop and this measurement have to come first.
    const double before = radiusRms(noisy, 1.0);
    ASSERT_EQ(DIZ::ComputeMeshGeometry::EnhanceDetail(noisy, 2.0), DIZ::ErrorCode::Success);
    EXPECT_GT(radiusRms(noisy, 1.0), 1.5 * before);
    ASSERT_EQ(DIZ::ComputeMeshGeometry::EnhanceDetail(clean, 3.0), DIZ::ErrorCode::Success);
    EXPECT_NEAR(meanRadius(clean), 1.0, 0.005);
}

TEST(MeshSmooth, badArgumentsChangeNothing)
{
    DIZ::TriMesh mesh = makeSphere(1, 1.0);
    const DIZ::TriMesh before = mesh;
    DIZ::TriMeshInfo info;
    // The level-1 sphere has indices 0 to 41, so 42 is the first one outside. The valid 0 stands
    // before it so that a method which moves vertices while still checking the list is caught by
    // the comparison below.
    const std::vector<int> outside = {0, mesh.GetVertexCount()};
    const std::vector<int> ok = {0};
    EXPECT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(mesh, true, 0.0), DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(mesh, true, 0.5, &outside), DIZ::ErrorCode::IndexOutOfRange);
    EXPECT_EQ(DIZ::ConsolidateMesh::SmoothGeometry(mesh, 0, 0.5), DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(DIZ::ConsolidateMesh::SmoothGeometry(mesh, 2, -1.0), DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(mesh, info, 0, 0.5, ok),
              DIZ::ErrorCode::InvalidArgument);
    EXPECT_EQ(DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(mesh, info, 1, 0.5, outside),
              DIZ::ErrorCode::IndexOutOfRange);
    EXPECT_EQ(DIZ::ComputeMeshGeometry::EnhanceDetail(mesh, 0.0), DIZ::ErrorCode::InvalidArgument);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        ASSERT_EQ(mesh.GetVertexCoord(v), before.GetVertexCoord(v));
    }
    // The arguments are valid here, so the error can come only from the mesh having no vertices.
    DIZ::TriMesh empty;
    EXPECT_EQ(DIZ::ComputeMeshGeometry::LaplaceSmooth(empty, true, 0.5), DIZ::ErrorCode::EmptyInput);
    EXPECT_EQ(DIZ::ConsolidateMesh::SmoothGeometry(empty, 1, 0.5), DIZ::ErrorCode::EmptyInput);
    EXPECT_EQ(DIZ::ComputeMeshGeometry::EnhanceDetail(empty, 2.0), DIZ::ErrorCode::EmptyInput);
}

} // namespace
