/*
 * Builds triangle meshes and measures distances to them, so that simulated results can be compared
 * with known geometry. Planes and spheres are added to a mesh that may already hold other shapes,
 * and sceneOf then updates the normals and wraps the mesh in a scene. For checking, MeshDistance
 * sorts the triangles of a finished mesh into cells once, and its queries run
 * pointTriangleDistance on the triangles listed for the cell of the point.
 */
#pragma once

// Shapes and helpers shared by the simulated-scene tests.

#include "RenderSettings.h"
#include "Scene.h"
#include "TriMesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace simtest {

using DIZ::Vector3;

constexpr double kPi = 3.14159265358979323846;

// Settings without noise or dropout, so that results can be compared with
// geometry.
inline sim::RenderSettings exactSettings()
{
    // Fields not set here keep the defaults of RenderSettings.
    sim::RenderSettings s;
    s.depthNoiseBase = 0.0;
    s.depthNoiseQuadratic = 0.0;
    s.dropoutStartAngle = 90.0;
    s.dropoutMaxAngle = 90.0;
    s.infraredNoise = 0.0;
    s.colourNoise = 0.0;
    return s;
}

// A square n x n grid around centre spanned by unit vectors u and v (side
// length size), facing u x v, coloured by colour(point).
inline void addPlane(DIZ::TriMesh& mesh, const Vector3& centre, const Vector3& u, const Vector3& v, double size,
                     int n, const std::function<DIZ::Color4(const Vector3&)>& colour)
{
    // The mesh may already hold vertices, so indices count from its present size. n divides the
    // steps and must be at least 1.
    const int base = mesh.GetVertexCount();
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const Vector3 p = centre + u * (size * (double(i) / n - 0.5)) + v * (size * (double(j) / n - 0.5));
            mesh.InsertVertex(p, Vector3(), colour(p));
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // A row holds n + 1 vertices, so a + n + 1 lies one step along v. With n = 2 and base
            // 0 the first square gives (0, 1, 4) and (0, 4, 3), both turning from u towards v.
            const int a = base + j * (n + 1) + i;
            mesh.InsertTriangle(a, a + 1, a + n + 2);
            mesh.InsertTriangle(a, a + n + 2, a + n + 1);
        }
    }
}

// nlat must be at least 2, so that both caps have a ring to join. nlat = 4 and nlon = 8 give 3
// rings, 26 vertices and 48 triangles, wound to face outwards.
inline void addSphere(DIZ::TriMesh& mesh, const Vector3& c, double r, int nlat, int nlon)
{
    const int top = mesh.InsertVertex(c + Vector3(0, 0, r), Vector3(), DIZ::Color4(200, 200, 200));
    for (int j = 1; j < nlat; ++j) {
        const double th = kPi * j / nlat;
        for (int i = 0; i < nlon; ++i) {
            const double ph = 2.0 * kPi * i / nlon;
            mesh.InsertVertex(c + Vector3(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)) * r,
                              Vector3(), DIZ::Color4(200, 200, 200));
        }
    }
    const int bottom = mesh.InsertVertex(c - Vector3(0, 0, r), Vector3(), DIZ::Color4(200, 200, 200));
    // Relies on the rings following top directly in index order. The modulo closes the seam: with
    // nlon = 8, i = 8 is the ring's first vertex again.
    auto ring = [&](int j, int i) { return 1 + top + (j - 1) * nlon + (i % nlon); };
    for (int i = 0; i < nlon; ++i) {
        mesh.InsertTriangle(top, ring(1, i), ring(1, i + 1));
        mesh.InsertTriangle(bottom, ring(nlat - 1, i + 1), ring(nlat - 1, i));
        for (int j = 1; j + 1 < nlat; ++j) {
            mesh.InsertTriangle(ring(j, i), ring(j + 1, i), ring(j + 1, i + 1));
            mesh.InsertTriangle(ring(j, i), ring(j + 1, i + 1), ring(j, i + 1));
        }
    }
}

