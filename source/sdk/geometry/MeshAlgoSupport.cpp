/*
 * Shared mesh helpers that derive connectivity, borders, smoothing neighbourhoods and normals from
 * a triangle list and its adjacency tables. An edge with exactly one triangle counts as border
 * throughout; border half-edges are chained into loops, and loop size against component area then
 * separates outer rims from holes. The adjacency info is indexed with the mesh's own vertex and
 * triangle numbers, so it has to describe the same connectivity as the mesh passed with it.
 * Variable-length results per vertex are stored as one flat array plus nv + 1 offsets.
 */
#include "MeshAlgoSupport.h"

#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <algorithm>
#include <cmath>

namespace DIZ {
namespace meshalgo {

namespace {

// Guards vertex indexing: triangles with a corner outside 0 .. n - 1 are skipped by the callers.
bool inRange(const Triangle& t, int n)
{
    return t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && t[0] < n && t[1] < n && t[2] < n;
}

} // namespace

// Joins the corners of each valid triangle in a disjoint-set structure and numbers the resulting
// sets by falling triangle count, so component 0 is the largest. Triangles that share just one
// vertex are connected. Vertices without a valid triangle get -1.
void VertexComponents(const TriMesh& mesh, std::vector<int>& componentOfVertex,
                      std::vector<int>& trianglesPerComponent)
{
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    DisjointSets sets(nv);
    std::vector<char> used(static_cast<std::size_t>(nv), 0);
    for (const Triangle& t : tris) {
        if (!inRange(t, nv)) {
            continue;
        }
        // Two unions are enough to put all three corners in one set.
        sets.Unite(t[0], t[1]);
        sets.Unite(t[0], t[2]);
        used[t[0]] = used[t[1]] = used[t[2]] = 1;
    }
    // Counting needs a second pass, since a root can still change while sets are being merged.
    std::vector<int> countOfRoot(static_cast<std::size_t>(nv), 0);
    for (const Triangle& t : tris) {
        if (inRange(t, nv)) {
            ++countOfRoot[sets.Find(t[0])];
        }
    }
    // Roots in order of their smallest vertex id, then stable by falling
    // count.
    std::vector<int> roots;
    std::vector<int> rootIndex(static_cast<std::size_t>(nv), -1);
    for (int v = 0; v < nv; ++v) {
        if (!used[v]) {
            continue;
        }
        const int r = sets.Find(v);
        if (rootIndex[r] < 0) {
            rootIndex[r] = static_cast<int>(roots.size());
            roots.push_back(r);
        }
    }
    std::vector<int> order(roots.size());
    std::iota(order.begin(), order.end(), 0);
    // Stability keeps equal counts in order of smallest vertex id, making the numbering
    // repeatable. Counts 3, 7, 3 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return countOfRoot[roots[a]] > countOfRoot[roots[b]]; });
    std::vector<int> rankOfIndex(roots.size());
    trianglesPerComponent.assign(roots.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        // order maps rank to discovery index; this stores the reverse, which the vertex pass below
        // needs.
        rankOfIndex[order[k]] = static_cast<int>(k);
        trianglesPerComponent[k] = countOfRoot[roots[order[k]]];
    }
    componentOfVertex.assign(static_cast<std::size_t>(nv), -1);
    for (int v = 0; v < nv; ++v) {
        if (used[v]) {
            componentOfVertex[v] = rankOfIndex[rootIndex[sets.Find(v)]];
        }
    }
}

std::vector<char> BorderVertexFlags(const TriMesh& mesh, const TriMeshInfo& info)
{
    std::vector<char> border(static_cast<std::size_t>(mesh.GetVertexCount()), 0);
    for (int e = 0; e < info.GetEdgeCount(); ++e) {
        // Edges with three or more triangles are not marked here, only those with a single one.
        if (info.GetEdgeTriangles(e).size() == 1) {
            const TriMeshInfo::Edge edge = info.GetEdge(e);
            border[edge.v0] = 1;
            border[edge.v1] = 1;
        }
    }
    return border;
}

// Collects each border edge as a half-edge directed as in its triangle, groups them by start
// vertex, and follows them until each is used once. A loop lists start vertices without repeating
// the first at the end, and borderTriangles runs parallel to it: entry i is the triangle on the
// edge leaving vertex i. Both outputs are cleared even if there is no border.
void BoundaryLoops(const TriMesh& mesh, const TriMeshInfo& info, std::vector<std::vector<int>>& loops,
                   std::vector<std::vector<int>>* borderTriangles)
{
    loops.clear();
    if (borderTriangles) {
        borderTriangles->clear();
    }
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();

    // Border half-edges in the direction of their triangle.
    struct HalfEdge
    {
        int from;
        int to;
        int tri;
    };
    std::vector<HalfEdge> halfEdges;
    for (int e = 0; e < info.GetEdgeCount(); ++e) {
        const IndexRange et = info.GetEdgeTriangles(e);
        if (et.size() != 1) {
            continue;
        }
        const TriMeshInfo::Edge edge = info.GetEdge(e);
        const Triangle& t = tris[et[0]];
        for (int k = 0; k < 3; ++k) {
            const int a = t[k];
            const int b = t[(k + 1) % 3];
            // The edge record has no usable direction, so both orders are compared and the
            // triangle's own order is kept.
            if ((a == edge.v0 && b == edge.v1) || (a == edge.v1 && b == edge.v0)) {
                halfEdges.push_back({a, b, et[0]});
                break;
            }
        }
    }
    if (halfEdges.empty()) {
        return;
    }
    // Out-going border half-edges per vertex.
    std::vector<int> offsets(static_cast<std::size_t>(nv) + 1, 0);
    for (const HalfEdge& h : halfEdges) {
        // Counts go one slot late so that the running sum yields start positions. Starts 0, 2, 0
        // with three vertices give 0 2 0 1, then 0 2 2 3: vertex 0 owns slots 0 and 1, vertex 2
        // owns slot 2.
        ++offsets[h.from + 1];
    }
    for (int v = 0; v < nv; ++v) {
        offsets[v + 1] += offsets[v];
    }
    std::vector<int> outgoing(halfEdges.size());
    {
        // A copy serves as write cursors, leaving offsets intact for the lookups below.
        std::vector<int> fill(offsets.begin(), offsets.end() - 1);
        for (int i = 0; i < static_cast<int>(halfEdges.size()); ++i) {
            outgoing[fill[halfEdges[i].from]++] = i;
        }
    }
    std::vector<char> used(halfEdges.size(), 0);

    auto findOutgoing = [&](int v, int to, int tri) {
        for (int k = offsets[v]; k < offsets[v + 1]; ++k) {
            const HalfEdge& h = halfEdges[outgoing[k]];
            // The triangle must match as well as the end vertex, so the half-edge found belongs to
            // the fan being walked.
            if (h.to == to && h.tri == tri) {
                return outgoing[k];
            }
        }
        return -1;
    };
    // The border half-edge that follows h: turn around h.to through the fan
    // of triangles, starting at h's triangle, until a border edge leaves it.
    auto next = [&](int hi) {
        const HalfEdge& h = halfEdges[hi];
        const int v = h.to;
        int t = h.tri;
        int w = -1;
        for (int k = 0; k < 3; ++k) {
            if (tris[t][k] == v) {
                w = tris[t][(k + 1) % 3];
                break;
            }
        }
        const int limit = 4096; // fans are far smaller; this only stops a broken walk
        for (int step = 0; w >= 0 && step < limit; ++step) {
            const int e = info.FindEdge(v, w);
            const IndexRange et = e >= 0 ? info.GetEdgeTriangles(e) : IndexRange();
            // Just one triangle on v-w means the fan ends here, and v -> w is the border edge
            // leaving it.
            if (et.size() == 1) {
                const int found = findOutgoing(v, w, t);
                if (found >= 0) {
                    return found;
                }
                break;
            }
            // With no edge, or more than two triangles on it, there is no unique triangle to cross
            // into, so the fallback below decides.
            if (et.size() != 2) {
                break;
            }
            const int t2 = et[0] == t ? et[1] : et[0];
            // t2 must run w -> v for a consistent fan; then v -> w2 is its
            // next edge around v.
            int w2 = -1;
            for (int k = 0; k < 3; ++k) {
                // If the neighbour is wound the other way, w is not the corner before v; w2 stays
                // -1 and the walk stops.
                if (tris[t2][k] == v && tris[t2][(k + 2) % 3] == w) {
                    w2 = tris[t2][(k + 1) % 3];
                    break;
                }
            }
            t = t2;
            w = w2;
        }
        // Not a clean fan: any unused border half-edge leaving v.
        for (int k = offsets[v]; k < offsets[v + 1]; ++k) {
            // Used half-edges are skipped, so the fallback cannot send the trace back over edges
            // already in a loop.
            if (!used[outgoing[k]]) {
                return outgoing[k];
            }
        }
        return -1;
    };

    for (int start = 0; start < static_cast<int>(halfEdges.size()); ++start) {
        if (used[start]) {
            continue;
        }
        std::vector<int> loop;
        std::vector<int> loopTris;
        int cur = start;
        for (;;) {
            // Marked before next() runs, so the fallback cannot return the current half-edge. Each
            // pass uses up one half-edge, which bounds the trace.
            used[cur] = 1;
            loop.push_back(halfEdges[cur].from);
            loopTris.push_back(halfEdges[cur].tri);
            const int n = next(cur);
            // Back at the start (a loop that touches itself in a vertex goes
            // on through it: the fan rule picks the right continuation), or
            // a walk that cannot go on.
            if (n < 0 || n == start || used[n]) {
                break;
            }
            cur = n;
        }
        loops.push_back(std::move(loop));
        if (borderTriangles) {
            borderTriangles->push_back(std::move(loopTris));
        }
    }
}

double LoopLength(const std::vector<Vector3f>& vertices, const std::vector<int>& loop)
{
    double len = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vector3 a = vertices[loop[i]].ToVector3();
        // The modulo joins the last vertex to the first, so the closing edge is counted.
        const Vector3 b = vertices[loop[(i + 1) % loop.size()]].ToVector3();
        len += (b - a).Length();
    }
    return len;
}

// Adds the cross products of a fan around the centroid and halves the length of the sum. For a
// unit square each of the four terms is 0.5, giving 0.5 * 2 = 1. On a loop that is not flat,
// opposing parts cancel, so this is the area of its projection along the summed direction.
double LoopArea(const std::vector<Vector3f>& vertices, const std::vector<int>& loop)
{
    if (loop.size() < 3) {
        return 0.0;
    }
    Vector3 c;
    for (int v : loop) {
        c += vertices[v].ToVector3();
    }
    c /= static_cast<double>(loop.size());
    Vector3 sum;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vector3 a = vertices[loop[i]].ToVector3() - c;
        const Vector3 b = vertices[loop[(i + 1) % loop.size()]].ToVector3() - c;
        sum += a.Cross(b);
    }
    return 0.5 * sum.Length();
}

