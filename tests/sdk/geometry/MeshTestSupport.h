#pragma once

// Generated meshes for the mesh algorithm tests (isolation, smoothing,
// manifold repair, holes, decimation) and checks shared by them. All shapes
// are deterministic.

#include "Color4.h"
#include "TriMesh.h"
#include "Vector3.h"

#include <string>
#include <vector>

namespace meshtest {

constexpr double kPi = 3.14159265358979323846;

// Colour of the smooth gradient used on the fixtures: red rises with x,
// green with y, blue with z over [-1, 1] (clamped).
DIZ::Color4 gradientColor(const DIZ::Vector3& p);

// Closed sphere (subdivided icosahedron: 20 * 4^level triangles) around
// centre with outward winding, vertex normals and gradient colours; with
// uvs also vertex texture coordinates (u, v) = ((x + 1) / 2, (y + 1) / 2)
// of the unit-sphere position.
DIZ::TriMesh makeSphere(int level, double radius, const DIZ::Vector3& centre = DIZ::Vector3(),
                        bool uvs = false);

// Square holes cut from a plane grid: cells whose lower-left corner index
// (i, j) satisfies i0 <= i < i0 + size and j0 <= j < j0 + size.
struct GridHole
{
    int i0;
    int j0;
    int size;
};

// n x n cells of side 1 in the plane z = 0 from (0, 0), two triangles per
// cell (counter-clockwise seen from +z), gradient colours of (x, y) scaled
// into [-1, 1], vertex texture coordinates (x / n, y / n). Cells in the
// holes are left out; vertices that no triangle uses stay (they are few).
DIZ::TriMesh makeGrid(int n, const std::vector<GridHole>& holes = {});

// The grid with per-corner texture coordinates in two charts: cells with
// i < n / 2 map to (x / n, y / n), the others to (x / n + 1, y / n), so the
// column x = n / 2 is a texture seam.
DIZ::TriMesh makeGridWithSeam(int n);

// Pushes every vertex along its normal by a deterministic pseudo-random
// amount in [-amplitude, amplitude].
void addNormalNoise(DIZ::TriMesh& mesh, double amplitude, unsigned seed = 7);

// Appends other (vertices and triangles with their attributes) to mesh.
void append(DIZ::TriMesh& mesh, const DIZ::TriMesh& other);

// Mean and largest distance of the vertices from centre.
double meanRadius(const DIZ::TriMesh& mesh, const DIZ::Vector3& centre = DIZ::Vector3());
// Root mean square of (distance from centre - radius).
double radiusRms(const DIZ::TriMesh& mesh, double radius, const DIZ::Vector3& centre = DIZ::Vector3());

// Number of triangle edges with exactly one triangle.
int borderEdgeCount(const DIZ::TriMesh& mesh);

// Converts the mesh to Open3D, writes it as PLY to path and reads it back;
// true when the read mesh has the same vertex and triangle counts.
bool plyRoundTrip(const DIZ::TriMesh& mesh, const std::string& path);

} // namespace meshtest