inline std::shared_ptr<sim::Scene> sceneOf(std::shared_ptr<DIZ::TriMesh> mesh)
{
    // The shapes above are inserted with default normals, so this must come before the scene is
    // made.
    mesh->UpdateNormal();
    return std::make_shared<sim::Scene>(mesh);
}

// Distance from p to triangle (a, b, c).
inline double pointTriangleDistance(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    // Corners and edges are tested first; what is left projects inside. For a (0,0,0), b (4,0,0),
    // c (0,4,0) and p (1,-3,0), d1 = 4, d3 = -12 and vc = -192, so the nearest point is a quarter
    // along ab, at distance 3.
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0) return (p - a).Length();
    const Vector3 bp = p - b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3) return (p - b).Length();
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return (p - (a + ab * (d1 / (d1 - d3)))).Length();
    const Vector3 cp = p - c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6) return (p - c).Length();
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return (p - (a + ac * (d2 / (d2 - d6)))).Length();
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).Length();
    // For p (1,1,2) and the same triangle, va = 128 and vb = vc = 64: the nearest point is
    // (1,1,0), at distance 2.
    const double denom = 1.0 / (va + vb + vc);
    return (p - (a + ab * (vb * denom) + ac * (vc * denom))).Length();
}

// Distance from points to a mesh, exact within a limit: a grid of cells
// lists the triangles whose box, grown by the limit, reaches the cell.
class MeshDistance
{
public:
    MeshDistance(const DIZ::TriMesh& mesh, double limit, double cell = 2.0)
        : m_mesh(mesh), m_limit(limit), m_cell(cell)
    {
        for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
            const DIZ::Triangle tri = mesh.GetTriangle(t);
            Vector3 lo = mesh.GetVertexCoord(tri[0]), hi = lo;
            for (int k = 1; k < 3; ++k) {
                const Vector3 p = mesh.GetVertexCoord(tri[k]);
                lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            // Growing the box here lets a query look in a single cell and no neighbours. A large
            // limit with small cells costs many entries per triangle.
            const long x0 = index(lo.x - limit), x1 = index(hi.x + limit);
            const long y0 = index(lo.y - limit), y1 = index(hi.y + limit);
            const long z0 = index(lo.z - limit), z1 = index(hi.z + limit);
            for (long x = x0; x <= x1; ++x)
                for (long y = y0; y <= y1; ++y)
                    for (long z = z0; z <= z1; ++z)
                        m_cells[key(x, y, z)].push_back(t);
        }
    }
    // Infinity when the mesh is farther than the limit.
    double distance(const Vector3& p) const
    {
        const auto it = m_cells.find(key(index(p.x), index(p.y), index(p.z)));
        double best = HUGE_VAL;
        if (it == m_cells.end()) {
            return best;
        }
        for (int t : it->second) {
            const DIZ::Triangle tri = m_mesh.GetTriangle(t);
            best = std::min(best, pointTriangleDistance(p, m_mesh.GetVertexCoord(tri[0]),
                                                       m_mesh.GetVertexCoord(tri[1]), m_mesh.GetVertexCoord(tri[2])));
        }
        // Beyond the limit a nearer triangle may be missing from this cell, so best can't be
        // trusted as the minimum.
        return best <= m_limit ? best : HUGE_VAL;
    }

private:
    // floor keeps cells equally wide across zero: with cell 2, -0.5 falls in cell -1 and 0.5 in
    // cell 0.
    long index(double v) const { return long(std::floor(v / m_cell)); }
    static long long key(long x, long y, long z)
    {
        // Each index keeps 21 bits, negative ones wrapped. Cells 2^21 apart share a list, which
        // adds candidates but can't change the distance.
        return ((long long)(x & 0x1fffff) << 42) | ((long long)(y & 0x1fffff) << 21) | (long long)(z & 0x1fffff);
    }

    // Held by reference: the mesh must outlive this object and keep its triangles unchanged.
    const DIZ::TriMesh& m_mesh;
    double m_limit;
    double m_cell;
    std::unordered_map<long long, std::vector<int>> m_cells;
};

} // namespace simtest
