/*
 * Checks colours, matrices, point clouds, triangle meshes and cached mesh topology on inputs small
 * enough to work out by hand. Local builders supply a tetrahedron, a flat grid and a cube of
 * unshared triangles, and the vector checks go through one component-wise comparison. Tests build
 * their own objects, so they share no state and can run in any order. The mesh tests build a mesh,
 * change it or derive data from it, then compare with known values or with a full recomputation.
 * Topology caches must be filled from a mesh before they are queried, and they stop being valid
 * once it gains a triangle.
 */
#include "Color4.h"
#include "GeometryTestShapes.h"
#include "Matrix4x4.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Uses EXPECT rather than ASSERT, so one call reports all the components that differ and the test
// goes on. A NaN component fails, since no difference with NaN is within the tolerance.
void expectNear(const DIZ::Vector3& a, const DIZ::Vector3& b, double tol = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(GeometryColor, Vector3ToColor4ClampsAndRounds)
{
    struct Case
    {
        DIZ::Vector3 in;
        DIZ::Color4 out;
    };
    const double nan = std::nan("");
    // Fractions are scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.998 gives 254.49 and
    // so 254, 0.002 gives 0.51 and so 1. Values outside [0, 1] clamp to 0 or 255, NaN becomes 0,
    // and alpha comes out as 255.
    const Case cases[] = {
        {{0.0, 0.5, 1.0}, {0, 128, 255, 255}},
        {{-0.2, 1.7, 0.00392156862745098}, {0, 255, 1, 255}},
        {{nan, 0.998, 0.002}, {0, 254, 1, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DIZ::Color4::Vector3ToColor4(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
    // Every byte survives the way to fractions and back.
    for (int v = 0; v < 256; ++v) {
        // The three channels run through different values, so swapped channels would show. Alpha
        // stays at 255 because three fractions cannot carry it.
        const DIZ::Color4 c(std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2), 255);
        EXPECT_EQ(DIZ::Color4::Vector3ToColor4(c.ToVector3()), c);
    }
}

TEST(GeometryMatrix, RowMajorValuesAndColumnVectorProducts)
{
    // A quarter turn about z, taking x to y, followed by a shift of (5, 6, 7). The shift sits in
    // the last column, so entry 3 of the array is m(0, 3) and entry 4 is m(1, 0).
    const double values[16] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    DIZ::Matrix4x4 m;
    m.InitArray(values);
    EXPECT_EQ(m(0, 3), 5.0);
    EXPECT_EQ(m.GetValues()[4], 1.0);
    // The turn takes (1, 0, 0) to (0, 1, 0) and the shift makes it (5, 7, 7). TransformVector
    // leaves the shift out, as directions have no position.
    expectNear(m.TransformPoint({1, 0, 0}), {5, 7, 7});
    expectNear(m.TransformVector({1, 0, 0}), {0, 1, 0});
    EXPECT_TRUE(m.IsRigid());

    // A * B applies B first.
    const DIZ::Matrix4x4 t = DIZ::Matrix4x4::Translation({1, 2, 3});
    // The origin goes to (1, 2, 3) and then to (3, 7, 10). The opposite order would end at (6, 8,
    // 10), so the check tells the two apart.
    expectNear((m * t).TransformPoint({0, 0, 0}), m.TransformPoint({1, 2, 3}));
    DIZ::Matrix4x4 acc = m;
    acc *= t;
    EXPECT_EQ(acc, m * t);

    bool ok = false;
    const DIZ::Matrix4x4 inv = m.AffineInverse(&ok);
    ASSERT_TRUE(ok);
    expectNear(inv.TransformPoint(m.TransformPoint({3, -4, 2})), {3, -4, 2}, 1e-12);
    // For an affine matrix the general inverse has to agree with the affine one entry by entry.
    const DIZ::Matrix4x4 general = m.Inverse(&ok);
    ASSERT_TRUE(ok);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(general.GetValues()[i], inv.GetValues()[i], 1e-12);
    }

    DIZ::Matrix4x4 singular(0.0);
    // `ok` still holds true from the inverse above, so the call must write false itself for the
    // check to pass.
    singular.AffineInverse(&ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(DIZ::Matrix4x4().InitArray(std::vector<double>(15, 1.0)));
}

TEST(GeometryPointCloud, InsertKeepsOnlyExistingAttributes)
{
    // The flags stand for normal, colour and grey, in that order. The colour passed to InsertPoint
    // below is dropped because the cloud has no colour list, and reading it back gives the default
    // colour.
    DIZ::PointCloud cloud(true, false, true);
    cloud.InsertPoint({1, 2, 3}, {0, 0, 1}, DIZ::Color4(9, 9, 9), 7);
    EXPECT_EQ(cloud.GetPointCount(), 1);
    EXPECT_TRUE(cloud.GetColorList()->empty());
    EXPECT_EQ(cloud.GetPointGrey(0), 7);
    EXPECT_EQ(cloud.GetPointColor(0), DIZ::Color4());
    expectNear(cloud.GetPointNormal(0), {0, 0, 1});

    // Switching an attribute on late gives existing points an entry, so its list matches the point
    // count at once.
    cloud.SetHasColor(true);
    EXPECT_EQ(cloud.GetColorList()->size(), 1u);
    cloud.SetPointColor(0, DIZ::Color4(1, 2, 3, 4));
    EXPECT_EQ(cloud.GetPointColor(0), DIZ::Color4(1, 2, 3, 4));
    EXPECT_TRUE(cloud.CheckConsistency());

    // Filling the lists directly, as readers do.
    cloud.GetCoordXList()->resize(4);
    EXPECT_FALSE(cloud.CheckConsistency());
    // Only the x list was grown to 4, while the others still held one entry. Resize brings them
    // all to the same length, which is what the consistency check asks for.
    cloud.Resize(4);
    EXPECT_TRUE(cloud.CheckConsistency());

    cloud.Clear();
    EXPECT_EQ(cloud.GetPointCount(), 0);
    // Clear drops the points but not the choice of attributes, so the cloud can be refilled with
    // the same layout.
    EXPECT_TRUE(cloud.HasNormal() && cloud.HasColor() && cloud.HasGrey());
}

TEST(GeometryPointCloud, GridWithInvalidPoints)
{
    DIZ::PointCloud cloud(false, false, true);
    // The grid creates its 4 * 3 points at once, all invalid until a coordinate is set.
    ASSERT_TRUE(cloud.SetGrid(4, 3));
    EXPECT_EQ(cloud.GetPointCount(), 12);
    EXPECT_EQ(cloud.GetValidPointCount(), 0);
    EXPECT_TRUE(cloud.CheckConsistency());
    // Indices run row by row: column 2 of row 1 is 1 * 4 + 2 = 6. Column 4 is refused with -1
    // instead of running on into the next row.
    const int i = cloud.GetGridIndex(2, 1);
    EXPECT_EQ(i, 6);
    EXPECT_EQ(cloud.GetGridIndex(4, 0), -1);
    cloud.SetPointCoord(i, {1, 2, 3});
    cloud.SetPointCoord(cloud.GetGridIndex(0, 2), {-1, 5, 0});
    EXPECT_TRUE(cloud.IsPointValid(i));
    EXPECT_EQ(cloud.GetValidPointCount(), 2);

    DIZ::Vector3 lo, hi;
    // Only the two points set above count. The ten invalid ones must not pull the box towards
    // themselves.
    ASSERT_TRUE(cloud.GetBoundingBox(lo, hi));
    expectNear(lo, {-1, 2, 0});
    expectNear(hi, {1, 5, 3});

    cloud.SetPointInvalid(i);
    EXPECT_FALSE(cloud.IsPointValid(i));
    // A new grid size has to cover the same number of points: 5 * 3 = 15 does not fit the 12
    // present, 3 * 4 does.
    EXPECT_FALSE(cloud.SetGridSize(5, 3));
    EXPECT_TRUE(cloud.SetGridSize(3, 4));
    // A thirteenth point no longer fits rows and columns, so the cloud gives up its grid.
    cloud.InsertPoint(0, 0, 0);
    EXPECT_FALSE(cloud.HasGrid());
}

TEST(GeometryPointCloud, ColouredPointWithNormalFitsIn28Bytes)
{
    DIZ::PointCloud cloud(true, true);
    const int n = 10000;
    // Reserving first keeps list growth from leaving spare capacity, which a byte count could
    // include.
    cloud.Reserve(n);
    for (int i = 0; i < n; ++i) {
        cloud.InsertPoint(DIZ::Vector3(i, i, i));
    }
    // Three floats for the position, three for the normal and four colour bytes make 12 + 12 + 4 =
    // 28.
    EXPECT_EQ(cloud.GetMemoryBytes(), std::size_t(28) * n);
}

TEST(GeometryTriMesh, InsertTriangleRefusesUnknownVertices)
{
    DIZ::TriMesh mesh;
    mesh.InsertVertex({0, 0, 0});
    mesh.InsertVertex({1, 0, 0});
    mesh.InsertVertex({0, 1, 0});
    EXPECT_EQ(mesh.InsertTriangle(0, 1, 2), 0);
    // A refused triangle returns -1 and adds nothing, so the count below is still 1. Accepted ones
    // return their index.
    EXPECT_EQ(mesh.InsertTriangle(0, 1, 3), -1);
    EXPECT_EQ(mesh.InsertTriangle(-1, 1, 2), -1);
    EXPECT_EQ(mesh.GetTriangleCount(), 1);
    int ids[3];
    mesh.GetTriangleVertexIds(0, ids);
    EXPECT_EQ(ids[2], 2);
    EXPECT_TRUE(mesh.CheckConsistency());
    (*mesh.GetTriangleList())[0][1] = 7;
    // Writing through the list skips the check InsertTriangle makes, so vertex 7 of a mesh with
    // three vertices is only noticed by CheckConsistency.
    EXPECT_FALSE(mesh.CheckConsistency());
}

// Tetrahedron (0,0,0) (1,0,0) (0,1,0) (0,0,1), outward winding.
DIZ::TriMesh makeTetrahedron()
{
    DIZ::TriMesh mesh;
    mesh.InsertVertex({0, 0, 0});
    mesh.InsertVertex({1, 0, 0});
    mesh.InsertVertex({0, 1, 0});
    mesh.InsertVertex({0, 0, 1});
    mesh.InsertTriangle(0, 2, 1);  // z = 0, normal -z
    mesh.InsertTriangle(0, 1, 3);  // y = 0, normal -y
    mesh.InsertTriangle(0, 3, 2);  // x = 0, normal -x
    mesh.InsertTriangle(1, 2, 3);  // slanted face
    return mesh;
}

TEST(GeometryTriMesh, UpdateNormalIsAreaWeighted)
{
    DIZ::TriMesh mesh = makeTetrahedron();
    mesh.InsertVertex({5, 5, 5});  // no triangle
    mesh.InsertVertex({6, 5, 5});
    mesh.InsertVertex({7, 5, 5});
    // This triangle has no area, hence no direction, and its normal is expected to be zero rather
    // than NaN.
    mesh.InsertTriangle(4, 5, 6);  // degenerate (collinear)
    mesh.UpdateNormal();
    ASSERT_TRUE(mesh.HasVertexNormal() && mesh.HasTriangleNormal());

    const double s = 1.0 / std::sqrt(3.0);
    expectNear(mesh.GetTriangleNormal(0), {0, 0, -1});
    expectNear(mesh.GetTriangleNormal(3), {s, s, s});
    expectNear(mesh.GetTriangleNormal(4), {0, 0, 0});
    // Vertex 0 touches only the three axis-aligned faces, which have equal areas, so their sum
    // (-1, -1, -1) is simply normalised.
    expectNear(mesh.GetVertexNormal(0), {-s, -s, -s});
    // (0,0,-1)*1 + (0,-1,0)*1 + (1,1,1)/sqrt(3) * sqrt(3): the slanted face
    // weighs by its larger area.
    expectNear(mesh.GetVertexNormal(1), {1, 0, 0});
    expectNear(mesh.GetVertexNormal(3), {0, 0, 1});
    expectNear(mesh.GetVertexNormal(4), {0, 0, 0});

    // A vertex that loses its triangles keeps the normal it had.
    mesh.SetVertexNormal(4, {0, 1, 0});
    // Triangle 4 still uses this vertex but adds a zero vector, so there is nothing to normalise
    // and the stored value stays.
    mesh.UpdateNormal();
    expectNear(mesh.GetVertexNormal(4), {0, 1, 0});
}

// n x n grid of vertices in the plane z = 0 with two triangles per cell.
DIZ::TriMesh makeGrid(int n)
{
    DIZ::TriMesh mesh;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            mesh.InsertVertex({double(x), double(y), 0.0});
        }
    }
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            // `a` is the cell's corner with the smallest x and y. Both triangles share the
            // diagonal from a to a + n + 1 and wind counter-clockwise, so their normals point to
            // +z.
            const int a = y * n + x;
            mesh.InsertTriangle(a, a + 1, a + n + 1);
            mesh.InsertTriangle(a, a + n + 1, a + n);
        }
    }
    return mesh;
}

