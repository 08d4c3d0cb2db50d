// Manifold repair of a mesh.
#include "ConsolidateMesh.h"

#include "ApiProgress.h"
#include "ComputeMeshTopology.h"
#include "ErrorCode.h"
#include "GeometryEdit.h"
#include "LogSystem.h"
#include "MeshAlgoSupport.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <utility>

namespace DIZ {

namespace {

bool runsForward(const Triangle& t, int v0, int v1)
{
    for (int k = 0; k < 3; ++k) {
        if (t[k] == v0) {
            return t[(k + 1) % 3] == v1;
        }
    }
    return false;
}

// An edge that joins two fans cleanly: exactly two triangles, running
// through it in opposite directions.
bool isGoodEdge(const TriMeshInfo& info, const std::vector<Triangle>& tris, int e)
{
    const IndexRange et = info.GetEdgeTriangles(e);
    if (et.size() != 2) {
        return false;
    }
    const TriMeshInfo::Edge edge = info.GetEdge(e);
    return runsForward(tris[et[0]], edge.v0, edge.v1) != runsForward(tris[et[1]], edge.v0, edge.v1);
}

// The triangle joined with t through edge e, or -1: the other one of a
// good edge; on an edge of more than two triangles the first one and the
// first after it that runs the other way stay joined (one sheet), the
// others are cut off.
int edgePartner(const TriMeshInfo& info, const std::vector<Triangle>& tris, int e, int t)
{
    const IndexRange et = info.GetEdgeTriangles(e);
    if (et.size() == 2) {
        return isGoodEdge(info, tris, e) ? (et[0] == t ? et[1] : et[0]) : -1;
    }
    if (et.size() < 3) {
        return -1;
    }
    const TriMeshInfo::Edge edge = info.GetEdge(e);
    const int first = et[0];
    const bool firstForward = runsForward(tris[first], edge.v0, edge.v1);
    int second = -1;
    for (std::size_t i = 1; i < et.size(); ++i) {
        if (runsForward(tris[et[i]], edge.v0, edge.v1) != firstForward) {
            second = et[i];
            break;
        }
    }
    if (second < 0) {
        return -1;
    }
    return t == first ? second : (t == second ? first : -1);
}

// Composes map (old -> mid) with step (mid -> new).
void composeMap(std::vector<int>& map, const std::vector<int>& step)
{
    for (int& m : map) {
        if (m >= 0) {
            m = step[m];
        }
    }
}

// Removes triangles with bad or repeated ids and repeated copies of a
// triangle (same three vertices in any order; the first stays).
int removeBadAndDuplicateTriangles(TriMesh& mesh, std::vector<int>& triangleMap)
{
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    std::vector<int> remove;
    std::vector<std::pair<std::array<int, 3>, int>> keys;
    keys.reserve(tris.size());
    for (int t = 0; t < static_cast<int>(tris.size()); ++t) {
        if (!meshalgo::IsValidTriangle(tris[t], nv)) {
            remove.push_back(t);
            continue;
        }
        std::array<int, 3> k = {tris[t][0], tris[t][1], tris[t][2]};
        std::sort(k.begin(), k.end());
        keys.emplace_back(k, t);
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].first == keys[i - 1].first) {
            remove.push_back(keys[i].second);
        }
    }
    if (remove.empty()) {
        return 0;
    }
    std::vector<int> step;
    const int code = DeleteTriMeshTriangles(mesh, remove, false, nullptr, &step);
    if (code == ErrorCode::Success) {
        composeMap(triangleMap, step);
    }
    return code;
}

