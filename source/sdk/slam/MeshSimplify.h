#pragma once

namespace DIZ {
class TriMesh;
}

namespace AS {

// Mesh decimation of the tracking library.
class MeshSimplify
{
public:
    MeshSimplify() = delete;

    // Quadric edge-collapse decimation of the mesh in place down to
    // targetTriangleCount triangles (DIZ::MeshDecimation::QuadricDecimate with
    // its default options: borders, attributes and texture seams kept).
    // Returns 0 or the library's error code (a target below 1, an empty or
    // inconsistent mesh).
    static int quadricDecimate(DIZ::TriMesh& mesh, int targetTriangleCount);
};

} // namespace AS
