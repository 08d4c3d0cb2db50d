#pragma once

#include <map>
#include <vector>

namespace DIZ {

class TriMesh;

// Repairs of a triangle mesh that work in place: feature-keeping denoising
// and manifold repair. They return 0 or an ErrorCode, report progress
// through SetApiProgress and use the library's thread count.
class ConsolidateMesh
{
public:
    ConsolidateMesh() = delete;

    // Feature-keeping denoising (bilateral filtering of the triangle
    // normals followed by a vertex update that fits the triangles to the
    // filtered normals): noise goes, sharp edges and corners stay, and the
    // surface does not shrink. iterationCount (>= 1) is the number of
    // filter-and-update rounds; weight (> 0, values above 1 count as 1) is
    // the share of each round's position change that is applied. Vertices
    // move only across the surface (towards the planes of the filtered
    // normals), so open borders keep their place along the surface.
    // Positions change; normals are not updated. ErrorCode::InvalidArgument
    // for a bad count or weight, ErrorCode::EmptyInput without triangles,
    // ErrorCode::InconsistentData for an inconsistent mesh.
    static int SmoothGeometry(TriMesh& mesh, int iterationCount, double weight);

    // Makes the mesh manifold with consistent orientation, so that
    // ComputeMeshTopology::IsTriMeshManifold holds afterwards, keeping every
    // attribute of what stays:
    // 1. triangles with an id outside the vertex range or with two equal
    //    corners are removed, and so is every further copy of a triangle
    //    over the same three vertices (the first stays);
    // 2. each connected part is oriented consistently, following the
    //    orientation of the majority of its triangles (flipped triangles
    //    swap their corners 1 and 2, with their per-corner texture
    //    coordinates, and reverse their normal);
    // 3. vertices where several fans of triangles meet, and the vertices of
    //    edges with more than two triangles or that cannot be oriented, are
    //    split: each fan gets its own copy of the vertex (position, normal,
    //    colour and texture coordinate copied), appended after the existing
    //    vertices. Of the triangles on an edge with more than two, the first
    //    one and the first after it that runs the other way stay joined as
    //    one sheet; where splitting is not enough, the surplus triangles of
    //    such an edge are removed.
    // Vertices keep their ids; nothing is removed but the triangles of step 1
    // and 3. vertexMap (cleared first) receives an entry new id -> source id
    // for every appended vertex copy. triangleMap, when given, receives one
    // entry per old triangle: its new index, or -1 when it was removed.
    // A mesh that is already manifold is left unchanged (the maps then say
    // so). ErrorCode::InconsistentData for an inconsistent mesh (unchanged);
    // ErrorCode::Failed when the result is still not manifold (the mesh is
    // then partly repaired, with the maps describing what was done).
    static int MakeTriMeshManifold(TriMesh& mesh, std::map<int, int>& vertexMap,
                                   std::vector<int>* triangleMap = nullptr);
};

} // namespace DIZ