TEST(GeometryTriMesh, UpdateNormalWithSubVerticesMatchesFullUpdate)
{
    DIZ::TriMesh mesh = makeGrid(8);
    mesh.UpdateNormal();
    // On the 8 x 8 grid, 18 and 19 are neighbours at (2, 2) and (3, 2), so their surroundings
    // overlap and shared triangles must not count twice. Vertex 45 at (5, 5) moves on its own.
    const std::vector<int> moved = {18, 19, 45};
    for (int v : moved) {
        DIZ::Vector3 p = mesh.GetVertexCoord(v);
        p.z += 0.7 + 0.1 * v;
        mesh.SetVertexCoord(v, p);
    }
    // The copies are taken after the move but still carry the flat normals, so each update starts
    // from the same stale state.
    DIZ::TriMesh expected = mesh;
    expected.UpdateNormal();

    DIZ::TriMesh partial = mesh;
    partial.UpdateNormalWithSubVertices(moved);
    DIZ::TriMesh cached = mesh;
    DIZ::TriMeshInfo info;
    // The cache holds which triangles meet at each vertex, so moving vertices does not outdate it,
    // but it must be filled before the update that takes it.
    info.CacheVertexFaceNeighbors(cached);
    cached.UpdateNormalWithSubVertices(moved, info);

    // All vertices are compared, not just the moved ones: the neighbours' normals change too, and
    // the rest must stay as they were.
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        expectNear(partial.GetVertexNormal(v), expected.GetVertexNormal(v));
        expectNear(cached.GetVertexNormal(v), expected.GetVertexNormal(v));
    }
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        expectNear(partial.GetTriangleNormal(t), expected.GetTriangleNormal(t));
        expectNear(cached.GetTriangleNormal(t), expected.GetTriangleNormal(t));
    }
    // Something did change, so the comparison means something.
    EXPECT_GT((mesh.GetVertexNormal(18) - expected.GetVertexNormal(18)).Length(), 0.1);

    // Without normals it computes all of them.
    DIZ::TriMesh bare = makeGrid(3);
    // Vertex 8 is the corner opposite the one passed in, so it has a normal only if the whole mesh
    // was computed.
    bare.UpdateNormalWithSubVertices({0});
    EXPECT_TRUE(bare.HasVertexNormal());
    expectNear(bare.GetVertexNormal(8), {0, 0, 1});
}

