#pragma once

#include "PointCloud.h"
#include "TriMesh.h"

#include <memory>
#include <vector>

// Copies and removal by index of the geometry types. The removal operations
// carry every attribute of the survivors along and keep their order; they
// return 0 or an ErrorCode and change nothing on failure. Index lists may
// come in any order and may repeat an index; an index outside the object
// gives ErrorCode::IndexOutOfRange. An empty list succeeds without change.
// The optional maps receive one entry per old element: its new index, or -1
// when it was removed.
namespace DIZ {

// New deep copies, owned by the caller.
std::unique_ptr<PointCloud> CopyPointCloud(const PointCloud& cloud);
std::unique_ptr<TriMesh> CopyTriMesh(const TriMesh& mesh);

// Removes the listed points. An organised cloud loses its grid.
int DeletePointCloudElements(PointCloud& cloud, const std::vector<int>& indices,
                             std::vector<int>* indexMap = nullptr);
// Keeps only the listed points (in ascending index order). An organised
// cloud loses its grid unless every point is kept.
int KeepPointCloudElements(PointCloud& cloud, const std::vector<int>& indices,
                           std::vector<int>* indexMap = nullptr);

// Removes the listed vertices and every triangle that uses one of them.
int DeleteTriMeshVertices(TriMesh& mesh, const std::vector<int>& vertexIds,
                          std::vector<int>* vertexMap = nullptr,
                          std::vector<int>* triangleMap = nullptr);
// Removes the listed triangles; with removeOrphanVertices also every vertex
// that was used by a removed triangle and by no remaining one (vertices
// that no triangle used before stay).
int DeleteTriMeshTriangles(TriMesh& mesh, const std::vector<int>& triangleIds,
                           bool removeOrphanVertices, std::vector<int>* vertexMap = nullptr,
                           std::vector<int>* triangleMap = nullptr);

} // namespace DIZ
