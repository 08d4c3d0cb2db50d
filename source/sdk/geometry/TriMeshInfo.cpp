/*
 * Derives neighbour and edge tables from a mesh's triangles, so that later lookups need no search
 * through all of them. Each table is a flat list plus an offsets array with one extra entry: the
 * items of slot i lie from offsets[i] up to offsets[i + 1]. They are mostly built by counting per
 * slot, turning the counts into offsets and filling in a second pass. The vertex and triangle
 * counts of the mesh are remembered with the tables; lookups check ids against them and return an
 * empty range or -1 when the id or the table is missing.
 */
#include "TriMeshInfo.h"

#include "TriMesh.h"

#include <algorithm>
#include <array>

namespace DIZ {

namespace {

// Triangles failing this are passed over by all the builders, since their ids would index outside
// the per-vertex arrays.
bool validTriangle(const Triangle& t, int n)
{
    return t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && t[0] < n && t[1] < n && t[2] < n;
}

// Turns per-slot counts into offsets (exclusive prefix sum, one more entry).
void countsToOffsets(std::vector<int>& offsets)
{
    // Counts {2, 1, 2, 1, 0} become {0, 2, 3, 5, 6}: the extra last slot goes in as 0 and comes
    // out as the total.
    int sum = 0;
    for (int& o : offsets) {
        const int c = o;
        o = sum;
        sum += c;
    }
}

} // namespace

// Different counts discard every table, as they belong to another mesh state; equal counts keep
// the tables of the other kinds, so these can be cached one after another. Triangle ids are not
// compared: after editing them in place, call Clear before caching again.
void TriMeshInfo::SetCounts(const TriMesh& mesh)
{
    if (mesh.GetVertexCount() != m_vertexCount || mesh.GetTriangleCount() != m_triangleCount) {
        Clear();
        m_vertexCount = mesh.GetVertexCount();
        m_triangleCount = mesh.GetTriangleCount();
    }
}

// Runs the same corner walk twice, first to count and then to fill, so both passes skip the same
// corners and the counts fit exactly. Triangles (0, 1, 2) and (0, 2, 3) give offsets {0, 2, 3, 5,
// 6} and the list {0, 1, 0, 0, 1, 1}. Each vertex's triangles come out in ascending order.
void TriMeshInfo::CacheVertexFaceNeighbors(const TriMesh& mesh)
{
    SetCounts(mesh);
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    m_vfOffsets.assign(static_cast<std::size_t>(nv) + 1, 0);
    auto forEachCorner = [&](auto&& fn) {
        for (int t = 0; t < static_cast<int>(triangles.size()); ++t) {
            const Triangle& tri = triangles[t];
            if (!validTriangle(tri, nv)) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                // A vertex used twice by one triangle lists it once.
                if ((k == 1 && tri[1] == tri[0]) || (k == 2 && (tri[2] == tri[0] || tri[2] == tri[1]))) {
                    continue;
                }
                fn(tri[k], t);
            }
        }
    };
    forEachCorner([&](int v, int) { ++m_vfOffsets[v]; });
    countsToOffsets(m_vfOffsets);
    m_vfList.assign(static_cast<std::size_t>(m_vfOffsets[nv]), 0);
    // A moving write position per vertex; m_vfOffsets itself must stay unchanged for the lookups.
    std::vector<int> fill(m_vfOffsets.begin(), m_vfOffsets.end() - 1);
    forEachCorner([&](int v, int t) { m_vfList[fill[v]++] = t; });
}

// Collects both other corners at every corner, repeats included, then sorts and thins out each
// vertex's part. The neighbours of a vertex therefore end up in ascending order without
// duplicates.
void TriMeshInfo::CacheVertexVertexNeighbors(const TriMesh& mesh)
{
    SetCounts(mesh);
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    std::vector<int> offsets(static_cast<std::size_t>(nv) + 1, 0);
    for (const Triangle& tri : triangles) {
        if (validTriangle(tri, nv)) {
            for (int k = 0; k < 3; ++k) {
                offsets[tri[k]] += 2;
            }
        }
    }
    countsToOffsets(offsets);
    std::vector<int> raw(static_cast<std::size_t>(offsets[nv]));
    std::vector<int> fill(offsets.begin(), offsets.end() - 1);
    for (const Triangle& tri : triangles) {
        if (validTriangle(tri, nv)) {
            for (int k = 0; k < 3; ++k) {
                raw[fill[tri[k]]++] = tri[(k + 1) % 3];
                raw[fill[tri[k]]++] = tri[(k + 2) % 3];
            }
        }
    }
    // Sort, drop repeats and the vertex itself, compact.
    m_vvOffsets.assign(static_cast<std::size_t>(nv) + 1, 0);
    m_vvList.clear();
    // Only an estimate: inside a closed surface each neighbour is met twice, at a border once.
    // shrink_to_fit at the end asks for the surplus back.
    m_vvList.reserve(raw.size() / 2);
    for (int v = 0; v < nv; ++v) {
        auto first = raw.begin() + offsets[v];
        auto last = raw.begin() + offsets[v + 1];
        std::sort(first, last);
        last = std::unique(first, last);
        for (auto it = first; it != last; ++it) {
            // A triangle that uses v twice puts v among its own neighbours.
            if (*it != v) {
                m_vvList.push_back(*it);
            }
        }
        // Entry 0 stays 0 from the assign; each vertex writes the end of its part, which is the
        // start of the next.
        m_vvOffsets[v + 1] = static_cast<int>(m_vvList.size());
    }
    m_vvList.shrink_to_fit();
}