// Triangle soup of a unit cube as an STL file holds it: 12 triangles, three
// own vertices each, with the facet normal on every corner.
DIZ::TriMesh makeCubeSoup()
{
    const DIZ::Vector3 c[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    DIZ::TriMesh soup(true, false, false);
    for (const auto& t : f) {
        const DIZ::Vector3 n = (c[t[1]] - c[t[0]]).Cross(c[t[2]] - c[t[0]]).Normalized();
        // New vertices for every corner mean triangle t owns vertices 3t to 3t + 2. The fusing
        // test relies on that to find the original position of a corner.
        const int a = soup.InsertVertex(c[t[0]], n);
        const int b = soup.InsertVertex(c[t[1]], n);
        const int d = soup.InsertVertex(c[t[2]], n);
        soup.InsertTriangle(a, b, d);
    }
    return soup;
}

TEST(GeometryTriMesh, FuseVertexWeldsAnStlSoup)
{
    const DIZ::TriMesh soup = makeCubeSoup();
    DIZ::TriMesh mesh = soup;
    // The 36 corners lie on 8 positions, so 28 vertices go. Differing facet normals at a cube
    // corner do not keep its copies apart.
    EXPECT_EQ(mesh.FuseVertex(), 36 - 8);
    EXPECT_EQ(mesh.GetVertexCount(), 8);
    ASSERT_EQ(mesh.GetTriangleCount(), 12);
    EXPECT_TRUE(mesh.CheckConsistency());
    for (int t = 0; t < 12; ++t) {
        for (int k = 0; k < 3; ++k) {
            expectNear(mesh.GetVertexCoord(mesh.GetTriangle(t)[k]), soup.GetVertexCoord(3 * t + k));
        }
    }
    // Vertex order follows the first copies; first copy's normal kept.
    expectNear(mesh.GetVertexCoord(1), {1, 1, 0});
    expectNear(mesh.GetVertexNormal(0), soup.GetVertexNormal(0));

    // Welded: every edge has two triangles.
    DIZ::TriMeshInfo info;
    info.CacheEdgeInfos(mesh);
    // The cube's 12 edges plus one diagonal on each of 6 faces. An unwelded soup would have 36
    // separate edges instead.
    EXPECT_EQ(info.GetEdgeCount(), 18);
    for (int e = 0; e < info.GetEdgeCount(); ++e) {
        EXPECT_EQ(info.GetEdgeTriangles(e).size(), 2u);
    }
    EXPECT_EQ(mesh.FuseVertex(), 0);
}

TEST(GeometryTriMesh, FuseVertexKeepsTextureSeamsAndDropsCollapsedTriangles)
{
    // Two triangles sharing an edge by position, with different vertex UVs
    // on the shared corners (a texture seam), plus a sliver that collapses.
    DIZ::TriMesh mesh(false, true, true);
    mesh.SetHasTriangleColor(true);
    const DIZ::Vector3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Each call adds a new vertex, even at a position used before. C++ leaves open the order in
    // which the arguments below are evaluated, so vertex numbers may vary and the checks go by
    // triangle corner instead.
    auto add = [&](int pi, double u) { return mesh.InsertVertex(p[pi], {}, DIZ::Color4(), {u, u, 0}); };
    mesh.InsertTriangle(add(0, 0.1), add(1, 0.2), add(2, 0.3));
    mesh.InsertTriangle(add(1, 0.6), add(3, 0.7), add(2, 0.8));
    mesh.InsertTriangle(add(0, 0.1), add(0, 0.1), add(3, 0.9));
    for (int t = 0; t < 3; ++t) {
        mesh.SetTriangleColor(t, geotest::triangleColor(t));
    }

    // Nine vertices on four positions leave four. The third triangle has two corners at position
    // 0, so fusing gives it a repeated vertex and it is dropped.
    EXPECT_EQ(mesh.FuseVertex(), 9 - 4);
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    ASSERT_EQ(mesh.GetTriangleCount(), 2);
    // A fused vertex can hold one UV, but position 1 needs 0.2 in the first triangle and 0.6 in
    // the second, so the UVs move to the triangle corners.
    ASSERT_TRUE(mesh.HasTriangleTexCoord());
    const double expectedU[2][3] = {{0.1, 0.2, 0.3}, {0.6, 0.7, 0.8}};
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(mesh.GetTriangleColor(t), geotest::triangleColor(t));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(mesh.GetTriangleTexcoord(t, k).x, expectedU[t][k], 1e-6);
        }
    }
    EXPECT_TRUE(mesh.CheckConsistency());
}

