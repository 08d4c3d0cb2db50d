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
        std::vector<int> idx;
        m_tree.SearchKnn(p, candidates, idx);
        double best = 1e30;
        for (const int t : idx) {
            int ids[3];
            m_mesh.GetTriangleVertexIds(t, ids);
            best = std::min(best, pointTriangle(p, m_mesh.GetVertexCoord(ids[0]), m_mesh.GetVertexCoord(ids[1]),
                                                m_mesh.GetVertexCoord(ids[2])));
        }
        return best;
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
