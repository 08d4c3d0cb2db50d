#pragma once

#include <vector>

namespace DIZ {

class TriMesh;
class TriMeshInfo;

// Connectivity questions about a triangle mesh: isolated parts, manifold
// test and boundary loops (holes). The operations read the mesh only,
// return 0 or an ErrorCode (ErrorCode.h), report progress through
// SetApiProgress and refuse inconsistent meshes (CheckConsistency).
class ComputeMeshTopology
{
public:
    ComputeMeshTopology() = delete;

    // Isolation value of every vertex: the triangle count of the connected
    // part the vertex belongs to divided by the triangle count of the
    // largest part, so 1 for the vertices of the largest part and smaller
    // the smaller (more isolated) a part is. Parts are connected through
    // shared vertices. A vertex that no triangle uses gets 0.
    // values receives one entry per vertex. info gets the vertex-face
    // neighbours of the mesh (CacheVertexFaceNeighbors), so that callers
    // can turn isolated vertices into their triangles. componentIds, when
    // given, receives each vertex's part number (0 is the largest part,
    // then by falling size; -1 for a vertex without triangles).
    // ErrorCode::EmptyInput for a mesh without triangles (values then hold
    // one 0 per vertex), ErrorCode::InconsistentData for an inconsistent
    // mesh.
    static int CalculateTriMeshIsolation(const TriMesh& mesh, TriMeshInfo& info,
                                         std::vector<float>& values,
                                         std::vector<int>* componentIds = nullptr);

    // True when the mesh is a manifold with consistent orientation:
    // every triangle has three distinct vertex ids inside the vertex range,
    // every edge belongs to one or two triangles, two triangles on one edge
    // run through it in opposite directions, and the triangles around each
    // vertex form a single fan (no two surface sheets touch in a vertex).
    // Vertices that no triangle uses are allowed. Duplicated triangles
    // therefore make a mesh non-manifold. An empty mesh is manifold.
    // The optional lists receive the offending elements (each once,
    // ascending): nonManifoldEdges as vertex-id pairs (v0 < v1, two ints per
    // edge) of edges with more than two triangles or with two triangles of
    // the same direction, nonManifoldVertices the ids of vertices whose
    // triangles form more than one fan. Triangles with bad ids make the
    // result false without appearing in the lists.
    static bool IsTriMeshManifold(const TriMesh& mesh, std::vector<int>* nonManifoldEdges = nullptr,
                                  std::vector<int>* nonManifoldVertices = nullptr);

    // Boundary loops of the mesh (a boundary edge is an edge of exactly one
    // triangle). Every loop is the list of its vertex ids in boundary order,
    // each boundary edge once, first vertex not repeated at the end. It runs
    // the way the triangles along it are wound: each consecutive pair
    // (loop[i], loop[i + 1]) is an edge that its triangle runs through in
    // that direction, so seen from the side the normals point to, the
    // surface lies on the left. A vertex where two loops touch can occur in
    // both, or twice in one loop.
    //
    // Outer borders. An open scan has a boundary that is not a hole: its
    // outer border. With excludeOuterBorders, each connected part of the
    // mesh gives its longest loop (by length) to outerBorders instead of
    // holes when the loop spans a large part of that part's surface: the
    // area of the loop (the length of its vector area) is at least 0.3 of
    // the part's surface area. A plane with holes thus reports its holes but
    // not its rim, a sphere with a hole reports the hole, and a half sphere
    // reports nothing. Without excludeOuterBorders every loop is a hole.
    //
    // holes (cleared first) receives the holes ordered by falling length;
    // holeAreas and holeLengths, when given, one value per hole in the same
    // order: the area of the loop as above and its length. outerBorders,
    // when given, receives the loops that were left out. info gets the edge
    // infos of the mesh (CacheEdgeInfos).
    // A mesh without triangles gives ErrorCode::EmptyInput, an inconsistent
    // one ErrorCode::InconsistentData; a closed mesh gives 0 and no hole.
    static int FindTriMeshHoles(const TriMesh& mesh, TriMeshInfo& info,
                                std::vector<double>* holeAreas,
                                std::vector<double>* holeLengths,
                                std::vector<std::vector<int>>* outerBorders,
                                bool excludeOuterBorders, std::vector<std::vector<int>>& holes);

    // The minimum share of a part's surface area that its longest loop must
    // span to count as the part's outer border.
    static constexpr double kOuterBorderAreaRatio = 0.3;
};

} // namespace DIZ
