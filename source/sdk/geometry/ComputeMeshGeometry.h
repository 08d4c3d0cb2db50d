#pragma once

#include <vector>

namespace DIZ {

class TriMesh;
class TriMeshInfo;

// Smoothing and sharpening of mesh vertex positions. The operations work in
// place, change positions only (normals are not updated: callers run
// UpdateNormal or UpdateNormalWithSubVertices afterwards), return 0 or an
// ErrorCode, report progress through SetApiProgress and use the library's
// thread count. Inconsistent meshes are refused with
// ErrorCode::InconsistentData, meshes without triangles with
// ErrorCode::EmptyInput.
class ComputeMeshGeometry
{
public:
    ComputeMeshGeometry() = delete;

    // Laplacian smoothing in the least-squares form: the new positions x
    // minimise  sum |L x|^2 + positionWeight * sum |x - p|^2  over the moving
    // vertices (L the uniform umbrella operator, p the old positions), so
    // noise (high frequencies) is removed while the shape stays, and a larger
    // positionWeight keeps the vertices closer to where they were (about 0.1:
    // strong, 1: mild smoothing). A sphere keeps its radius within a small
    // fraction of its edge length. positionWeight must be > 0.
    // fixBorder keeps vertices on open borders in place; otherwise they are
    // smoothed along their border only (the border line is straightened, not
    // pulled inwards). vertexIds, when given, limits the moving vertices to
    // those listed (ids outside the vertex range give
    // ErrorCode::IndexOutOfRange); the others stay fixed. Vertices that no
    // triangle uses never move.
    static int LaplaceSmooth(TriMesh& mesh, bool fixBorder, double positionWeight,
                             const std::vector<int>* vertexIds = nullptr);

    // Iterative Laplacian smoothing of the listed vertices only, for brush
    // strokes on a large mesh: each iteration moves every listed vertex by
    // weight times the way to the centroid of its neighbours (weight 1:
    // onto the centroid; clamped to (0, 1]); vertices on an open border move
    // along the border only. The neighbours come from info, whose vertex-
    // vertex neighbours must have been cached for this mesh (as the mesh
    // handler's topology query does); when they are missing or the counts
    // differ a temporary cache is built, which is correct but slower. Vertex
    // ids may repeat and come in any order; ids outside the vertex range give
    // ErrorCode::IndexOutOfRange and nothing moves. iterations < 1 or
    // weight <= 0 give ErrorCode::InvalidArgument. An empty list succeeds
    // without change.
    static int SmoothVerticesLaplacian(TriMesh& mesh, const TriMeshInfo& info, int iterations,
                                       double weight, const std::vector<int>& vertexIds);

    // Sharpening (unsharp masking): the detail of each vertex, its offset
    // along the vertex normal from a smoothed copy of the surface that
    // keeps the overall shape (Taubin filter), is multiplied by intensity.
    // intensity 1 leaves the mesh as it is, 2 doubles the fine detail, values
    // between 0 and 1 soften it. intensity <= 0 or not finite gives
    // ErrorCode::InvalidArgument. Border vertices do not move.
    static int EnhanceDetail(TriMesh& mesh, double intensity);
};

} // namespace DIZ
