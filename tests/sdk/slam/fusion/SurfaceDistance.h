#pragma once

// Distance of points to a triangle mesh (ground truth of the tests and the
// bench): exact point-triangle distances to the triangles whose centroids
// are nearest to the point.

#include "KdTree.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fusetest {

class SurfaceDistance
{
public:
    explicit SurfaceDistance(const DIZ::TriMesh& mesh) : m_mesh(mesh)
    {
        std::vector<DIZ::Vector3f> centres;
        centres.reserve(std::size_t(mesh.GetTriangleCount()));
        for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
            int ids[3];
            mesh.GetTriangleVertexIds(t, ids);
            const DIZ::Vector3 c = (mesh.GetVertexCoord(ids[0]) + mesh.GetVertexCoord(ids[1]) +
                                    mesh.GetVertexCoord(ids[2])) *
                                   (1.0 / 3.0);
            centres.emplace_back(float(c.x), float(c.y), float(c.z));
        }
        m_tree.Build(centres);
    }

    double distance(const DIZ::Vector3& p, int candidates = 12) const
    {
        int triangle = -1;
        return nearest(p, triangle, candidates);
    }

    // Distance to the nearest triangle, whose index goes into triangle.
    double nearest(const DIZ::Vector3& p, int& triangle, int candidates = 12) const
    {
        std::vector<int> idx;
        m_tree.SearchKnn(p, candidates, idx);
        double best = 1e30;
        triangle = -1;
        for (const int t : idx) {
            int ids[3];
            m_mesh.GetTriangleVertexIds(t, ids);
            const double d = pointTriangle(p, m_mesh.GetVertexCoord(ids[0]), m_mesh.GetVertexCoord(ids[1]),
                                           m_mesh.GetVertexCoord(ids[2]));
            if (d < best) {
                best = d;
                triangle = t;
            }
        }
        return best;
    }

    // The front side of the surface nearest to p (unit; the side the
    // triangle's counter-clockwise winding faces).
    DIZ::Vector3 frontAt(const DIZ::Vector3& p) const
    {
        int t = -1;
        nearest(p, t);
        if (t < 0)
            return DIZ::Vector3();
        int ids[3];
        m_mesh.GetTriangleVertexIds(t, ids);
        const DIZ::Vector3 a = m_mesh.GetVertexCoord(ids[0]);
        const DIZ::Vector3 n = (m_mesh.GetVertexCoord(ids[1]) - a).Cross(m_mesh.GetVertexCoord(ids[2]) - a);
        const double len = n.Length();
        return len > 0.0 ? n * (1.0 / len) : DIZ::Vector3();
    }

    // Share of the cloud's points whose normal faces the same way as the
    // surface nearest to them (a zero normal faces neither way).
    double facingShare(const DIZ::PointCloud& cloud) const
    {
        if (!cloud.HasNormal() || cloud.GetPointCount() == 0)
            return 0.0;
        int facing = 0;
        for (int i = 0; i < cloud.GetPointCount(); ++i)
            facing += frontAt(cloud.GetPointCoord(i)).Dot(cloud.GetPointNormal(i)) > 0.0 ? 1 : 0;
        return double(facing) / cloud.GetPointCount();
    }

    // Share of the mesh's area, over triangles whose centre lies within
    // near of the surface, that faces the same way as the surface there;
    // the area counted goes into counted when given.
    double facingAreaShare(const DIZ::TriMesh& mesh, double near, double* counted = nullptr) const
    {
        double facing = 0.0, total = 0.0;
        for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
            int ids[3];
            mesh.GetTriangleVertexIds(t, ids);
            const DIZ::Vector3 a = mesh.GetVertexCoord(ids[0]);
            const DIZ::Vector3 n = (mesh.GetVertexCoord(ids[1]) - a).Cross(mesh.GetVertexCoord(ids[2]) - a);
            const DIZ::Vector3 c = (a + mesh.GetVertexCoord(ids[1]) + mesh.GetVertexCoord(ids[2])) * (1.0 / 3.0);
            if (distance(c) > near)
                continue;
            const double area = 0.5 * n.Length();
            total += area;
            if (frontAt(c).Dot(n) > 0.0)
                facing += area;
        }
        if (counted)
            *counted = total;
        return total > 0.0 ? facing / total : 0.0;
    }

    // Mean distance over up to sampleCount points taken evenly.
    double meanDistance(const DIZ::PointCloud& cloud, int sampleCount = 3000) const
    {
        const int n = cloud.GetPointCount();
        const int step = std::max(1, n / std::max(1, sampleCount));
        double sum = 0.0;
        int used = 0;
        for (int i = 0; i < n; i += step) {
            sum += distance(cloud.GetPointCoord(i));
            ++used;
        }
        return used ? sum / used : 0.0;
    }

    static double pointTriangle(const DIZ::Vector3& p, const DIZ::Vector3& a, const DIZ::Vector3& b,
                                const DIZ::Vector3& c)
    {
        // Closest point on a triangle (Ericson, Real-Time Collision Detection 5.1.5).
        const DIZ::Vector3 ab = b - a, ac = c - a, ap = p - a;
        const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
        if (d1 <= 0 && d2 <= 0)
            return (p - a).Length();
        const DIZ::Vector3 bp = p - b;
        const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
        if (d3 >= 0 && d4 <= d3)
            return (p - b).Length();
        const double vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0)
            return (p - (a + ab * (d1 / (d1 - d3)))).Length();
        const DIZ::Vector3 cp = p - c;
        const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
        if (d6 >= 0 && d5 <= d6)
            return (p - c).Length();
        const double vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0)
            return (p - (a + ac * (d2 / (d2 - d6)))).Length();
        const double va = d3 * d6 - d5 * d4;
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).Length();
        const double denom = 1.0 / (va + vb + vc);
        return (p - (a + ab * (vb * denom) + ac * (vc * denom))).Length();
    }

private:
    const DIZ::TriMesh& m_mesh;
    DIZ::KdTree m_tree;
};

} // namespace fusetest
