// Vertex and triangle normals of TriMesh.
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <cmath>
#include <vector>

namespace DIZ {

namespace {

// Cross product of the triangle's edges (length = twice its area); zero
// for a triangle with an id outside [0, n).
Vector3 triangleCross(const std::vector<Vector3f>& vertices, const Triangle& t)
{
    // The count is cast to int so that negative ids are compared as signed numbers and rejected
    // before any vertex is read.
    const int n = static_cast<int>(vertices.size());
    if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= n || t[1] >= n || t[2] >= n) {
        return {};
    }
    const Vector3 a = vertices[t[0]].ToVector3();
    const Vector3 b = vertices[t[1]].ToVector3();
    const Vector3 c = vertices[t[2]].ToVector3();
    // Left unnormalised, because a sum of these vectors weights each triangle by its area. Corners
    // (0,0,0), (3,0,0) and (0,4,0) give (0,0,12), twice the area of 6.
    return (b - a).Cross(c - a);
}

// A zero length or a NaN fails len > 0.0 and an infinite length fails isfinite; each of them gives
// the zero vector, so no NaN gets into the stored normals.
Vector3f unitOrZero(Vector3 v)
{
    const double len = v.Normalize();
    return len > 0.0 && std::isfinite(len) ? Vector3f(v) : Vector3f();
}

} // namespace

// Rebuilds both normal lists in one pass over the triangles: each cross product gives the
// triangle's own normal and is added to the sums of its three corners, which are normalised
// afterwards.
void TriMesh::UpdateNormal()
{
    const std::size_t nv = m_vertices.size();
    const std::size_t nt = m_triangles.size();
    std::vector<Vector3> sums(nv);
    m_triangleNormals.resize(nt);
    for (std::size_t t = 0; t < nt; ++t) {
        const Vector3 cross = triangleCross(m_vertices, m_triangles[t]);
        m_triangleNormals[t] = unitOrZero(cross);
        // This test also guards the indexing below: a triangle with an id out of range has a zero
        // cross product, so its ids never reach sums.
        if (cross.LengthSquared() > 0.0) {
            for (int k = 0; k < 3; ++k) {
                sums[m_triangles[t][k]] += cross;
            }
        }
    }
    m_hasTriangleNormal = true;

    // Must be read before the resize, which would make the sizes equal in any case.
    const bool hadNormals = m_hasVertexNormal && m_vertexNormals.size() == nv;
    m_vertexNormals.resize(nv);
    for (std::size_t v = 0; v < nv; ++v) {
        Vector3 s = sums[v];
        const double len = s.Normalize();
        if (len > 0.0 && std::isfinite(len)) {
            m_vertexNormals[v] = Vector3f(s);
        } else if (!hadNormals) {
            // A vertex without a usable sum keeps its earlier normal; only when there was no
            // matching list before does it get zero.
            m_vertexNormals[v] = Vector3f();
        }
    }
    m_hasVertexNormal = true;
}

// Updates normals after some vertices moved, without topology caches. It scans all triangles
// twice: first to find the affected ones and their corners, then to sum over every triangle around
// those corners. Without complete normals to start from it does a full update.
void TriMesh::UpdateNormalWithSubVertices(const std::vector<int>& vertexIds)
{
    const std::size_t nv = m_vertices.size();
    const std::size_t nt = m_triangles.size();
    if (!m_hasVertexNormal || !m_hasTriangleNormal || m_vertexNormals.size() != nv ||
        m_triangleNormals.size() != nt) {
        UpdateNormal();
        return;
    }
    const int n = static_cast<int>(nv);
    std::vector<char> listed(nv, 0);
    bool any = false;
    for (int v : vertexIds) {
        if (v >= 0 && v < n) {
            listed[v] = 1;
            any = true;
        }
    }
    if (!any) {
        return;
    }
    auto valid = [n](const Triangle& t) {
        return t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && t[0] < n && t[1] < n && t[2] < n;
    };

    // Triangles of the listed vertices get new normals; every corner of
    // them needs a new vertex normal.
    std::vector<int> slot(nv, -1);
    // slot maps a vertex to its place in affected, or -1. This keeps affected free of duplicates
    // and lets sums hold only the affected vertices.
    std::vector<int> affected;
    for (std::size_t t = 0; t < nt; ++t) {
        const Triangle& tri = m_triangles[t];
        if (!valid(tri) || !(listed[tri[0]] || listed[tri[1]] || listed[tri[2]])) {
            continue;
        }
        m_triangleNormals[t] = unitOrZero(triangleCross(m_vertices, tri));
        for (int k = 0; k < 3; ++k) {
            if (slot[tri[k]] < 0) {
                slot[tri[k]] = static_cast<int>(affected.size());
                affected.push_back(tri[k]);
            }
        }
    }
    std::vector<Vector3> sums(affected.size());
    // The second pass reaches further than the first. If only vertex 0 moved in triangles (0,1,2)
    // and (1,3,2), the second triangle keeps its normal but still counts in the sums of vertices 1
    // and 2.
    for (const Triangle& tri : m_triangles) {
        if (!valid(tri) || (slot[tri[0]] < 0 && slot[tri[1]] < 0 && slot[tri[2]] < 0)) {
            continue;
        }
        const Vector3 cross = triangleCross(m_vertices, tri);
        for (int k = 0; k < 3; ++k) {
            if (slot[tri[k]] >= 0) {
                sums[slot[tri[k]]] += cross;
            }
        }
    }
    for (std::size_t i = 0; i < affected.size(); ++i) {
        Vector3 s = sums[i];
        const double len = s.Normalize();
        if (len > 0.0 && std::isfinite(len)) {
            m_vertexNormals[affected[i]] = Vector3f(s);
        }
    }
}

// Same result by way of the vertex-face lists, so the work depends on the neighbourhood of the
// listed vertices. Missing or mismatched caches lead to the scanning overload.
void TriMesh::UpdateNormalWithSubVertices(const std::vector<int>& vertexIds, const TriMeshInfo& info)
{
    const std::size_t nv = m_vertices.size();
    const std::size_t nt = m_triangles.size();
    if (!info.HasVertexFaceNeighbors() || !info.IsValidFor(*this) || !m_hasVertexNormal ||
        !m_hasTriangleNormal || m_vertexNormals.size() != nv || m_triangleNormals.size() != nt) {
        UpdateNormalWithSubVertices(vertexIds);
        return;
    }
    const int n = static_cast<int>(nv);
    std::vector<int> affected;
    std::vector<char> isAffected(nv, 0);
    // A triangle shared by several listed vertices, or reached through a repeated id, is handled
    // once.
    std::vector<char> done(nt, 0);
    for (int v : vertexIds) {
        if (v < 0 || v >= n) {
            continue;
        }
        for (int t : info.GetVertexFaceNeighbors(v)) {
            if (done[t]) {
                continue;
            }
            done[t] = 1;
            const Triangle& tri = m_triangles[t];
            m_triangleNormals[t] = unitOrZero(triangleCross(m_vertices, tri));
            for (int k = 0; k < 3; ++k) {
                if (!isAffected[tri[k]]) {
                    isAffected[tri[k]] = 1;
                    affected.push_back(tri[k]);
                }
            }
        }
    }
    for (int v : affected) {
        Vector3 s;
        for (int t : info.GetVertexFaceNeighbors(v)) {
            s += triangleCross(m_vertices, m_triangles[t]);
        }
        const double len = s.Normalize();
        if (len > 0.0 && std::isfinite(len)) {
            m_vertexNormals[v] = Vector3f(s);
        }
    }
}

} // namespace DIZ
