#pragma once

// INTERNAL HEADER of the geometry library's mesh algorithms (smoothing,
// topology, repair, hole filling, decimation): small shared pieces. Not part
// of the public interface.

#include "DisjointSets.h"
#include "Triangle.h"
#include "Vector3.h"
#include "Vector3f.h"

#include <cstddef>
#include <numeric>
#include <vector>

namespace DIZ {

class TriMesh;
class TriMeshInfo;

namespace meshalgo {

using DIZ::DisjointSets;

inline bool IsValidTriangle(const Triangle& t, int vertexCount)
{
    return t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && t[0] < vertexCount && t[1] < vertexCount &&
           t[2] < vertexCount && t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
}

// Cross product of the triangle's edges (twice its area along the normal).
inline Vector3 TriangleCross(const std::vector<Vector3f>& v, const Triangle& t)
{
    const Vector3 a = v[t[0]].ToVector3();
    return (v[t[1]].ToVector3() - a).Cross(v[t[2]].ToVector3() - a);
}

// Connected parts through shared vertices: part number per vertex (-1 for
// a vertex without a valid triangle), numbered 0.. by falling triangle
// count (ties: by smallest vertex id), and the triangle count of each part.
// Triangles with bad ids are ignored.
void VertexComponents(const TriMesh& mesh, std::vector<int>& componentOfVertex,
                      std::vector<int>& trianglesPerComponent);

// Per vertex: 1 when it lies on an edge of exactly one triangle. info must
// hold the mesh's edge infos.
std::vector<char> BorderVertexFlags(const TriMesh& mesh, const TriMeshInfo& info);

// Every boundary loop of the mesh as ComputeMeshTopology::FindTriMeshHoles
// describes them (loop direction along the triangles' winding). info must
// hold the mesh's edge infos. borderTriangles, when given, receives for
// every loop the triangle of each of its edges (entry i: the triangle of
// edge loop[i] -> loop[i + 1]).
void BoundaryLoops(const TriMesh& mesh, const TriMeshInfo& info, std::vector<std::vector<int>>& loops,
                   std::vector<std::vector<int>>* borderTriangles = nullptr);

// Length of a closed loop and the length of its vector area (the area of a
// planar loop).
double LoopLength(const std::vector<Vector3f>& vertices, const std::vector<int>& loop);
double LoopArea(const std::vector<Vector3f>& vertices, const std::vector<int>& loop);

// Which loops are outer borders: per connected part, its longest loop when
// that loop's area is at least ratio times the part's surface area.
std::vector<char> OuterBorderFlags(const TriMesh& mesh, const std::vector<std::vector<int>>& loops,
                                   double ratio);

// Umbrella stencils for Laplacian smoothing, in compressed rows: the
// neighbours whose mean a vertex moves towards. An inner vertex takes all
// its neighbours; a vertex on an open border takes its two border neighbours
// (it moves along its border line); a vertex on more than one border pass,
// or without triangles, gets none (it stays). info must hold vertex-vertex
// neighbours and edge infos of the mesh. border, when given, receives the
// border flag of every vertex.
void UmbrellaStencils(const TriMesh& mesh, const TriMeshInfo& info, std::vector<int>& offsets,
                      std::vector<int>& neighbours, std::vector<char>* border = nullptr);

// Recomputes, for the attributes the mesh has, the normals of the listed
// triangles and the vertex normals of the listed vertices (area-weighted
// over every triangle around them; needs vertex-face neighbours in info,
// which must match the mesh). Attribute flags stay as they are.
void UpdateNormalsLocally(TriMesh& mesh, const TriMeshInfo& info, const std::vector<int>& vertexIds,
                          const std::vector<int>& triangleIds);

} // namespace meshalgo
} // namespace DIZ