// Flags at most one loop per component: the longest, if its area reaches ratio times the
// component's surface area. With ratio 0.5 a flat square's rim qualifies, 1 against 0.5, while the
// opening of a five-sided unit box does not, 1 against 2.5.
std::vector<char> OuterBorderFlags(const TriMesh& mesh, const std::vector<std::vector<int>>& loops,
                                   double ratio)
{
    std::vector<char> outer(loops.size(), 0);
    if (loops.empty()) {
        return outer;
    }
    const std::vector<Vector3f>& vertices = *mesh.GetVertexList();
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    const int nv = mesh.GetVertexCount();
    std::vector<int> component;
    std::vector<int> counts;
    VertexComponents(mesh, component, counts);
    std::vector<double> area(counts.size(), 0.0);
    for (const Triangle& t : tris) {
        if (inRange(t, nv) && component[t[0]] >= 0) {
            area[component[t[0]]] += 0.5 * TriangleCross(vertices, t).Length();
        }
    }
    std::vector<int> longest(counts.size(), -1);
    std::vector<double> longestLength(counts.size(), -1.0);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (loops[i].empty() || component[loops[i][0]] < 0) {
            continue;
        }
        // The first vertex stands for the whole loop, as border edges stay within one component.
        const int c = component[loops[i][0]];
        const double len = LoopLength(vertices, loops[i]);
        // Strict comparison keeps the earlier loop on equal length; starting at -1 lets a
        // zero-length loop be chosen.
        if (len > longestLength[c]) {
            longestLength[c] = len;
            longest[c] = static_cast<int>(i);
        }
    }
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const int i = longest[c];
        // A component of zero area is excluded, since otherwise 0 >= ratio * 0 would flag its
        // loop.
        if (i >= 0 && area[c] > 0.0 && LoopArea(vertices, loops[i]) >= ratio * area[c]) {
            outer[i] = 1;
        }
    }
    return outer;
}

