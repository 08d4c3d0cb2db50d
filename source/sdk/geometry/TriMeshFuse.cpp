// Merging of coincident vertices (TriMesh::FuseVertex).
#include "TriMesh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace DIZ {

namespace {

// Compares positions by their bits, so only exactly equal coordinates match; there is no
// tolerance, and values differing in the last bit stay apart.
struct PositionKey
{
    std::uint32_t bits[3];
    bool operator==(const PositionKey& o) const
    {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
};

// Only spreads the keys over the map: two positions with the same hash are still told apart by
// operator==, at the cost of time. The final shift mixes high bits into the low ones.
struct PositionKeyHash
{
    std::size_t operator()(const PositionKey& k) const
    {
        std::uint64_t h = 1469598103934665603ULL;
        for (std::uint32_t b : k.bits) {
            h ^= b;
            h *= 1099511628211ULL;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

std::uint32_t floatBits(float f)
{
    if (f == 0.0f) {
        f = 0.0f;  // -0 and +0 are the same position
    }
    std::uint32_t b;
    // memcpy reads the float's bits without breaking the aliasing rules.
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// keepOld holds old indices in the wanted order: {0, 2, 3} keeps entries 0, 2 and 3 and drops 1.
// The result is built aside and swapped in.
template <typename T>
void compact(std::vector<T>& list, const std::vector<int>& keepOld)
{
    std::vector<T> out;
    out.reserve(keepOld.size());
    for (int i : keepOld) {
        out.push_back(list[i]);
    }
    list.swap(out);
}

} // namespace

// Finds each vertex's first copy, numbers the survivors, rewrites the triangles and then shortens
// the lists. An inconsistent mesh is left untouched with result 0. The result counts vertices
// only, so it can be 0 although already collapsed triangles were removed.
int TriMesh::FuseVertex()
{
    const int nv = GetVertexCount();
    if (nv == 0 || !CheckConsistency()) {
        return 0;
    }

    // Representative (first copy) of every vertex.
    std::vector<int> rep(static_cast<std::size_t>(nv));
    std::unordered_map<PositionKey, int, PositionKeyHash> first;
    first.reserve(static_cast<std::size_t>(nv));
    int merged = 0;
    for (int v = 0; v < nv; ++v) {
        const Vector3f& p = m_vertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            // Non-finite vertices represent themselves and so are never merged.
            rep[v] = v;
            continue;
        }
        const PositionKey key{{floatBits(p.x), floatBits(p.y), floatBits(p.z)}};
        // emplace does not replace an existing entry, so the map keeps the lowest index seen at a
        // position.
        const auto ins = first.emplace(key, v);
        rep[v] = ins.first->second;
        merged += ins.second ? 0 : 1;
    }
    first = {};

    // Keep the texture mapping when copies disagree on it.
    if (merged > 0 && m_hasVertexTexCoord && !m_hasTriangleTexCoord) {
        bool conflict = false;
        for (int v = 0; v < nv && !conflict; ++v) {
            conflict = m_vertexTexcoords[v] != m_vertexTexcoords[rep[v]];
        }
        if (conflict) {
            // Must happen before the triangles are remapped below: the old ids still lead to each
            // copy's own texture coordinate.
            SetHasTriangleTexCoord(true);
            for (std::size_t t = 0; t < m_triangles.size(); ++t) {
                for (int k = 0; k < 3; ++k) {
                    m_triangleTexcoords[3 * t + static_cast<std::size_t>(k)] = m_vertexTexcoords[m_triangles[t][k]];
                }
            }
        }
    }

    // New ids: survivors (their own representatives) in order.
    std::vector<int> newId(static_cast<std::size_t>(nv), -1);
    std::vector<int> keptVertices;
    keptVertices.reserve(static_cast<std::size_t>(nv - merged));
    for (int v = 0; v < nv; ++v) {
        if (rep[v] == v) {
            newId[v] = static_cast<int>(keptVertices.size());
            keptVertices.push_back(v);
        }
    }
    for (int v = 0; v < nv; ++v) {
        // Positions A, B, A, C give rep {0, 1, 0, 3}; newId goes from {0, 1, -1, 2} to {0, 1, 0,
        // 2}. Working in place is fine because a representative's own entry does not change.
        newId[v] = newId[rep[v]];
    }

    // Triangles: remap, drop the collapsed ones.
    std::vector<int> keptTriangles;
    keptTriangles.reserve(m_triangles.size());
    for (std::size_t t = 0; t < m_triangles.size(); ++t) {
        Triangle& tri = m_triangles[t];
        // The remapped ids refer to the shortened vertex list, which is put in place further down.
        tri = Triangle(newId[tri[0]], newId[tri[1]], newId[tri[2]]);
        if (tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]) {
            keptTriangles.push_back(static_cast<int>(t));
        }
    }
    // Without merges the remapping changed no id, so nothing is left to do.
    if (merged == 0 && keptTriangles.size() == m_triangles.size()) {
        return 0;
    }

    if (merged > 0) {
        compact(m_vertices, keptVertices);
        if (m_hasVertexNormal) {
            compact(m_vertexNormals, keptVertices);
        }
        if (m_hasVertexColor) {
            compact(m_vertexColors, keptVertices);
        }
        if (m_hasVertexTexCoord) {
            compact(m_vertexTexcoords, keptVertices);
        }
    }
    if (keptTriangles.size() != m_triangles.size()) {
        compact(m_triangles, keptTriangles);
        if (m_hasTriangleNormal) {
            compact(m_triangleNormals, keptTriangles);
        }
        if (m_hasTriangleColor) {
            compact(m_triangleColors, keptTriangles);
        }
        if (m_hasTriangleTexCoord) {
            // compact moves one entry per index, whereas here each kept triangle brings three.
            std::vector<Vector2f> uv;
            uv.reserve(3 * keptTriangles.size());
            for (int t : keptTriangles) {
                for (int k = 0; k < 3; ++k) {
                    uv.push_back(m_triangleTexcoords[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(k)]);
                }
            }
            m_triangleTexcoords.swap(uv);
        }
    }
    return merged;
}

} // namespace DIZ
