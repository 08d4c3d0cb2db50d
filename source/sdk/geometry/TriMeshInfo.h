#pragma once

#include "IndexRange.h"

#include <cstddef>
#include <vector>

namespace DIZ {

class TriMesh;

// Topology caches of one mesh, each built on request:
// - vertex-vertex neighbours: for each vertex the other vertices it shares
//   a triangle edge with, ascending;
// - vertex-face neighbours: for each vertex the triangles that use it,
//   ascending;
// - edge infos: every undirected edge once (v0 < v1, ordered by v0 then v1)
//   with the triangles that contain it, ascending (one for a border edge,
//   two for an inner manifold edge, more for a non-manifold one); with
//   triangle edges also the edge id of each triangle's edge k, which runs
//   from its corner k to corner (k + 1) % 3.
// Caches do not follow later changes of the mesh; rebuild them after a
// change of its triangles (IsValidFor tells whether the counts still
// match). Queries are const and thread-safe; building needs exclusive
// access. Triangles with an id outside the vertex range are skipped.
class TriMeshInfo
{
public:
    struct Edge
    {
        int v0 = -1;
        int v1 = -1;
    };

    TriMeshInfo() = default;

    void CacheVertexVertexNeighbors(const TriMesh& mesh);
    void CacheVertexFaceNeighbors(const TriMesh& mesh);
    void CacheEdgeInfos(const TriMesh& mesh, bool withTriangleEdges = false);
    void Clear();

    // True when some cache was built from a mesh with these counts.
    bool IsValidFor(const TriMesh& mesh) const;
    int GetVertexCount() const { return m_vertexCount; }
    int GetTriangleCount() const { return m_triangleCount; }

    bool HasVertexVertexNeighbors() const { return !m_vvOffsets.empty(); }
    bool HasVertexFaceNeighbors() const { return !m_vfOffsets.empty(); }
    bool HasEdgeInfos() const { return !m_edgeTriOffsets.empty(); }
    bool HasTriangleEdges() const { return !m_triangleEdges.empty(); }

    // Empty ranges for ids outside the mesh or caches not built.
    IndexRange GetVertexVertexNeighbors(int v) const;
    IndexRange GetVertexFaceNeighbors(int v) const;

    int GetEdgeCount() const { return static_cast<int>(m_edges.size()); }
    Edge GetEdge(int e) const { return m_edges[e]; }
    IndexRange GetEdgeTriangles(int e) const;
    bool IsBorderEdge(int e) const { return GetEdgeTriangles(e).size() == 1; }
    // Id of the edge between a and b (either order), -1 when there is none.
    int FindEdge(int a, int b) const;
    // Edge id of triangle t's edge k (corner k to corner k + 1), -1 without
    // triangle edges.
    int GetTriangleEdge(int t, int k) const;

    std::size_t GetMemoryBytes() const;

private:
    void SetCounts(const TriMesh& mesh);

    int m_vertexCount = 0;
    int m_triangleCount = 0;
    std::vector<int> m_vvOffsets, m_vvList;
    std::vector<int> m_vfOffsets, m_vfList;
    std::vector<Edge> m_edges;
    std::vector<int> m_edgeOffsets;      // per v0: first edge with that v0
    std::vector<int> m_edgeTriOffsets, m_edgeTriList;
    std::vector<int> m_triangleEdges;    // 3 per triangle
};

} // namespace DIZ