// Orients each connected part (through edges of exactly two triangles)
// consistently, keeping the orientation of most of its triangles.
void orientConsistently(TriMesh& mesh)
{
    std::vector<Triangle>& tris = *mesh.GetTriangleList();
    const int nt = static_cast<int>(tris.size());
    TriMeshInfo info;
    info.CacheEdgeInfos(mesh, true);
    std::vector<signed char> flip(static_cast<std::size_t>(nt), -1);
    std::vector<int> queue;
    std::vector<int> part;
    for (int seed = 0; seed < nt; ++seed) {
        if (flip[seed] >= 0) {
            continue;
        }
        part.clear();
        queue.assign(1, seed);
        flip[seed] = 0;
        int flipped = 0;
        for (std::size_t qi = 0; qi < queue.size(); ++qi) {
            const int t = queue[qi];
            part.push_back(t);
            flipped += flip[t];
            for (int k = 0; k < 3; ++k) {
                const int e = info.GetTriangleEdge(t, k);
                const IndexRange et = info.GetEdgeTriangles(e);
                if (et.size() != 2) {
                    continue;
                }
                const int u = et[0] == t ? et[1] : et[0];
                if (flip[u] >= 0) {
                    continue;
                }
                const TriMeshInfo::Edge edge = info.GetEdge(e);
                const bool same = runsForward(tris[t], edge.v0, edge.v1) == runsForward(tris[u], edge.v0, edge.v1);
                flip[u] = static_cast<signed char>(flip[t] ^ (same ? 1 : 0));
                queue.push_back(u);
            }
        }
        if (2 * flipped > static_cast<int>(part.size())) {
            for (int t : part) {
                flip[t] = static_cast<signed char>(1 - flip[t]);
            }
        }
    }
    std::vector<Vector2f>* cornerUv = mesh.HasTriangleTexCoord() ? mesh.GetTriangleTexcoordList() : nullptr;
    std::vector<Vector3f>* triNormal = mesh.HasTriangleNormal() ? mesh.GetTriangleNormalList() : nullptr;
    for (int t = 0; t < nt; ++t) {
        if (flip[t] != 1) {
            continue;
        }
        std::swap(tris[t][1], tris[t][2]);
        if (cornerUv) {
            std::swap((*cornerUv)[3 * static_cast<std::size_t>(t) + 1], (*cornerUv)[3 * static_cast<std::size_t>(t) + 2]);
        }
        if (triNormal) {
            Vector3f& n = (*triNormal)[t];
            n = Vector3f(-n.x, -n.y, -n.z);
        }
    }
}

// Gives each fan of triangles around a vertex (triangles joined through
// the edges at that vertex, see edgePartner) its own vertex: the fan of the lowest triangle
// keeps the vertex, the others get copies. Returns the number of copies.
int splitFans(TriMesh& mesh, std::map<int, int>& vertexMap)
{
    const int nv = mesh.GetVertexCount();
    TriMeshInfo info;
    info.CacheEdgeInfos(mesh, false);
    info.CacheVertexFaceNeighbors(mesh);
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();

    // Decide every split on the unchanged mesh first: an edge joins its two
    // partner triangles at both of its ends, so splitting all vertices at
    // once keeps every joined pair together.
    struct Split
    {
        int vertex;
        std::vector<int> triangles; // one fan that gets a copy
    };
    std::vector<Split> splits;
    std::vector<int> parent;
    for (int v = 0; v < nv; ++v) {
        const IndexRange vf = info.GetVertexFaceNeighbors(v);
        const int m = static_cast<int>(vf.size());
        if (m < 2) {
            continue;
        }
        parent.resize(static_cast<std::size_t>(m));
        std::iota(parent.begin(), parent.end(), 0);
        auto find = [&](int x) {
            while (parent[x] != x) {
                parent[x] = parent[parent[x]];
                x = parent[x];
            }
            return x;
        };
        for (int i = 0; i < m; ++i) {
            const Triangle& tri = tris[vf[i]];
            for (int k = 0; k < 3; ++k) {
                if (tri[k] == v) {
                    continue;
                }
                const int e = info.FindEdge(v, tri[k]);
                const int other = e < 0 ? -1 : edgePartner(info, tris, e, vf[i]);
                if (other < 0) {
                    continue;
                }
                const int j = static_cast<int>(std::lower_bound(vf.begin(), vf.end(), other) - vf.begin());
                if (j < m && vf[j] == other) {
                    parent[find(i)] = find(j);
                }
            }
        }
        const int keep = find(0);
        std::vector<int> rootOrder;
        for (int i = 1; i < m; ++i) {
            const int r = find(i);
            if (r != keep && std::find(rootOrder.begin(), rootOrder.end(), r) == rootOrder.end()) {
                rootOrder.push_back(r);
            }
        }
        for (int r : rootOrder) {
            Split s;
            s.vertex = v;
            for (int i = 0; i < m; ++i) {
                if (find(i) == r) {
                    s.triangles.push_back(vf[i]);
                }
            }
            splits.push_back(std::move(s));
        }
    }

    std::vector<Triangle>& out = *mesh.GetTriangleList();
    for (const Split& s : splits) {
        const int v = s.vertex;
        const int copy = mesh.InsertVertex(mesh.GetVertexCoord(v), mesh.GetVertexNormal(v), mesh.GetVertexColor(v),
                                           mesh.GetVertexTexcoord(v));
        const auto it = vertexMap.find(v);
        vertexMap[copy] = it != vertexMap.end() ? it->second : v;
        for (int t : s.triangles) {
            for (int k = 0; k < 3; ++k) {
                if (out[t][k] == v) {
                    out[t][k] = copy;
                }
            }
        }
    }
    return static_cast<int>(splits.size());
}

