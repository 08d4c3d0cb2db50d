/*
 * Meshes point clouds of known shape and checks the result by topology and by distance from the
 * true surface. Counting how many triangles share an edge tells closed meshes from open ones: two
 * on a closed surface, one along a rim. The sphere test meshes the same cloud with one thread and
 * with four and also listens to the progress callback. The other tests cover an open patch, two
 * separate sheets with colours, and input that must be refused. The thread count is global state,
 * so the sphere test saves it before changing it.
 */
#include "PointCloud.h"
#include "PointCloudTestShapes.h"
#include "PointSetSurface.h"
#include "ThreadCount.h"
#include "TriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using DIZ::PointCloud;
using DIZ::PointSetSurface;
using DIZ::TriMesh;
using DIZ::Vector3;

namespace {

// How many triangles use each undirected edge.
std::map<std::pair<int, int>, int> edgeUse(const TriMesh& mesh)
{
    std::map<std::pair<int, int>, int> use;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        for (int k = 0; k < 3; ++k) {
            // The remainder closes the loop from the last corner to the first. Ordering the pair
            // makes both directions one key: triangle (4, 7, 2) counts the edges (4, 7), (2, 7)
            // and (2, 4), and a neighbour running 7 to 4 adds to the first.
            const int a = ids[k], b = ids[(k + 1) % 3];
            ++use[{std::min(a, b), std::max(a, b)}];
        }
    }
    return use;
}

} // namespace

// A sampled sphere spanning many blocks of cells comes out closed (every
// edge between exactly two triangles, so the blocks meet without a seam),
// on the sphere, facing outwards, and the same on one thread as on four.
TEST(PointSetSurfaceTest, SphereIsClosedOnTheSurfaceAndFacesOutwards)
{
    const double r = 10.0;
    const Vector3 centre(3, -2, 1);
    const PointCloud cloud = pctest::makeSphere(6000, r, centre);
    const int previous = DIZ::GetThreadCount();
    TriMesh meshes[2];
    const int threads[2] = {1, 4};
    // The share of blocks meshed, as the meshing's progress reads it.
    std::mutex mutex;
    std::vector<double> shares;
    const auto heard = [&](double share) {
        // With four threads the callback may be called from several of them at once, so the list
        // is guarded.
        std::lock_guard<std::mutex> lock(mutex);
        shares.push_back(share);
    };
    for (int run = 0; run < 2; ++run) {
        DIZ::SetThreadCount(threads[run]);
        // Only the four-thread run gets the callback, so shares holds the reports of a single run.
        // Feeding it from both would repeat values and break the uniqueness check below.
        ASSERT_TRUE(PointSetSurface::Mesh(cloud, 0.3, 1.0, false, meshes[run], run == 1 ? std::function<void(double)>(heard) : nullptr));
    }
    DIZ::SetThreadCount(previous);
    ASSERT_GT(shares.size(), 8u);
    EXPECT_EQ(*std::max_element(shares.begin(), shares.end()), 1.0);
    EXPECT_GT(*std::min_element(shares.begin(), shares.end()), 0.0);
    // Reports from several threads need not arrive in rising order. After sorting, equal shares
    // would be neighbours, so one search finds any repeat.
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(std::adjacent_find(shares.begin(), shares.end()), shares.end()) << "each block is heard once";
    const TriMesh& mesh = meshes[0];
    // The two runs are compared by their vertex and triangle counts; the checks that follow
    // examine the one-thread mesh.
    ASSERT_EQ(mesh.GetVertexCount(), meshes[1].GetVertexCount());
    ASSERT_EQ(mesh.GetTriangleCount(), meshes[1].GetTriangleCount());
    ASSERT_GT(mesh.GetTriangleCount(), 5000);

    for (const auto& [edge, count] : edgeUse(mesh)) {
        // A count of 1 would be a hole or a seam between blocks, and 3 or more would be surfaces
        // joined along an edge.
        ASSERT_EQ(count, 2) << edge.first << "-" << edge.second;
    }
    double worst = 0.0;
    int inward = 0;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        const Vector3 a = mesh.GetVertexCoord(ids[0]);
        const Vector3 b = mesh.GetVertexCoord(ids[1]);
        const Vector3 c = mesh.GetVertexCoord(ids[2]);
        // The corner order gives the triangle's normal, which is compared with the direction from
        // the centre to the triangle's middle. A triangle without area gives 0 and counts as
        // inward, so such slivers fail as well.
        inward += (b - a).Cross(c - a).Dot((a + b + c) / 3.0 - centre) > 0.0 ? 0 : 1;
    }
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        worst = std::max(worst, std::fabs((mesh.GetVertexCoord(v) - centre).Length() - r));
    }
    EXPECT_EQ(inward, 0);
    // This allows a deviation of 0.5 percent of the radius, measured at the vertices.
    EXPECT_LT(worst, 0.05);
    EXPECT_FALSE(mesh.HasVertexColor());
}

