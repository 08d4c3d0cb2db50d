// Round trips through the internal Open3D and CGAL adapters.
#include "CgalAdapter.h"
#include "GeometryTestShapes.h"
#include "Open3DAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The tolerance applies to each axis on its own, not to the length of the difference.
void expectNear(const DIZ::Vector3& a, const DIZ::Vector3& b, double tol = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Takes the colour by value, so the source mesh or cloud keeps its own alpha; the result is what a
// colour must look like after a trip through a container that stores RGB only.
DIZ::Color4 opaque(DIZ::Color4 c)
{
    c.a = 255;
    return c;
}

// Same geometry and attributes; alphaMatters false for Open3D (RGB only).
void expectSameMesh(const DIZ::TriMesh& a, const DIZ::TriMesh& b, bool alphaMatters)
{
    // The ASSERT lines leave this helper at the first mismatch, so the loops below never index b
    // by the counts of a different mesh. They return from the helper only; the calling test goes
    // on.
    ASSERT_EQ(a.GetVertexCount(), b.GetVertexCount());
    ASSERT_EQ(a.GetTriangleCount(), b.GetTriangleCount());
    ASSERT_EQ(a.HasVertexNormal(), b.HasVertexNormal());
    ASSERT_EQ(a.HasVertexColor(), b.HasVertexColor());
    ASSERT_EQ(a.HasTriangleNormal(), b.HasTriangleNormal());
    ASSERT_EQ(a.HasTriangleTexCoord(), b.HasTriangleTexCoord());
    EXPECT_TRUE(b.CheckConsistency());
    for (int v = 0; v < a.GetVertexCount(); ++v) {
        // Exact comparison on purpose: widening a float to double and narrowing it back loses
        // nothing, so a round trip has no rounding to excuse.
        EXPECT_EQ(a.GetVertexCoord(v), b.GetVertexCoord(v));
        EXPECT_EQ(a.GetVertexNormal(v), b.GetVertexNormal(v));
        // Without alpha the expected colour is the source's RGB with alpha 255, so b must come
        // back fully opaque and not with an arbitrary alpha.
        EXPECT_EQ(alphaMatters ? a.GetVertexColor(v) : opaque(a.GetVertexColor(v)), b.GetVertexColor(v));
    }
    for (int t = 0; t < a.GetTriangleCount(); ++t) {
        EXPECT_EQ(a.GetTriangle(t), b.GetTriangle(t));
        EXPECT_EQ(a.GetTriangleNormal(t), b.GetTriangleNormal(t));
        for (int k = 0; k < 3; ++k) {
            // Compared per corner, as two triangles sharing a vertex may hold different texture
            // coordinates there.
            EXPECT_EQ(a.GetTriangleTexcoord(t, k), b.GetTriangleTexcoord(t, k));
        }
    }
}

TEST(GeometryOpen3DAdapter, PointCloudRoundTrip)
{
    DIZ::PointCloud cloud = geotest::makeAttributedCloud(20);
    auto o3d = DIZ::ToOpen3DPointCloud(cloud);
    ASSERT_EQ(o3d->points_.size(), 20u);
    ASSERT_TRUE(o3d->HasNormals() && o3d->HasColors());

    DIZ::PointCloud back;
    DIZ::FromOpen3DPointCloud(*o3d, back);
    ASSERT_EQ(back.GetPointCount(), 20);
    EXPECT_TRUE(back.CheckConsistency());
    // The source cloud carries grey values, but Open3D's cloud has no field for them, so the
    // attribute must stay off and not come back filled with made-up values.
    EXPECT_FALSE(back.HasGrey());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(back.GetPointCoord(i), cloud.GetPointCoord(i));
        EXPECT_EQ(back.GetPointNormal(i), cloud.GetPointNormal(i));
        EXPECT_EQ(back.GetPointColor(i), opaque(cloud.GetPointColor(i)));
    }
}

TEST(GeometryOpen3DAdapter, GridCloudSkipsInvalidPointsAndTakesResultsBack)
{
    // The 3 x 2 grid has six cells and only 1 and 4 get coordinates; the other four stay invalid.
    DIZ::PointCloud cloud(false, false, true);
    ASSERT_TRUE(cloud.SetGrid(3, 2));
    cloud.SetPointCoord(1, {1, 0, 0});
    cloud.SetPointCoord(4, {0, 1, 0});
    cloud.SetPointGrey(4, 77);

    // Maps each Open3D point to its index in the cloud. Open3D's points are packed, so its point 1
    // is cloud point 4 here, and results can only be taken back through this list.
    std::vector<int> source;
    auto o3d = DIZ::ToOpen3DPointCloud(cloud, true, true, &source);
    ASSERT_EQ(o3d->points_.size(), 2u);
    EXPECT_EQ(source, (std::vector<int>{1, 4}));

    // The results have one entry per Open3D point, not per grid cell. The cloud was made without
    // normals, so the copy also has to switch that attribute on.
    o3d->normals_ = {{0, 0, 1}, {0, 0, -1}};
    o3d->points_[1] = {0, 1, 2};
    ASSERT_TRUE(DIZ::CopyNormalsFromOpen3D(*o3d, cloud, &source));
    ASSERT_TRUE(DIZ::CopyCoordsFromOpen3D(*o3d, cloud, &source));
    EXPECT_TRUE(cloud.HasGrid() && cloud.HasNormal());
    expectNear(cloud.GetPointNormal(4), {0, 0, -1});
    // Entry 1 of the results went through source[1] = 4, while the grey value and the grid, which
    // Open3D never saw, are untouched.
    expectNear(cloud.GetPointCoord(4), {0, 1, 2});
    EXPECT_EQ(cloud.GetPointGrey(4), 77);
    EXPECT_FALSE(cloud.IsPointValid(0));

    // One normal for two points: the lengths disagree, and the copy has to report it by returning
    // false.
    o3d->normals_.pop_back();
    EXPECT_FALSE(DIZ::CopyNormalsFromOpen3D(*o3d, cloud, &source));
}