// Last resort: on every edge that is still shared by more than two
// triangles, or by two of the same direction, keeps the first triangle and
// the first one after it that runs the other way, and removes the rest.
int removeSurplusTriangles(TriMesh& mesh, std::vector<int>& triangleMap)
{
    TriMeshInfo info;
    info.CacheEdgeInfos(mesh, false);
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    std::vector<char> removed(tris.size(), 0);
    std::vector<int> remove;
    for (int e = 0; e < info.GetEdgeCount(); ++e) {
        const IndexRange et = info.GetEdgeTriangles(e);
        if (et.size() < 2 || isGoodEdge(info, tris, e)) {
            continue;
        }
        const TriMeshInfo::Edge edge = info.GetEdge(e);
        int first = -1;
        int second = -1;
        for (int t : et) {
            if (removed[t]) {
                continue;
            }
            if (first < 0) {
                first = t;
            } else if (second < 0 &&
                       runsForward(tris[t], edge.v0, edge.v1) != runsForward(tris[first], edge.v0, edge.v1)) {
                second = t;
            } else {
                removed[t] = 1;
                remove.push_back(t);
            }
        }
    }
    if (remove.empty()) {
        return 0;
    }
    std::vector<int> step;
    const int code = DeleteTriMeshTriangles(mesh, remove, false, nullptr, &step);
    if (code == ErrorCode::Success) {
        composeMap(triangleMap, step);
    }
    return code;
}

} // namespace

int ConsolidateMesh::MakeTriMeshManifold(TriMesh& mesh, std::map<int, int>& vertexMap,
                                         std::vector<int>* triangleMap)
{
    vertexMap.clear();
    if (triangleMap) {
        triangleMap->clear();
    }
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    std::vector<int> map(static_cast<std::size_t>(mesh.GetTriangleCount()));
    std::iota(map.begin(), map.end(), 0);
    SetApiProgress(0.0);

    int code = ErrorCode::Success;
    if (!ComputeMeshTopology::IsTriMeshManifold(mesh)) {
        code = removeBadAndDuplicateTriangles(mesh, map);
        if (code == ErrorCode::Success) {
            SetApiProgress(0.2);
            orientConsistently(mesh);
            SetApiProgress(0.4);
            // Splitting fans mends non-manifold vertices and edges; what it
            // cannot mend goes by removing surplus triangles, which may need
            // another split.
            for (int round = 0; round < 4 && code == ErrorCode::Success; ++round) {
                if (ComputeMeshTopology::IsTriMeshManifold(mesh)) {
                    break;
                }
                splitFans(mesh, vertexMap);
                if (ComputeMeshTopology::IsTriMeshManifold(mesh)) {
                    break;
                }
                code = removeSurplusTriangles(mesh, map);
                SetApiProgress(0.4 + 0.15 * (round + 1));
            }
            if (code == ErrorCode::Success && !ComputeMeshTopology::IsTriMeshManifold(mesh)) {
                code = ErrorCode::Failed;
            }
        }
    }
    if (code != ErrorCode::Success) {
        LogSystem::Get()->Write(3, "MakeTriMeshManifold failed, code " + std::to_string(code));
    }
    if (triangleMap) {
        *triangleMap = std::move(map);
    }
    SetApiProgress(1.0);
    return code;
}

} // namespace DIZ
