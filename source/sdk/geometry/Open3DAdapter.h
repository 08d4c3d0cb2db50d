#pragma once

// INTERNAL HEADER: it includes Open3D. Include it only from the .cpp files
// of the geometry library's algorithms, never from a public header, so that
// users of the library neither see Open3D nor pay for its headers.
//
// Conversions between the library's types and Open3D's. What maps:
// - point cloud: coordinates, normals, colours (red, green and blue as
//   fractions; alpha becomes 255 on the way back). Grey values and the grid
//   have no place in Open3D; algorithms that keep them write their results
//   back into the original cloud with the Copy...FromOpen3D functions.
//   Invalid grid points are left out (sourceIndex gives, for every Open3D
//   point, the index of the point it came from).
// - mesh: vertices, vertex normals, vertex colours (alpha as above),
//   triangles, triangle normals and per-corner texture coordinates
//   (triangle_uvs_). A mesh with only vertex texture coordinates gives them
//   per corner in Open3D, and comes back with per-corner ones. Triangle
//   colours have no place in Open3D.

#include "Matrix4x4.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "Vector3.h"

#include <Eigen/Core>
#include <open3d/geometry/PointCloud.h>
#include <open3d/geometry/TriangleMesh.h>

#include <memory>
#include <vector>

namespace DIZ {

std::shared_ptr<open3d::geometry::PointCloud> ToOpen3DPointCloud(
    const PointCloud& cloud, bool withNormal = true, bool withColor = true,
    std::vector<int>* sourceIndex = nullptr);
// Replaces dst's points by src's (dst's grey values and grid are dropped;
// its normal and colour flags follow src).
void FromOpen3DPointCloud(const open3d::geometry::PointCloud& src, PointCloud& dst);

// Write-back of one attribute into a cloud that was converted with
// ToOpen3DPointCloud: entry j of src goes to point sourceIndex[j] (or j
// without sourceIndex). False (dst unchanged) when the sizes do not fit.
// CopyNormalsFromOpen3D switches dst's normals on.
bool CopyCoordsFromOpen3D(const open3d::geometry::PointCloud& src, PointCloud& dst,
                          const std::vector<int>* sourceIndex = nullptr);
bool CopyNormalsFromOpen3D(const open3d::geometry::PointCloud& src, PointCloud& dst,
                           const std::vector<int>* sourceIndex = nullptr);

std::shared_ptr<open3d::geometry::TriangleMesh> ToOpen3DTriangleMesh(
    const TriMesh& mesh, bool withNormal = true, bool withColor = true, bool withTexcoord = true);
// Replaces dst's contents by src's.
void FromOpen3DTriangleMesh(const open3d::geometry::TriangleMesh& src, TriMesh& dst);

inline Eigen::Vector3d ToEigen(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 FromEigen(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }
Eigen::Matrix4d ToEigen(const Matrix4x4& m);
Matrix4x4 FromEigen(const Eigen::Matrix4d& m);

} // namespace DIZ
