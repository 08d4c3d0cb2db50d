#pragma once

#include "Matrix4x4.h"
#include "PointCloud.h"
#include "TriMesh.h"

namespace DIZ {

// Transform in place: positions by TransformPoint, normals (vertex and
// triangle normals of a mesh) by the inverse transpose of the matrix's 3x3
// block, renormalised (for a rigid transform: rotated). Invalid grid points
// stay invalid. Returns 0, ErrorCode::InvalidArgument (nothing changed) for
// a matrix with a non-finite value or, when there are normals, a singular
// 3x3 block, ErrorCode::InconsistentData for inconsistent lists.
int TransformPointCloud(PointCloud& cloud, const Matrix4x4& matrix);
int TransformTriMesh(TriMesh& mesh, const Matrix4x4& matrix);

} // namespace DIZ
