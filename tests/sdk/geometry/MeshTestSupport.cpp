/*
 * Generates spheres and flat grids by index arithmetic, roughens or joins them, and measures the
 * results for the mesh tests. The generators insert all vertices before the triangles that refer
 * to them, and makeGridWithSeam reworks a mesh from makeGrid. addNormalNoise relies on the normals
 * stored in the mesh at that moment, so a reshaped mesh needs new normals first. The radius
 * measures return 0 for a mesh without vertices. Random generators and edge caches are local to
 * each call, so the helpers don't influence one another.
 */
#include "MeshTestSupport.h"

#include "Open3DAdapter.h"
#include "TriMeshInfo.h"

#include <open3d/io/TriangleMeshIO.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>

namespace meshtest {

DIZ::Color4 gradientColor(const DIZ::Vector3& p)
{
    // Maps [-1, 1] to [0, 255]: -1 gives 0, 0 gives 127.5 and rounds to 128, 1 gives 255. Clamping
    // comes before the cast, because a value outside 0 to 255 would wrap around in eight bits.
    auto channel = [](double x) {
        const double c = std::min(1.0, std::max(0.0, (x + 1.0) * 0.5));
        return static_cast<std::uint8_t>(std::lround(c * 255.0));
    };
    return DIZ::Color4(channel(p.x), channel(p.y), channel(p.z));
}

DIZ::TriMesh makeSphere(int level, double radius, const DIZ::Vector3& centre, bool uvs)
{
    // The golden ratio, about 1.618. The points (±1, ±t, 0) and their cyclic swaps are the corners
    // of a regular icosahedron; they are then scaled to length 1.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<DIZ::Vector3> pts = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                     {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : pts) {
        p = p.Normalized();
    }
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Each level splits every triangle into four and adds one vertex per edge: 12, 42, 162, 642,
    // 2562 vertices for levels 0 to 4. Level 0 is the plain icosahedron.
    for (int l = 0; l < level; ++l) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            // Two neighbouring triangles run along their shared edge in opposite directions.
            // Sorting the indices gives both the same key and so the same midpoint; otherwise
            // vertices would be doubled and the sphere would be open along its edges.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto it = mid.find(key);
            if (it != mid.end()) {
                return it->second;
            }
            // The middle of a chord lies inside the sphere, so it is pushed out to length 1.
            pts.push_back(((pts[a] + pts[b]) * 0.5).Normalized());
            const int id = static_cast<int>(pts.size()) - 1;
            mid[key] = id;
            return id;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& f : faces) {
            const int a = midpoint(f[0], f[1]);
            const int b = midpoint(f[1], f[2]);
            const int c = midpoint(f[2], f[0]);
            // Three corner triangles and the middle one, each listed in the turning direction of
            // f, so the outward winding carries over to the next level.
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        faces.swap(next);
    }
    DIZ::TriMesh mesh(true, true, uvs);
    for (const auto& p : pts) {
        // p has length 1 and therefore serves as the normal too. Colour and texture coordinates
        // also come from p, so they don't depend on radius or centre.
        mesh.InsertVertex(centre + p * radius, p, gradientColor(p), DIZ::Vector3((p.x + 1) / 2, (p.y + 1) / 2, 0));
    }
    for (const auto& f : faces) {
        mesh.InsertTriangle(f[0], f[1], f[2]);
    }
    return mesh;
}

namespace {

// The ranges are half open: a hole with i0 = 2 and size 2 covers columns 2 and 3. Overlapping
// holes are fine, as the first match decides.
bool inHole(int i, int j, const std::vector<GridHole>& holes)
{
    for (const GridHole& h : holes) {
        if (i >= h.i0 && i < h.i0 + h.size && j >= h.j0 && j < h.j0 + h.size) {
            return true;
        }
    }
    return false;
}

} // namespace

DIZ::TriMesh makeGrid(int n, const std::vector<GridHole>& holes)
{
    DIZ::TriMesh mesh(true, true, true);
    // Rows of n + 1 vertices follow one another, so for n = 10 the vertex (3, 2) has index 25.
    // Tests recover column and row from this order.
    auto id = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const DIZ::Vector3 p(i, j, 0.0);
            // Divides by n, so n has to be at least 1. The factor 2.0 keeps the division in
            // floating point.
            const DIZ::Vector3 scaled(2.0 * i / n - 1.0, 2.0 * j / n - 1.0, 0.0);
            mesh.InsertVertex(p, DIZ::Vector3(0, 0, 1), gradientColor(scaled),
                              DIZ::Vector3(double(i) / n, double(j) / n, 0.0));
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (inHole(i, j, holes)) {
                continue;
            }
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1). A hole skips only
            // triangles, so the index formula holds for every cell.
            mesh.InsertTriangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            mesh.InsertTriangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    }
    return mesh;
}