TEST(GeometryTriMesh, ExtractPointCloudCarriesNormalsAndColours)
{
    DIZ::TriMesh mesh = makeTetrahedron();
    mesh.SetHasVertexColor(true);
    mesh.SetVertexColor(2, DIZ::Color4(1, 2, 3, 4));

    auto cloud = mesh.ExtractPointCloud(true, true);
    ASSERT_EQ(cloud->GetPointCount(), 4);
    ASSERT_TRUE(cloud->HasNormal() && cloud->HasColor());
    expectNear(cloud->GetPointCoord(3), {0, 0, 1});
    expectNear(cloud->GetPointNormal(1), {1, 0, 0});  // computed on the fly
    EXPECT_FALSE(mesh.HasVertexNormal());             // mesh untouched
    EXPECT_EQ(cloud->GetPointColor(2), DIZ::Color4(1, 2, 3, 4));

    // With both flags off, the mesh's colours are left out even though it has them.
    auto plain = mesh.ExtractPointCloud(false, false);
    EXPECT_FALSE(plain->HasNormal() || plain->HasColor());
    EXPECT_TRUE(plain->CheckConsistency());
}

TEST(GeometryTriMeshInfo, CachesTopologyOfTwoTriangles)
{
    DIZ::TriMesh mesh;
    // Integer division and remainder place vertices 0 to 3 at (0, 0), (1, 0), (0, 1) and (1, 1).
    for (int i = 0; i < 4; ++i) {
        mesh.InsertVertex({double(i % 2), double(i / 2), 0});
    }
    mesh.InsertVertex({9, 9, 9});  // unused
    mesh.InsertTriangle(0, 1, 3);
    mesh.InsertTriangle(0, 3, 2);

    DIZ::TriMeshInfo info;
    info.CacheVertexVertexNeighbors(mesh);
    info.CacheVertexFaceNeighbors(mesh);
    info.CacheEdgeInfos(mesh, true);
    EXPECT_TRUE(info.IsValidFor(mesh));

    const auto vv = info.GetVertexVertexNeighbors(0);
    // Vertex 3 is reached through both triangles but listed once, and the neighbours come in
    // ascending order.
    EXPECT_EQ(std::vector<int>(vv.begin(), vv.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(info.GetVertexVertexNeighbors(4).empty());
    const auto vf = info.GetVertexFaceNeighbors(3);
    EXPECT_EQ(std::vector<int>(vf.begin(), vf.end()), (std::vector<int>{0, 1}));

    // Two triangles have six sides, and the shared diagonal counts once.
    EXPECT_EQ(info.GetEdgeCount(), 5);
    // The edge is found although it is asked for from 3 to 0, so direction does not matter.
    const int diagonal = info.FindEdge(3, 0);
    ASSERT_GE(diagonal, 0);
    EXPECT_EQ(info.GetEdgeTriangles(diagonal).size(), 2u);
    EXPECT_FALSE(info.IsBorderEdge(diagonal));
    EXPECT_TRUE(info.IsBorderEdge(info.FindEdge(0, 1)));
    EXPECT_EQ(info.FindEdge(1, 2), -1);
    // Triangle 0's edge 2 runs from corner 2 (vertex 3) to corner 0.
    EXPECT_EQ(info.GetTriangleEdge(0, 2), diagonal);
    // Triangle 1 is (0, 3, 2), so its edge 0 runs from vertex 0 to 3: the same edge, walked the
    // other way.
    EXPECT_EQ(info.GetTriangleEdge(1, 0), diagonal);

    mesh.InsertTriangle(1, 2, 3);
    EXPECT_FALSE(info.IsValidFor(mesh));
}

} // namespace