// Builds the neighbour list used to average each vertex: all edge neighbours inside the mesh, but
// only the two along the border for a border vertex, so border vertices are not drawn inwards. The
// list of v is neighbours[offsets[v]] up to offsets[v + 1].
void UmbrellaStencils(const TriMesh& mesh, const TriMeshInfo& info, std::vector<int>& offsets,
                      std::vector<int>& neighbours, std::vector<char>* border)
{
    const int nv = mesh.GetVertexCount();
    std::vector<char> isBorder = BorderVertexFlags(mesh, info);
    offsets.assign(static_cast<std::size_t>(nv) + 1, 0);
    neighbours.clear();
    neighbours.reserve(info.GetEdgeCount() * std::size_t(2));
    std::vector<int> borderNbrs;
    for (int v = 0; v < nv; ++v) {
        const IndexRange vv = info.GetVertexVertexNeighbors(v);
        if (!isBorder[v]) {
            neighbours.insert(neighbours.end(), vv.begin(), vv.end());
        } else {
            borderNbrs.clear();
            for (int u : vv) {
                const int e = info.FindEdge(v, u);
                if (e >= 0 && info.GetEdgeTriangles(e).size() == 1) {
                    borderNbrs.push_back(u);
                }
            }
            // Where several borders meet there is no single pair along the border, so the vertex
            // gets an empty stencil; callers must allow for zero neighbours.
            if (borderNbrs.size() == 2) {
                neighbours.insert(neighbours.end(), borderNbrs.begin(), borderNbrs.end());
            }
        }
        offsets[v + 1] = static_cast<int>(neighbours.size());
    }
    if (border) {
        *border = std::move(isBorder);
    }
}

