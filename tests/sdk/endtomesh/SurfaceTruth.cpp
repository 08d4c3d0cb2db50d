/*
 * Measures how far a point cloud or a mesh lies from a true surface, and how much of it faces the
 * same way as that surface. The truth's triangles go into a bounding volume tree once, at
 * construction; after that a lookup only reads the tree, so many threads can query it at the same
 * time. Both measuring functions move their input into the truth's frame, split it into ranges
 * over threads, look up the nearest true point and add up partial sums after the threads have
 * joined. The mesh figures also count connected components, which need only the vertex ids and not
 * the truth.
 */
#include "SurfaceTruth.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>
#include <unordered_map>

namespace endtomesh {

namespace {

using DIZ::Vector3;

// Axis-aligned box. Its distance to a point is a lower bound for whatever it encloses, which is
// what lets the search skip whole subtrees.
struct Box
{
    // Starts inverted, lo at the largest double and hi at the lowest, so the first point added
    // sets both corners without a special case.
    Vector3 lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::max()};
    Vector3 hi{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
               -std::numeric_limits<double>::max()};

    void add(const Vector3& p)
    {
        lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    void add(const Box& b)
    {
        add(b.lo);
        add(b.hi);
    }
    // Squared distance from p to the box (0 inside).
    double distance2(const Vector3& p) const
    {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) {
            // At most one side can be exceeded per axis: with lo 1 and hi 3, a coordinate of 5
            // adds 2 * 2 = 4 and a coordinate of 2 adds nothing.
            const double e = p[k] < lo[k] ? lo[k] - p[k] : (p[k] > hi[k] ? p[k] - hi[k] : 0.0);
            d += e * e;
        }
        return d;
    }
};

// The point of triangle abc nearest to p (by its regions of vertices, edges
// and face).
Vector3 closestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    // The dot products tell on which side of the corners p lies. The tests run from corners to
    // edges to face, and a later one relies on the earlier ones having failed.
    if (d1 <= 0.0 && d2 <= 0.0) {
        return a;
    }
    const Vector3 bp = p - b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0 && d4 <= d3) {
        return b;
    }
    const double vc = d1 * d4 - d3 * d2;
    // Edge ab. For a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,3), d1 is 4, d3 is -12 and vc is
    // -128, so the share along ab is 4 / 16 and the result is (1,0,0).
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        return a + ab * (d1 / (d1 - d3));
    }
    const Vector3 cp = p - c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0 && d5 <= d6) {
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        return a + ac * (d2 / (d2 - d6));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    // Face region: va, vb and vc are proportional to the barycentric weights. With the same
    // triangle and p (1,1,5) they are 128, 64 and 64, which gives (1,1,0). The division needs a
    // triangle with area; the constructor keeps out those without.
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

bool finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Runs fn(begin, end) over [0, count) on up to threads threads (0: the
// machine's), each returning partial sums that the caller adds up.
template <typename Part, typename Fn>
std::vector<Part> parallel(std::size_t count, int threads, Fn fn)
{
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
    std::size_t n = threads > 0 ? std::size_t(threads) : std::max(1u, std::thread::hardware_concurrency());
    // Small inputs don't get a thread per core: 5000 items allow at most 5000 / 1024 + 1 = 5. A
    // count of 0 still runs one worker, on an empty range.
    n = std::max<std::size_t>(1, std::min(n, count / 1024 + 1));
    // Sized before the threads start, so each worker writes its own element and nothing is moved
    // meanwhile. fn itself is shared by the workers and must only read what it captures.
    std::vector<Part> parts(n);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < n; ++t) {
        // The ranges meet without gap or overlap: 10 items on 3 threads give 0-3, 3-6 and 6-10.
        const std::size_t begin = count * t / n, end = count * (t + 1) / n;
        workers.emplace_back([&parts, &fn, t, begin, end] { parts[t] = fn(begin, end); });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    return parts;
}

} // namespace

// A bounding volume hierarchy over the true triangles.
struct SurfaceTruth::Tree
{
    struct Triangle
    {
        Vector3 a, b, c, normal;
    };
    struct Node
    {
        Box box;
        int first = 0;  // leaf: range of order; inner: children at first, first + 1 of nodes
        int count = 0;  // 0: inner node
    };
    std::vector<Triangle> triangles;
    // Indices into triangles, permuted by split() so that a leaf is one contiguous range while the
    // triangles keep their places.
    std::vector<int> order;
    std::vector<Node> nodes;

    void build()
    {
        order.resize(triangles.size());
        std::iota(order.begin(), order.end(), 0);
        // Leaves nodes empty, which nearest() checks before it touches the root.
        if (triangles.empty()) {
            return;
        }
        std::vector<Vector3> centres(triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            centres[i] = (triangles[i].a + triangles[i].b + triangles[i].c) / 3.0;
        }
        // Enough for the whole tree: there are at most as many leaves as triangles, and one inner
        // node fewer than leaves.
        nodes.reserve(2 * triangles.size());
        nodes.emplace_back();
        split(0, 0, int(triangles.size()), centres);
    }

    // Fills an already created node for order[begin, end). Nodes are addressed by index and not by
    // reference, because the vector grows during the recursion.
    void split(int node, int begin, int end, const std::vector<Vector3>& centres)
    {
        // box encloses the vertices and serves the search; spread encloses only the centres and
        // picks the axis to split.
        Box box, spread;
        for (int i = begin; i < end; ++i) {
            const Triangle& t = triangles[std::size_t(order[std::size_t(i)])];
            box.add(t.a);
            box.add(t.b);
            box.add(t.c);
            spread.add(centres[std::size_t(order[std::size_t(i)])]);
        }
        nodes[std::size_t(node)].box = box;
        if (end - begin <= 4) {
            nodes[std::size_t(node)].first = begin;
            nodes[std::size_t(node)].count = end - begin;
            return;
        }
        const Vector3 size = spread.hi - spread.lo;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
        const int mid = (begin + end) / 2;
        // Partitions around the median, without a full sort. Halving by count also ends when all
        // centres coincide: 10 triangles split into 5 and 5, then each 5 into leaves of 2 and 3.
        std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                         [&](int l, int r) { return centres[std::size_t(l)][axis] < centres[std::size_t(r)][axis]; });
        // Both children are appended together before either is split, since the search finds the
        // right one at first + 1.
        const int left = int(nodes.size());
        nodes.emplace_back();
        nodes.emplace_back();
        nodes[std::size_t(node)].first = left;
        nodes[std::size_t(node)].count = 0;
        split(left, begin, mid, centres);
        split(left + 1, mid, end, centres);
    }

    Nearest nearest(const Vector3& p) const
    {
        Nearest best;
        double best2 = std::numeric_limits<double>::max();
        if (nodes.empty()) {
            return best;
        }
        int stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes[std::size_t(stack[--top])];
            // Tested when the node is popped, not when it is pushed, because best2 may have shrunk
            // in between.
            if (n.box.distance2(p) >= best2) {
                continue;
            }
            if (n.count > 0) {
                for (int i = n.first; i < n.first + n.count; ++i) {
                    const int id = order[std::size_t(i)];
                    const Triangle& t = triangles[std::size_t(id)];
                    const Vector3 q = closestOnTriangle(p, t.a, t.b, t.c);
                    const double d2 = (q - p).LengthSquared();
                    if (d2 < best2) {
                        best2 = d2;
                        best.point = q;
                        // The normal of the whole face, also when q lies on an edge or corner.
                        // Among equally near triangles the first one visited stays.
                        best.normal = t.normal;
                        best.triangle = id;
                    }
                }
                continue;
            }
            // The nearer child is searched first.
            const double l = nodes[std::size_t(n.first)].box.distance2(p);
            const double r = nodes[std::size_t(n.first + 1)].box.distance2(p);
            if (top + 2 > 128) {
                continue;  // deeper than a balanced tree of 2^100 triangles
            }
            // The stack is last in, first out, so the nearer child is pushed last. Its result
            // often lets the farther one be skipped.
            if (l <= r) {
                stack[top++] = n.first + 1;
                stack[top++] = n.first;
            } else {
                stack[top++] = n.first;
                stack[top++] = n.first + 1;
            }
        }
        if (best.triangle >= 0) {
            best.distance = std::sqrt(best2);
        }
        return best;
    }
};