// Sorts all triangle sides so that equal edges become adjacent, then reads edges off as runs.
// Triangles (0, 1, 2) and (0, 2, 3) give the edges (0,1), (0,2), (0,3), (1,2), (2,3); edge 1 is
// shared and lists triangles 0 and 1. Edges end up ordered by v0, then v1, which FindEdge relies
// on.
void TriMeshInfo::CacheEdgeInfos(const TriMesh& mesh, bool withTriangleEdges)
{
    SetCounts(mesh);
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    const int nt = static_cast<int>(triangles.size());

    // Every non-degenerate edge as one int, 3 t + k (side k of triangle t,
    // from corner k to k + 1), bucketed by its smaller vertex v0 (counting
    // sort); the larger vertex v1 is read back from the triangle. Four bytes
    // an edge side keep the tables of a mesh of millions of triangles small.
    auto ends = [&triangles](int ref, int& v0, int& v1) {
        const Triangle& tri = triangles[static_cast<std::size_t>(ref / 3)];
        const int a = tri[ref % 3];
        const int b = tri[(ref % 3 + 1) % 3];
        v0 = std::min(a, b);
        v1 = std::max(a, b);
    };
    auto forEachSide = [&](auto&& fn) {
        for (int t = 0; t < nt; ++t) {
            const Triangle& tri = triangles[t];
            if (!validTriangle(tri, nv)) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                if (tri[k] != tri[(k + 1) % 3]) {
                    fn(std::min(tri[k], tri[(k + 1) % 3]), 3 * t + k);
                }
            }
        }
    };
    std::vector<int> bucket(static_cast<std::size_t>(nv) + 1, 0);
    forEachSide([&](int v0, int) { ++bucket[v0]; });
    countsToOffsets(bucket);
    std::vector<int> sides(static_cast<std::size_t>(bucket[nv]));
    {
        std::vector<int> fill(bucket.begin(), bucket.end() - 1);
        forEachSide([&](int v0, int ref) { sides[fill[v0]++] = ref; });
    }
    // Within a bucket by (v1, t, k); 3 t + k already orders (t, k).
    std::size_t edgeCount = 0;
    for (int v = 0; v < nv; ++v) {
        const auto first = sides.begin() + bucket[v];
        const auto last = sides.begin() + bucket[v + 1];
        std::sort(first, last, [&ends](int x, int y) {
            int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            ends(x, x0, x1);
            ends(y, y0, y1);
            return x1 != y1 ? x1 < y1 : x < y;
        });
        // No vertex id is -1, so the first side of each bucket starts a new edge.
        int previous = -1;
        for (auto it = first; it != last; ++it) {
            int v0 = 0, v1 = 0;
            ends(*it, v0, v1);
            // Counts the distinct edges beforehand, so that the lists below are reserved at their
            // exact number.
            edgeCount += v1 != previous ? 1 : 0;
            previous = v1;
        }
    }

    m_edges.clear();
    m_edges.reserve(edgeCount);
    m_edgeTriOffsets.clear();
    m_edgeTriOffsets.reserve(edgeCount + 1);
    m_edgeTriOffsets.push_back(0);
    m_edgeTriList.clear();
    m_edgeTriList.reserve(sides.size());
    m_triangleEdges.clear();
    if (withTriangleEdges) {
        // Sides that are no edge, with equal ends or in a triangle with invalid ids, keep this -1.
        m_triangleEdges.assign(3 * static_cast<std::size_t>(nt), -1);
    }
    for (const int ref : sides) {
        int v0 = 0, v1 = 0;
        ends(ref, v0, v1);
        const int t = ref / 3;
        if (m_edges.empty() || m_edges.back().v0 != v0 || m_edges.back().v1 != v1) {
            if (!m_edges.empty()) {
                // Closes the previous edge's triangle range as the next edge begins; the last edge
                // is closed after the loop.
                m_edgeTriOffsets.push_back(static_cast<int>(m_edgeTriList.size()));
            }
            m_edges.push_back(Edge{v0, v1});
        }
        // A triangle lists an edge once even when two of its sides join the
        // same vertices.
        if (m_edgeTriList.size() == static_cast<std::size_t>(m_edgeTriOffsets.back()) ||
            m_edgeTriList.back() != t) {
            // The size test above lets in the first triangle of a new edge, where back() would
            // still belong to the edge before and might be the same t.
            m_edgeTriList.push_back(t);
        }
        if (withTriangleEdges) {
            // In the two-triangle example this yields {0, 3, 1, 1, 4, 2}: side 2 of triangle 0 and
            // side 0 of triangle 1 are both edge 1.
            m_triangleEdges[static_cast<std::size_t>(ref)] = static_cast<int>(m_edges.size()) - 1;
        }
    }
    m_edgeTriOffsets.push_back(static_cast<int>(m_edgeTriList.size()));

    // Offsets of each v0's run of edges; in the same example {0, 3, 4, 5, 5}, so vertex 0 starts
    // edges 0 to 2 and vertex 3 none.
    m_edgeOffsets.assign(static_cast<std::size_t>(nv) + 1, 0);
    for (const Edge& e : m_edges) {
        ++m_edgeOffsets[e.v0];
    }
    countsToOffsets(m_edgeOffsets);
}