// Recomputes normals for the listed triangles and vertices from current positions, and only in the
// normal lists the mesh already has. Vertex sums use positions rather than stored triangle
// normals, so a vertex is right even if its triangles are not listed. Ids out of range are
// ignored.
void UpdateNormalsLocally(TriMesh& mesh, const TriMeshInfo& info, const std::vector<int>& vertexIds,
                          const std::vector<int>& triangleIds)
{
    const std::vector<Vector3f>& vertices = *mesh.GetVertexList();
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    const int nv = mesh.GetVertexCount();
    if (mesh.HasTriangleNormal()) {
        std::vector<Vector3f>& normals = *mesh.GetTriangleNormalList();
        for (int t : triangleIds) {
            if (t < 0 || t >= static_cast<int>(tris.size()) || !inRange(tris[t], nv)) {
                continue;
            }
            Vector3 n = TriangleCross(vertices, tris[t]);
            const double len = n.Normalize();
            // A degenerate triangle has no direction, so a default vector replaces its old normal.
            normals[t] = (len > 0.0 && std::isfinite(len)) ? Vector3f(n) : Vector3f();
        }
    }
    if (mesh.HasVertexNormal()) {
        std::vector<Vector3f>& normals = *mesh.GetVertexNormalList();
        for (int v : vertexIds) {
            if (v < 0 || v >= nv) {
                continue;
            }
            Vector3 sum;
            for (int t : info.GetVertexFaceNeighbors(v)) {
                if (inRange(tris[t], nv)) {
                    // The cross product is as long as twice the triangle's area, so larger
                    // triangles weigh more in the sum.
                    sum += TriangleCross(vertices, tris[t]);
                }
            }
            const double len = sum.Normalize();
            // Unlike the triangle case, a vertex whose sum vanishes or is not finite keeps its
            // previous normal.
            if (len > 0.0 && std::isfinite(len)) {
                normals[v] = Vector3f(sum);
            }
        }
    }
}

} // namespace meshalgo
} // namespace DIZ