// An open patch stays open: its rim ends within the support radius of the
// last points, and nothing strays from the plane.
TEST(PointSetSurfaceTest, OpenPatchEndsNearItsLastPoints)
{
    pctest::PlaneShape shape;
    shape.nx = 41;
    shape.ny = 41;
    shape.spacing = 0.5;
    shape.normalZ = 1.0;
    const PointCloud cloud = pctest::makePlane(shape);
    const double radius = 1.0;
    TriMesh mesh;
    ASSERT_TRUE(PointSetSurface::Mesh(cloud, 0.25, radius, false, mesh));
    int border = 0;
    for (const auto& [edge, count] : edgeUse(mesh)) {
        ASSERT_LE(count, 2);
        // An edge used by one triangle lies on the rim. At least one must exist, or the patch
        // would have been closed over.
        border += count == 1 ? 1 : 0;
    }
    EXPECT_GT(border, 0);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const Vector3 p = mesh.GetVertexCoord(v);
        ASSERT_LT(std::fabs(p.z), 1e-3);
        ASSERT_GT(p.x, -radius);
        // 41 points at spacing 0.5 run from 0 to 20, so with radius 1 the mesh may reach from -1
        // to 21 on both axes.
        ASSERT_LT(p.x, 20.0 + radius);
        ASSERT_GT(p.y, -radius);
        ASSERT_LT(p.y, 20.0 + radius);
    }
}

// Two sheets facing away from each other farther apart than the support
// radius stay two sheets; colours come from the points.
TEST(PointSetSurfaceTest, NearbySheetsStaySeparateAndKeepTheirColours)
{
    PointCloud cloud(true, true);
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            // The sheets are inserted alternately, so neighbouring indices belong to different
            // sheets and only position and normal can keep them apart. The gap of 3 is three times
            // the support radius.
            cloud.InsertPoint(Vector3(i * 0.5, j * 0.5, 0.0), Vector3(0, 0, -1), DIZ::Color4(250, 0, 0));
            cloud.InsertPoint(Vector3(i * 0.5, j * 0.5, 3.0), Vector3(0, 0, 1), DIZ::Color4(0, 0, 250));
        }
    }
    TriMesh mesh;
    ASSERT_TRUE(PointSetSurface::Mesh(cloud, 0.25, 1.0, true, mesh));
    ASSERT_TRUE(mesh.HasVertexColor());
    int stray = 0;
    int wrongColour = 0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const Vector3 p = mesh.GetVertexCoord(v);
        const DIZ::Color4 c = mesh.GetVertexColor(v);
        const bool lower = std::fabs(p.z) < 1e-3;
        const bool upper = std::fabs(p.z - 3.0) < 1e-3;
        stray += lower || upper ? 0 : 1;
        // The colour must match exactly: blending points of one sheet leaves 250 and 0 as they
        // are, while any share from the other sheet would change them. A stray vertex belongs to
        // neither sheet and is counted here too.
        wrongColour += (lower && c.r == 250 && c.b == 0) || (upper && c.b == 250 && c.r == 0) ? 0 : 1;
    }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(wrongColour, 0);
}

TEST(PointSetSurfaceTest, RefusesBadInput)
{
    const PointCloud sphere = pctest::makeSphere(500, 5.0);
    TriMesh mesh;
    // Gives the mesh some old content, so the zero count after the first refusal proves that the
    // output was cleared.
    mesh.InsertVertex(Vector3(1, 2, 3));
    EXPECT_FALSE(PointSetSurface::Mesh(sphere, 0.0, 1.0, false, mesh));
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_FALSE(PointSetSurface::Mesh(sphere, 0.5, std::nan(""), false, mesh));
    // The radius is limited in units of the cell size; this one is 1 percent over the limit.
    EXPECT_FALSE(PointSetSurface::Mesh(sphere, 0.1, 0.1 * PointSetSurface::kMaxRadiusCells * 1.01, false, mesh));
    // The sphere is built without normals, which the meshing needs.
    EXPECT_FALSE(PointSetSurface::Mesh(pctest::makeSphere(500, 5.0, Vector3(), false), 0.5, 1.0, false, mesh));
    // This cloud has normals enabled but no points, so emptiness is the reason for the refusal.
    EXPECT_FALSE(PointSetSurface::Mesh(PointCloud(true), 0.5, 1.0, false, mesh));
}
