#pragma once

// INTERNAL HEADER: it includes CGAL. Include it only from the .cpp files of
// the geometry library's algorithms, never from a public header.
//
// Conversions between TriMesh / PointCloud and CGAL's Surface_mesh, polygon
// soups and point lists, over the kernel
// Exact_predicates_inexact_constructions_kernel. The mesh's attributes
// travel as Surface_mesh property maps (made only when the mesh has the
// attribute):
//   "v:normal"  Kernel::Vector_3 per vertex      vertex normals
//   "v:color"   Color4 per vertex                vertex colours
//   "v:uv"      Vector2f per vertex              vertex texture coordinates
//   "f:normal"  Kernel::Vector_3 per face        triangle normals
//   "f:color"   Color4 per face                  triangle colours
//   "h:uv"      Vector2f per halfedge            per-corner texture coordinates:
//               the corner of face(h) at target(h)
// Vertex i of the TriMesh is vertex index i of the Surface_mesh and
// triangle t is face index t, as long as every triangle could be added.

#include "Color4.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "Vector2f.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <cstddef>
#include <vector>

namespace DIZ {
namespace cgal {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Vector3K = Kernel::Vector_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
using HalfedgeIndex = SurfaceMesh::Halfedge_index;

inline Point3 ToPoint(const Vector3f& p) { return Point3(p.x, p.y, p.z); }
inline Vector3f FromPoint(const Point3& p)
{
    return Vector3f(static_cast<float>(CGAL::to_double(p.x())), static_cast<float>(CGAL::to_double(p.y())),
                    static_cast<float>(CGAL::to_double(p.z())));
}

// Fills out (cleared first) with the mesh. Triangles that a Surface_mesh
// cannot hold (a non-manifold edge or vertex, two equal corners, an id
// outside the vertex range) are left out and listed in skipped. Returns the
// number left out; with none, vertex and face indices equal the mesh's ids.
int ToSurfaceMesh(const TriMesh& mesh, SurfaceMesh& out, std::vector<int>* skipped = nullptr);
// Replaces dst's contents by the mesh (removed elements skipped, vertices in
// index order) and its property maps named above. Faces that are not
// triangles are left out.
void FromSurfaceMesh(const SurfaceMesh& mesh, TriMesh& dst);

// Positions and triangles as a polygon soup (for CGAL's soup repair).
void ToPolygonSoup(const TriMesh& mesh, std::vector<Point3>& points,
                   std::vector<std::array<std::size_t, 3>>& triangles);

// Positions (and normals, when asked and present) of the valid points;
// sourceIndex gives the cloud index of each entry.
void ToPointList(const PointCloud& cloud, std::vector<Point3>& points,
                 std::vector<Vector3K>* normals = nullptr, std::vector<int>* sourceIndex = nullptr);

} // namespace cgal
} // namespace DIZ
