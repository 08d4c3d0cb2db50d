// Manifold test of a mesh.
#include "ComputeMeshTopology.h"

#include "ApiProgress.h"
#include "MeshAlgoSupport.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <algorithm>

namespace DIZ {

namespace {

// True when triangle t runs through the edge v0 -> v1 (not v1 -> v0).
bool runsForward(const Triangle& t, int v0, int v1)
{
    for (int k = 0; k < 3; ++k) {
        if (t[k] == v0) {
            // The first match decides, and the modulo closes the ring: in triangle (5, 7, 9) the
            // edge 9 -> 5 is found at k = 2, where the next corner is index 0.
            return t[(k + 1) % 3] == v1;
        }
    }
    return false;
}

} // namespace

// Checks triangle ids, then edges, then the fan around each vertex. A list that was not asked for
// lets its pass stop at the first fault, while a requested list keeps its pass running to the end
// to collect every offender.
bool ComputeMeshTopology::IsTriMeshManifold(const TriMesh& mesh, std::vector<int>* nonManifoldEdges,
                                            std::vector<int>* nonManifoldVertices)
{
    if (nonManifoldEdges) {
        nonManifoldEdges->clear();
    }
    if (nonManifoldVertices) {
        nonManifoldVertices->clear();
    }
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    bool manifold = true;
    for (const Triangle& t : tris) {
        if (!meshalgo::IsValidTriangle(t, nv)) {
            manifold = false;
            break;
        }
    }

    TriMeshInfo info;
    info.CacheEdgeInfos(mesh, false);
    SetApiProgress(0.3);
    for (int e = 0; e < info.GetEdgeCount(); ++e) {
        const IndexRange et = info.GetEdgeTriangles(e);
        bool bad = et.size() > 2;
        if (et.size() == 2) {
            const TriMeshInfo::Edge edge = info.GetEdge(e);
            // Neighbours wound alike run through their shared edge in opposite directions, so
            // equal answers mark the edge as bad.
            bad = runsForward(tris[et[0]], edge.v0, edge.v1) == runsForward(tris[et[1]], edge.v0, edge.v1);
        }
        if (bad) {
            manifold = false;
            if (!nonManifoldEdges) {
                break;
            }
            const TriMeshInfo::Edge edge = info.GetEdge(e);
            nonManifoldEdges->push_back(edge.v0);
            nonManifoldEdges->push_back(edge.v1);
        }
    }
    // The result is already settled and nobody wants the vertex list, so the fan pass can be
    // skipped.
    if (!manifold && !nonManifoldVertices) {
        SetApiProgress(1.0);
        return false;
    }
    SetApiProgress(0.5);

    // Fans around each vertex: the edges opposite the vertex in its
    // triangles (its link) must form one connected chain.
    info.Clear(); // the edge tables are done with: not held beside the fans
    info.CacheVertexFaceNeighbors(mesh);
    // Maps a mesh vertex to its slot in parent for the vertex at hand, with -1 for none. It is
    // allocated once and must be all -1 again before the next vertex.
    std::vector<int> localId(static_cast<std::size_t>(nv), -1);
    std::vector<int> parent;
    std::vector<int> touched;
    auto find = [&](int x) {
        while (parent[x] != x) {
            // Halves the path while climbing, which keeps later lookups short.
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (int v = 0; v < nv; ++v) {
        const IndexRange vf = info.GetVertexFaceNeighbors(v);
        // A single triangle is one fan by itself, and no triangle means nothing to test.
        if (vf.size() < 2) {
            continue;
        }
        parent.clear();
        touched.clear();
        auto idOf = [&](int x) {
            if (localId[x] < 0) {
                localId[x] = static_cast<int>(parent.size());
                parent.push_back(localId[x]);
                touched.push_back(x);
            }
            return localId[x];
        };
        for (int t : vf) {
            const Triangle& tri = tris[t];
            if (!meshalgo::IsValidTriangle(tri, nv)) {
                continue;
            }
            int k = 0;
            while (tri[k] != v) {
                ++k;
            }
            const int a = find(idOf(tri[(k + 1) % 3]));
            const int b = find(idOf(tri[(k + 2) % 3]));
            // Each triangle joins the two corners opposite v. Triangles (v, 1, 2) and (v, 2, 3)
            // share corner 2 and end with one root, while (v, 1, 2) and (v, 3, 4) end with two.
            parent[a] = b;
        }
        int roots = 0;
        for (std::size_t i = 0; i < parent.size(); ++i) {
            if (find(static_cast<int>(i)) == static_cast<int>(i)) {
                ++roots;
            }
        }
        // Resetting just the slots used keeps the cost tied to the neighbours of v, not to the
        // whole mesh.
        for (int x : touched) {
            localId[x] = -1;
        }
        if (roots > 1) {
            manifold = false;
            if (!nonManifoldVertices) {
                break;
            }
            nonManifoldVertices->push_back(v);
        }
    }
    SetApiProgress(1.0);
    return manifold;
}

} // namespace DIZ
