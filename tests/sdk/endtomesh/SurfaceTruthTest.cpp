// The end-to-mesh benchmark's figures against the true surface: distance to
// the nearest point of a triangle, the share facing the truth's way, large
// components.

#include "SurfaceTruth.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using DIZ::Vector3;

// Clouds and meshes keep their coordinates in single precision.
constexpr double kStored = 1e-5;

constexpr double kHalf = 10.0;  // the true cube: [-10, 10]^3

// The six faces of the cube: outward normal and two in-face axes (u x v =
// normal, so that a square a, a+u, a+u+v, a+v is wound outwards).
struct Face
{
    Vector3 n, u, v;
};
const Face kFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
};

// Squares of half-size `half` on each face, lifted by `lift` along its
// outward normal, each an n x n grid of quads wound outwards (flipped:
// inwards). The squares do not touch each other.
DIZ::TriMesh squares(double half, double lift, int n = 1, bool flipped = false)
{
    DIZ::TriMesh mesh;
    for (const Face& f : kFaces) {
        const int base = mesh.GetVertexCount();
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                const double s = -half + 2.0 * half * i / n, t = -half + 2.0 * half * j / n;
                mesh.InsertVertex(f.n * (kHalf + lift) + f.u * s + f.v * t);
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                if (flipped) {
                    mesh.InsertTriangle(a, c, b);
                    mesh.InsertTriangle(a, d, c);
                } else {
                    mesh.InsertTriangle(a, b, c);
                    mesh.InsertTriangle(a, c, d);
                }
            }
        }
    }
    return mesh;
}

// The closed cube, wound outwards: its faces are squares of half-size
// kHalf on the faces, their edges welded by position.
DIZ::TriMesh cube()
{
    const DIZ::TriMesh faces = squares(kHalf, 0.0);
    DIZ::TriMesh mesh;
    std::vector<int> id(std::size_t(faces.GetVertexCount()), -1);
    for (int v = 0; v < faces.GetVertexCount(); ++v) {
        for (int w = 0; w < v && id[std::size_t(v)] < 0; ++w) {
            if ((faces.GetVertexCoord(w) - faces.GetVertexCoord(v)).Length() < 1e-9) {
                id[std::size_t(v)] = id[std::size_t(w)];
            }
        }
        if (id[std::size_t(v)] < 0) {
            id[std::size_t(v)] = mesh.InsertVertex(faces.GetVertexCoord(v));
        }
    }
    for (int t = 0; t < faces.GetTriangleCount(); ++t) {
        int ids[3];
        faces.GetTriangleVertexIds(t, ids);
        mesh.InsertTriangle(id[std::size_t(ids[0])], id[std::size_t(ids[1])], id[std::size_t(ids[2])]);
    }
    return mesh;
}

// A grid of points over the middle of each face, lifted by `lift`, with
// the outward normal times `normalSign` (0: a cloud without normals).
DIZ::PointCloud facePoints(double lift, double normalSign, const Vector3& offset = Vector3())
{
    DIZ::PointCloud cloud(normalSign != 0.0);
    for (const Face& f : kFaces) {
        for (int j = -4; j <= 4; ++j) {
            for (int i = -4; i <= 4; ++i) {
                cloud.InsertPoint(f.n * (kHalf + lift) + f.u * i + f.v * j + offset, f.n * normalSign);
            }
        }
    }
    return cloud;
}

} // namespace

// Nearest points on faces, edges and corners, inside and outside: the
// distance is to the triangle, not to its vertices.
TEST(SurfaceTruth, DistanceIsToTheNearestPointOfATriangle)
{
    const endtomesh::SurfaceTruth truth(cube());
    EXPECT_EQ(truth.triangleCount(), 12);
    const struct
    {
        Vector3 p;
        double distance;
        Vector3 normal;  // of the nearest face, where one face is nearest
    } cases[] = {
        {{13, 2, -3}, 3.0, {1, 0, 0}},       // over a face, far from its vertices
        {{0, 0, 9.5}, 0.5, {0, 0, 1}},       // inside, under the top
        {{12, 12, 0}, std::sqrt(8.0), {}},   // beside an edge
        {{11, 11, 11}, std::sqrt(3.0), {}},  // beyond a corner
    };
    for (const auto& c : cases) {
        const endtomesh::SurfaceTruth::Nearest q = truth.nearest(c.p);
        ASSERT_GE(q.triangle, 0);
        EXPECT_NEAR(q.distance, c.distance, kStored) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_NEAR((q.point - c.p).Length(), c.distance, kStored);
        if (c.normal.LengthSquared() > 0.0) {
            EXPECT_NEAR((q.normal - c.normal).Length(), 0.0, 1e-9);
        }
    }
}