TEST(GeometryOpen3DAdapter, MeshRoundTripKeepsPerCornerTexcoords)
{
    DIZ::TriMesh mesh = geotest::makeAttributedStrip();
    auto o3d = DIZ::ToOpen3DTriangleMesh(mesh);
    ASSERT_TRUE(o3d->HasTriangleUvs());
    ASSERT_TRUE(o3d->HasVertexNormals() && o3d->HasVertexColors() && o3d->HasTriangleNormals());

    DIZ::TriMesh back;
    DIZ::FromOpen3DTriangleMesh(*o3d, back);
    expectSameMesh(mesh, back, false);
    // Open3D has no place for these two.
    EXPECT_FALSE(back.HasVertexTexCoord());
    EXPECT_FALSE(back.HasTriangleColor());

    // Vertex texture coordinates travel as per-corner ones.
    DIZ::TriMesh vertexUv = geotest::makeAttributedStrip();
    // With the per-corner set switched off only the vertex set is left, so the export has to
    // spread it: corner k of triangle t takes the coordinate of the vertex it names.
    vertexUv.SetHasTriangleTexCoord(false);
    // The target still holds the mesh of the first trip, so the import must replace its content
    // and not add to it.
    DIZ::FromOpen3DTriangleMesh(*DIZ::ToOpen3DTriangleMesh(vertexUv), back);
    ASSERT_TRUE(back.HasTriangleTexCoord());
    for (int t = 0; t < back.GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(back.GetTriangleTexcoord(t, k), vertexUv.GetVertexTexcoord(vertexUv.GetTriangle(t)[k]));
        }
    }
}

TEST(GeometryOpen3DAdapter, MatrixConversion)
{
    // A skew axis makes the rotation part asymmetric, so a conversion that swapped rows and
    // columns would show up.
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Rotation({1, 2, 3}, 0.4);
    m.SetTranslation({4, 5, 6});
    const Eigen::Matrix4d e = DIZ::ToEigen(m);
    EXPECT_EQ(e(0, 3), 4.0);
    EXPECT_EQ(DIZ::FromEigen(e), m);
    // The fourth coordinate is 1, so that the translation column takes part in the product.
    const Eigen::Vector4d p = e * Eigen::Vector4d(1, -1, 2, 1);
    expectNear(m.TransformPoint({1, -1, 2}), {p.x(), p.y(), p.z()}, 1e-12);
}

TEST(GeometryCgalAdapter, SurfaceMeshRoundTripKeepsEveryAttribute)
{
    DIZ::TriMesh mesh = geotest::makeAttributedStrip();
    DIZ::cgal::SurfaceMesh sm;
    // The return value counts the triangles that could not be added; 0 means the whole strip went
    // in.
    ASSERT_EQ(DIZ::cgal::ToSurfaceMesh(mesh, sm), 0);
    EXPECT_EQ(sm.number_of_faces(), 4u);
    EXPECT_TRUE(CGAL::is_valid_polygon_mesh(sm));

    DIZ::TriMesh back;
    DIZ::cgal::FromSurfaceMesh(sm, back);
    ASSERT_TRUE(back.HasVertexTexCoord() && back.HasTriangleColor());
    // Unlike the Open3D trip, alpha has to survive here.
    expectSameMesh(mesh, back, true);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        EXPECT_EQ(back.GetVertexTexcoord(v), mesh.GetVertexTexcoord(v));
    }
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        EXPECT_EQ(back.GetTriangleColor(t), mesh.GetTriangleColor(t));
    }
}

TEST(GeometryCgalAdapter, NonManifoldTrianglesAreReported)
{
    // Three triangles on one edge (0, 1): the third cannot join.
    DIZ::TriMesh mesh;
    mesh.InsertVertex({0, 0, 0});
    mesh.InsertVertex({1, 0, 0});
    mesh.InsertVertex({0, 1, 0});
    mesh.InsertVertex({0, -1, 0});
    mesh.InsertVertex({0, 0, 1});
    mesh.InsertTriangle(0, 1, 2);
    mesh.InsertTriangle(1, 0, 3);
    // A halfedge borders one face. Triangle 0 runs along 0 to 1 and triangle 1 along 1 to 0, so
    // both sides of the edge are taken when this one asks for 0 to 1 again.
    mesh.InsertTriangle(0, 1, 4);
    DIZ::cgal::SurfaceMesh sm;
    std::vector<int> skipped;
    EXPECT_EQ(DIZ::cgal::ToSurfaceMesh(mesh, sm, &skipped), 1);
    // Holds indices into the input mesh, so a caller can tell which triangles were left out.
    EXPECT_EQ(skipped, std::vector<int>{2});
    EXPECT_EQ(sm.number_of_faces(), 2u);

    std::vector<DIZ::cgal::Point3> points;
    std::vector<std::array<std::size_t, 3>> soup;
    // A polygon soup stores no connectivity, so the triangle that the surface mesh refused is
    // kept, with its last corner still naming vertex 4.
    DIZ::cgal::ToPolygonSoup(mesh, points, soup);
    EXPECT_EQ(points.size(), 5u);
    ASSERT_EQ(soup.size(), 3u);
    EXPECT_EQ(soup[2][2], 4u);
}

} // namespace
