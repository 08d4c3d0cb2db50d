#pragma once

// How far a reconstruction lies from the true surface it was scanned from,
// and whether it faces the same way: the figures of the end-to-mesh
// benchmark, kept here so that a test can check them.
//
// Distances are point-to-triangle (to the nearest point of the true mesh).
// A normal faces the truth's way when its dot product with the normal of
// the true triangle holding that nearest point is above 0; the true mesh's
// triangles must be wound outwards.

#include "Matrix4x4.h"
#include "Vector3.h"

#include <memory>
#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace endtomesh {

class SurfaceTruth
{
public:
    // Copies the triangles of truth (triangles without area are left out).
    explicit SurfaceTruth(const DIZ::TriMesh& truth);
    ~SurfaceTruth();
    SurfaceTruth(const SurfaceTruth&) = delete;
    SurfaceTruth& operator=(const SurfaceTruth&) = delete;

    struct Nearest
    {
        double distance = 0.0;
        DIZ::Vector3 point;
        DIZ::Vector3 normal;  // unit normal of the triangle holding point
        int triangle = -1;    // -1: the truth has no triangle
    };
    Nearest nearest(const DIZ::Vector3& p) const;
    int triangleCount() const;

private:
    struct Tree;
    std::unique_ptr<Tree> m_tree;
};

struct CloudFigures
{
    int points = 0;             // valid, finite points measured
    int withNormal = 0;         // of them with a normal of non-zero length
    double meanDistanceMm = 0.0;
    double facingShare = 0.0;   // 0..1 of all points measured; a point without normal does not face
};

// The cloud's valid points (and normals, when it has them) moved into the
// truth's coordinates by toTruth (a rigid motion).
CloudFigures measureCloud(const SurfaceTruth& truth, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& toTruth,
                          int threads = 0);

struct MeshFigures
{
    int faces = 0;
    double areaMm2 = 0.0;
    double meanDistanceMm = 0.0;   // over the mesh's area
    double facingShare = 0.0;      // share of the mesh's area, 0..1
    int components = 0;            // connected by shared vertices
    int largeComponents = 0;       // holding at least largeShare of the faces
    std::vector<int> largeFaces;   // the faces of each large component, most first
};

// The mesh moved into the truth's coordinates by toTruth (a rigid motion);
// each triangle is measured at three inner points, each standing for a
// third of its area. largeShare: the least share of the faces a large
// component holds.
MeshFigures measureMesh(const SurfaceTruth& truth, const DIZ::TriMesh& mesh, const DIZ::Matrix4x4& toTruth,
                        double largeShare = 0.01, int threads = 0);

// Components of the mesh connected by shared vertices: their count, and
// (into largeFaces, most first) the faces of each one holding at least
// largeShare of the faces.
int meshComponents(const DIZ::TriMesh& mesh, double largeShare, std::vector<int>& largeFaces);

} // namespace endtomesh