DIZ::TriMesh makeGridWithSeam(int n)
{
    DIZ::TriMesh mesh = makeGrid(n);
    mesh.SetHasVertexTexCoord(false);
    mesh.SetHasTriangleTexCoord(true);
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const DIZ::Triangle tri = mesh.GetTriangle(t);
        const DIZ::Vector3 c =
            (mesh.GetVertexCoord(tri[0]) + mesh.GetVertexCoord(tri[1]) + mesh.GetVertexCoord(tri[2])) / 3.0;
        // The centroid lies a third or two thirds into its cell, never on the seam, so both
        // triangles of a cell fall in the same chart. For n = 4 a corner at x = 2 gets u = 0.5
        // from the left and 1.5 from the right. An odd n rounds the seam down: n = 5 puts it at x
        // = 2.
        const double offset = c.x < n / 2 ? 0.0 : 1.0;
        for (int k = 0; k < 3; ++k) {
            const DIZ::Vector3 p = mesh.GetVertexCoord(tri[k]);
            mesh.SetTriangleTexcoord(t, k, DIZ::Vector3(p.x / n + offset, p.y / n, 0.0));
        }
    }
    return mesh;
}

void addNormalNoise(DIZ::TriMesh& mesh, double amplitude, unsigned seed)
{
    // A new generator per call and one draw per vertex in index order: equal seed and vertex count
    // give equal offsets. The stored normals are not updated afterwards.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const DIZ::Vector3 n = mesh.GetVertexNormal(v);
        mesh.SetVertexCoord(v, mesh.GetVertexCoord(v) + n * dist(rng));
    }
}

void append(DIZ::TriMesh& mesh, const DIZ::TriMesh& other)
{
    // Taken before anything is inserted, as it shifts the new triangles: with 42 vertices present,
    // index 0 of other becomes 42. other must not be mesh itself, because its count is read again
    // while mesh grows.
    const int base = mesh.GetVertexCount();
    for (int v = 0; v < other.GetVertexCount(); ++v) {
        mesh.InsertVertex(other.GetVertexCoord(v), other.GetVertexNormal(v), other.GetVertexColor(v),
                          other.GetVertexTexcoord(v));
    }
    for (int t = 0; t < other.GetTriangleCount(); ++t) {
        const DIZ::Triangle tri = other.GetTriangle(t);
        mesh.InsertTriangle(tri[0] + base, tri[1] + base, tri[2] + base);
    }
}

double meanRadius(const DIZ::TriMesh& mesh, const DIZ::Vector3& centre)
{
    double sum = 0.0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        sum += (mesh.GetVertexCoord(v) - centre).Length();
    }
    return mesh.GetVertexCount() > 0 ? sum / mesh.GetVertexCount() : 0.0;
}

// Squaring keeps errors of opposite sign from cancelling: distances 1.1 and 0.9 with radius 1 give
// 0.1, although the mean radius is exactly 1.
double radiusRms(const DIZ::TriMesh& mesh, double radius, const DIZ::Vector3& centre)
{
    double sum = 0.0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const double d = (mesh.GetVertexCoord(v) - centre).Length() - radius;
        sum += d * d;
    }
    return mesh.GetVertexCount() > 0 ? std::sqrt(sum / mesh.GetVertexCount()) : 0.0;
}

// The edge cache has to be filled before edges can be counted. A closed sphere gives 0, a grid
// without holes 4 * n.
int borderEdgeCount(const DIZ::TriMesh& mesh)
{
    DIZ::TriMeshInfo info;
    info.CacheEdgeInfos(mesh);
    int count = 0;
    for (int e = 0; e < info.GetEdgeCount(); ++e) {
        count += info.IsBorderEdge(e) ? 1 : 0;
    }
    return count;
}

bool plyRoundTrip(const DIZ::TriMesh& mesh, const std::string& path)
{
    const auto o3d = DIZ::ToOpen3DTriangleMesh(mesh);
    // The null test comes first so that a failed conversion is never dereferenced. The flags ask
    // for an uncompressed binary file with vertex normals and colours but without texture
    // coordinates.
    if (!o3d || !open3d::io::WriteTriangleMesh(path, *o3d, false, false, true, true, false, false)) {
        return false;
    }
    open3d::geometry::TriangleMesh back;
    if (!open3d::io::ReadTriangleMesh(path, back)) {
        return false;
    }
    return static_cast<int>(back.vertices_.size()) == mesh.GetVertexCount() &&
           static_cast<int>(back.triangles_.size()) == mesh.GetTriangleCount();
}

} // namespace meshtest