// Copies the triangles with unit normals whose direction follows the vertex order. All of them
// must be in place before build(), which sizes its arrays by them.
SurfaceTruth::SurfaceTruth(const DIZ::TriMesh& truth) : m_tree(std::make_unique<Tree>())
{
    for (int t = 0; t < truth.GetTriangleCount(); ++t) {
        int ids[3];
        truth.GetTriangleVertexIds(t, ids);
        Tree::Triangle tri{truth.GetVertexCoord(ids[0]), truth.GetVertexCoord(ids[1]), truth.GetVertexCoord(ids[2]),
                           Vector3()};
        tri.normal = (tri.b - tri.a).Cross(tri.c - tri.a);
        const double length = tri.normal.Length();
        // Written as a negation so that NaN is dropped too. Because of the skipped triangles,
        // Nearest::triangle counts the kept ones and can differ from the index in the mesh.
        if (!(length > 0.0) || !std::isfinite(length)) {
            continue;
        }
        tri.normal = tri.normal / length;
        m_tree->triangles.push_back(tri);
    }
    m_tree->build();
}

// Defined here because the unique_ptr needs the complete Tree to delete it.
SurfaceTruth::~SurfaceTruth() = default;

SurfaceTruth::Nearest SurfaceTruth::nearest(const DIZ::Vector3& p) const
{
    return m_tree->nearest(p);
}