// A cloud shifted off the faces by d lies d away; its normals face the
// truth's way when they point out, not when flipped, and missing normals
// never count as facing. The motion into the truth's coordinates applies.
TEST(SurfaceTruth, CloudDistanceAndFacing)
{
    const endtomesh::SurfaceTruth truth(cube());
    const DIZ::Matrix4x4 none = DIZ::Matrix4x4::Identity();
    const struct
    {
        double lift, normalSign, distance, facing;
    } cases[] = {
        {0.0, 1.0, 0.0, 1.0}, {0.3, 1.0, 0.3, 1.0}, {-0.3, 1.0, 0.3, 1.0}, {0.3, -1.0, 0.3, 0.0}, {0.3, 0.0, 0.3, 0.0},
    };
    for (const auto& c : cases) {
        const endtomesh::CloudFigures f = endtomesh::measureCloud(truth, facePoints(c.lift, c.normalSign), none, 2);
        EXPECT_EQ(f.points, 6 * 81);
        EXPECT_EQ(f.withNormal, c.normalSign != 0.0 ? 6 * 81 : 0);
        EXPECT_NEAR(f.meanDistanceMm, c.distance, kStored) << c.lift << " " << c.normalSign;
        EXPECT_DOUBLE_EQ(f.facingShare, c.facing) << c.lift << " " << c.normalSign;
    }

    const Vector3 offset(40, -7, 3);
    const endtomesh::CloudFigures moved =
        endtomesh::measureCloud(truth, facePoints(0.2, 1.0, offset), DIZ::Matrix4x4::Translation(-offset));
    EXPECT_NEAR(moved.meanDistanceMm, 0.2, kStored);
    EXPECT_DOUBLE_EQ(moved.facingShare, 1.0);
}

// The mesh's figures are over its area: a mesh off the faces by d lies d
// away, faces the truth's way wound outwards and not at all wound inwards;
// a patch twice as far with a quarter of the area counts by its area.
TEST(SurfaceTruth, MeshDistanceAndFacingOverTheArea)
{
    const endtomesh::SurfaceTruth truth(cube());
    const DIZ::Matrix4x4 none = DIZ::Matrix4x4::Identity();
    const struct
    {
        double lift;
        bool flipped;
        double facing;
    } cases[] = {{0.0, false, 1.0}, {0.25, false, 1.0}, {0.25, true, 0.0}, {-0.25, false, 1.0}};
    for (const auto& c : cases) {
        const endtomesh::MeshFigures f = endtomesh::measureMesh(truth, squares(6.0, c.lift, 3, c.flipped), none);
        EXPECT_EQ(f.faces, 6 * 18);
        EXPECT_NEAR(f.areaMm2, 6 * 144.0, 1e-3);
        EXPECT_NEAR(f.meanDistanceMm, std::fabs(c.lift), kStored) << c.lift << " " << c.flipped;
        EXPECT_NEAR(f.facingShare, c.facing, 1e-12) << c.lift << " " << c.flipped;
    }

    // Outward squares of area 36 at 0.1, each under an inward one of area
    // 9 at 0.2 (a quarter of its area): the figures go by area.
    DIZ::TriMesh mixed = squares(3.0, 0.1);
    const DIZ::TriMesh small = squares(1.5, 0.2, 1, true);
    const int base = mixed.GetVertexCount();
    for (int v = 0; v < small.GetVertexCount(); ++v) {
        mixed.InsertVertex(small.GetVertexCoord(v));
    }
    for (int t = 0; t < small.GetTriangleCount(); ++t) {
        int ids[3];
        small.GetTriangleVertexIds(t, ids);
        mixed.InsertTriangle(base + ids[0], base + ids[1], base + ids[2]);
    }
    const endtomesh::MeshFigures f = endtomesh::measureMesh(truth, mixed, none);
    EXPECT_NEAR(f.meanDistanceMm, (36.0 * 0.1 + 9.0 * 0.2) / 45.0, kStored);
    EXPECT_NEAR(f.facingShare, 36.0 / 45.0, 1e-12);
}

// Components are connected by shared vertices; a large one holds at least
// the given share of the faces.
TEST(SurfaceTruth, LargeComponents)
{
    std::vector<int> large;
    EXPECT_EQ(endtomesh::meshComponents(cube(), 0.01, large), 1);
    EXPECT_EQ(large, std::vector<int>{12});

    // Six separate squares of 2 x 10 x 10 faces and one lone triangle
    // (1 of 1201 faces).
    DIZ::TriMesh mesh = squares(5.0, 0.0, 10);
    const int a = mesh.InsertVertex(Vector3(50, 0, 0));
    const int b = mesh.InsertVertex(Vector3(51, 0, 0));
    const int c = mesh.InsertVertex(Vector3(50, 1, 0));
    mesh.InsertTriangle(a, b, c);
    EXPECT_EQ(endtomesh::meshComponents(mesh, 0.01, large), 7);
    EXPECT_EQ(large, std::vector<int>(6, 200));
    EXPECT_EQ(endtomesh::meshComponents(mesh, 0.2, large), 7);
    EXPECT_TRUE(large.empty());
    const endtomesh::MeshFigures f = endtomesh::measureMesh(endtomesh::SurfaceTruth(cube()), mesh,
                                                            DIZ::Matrix4x4::Identity());
    EXPECT_EQ(f.components, 7);
    EXPECT_EQ(f.largeComponents, 6);
}