// Swapping with empty vectors also releases the memory, which clear() would keep.
void TriMeshInfo::Clear()
{
    m_vertexCount = 0;
    m_triangleCount = 0;
    std::vector<int>().swap(m_vvOffsets);
    std::vector<int>().swap(m_vvList);
    std::vector<int>().swap(m_vfOffsets);
    std::vector<int>().swap(m_vfList);
    std::vector<Edge>().swap(m_edges);
    std::vector<int>().swap(m_edgeOffsets);
    std::vector<int>().swap(m_edgeTriOffsets);
    std::vector<int>().swap(m_edgeTriList);
    std::vector<int>().swap(m_triangleEdges);
}

// Needs at least one table and equal counts; the triangles' ids are not compared.
bool TriMeshInfo::IsValidFor(const TriMesh& mesh) const
{
    const bool any = HasVertexVertexNeighbors() || HasVertexFaceNeighbors() || HasEdgeInfos();
    return any && mesh.GetVertexCount() == m_vertexCount && mesh.GetTriangleCount() == m_triangleCount;
}

IndexRange TriMeshInfo::GetVertexVertexNeighbors(int v) const
{
    if (!HasVertexVertexNeighbors() || v < 0 || v >= m_vertexCount) {
        return {};
    }
    // Offsets have one entry more than there are vertices, so v + 1 is valid for the last vertex
    // too.
    return IndexRange(m_vvList.data() + m_vvOffsets[v], m_vvList.data() + m_vvOffsets[v + 1]);
}

IndexRange TriMeshInfo::GetVertexFaceNeighbors(int v) const
{
    if (!HasVertexFaceNeighbors() || v < 0 || v >= m_vertexCount) {
        return {};
    }
    return IndexRange(m_vfList.data() + m_vfOffsets[v], m_vfList.data() + m_vfOffsets[v + 1]);
}

IndexRange TriMeshInfo::GetEdgeTriangles(int e) const
{
    if (!HasEdgeInfos() || e < 0 || e >= GetEdgeCount()) {
        return {};
    }
    return IndexRange(m_edgeTriList.data() + m_edgeTriOffsets[e], m_edgeTriList.data() + m_edgeTriOffsets[e + 1]);
}

// The order of a and b does not matter. The search is a binary one among the edges that start at
// the smaller id: in the example above, FindEdge(3, 0) looks through edges 0 to 2 for v1 = 3 and
// returns 2.
int TriMeshInfo::FindEdge(int a, int b) const
{
    if (!HasEdgeInfos() || a == b || a < 0 || b < 0 || a >= m_vertexCount || b >= m_vertexCount) {
        return -1;
    }
    const int v0 = std::min(a, b);
    const int v1 = std::max(a, b);
    const auto first = m_edges.begin() + m_edgeOffsets[v0];
    const auto last = m_edges.begin() + m_edgeOffsets[v0 + 1];
    const auto it = std::lower_bound(first, last, v1, [](const Edge& e, int v) { return e.v1 < v; });
    return (it != last && it->v1 == v1) ? static_cast<int>(it - m_edges.begin()) : -1;
}

// Side k runs from corner k to the next one. -1 also comes back for a side that is no edge, so
// callers must test the result before using it as an index.
int TriMeshInfo::GetTriangleEdge(int t, int k) const
{
    if (!HasTriangleEdges() || t < 0 || t >= m_triangleCount || k < 0 || k > 2) {
        return -1;
    }
    return m_triangleEdges[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(k)];
}

// Like the mesh's own count this uses capacities, so it shows what is allocated rather than what
// is filled.
std::size_t TriMeshInfo::GetMemoryBytes() const
{
    return (m_vvOffsets.capacity() + m_vvList.capacity() + m_vfOffsets.capacity() + m_vfList.capacity() +
            m_edgeOffsets.capacity() + m_edgeTriOffsets.capacity() + m_edgeTriList.capacity() +
            m_triangleEdges.capacity()) *
               sizeof(int) +
           m_edges.capacity() * sizeof(Edge);
}

} // namespace DIZ