int SurfaceTruth::triangleCount() const
{
    return int(m_tree->triangles.size());
}

// Gives the plain mean over the points used, whatever their spacing, so dense regions weigh more.
CloudFigures measureCloud(const SurfaceTruth& truth, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& toTruth,
                          int threads)
{
    struct Part
    {
        int points = 0, withNormal = 0, facing = 0;
        double distance = 0.0;
    };
    const bool normals = cloud.HasNormal();
    const auto parts = parallel<Part>(std::size_t(cloud.GetPointCount()), threads, [&](std::size_t b, std::size_t e) {
        Part part;
        for (std::size_t i = b; i < e; ++i) {
            if (!cloud.IsPointValid(int(i))) {
                continue;
            }
            const Vector3 p = toTruth.TransformPoint(cloud.GetPointCoord(int(i)));
            // A NaN coordinate would compare false in the search, visit boxes without pruning on
            // that axis and find no triangle.
            if (!finite(p)) {
                continue;
            }
            const SurfaceTruth::Nearest q = truth.nearest(p);
            if (q.triangle < 0) {
                continue;
            }
            ++part.points;
            part.distance += q.distance;
            if (!normals) {
                continue;
            }
            const Vector3 n = toTruth.TransformVector(cloud.GetPointNormal(int(i)));
            // A zero or non-finite normal leaves the point in the distance mean but out of
            // withNormal. The length doesn't matter otherwise, as only the sign of the dot product
            // is used.
            if (!finite(n) || !(n.LengthSquared() > 0.0)) {
                continue;
            }
            ++part.withNormal;
            if (n.Dot(q.normal) > 0.0) {
                ++part.facing;
            }
        }
        return part;
    });
    CloudFigures out;
    double distance = 0.0;
    int facing = 0;
    // Added in range order. The ranges depend on the thread count, so the double sum may differ in
    // its last bits between thread counts; the integer counts don't.
    for (const Part& p : parts) {
        out.points += p.points;
        out.withNormal += p.withNormal;
        facing += p.facing;
        distance += p.distance;
    }
    if (out.points > 0) {
        out.meanDistanceMm = distance / out.points;
        // Divides by all measured points, not by withNormal: 60 facing out of 80 with normals and
        // 100 points gives 0.6.
        out.facingShare = double(facing) / out.points;
    }
    return out;
}

