#pragma once

#include <vector>

namespace DIZ {

class TriMesh;

// How FillMeshHole::FillHoles closes a hole.
enum FillMeshHoleType : int {
    // A patch of triangles refined to the edge length of the hole's border,
    // lying on the smallest surface spanned by the border ("flat").
    FillMeshHoleFlat = 0,
    // As flat, then faired: the new vertices are placed so that the patch
    // continues the surrounding surface with matching tangents ("curved").
    FillMeshHoleCurved = 1,
    // As curved, with matching curvature as well (smoother, needs a wider
    // ring of surface around the hole).
    FillMeshHoleSmooth = 2,
    // Triangles between the border vertices only: no new vertices, hence no
    // output field values.
    FillMeshHoleTriangulate = 3,
};

// Report of one FillHoles call.
struct FillMeshHoleReport
{
    int holeCount = 0;          // holes chosen for filling
    int filledCount = 0;        // holes closed
    int failedCount = 0;        // chosen holes that could not be closed
    int newVertexCount = 0;
    int newTriangleCount = 0;
};

// Options of FillHoles; a null pointer takes these defaults.
struct FillMeshHoleOptions
{
    // Without seeds: also fill the outer borders of open parts
    // (ComputeMeshTopology::FindTriMeshHoles with excludeOuterBorders).
    bool fillOuterBorders = false;
    // Density of the new vertices of the refined fill types, relative to the
    // edge length of the hole's border (larger: more, smaller triangles).
    // Must be > 0.
    double densityFactor = 1.41421356237309504880;
};

// Hole filling of triangle meshes.
class FillMeshHole
{
public:
    FillMeshHole() = delete;

    // Fills holes of the mesh in place.
    //
    // Which holes: with seedVertexIds, every boundary loop (as
    // ComputeMeshTopology::FindTriMeshHoles finds them, outer borders
    // included) that passes through one of the seed vertices; without, every
    // hole that FindTriMeshHoles reports with excludeOuterBorders (and the
    // outer borders too with options->fillOuterBorders). Seeds that lie on
    // no boundary are ignored; so the mesh stays unchanged when no seed
    // names a boundary vertex.
    //
    // How: fillType is a FillMeshHoleType (other values give
    // ErrorCode::InvalidArgument). New vertices are appended after the
    // existing ones, new triangles after the existing ones, oriented like
    // the surface around the hole. A loop that passes twice through one
    // place (two holes that touched at a vertex, which the manifold repair
    // split into two copies) is closed lobe by lobe; its triangles at that
    // place are joined to the first copy again, so the later copy is left
    // without triangles. The mesh's own attributes of the new
    // elements are interpolated from the hole's border: vertex colours and
    // vertex texture coordinates harmonically over the patch (so every
    // channel stays between its smallest and largest border value),
    // per-corner texture coordinates from the corners at the border,
    // triangle colours from the triangle along the border; vertex and
    // triangle normals, when the mesh has them, are recomputed around the
    // filled holes.
    //
    // Fields: inputFields, when given, holds three values per vertex of the
    // mesh before filling (entry 3i + k for vertex i), for instance colour
    // channels. outputFields (cleared first) then receives three values per
    // new vertex (3j + k for vertex oldCount + j), interpolated harmonically
    // from the border vertices like the colours. A size other than three
    // times the vertex count gives ErrorCode::InvalidArgument.
    //
    // newTriangleIds, when given, receives the indices of the new triangles;
    // report, when given, the counts. A hole that cannot be closed (a border
    // that is not a simple loop of a manifold neighbourhood, or a failed
    // triangulation) is left open, counted in report->failedCount and
    // logged; the others are filled. ErrorCode::Failed when every chosen hole
    // failed. The mesh should be manifold (ConsolidateMesh::
    // MakeTriMeshManifold); holes in non-manifold places may fail.
    static int FillHoles(TriMesh& mesh, const std::vector<int>* seedVertexIds,
                         const FillMeshHoleOptions* options, int fillType,
                         const std::vector<double>* inputFields, std::vector<double>* outputFields,
                         std::vector<int>* newTriangleIds, FillMeshHoleReport* report);
};

} // namespace DIZ
