#pragma once

namespace DIZ {

class TriMesh;

// Options of MeshDecimation::QuadricDecimate; a null pointer takes these
// defaults.
struct MeshDecimationOptions
{
    // Keep open borders: border vertices only move along their border and
    // border edges are expensive to collapse.
    bool preserveBorder = true;
    // Weight of the border constraint relative to the surface error.
    double borderWeight = 100.0;
    // A collapse is refused when it turns a triangle's normal by more than
    // this angle (degrees) or leaves a triangle without area.
    double maxNormalDeviationDegrees = 75.0;
};

// Mesh decimation.
class MeshDecimation
{
public:
    MeshDecimation() = delete;

    // Quadric edge-collapse decimation (Garland-Heckbert error quadrics,
    // optimal placement of the merged vertex) down to targetTriangleCount
    // triangles, in place. The mesh keeps its attributes: the merged vertex
    // takes colour and texture coordinate interpolated along the collapsed
    // edge; per-corner texture coordinates are interpolated within their
    // chart and texture seams are kept (vertices where charts meet only
    // merge along the seam); triangle colours stay with their triangles;
    // normals that the mesh has are recomputed. Collapses never make a
    // manifold mesh non-manifold, never flip triangles and never close a
    // hole; vertices on non-manifold edges stay where they are. Triangles
    // with two equal corners are dropped first. Surviving vertices and
    // triangles keep their relative order; vertices that no triangle uses
    // are removed.
    //
    // The result has targetTriangleCount triangles, or one less (an inner
    // collapse removes two), unless no collapse is left that keeps the
    // rules above; then it has as few as could be reached (logged).
    // A target at or above the triangle count changes nothing but the
    // removal of degenerate triangles. ErrorCode::InvalidArgument for a
    // target below 1 or bad options, ErrorCode::EmptyInput for a mesh without
    // triangles, ErrorCode::InconsistentData for an inconsistent mesh.
    static int QuadricDecimate(TriMesh& mesh, int targetTriangleCount,
                               const MeshDecimationOptions* options = nullptr);
};

} // namespace DIZ