// Joins vertices that share a face, using union-find on vertex ids. One common vertex is enough to
// connect two faces, while vertices at the same position with different ids stay apart. Faces
// (0,1,2), (2,3,4) and (5,6,7) make two components, of 2 and 1 faces.
int meshComponents(const DIZ::TriMesh& mesh, double largeShare, std::vector<int>& largeFaces)
{
    std::vector<int> parent(std::size_t(mesh.GetVertexCount()));
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&parent](int v) {
        while (parent[std::size_t(v)] != v) {
            // Points v at its grandparent on the way up, which shortens the path for later
            // lookups.
            parent[std::size_t(v)] = parent[std::size_t(parent[std::size_t(v)])];
            v = parent[std::size_t(v)];
        }
        return v;
    };
    const int faces = mesh.GetTriangleCount();
    for (int t = 0; t < faces; ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        parent[std::size_t(find(ids[1]))] = find(ids[0]);
        parent[std::size_t(find(ids[2]))] = find(ids[0]);
    }
    // Counted only after all unions, when the roots are final. Vertices that no face uses never
    // get an entry, so they don't count as components.
    std::unordered_map<int, int> facesOf;
    for (int t = 0; t < faces; ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        ++facesOf[find(ids[0])];
    }
    largeFaces.clear();
    for (const auto& kv : facesOf) {
        // The limit is inclusive and relative to all faces: with 3 faces and a share of 0.5 it is
        // 1.5, so a component of 2 passes and one of 1 doesn't.
        if (kv.second >= largeShare * faces) {
            largeFaces.push_back(kv.second);
        }
    }
    // The map has no defined order; sorting puts the largest component first.
    std::sort(largeFaces.begin(), largeFaces.end(), std::greater<int>());
    return int(facesOf.size());
}

// Weighs by area, so the figures don't depend on triangle count as a plain mean over faces would.
MeshFigures measureMesh(const SurfaceTruth& truth, const DIZ::TriMesh& mesh, const DIZ::Matrix4x4& toTruth,
                        double largeShare, int threads)
{
    struct Part
    {
        double area = 0.0, distance = 0.0, facing = 0.0;
    };
    // Three inner points of a triangle that integrate any linear function
    // over it exactly.
    static const double kWeights[3][3] = {{2.0 / 3, 1.0 / 6, 1.0 / 6}, {1.0 / 6, 2.0 / 3, 1.0 / 6},
                                          {1.0 / 6, 1.0 / 6, 2.0 / 3}};
    const auto parts =
        parallel<Part>(std::size_t(mesh.GetTriangleCount()), threads, [&](std::size_t b, std::size_t e) {
            Part part;
            for (std::size_t t = b; t < e; ++t) {
                int ids[3];
                mesh.GetTriangleVertexIds(int(t), ids);
                const Vector3 v[3] = {toTruth.TransformPoint(mesh.GetVertexCoord(ids[0])),
                                      toTruth.TransformPoint(mesh.GetVertexCoord(ids[1])),
                                      toTruth.TransformPoint(mesh.GetVertexCoord(ids[2]))};
                // Taken after the transform, so area and facing refer to the truth's frame. The
                // direction follows the vertex order of the face.
                const Vector3 cross = (v[1] - v[0]).Cross(v[2] - v[0]);
                const double area = 0.5 * cross.Length();
                if (!(area > 0.0) || !std::isfinite(area)) {
                    continue;
                }
                for (const auto& w : kWeights) {
                    const SurfaceTruth::Nearest q = truth.nearest(v[0] * w[0] + v[1] * w[1] + v[2] * w[2]);
                    if (q.triangle < 0) {
                        continue;
                    }
                    // Area is added per sample, so a sample without an answer drops out of the
                    // divisor as well. A triangle of area 6 with distances 1, 1 and 4 adds 2 + 2 +
                    // 8 = 12, a mean of 2.
                    part.area += area / 3.0;
                    part.distance += area / 3.0 * q.distance;
                    if (cross.Dot(q.normal) > 0.0) {
                        part.facing += area / 3.0;
                    }
                }
            }
            return part;
        });
    MeshFigures out;
    // Counts all triangles, including those without area that the sums skip.
    out.faces = mesh.GetTriangleCount();
    double distance = 0.0, facing = 0.0;
    for (const Part& p : parts) {
        out.areaMm2 += p.area;
        distance += p.distance;
        facing += p.facing;
    }
    if (out.areaMm2 > 0.0) {
        out.meanDistanceMm = distance / out.areaMm2;
        out.facingShare = facing / out.areaMm2;
    }
    out.components = meshComponents(mesh, largeShare, out.largeFaces);
    out.largeComponents = int(out.largeFaces.size());
    return out;
}

} // namespace endtomesh
