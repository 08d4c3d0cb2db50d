// Quadric edge-collapse decimation (Garland-Heckbert) that keeps the mesh's
// attributes: colours and vertex texture coordinates interpolated along the
// collapsed edge, per-corner texture coordinates interpolated within their
// chart with the seams kept, triangle colours carried by their triangles.
#include "MeshDecimation.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "GeometryEdit.h"
#include "LogSystem.h"
#include "MeshAlgoSupport.h"
#include "ParallelFor.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <cstring>
#include <limits>
#include <string>

namespace DIZ {

namespace {

// Simplifies a triangle mesh by merging the two ends of one edge at a time, cheapest quadric error
// first, on working copies of positions and connectivity. Init builds per-vertex triangle lists,
// quadrics and border or locked flags. Seed then prices the edges and fills a heap. Run pops an
// entry, drops it if stale, and passes it through Plan (where the merged vertex goes), Check
// (whether the surface stays valid) and Apply, after which PushEdgesOf prices the survivor's edges
// again. WriteBack must follow Run, because corner texture coordinates are edited directly in the
// mesh while everything else waits for it.
constexpr int kMinChunk = 8192;

struct Vec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    Vec3() = default;
    Vec3(double a, double b, double c) : x(a), y(b), z(c) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Length2() const { return Dot(*this); }
};

// Symmetric 4x4 error quadric: a plane (n, d) with |n| = 1 contributes
// w (n.x + d)^2.
struct Quadric
{
    double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0; // A
    double b0 = 0, b1 = 0, b2 = 0;                               // b
    double c = 0;

    // Expands w (n.x + d)^2 into A = w n n^T, b = w d n and c = w d^2, so that planes can be
    // summed term by term. For n = (0,0,1), d = -2, w = 3 this gives a22 = 3, b2 = -6, c = 12, and
    // Eval at z = 5 yields 75 - 60 + 12 = 27, which is 3 times the squared distance 3. n must have
    // unit length, otherwise the result is not a distance.
    static Quadric Plane(const Vec3& n, double d, double w)
    {
        Quadric q;
        q.a00 = w * n.x * n.x;
        q.a01 = w * n.x * n.y;
        q.a02 = w * n.x * n.z;
        q.a11 = w * n.y * n.y;
        q.a12 = w * n.y * n.z;
        q.a22 = w * n.z * n.z;
        q.b0 = w * n.x * d;
        q.b1 = w * n.y * d;
        q.b2 = w * n.z * d;
        q.c = w * d * d;
        return q;
    }
    Quadric& operator+=(const Quadric& o)
    {
        a00 += o.a00; a01 += o.a01; a02 += o.a02; a11 += o.a11; a12 += o.a12; a22 += o.a22;
        b0 += o.b0; b1 += o.b1; b2 += o.b2; c += o.c;
        return *this;
    }
    Quadric operator+(const Quadric& o) const
    {
        Quadric q = *this;
        q += o;
        return q;
    }
    Vec3 MulA(const Vec3& p) const
    {
        return {a00 * p.x + a01 * p.y + a02 * p.z, a01 * p.x + a11 * p.y + a12 * p.z,
                a02 * p.x + a12 * p.y + a22 * p.z};
    }
    // x^T A x + 2 b^T x + c
    double Eval(const Vec3& p) const
    {
        return p.Dot(MulA(p)) + 2.0 * (b0 * p.x + b1 * p.y + b2 * p.z) + c;
    }
    // The minimiser when A is well conditioned.
    bool Optimum(Vec3& out) const
    {
        const double c00 = a11 * a22 - a12 * a12;
        const double c01 = a02 * a12 - a01 * a22;
        const double c02 = a01 * a12 - a02 * a11;
        const double det = a00 * c00 + a01 * c01 + a02 * c02;
        const double norm = std::abs(a00) + std::abs(a11) + std::abs(a22) +
                            2.0 * (std::abs(a01) + std::abs(a02) + std::abs(a12));
        // The determinant grows with the cube of the matrix entries, so it is compared with the
        // cube of their size; the test then does not depend on how large the triangles or weights
        // are. Written as a negated comparison, it also rejects a NaN determinant.
        if (!(std::abs(det) > 1e-10 * norm * norm * norm) || !std::isfinite(det)) {
            return false;
        }
        const double c11 = a00 * a22 - a02 * a02;
        const double c12 = a01 * a02 - a00 * a12;
        const double c22 = a00 * a11 - a01 * a01;
        const double inv = 1.0 / det;
        // x = -A^-1 b
        out.x = -(c00 * b0 + c01 * b1 + c02 * b2) * inv;
        out.y = -(c01 * b0 + c11 * b1 + c12 * b2) * inv;
        out.z = -(c02 * b0 + c12 * b1 + c22 * b2) * inv;
        return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
    }
};

// One use of a vertex: the triangle and which of its three corners holds the vertex, so that
// neighbours are found at (corner + 1) % 3 and (corner + 2) % 3 without searching.
struct Ref
{
    int tri;
    int corner;
};

// The cost as a finite non-negative float (the heap orders its bits).
float CostKey(double cost)
{
    const float f = static_cast<float>(cost);
    return (f >= 0.0f && f <= std::numeric_limits<float>::max()) ? f : std::numeric_limits<float>::max();
}

// A candidate collapse. Vertex versions only grow, so their sum tells
// whether either end has changed since the entry was made.
struct HeapEntry
{
    float cost;
    int u;
    int v;
    std::uint32_t versions;
};

// Monotone priority queue over the entries' costs (a radix heap on the
// bits of the non-negative float costs): pushes and pops touch short
// appended buckets instead of a large binary heap, which keeps the many
// stale entries cheap. A cost below the last one popped counts as that one
// (it is taken next), which decimation can afford.
class RadixHeap
{
public:
    bool Empty() const { return m_size == 0; }
    // Swapping with empty vectors gives the bucket memory back, which a plain clear would keep.
    // Resetting m_last to 0 matters as much: otherwise a new pass would have its cheap entries
    // raised to the last cost of the previous one.
    void Clear()
    {
        for (auto& b : m_buckets) {
            std::vector<HeapEntry>().swap(b);
        }
        m_size = 0;
        m_last = 0;
    }
    void Push(HeapEntry e)
    {
        std::uint32_t key = Key(e.cost);
        // Keys below m_last would break the order that the buckets rely on. Such an entry is
        // lifted to m_last and its stored cost is changed too, so that the key computed from the
        // entry agrees with bucket 0, where it lands.
        if (key < m_last) {
            key = m_last;
            e.cost = FromKey(key);
        }
        m_buckets[Bucket(key)].push_back(e);
        ++m_size;
    }
    // Removes and returns an entry of the smallest cost; the heap must not
    // be empty.
    HeapEntry Pop()
    {
        // Bucket 0 holds entries equal to m_last. Once it is empty, the first filled bucket
        // contains the overall minimum, since a higher bucket number means a difference from
        // m_last in a higher bit and therefore a larger key.
        if (m_buckets[0].empty()) {
            std::size_t i = 1;
            while (m_buckets[i].empty()) {
                ++i;
            }
            std::vector<HeapEntry>& from = m_buckets[i];
            std::uint32_t smallest = Key(from[0].cost);
            for (const HeapEntry& e : from) {
                smallest = std::min(smallest, Key(e.cost));
            }
            // m_last must move before the entries are spread. All entries of bucket i agree from
            // bit i - 1 upwards, so against the new m_last each falls into a lower bucket: the
            // loop never appends to the vector it is reading, and the smallest entries reach
            // bucket 0. Higher buckets stay correct because the bits that placed them are
            // unchanged.
            m_last = smallest;
            for (const HeapEntry& e : from) {
                m_buckets[Bucket(Key(e.cost))].push_back(e);
            }
            from.clear();
        }
        const HeapEntry e = m_buckets[0].back();
        m_buckets[0].pop_back();
        --m_size;
        return e;
    }

private:
    // The bits of non-negative IEEE floats, read as an unsigned integer, sort in the same order as
    // the floats themselves, so the heap can work on integers.
    static std::uint32_t Key(float cost)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &cost, sizeof bits);
        return bits;
    }
    static float FromKey(std::uint32_t key)
    {
        float cost = 0.0f;
        std::memcpy(&cost, &key, sizeof cost);
        return cost;
    }
    // The bucket is the position of the highest bit in which the key differs from m_last, counted
    // from 1, and 0 for equality. With m_last = 8, key 9 goes to bucket 1, key 10 to bucket 2 and
    // key 12 to bucket 3. Equality needs its own case since __builtin_clz is undefined for 0; 32
    // bit positions plus that case make the 33 buckets.
    std::size_t Bucket(std::uint32_t key) const
    {
        const std::uint32_t diff = key ^ m_last;
        return diff == 0 ? 0 : static_cast<std::size_t>(32 - __builtin_clz(diff));
    }

    std::array<std::vector<HeapEntry>, 33> m_buckets;
    std::size_t m_size = 0;
    std::uint32_t m_last = 0;
};

class Decimator
{
public:
    Decimator(TriMesh& mesh, const MeshDecimationOptions& options) : m_mesh(mesh), m_opt(options) {}

    // Runs down to target triangles; returns the number reached.
    int Run(int target);
    // Writes the result into the mesh.
    void WriteBack();

private:
    struct Collapse
    {
        Vec3 position;
        double t = 0.0; // attribute blend: 0 = u's values, 1 = v's
        double cost = 0.0;
    };

    // Call order: Init once, then Seed for each pass. Check and Apply expect a Collapse that Plan
    // has just accepted for the same u and v, because the locked flags and chart rules are tested
    // in Plan alone.
    void Init();
    bool Plan(int u, int v, Collapse& out) const;
    bool Check(int u, int v, const Collapse& c);
    void Apply(int u, int v, const Collapse& c);
    void PushEdgesOf(int u);
    void Seed();
    void Compact();
    int EdgeUvPlan(int u, int v, std::vector<std::array<Vector2f, 2>>& pairs, bool& uFixed, bool& vFixed) const;

    template <typename Fn>
    void ForEachTriangle(int v, Fn&& fn) const
    {
        const int start = m_refStart[v];
        const int count = m_refCount[v];
        for (int i = start; i < start + count; ++i) {
            const Ref& r = m_refs[i];
            if (m_triAlive[r.tri]) {
                fn(r.tri, r.corner);
            }
        }
    }

    TriMesh& m_mesh;
    MeshDecimationOptions m_opt;
    double m_cosMaxDeviation = 0.0;
    int m_nv = 0;
    int m_aliveTriangles = 0;

    std::vector<Vec3> m_pos;
    std::vector<Triangle> m_tris;
    std::vector<char> m_triAlive;
    // Reference lists of all vertices in one array: vertex v owns m_refCount[v] entries from
    // m_refStart[v]. A collapse writes a new list for the survivor at the end and abandons the old
    // ones, so the array grows until Compact rewrites it.
    std::vector<Ref> m_refs;
    std::vector<int> m_refStart;
    std::vector<int> m_refCount;
    std::vector<Quadric> m_quadric;
    std::vector<char> m_dead;
    // The flags are chars and not vector<bool>, whose packed bits would share memory between
    // neighbouring vertices while the workers in Init write them in parallel.
    std::vector<char> m_border;
    std::vector<char> m_locked;
    std::vector<std::uint32_t> m_version;
    // A vertex counts as marked when its entry equals the current stamp. Raising m_stamp therefore
    // clears all marks at once; the array itself is reset only when the counter wraps to 0.
    std::vector<std::uint32_t> m_mark;
    std::uint32_t m_stamp = 0;
    std::vector<std::array<double, 4>> m_color;
    std::vector<std::array<double, 2>> m_vertexUv;
    RadixHeap m_heap;
    bool m_cornerUv = false;
    // Points into the mesh, not at a copy: Apply blends corner texture coordinates in place, still
    // addressed by the original triangle numbers until WriteBack closes the gaps.
    std::vector<Vector2f>* m_cornerUvList = nullptr;
    std::size_t m_initialRefs = 0;
    // Scratch.
    std::vector<int> m_scratch;
    std::vector<std::array<Vector2f, 2>> m_pairs;
};

void Decimator::Init()
{
    const std::vector<Vector3f>& verts = *m_mesh.GetVertexList();
    m_nv = m_mesh.GetVertexCount();
    m_tris = *m_mesh.GetTriangleList();
    const int nt = static_cast<int>(m_tris.size());
    m_aliveTriangles = nt;
    m_triAlive.assign(static_cast<std::size_t>(nt), 1);
    m_pos.resize(static_cast<std::size_t>(m_nv));
    for (int v = 0; v < m_nv; ++v) {
        m_pos[v] = Vec3(verts[v].x, verts[v].y, verts[v].z);
    }
    m_cosMaxDeviation = std::cos(m_opt.maxNormalDeviationDegrees * 3.14159265358979323846 / 180.0);
    m_cornerUv = m_mesh.HasTriangleTexCoord();
    m_cornerUvList = m_cornerUv ? m_mesh.GetTriangleTexcoordList() : nullptr;

    // Vertex -> triangle references.
    m_refCount.assign(static_cast<std::size_t>(m_nv), 0);
    for (const Triangle& t : m_tris) {
        for (int k = 0; k < 3; ++k) {
            ++m_refCount[t[k]];
        }
    }
    // Running sums turn the counts into list starts: counts 2, 3, 1 give starts 0, 2, 5 and 6
    // references in total. The fill below advances a copy, so m_refStart keeps pointing at the
    // beginnings.
    m_refStart.assign(static_cast<std::size_t>(m_nv), 0);
    int sum = 0;
    for (int v = 0; v < m_nv; ++v) {
        m_refStart[v] = sum;
        sum += m_refCount[v];
    }
    m_refs.resize(static_cast<std::size_t>(sum));
    {
        std::vector<int> fill = m_refStart;
        for (int t = 0; t < nt; ++t) {
            for (int k = 0; k < 3; ++k) {
                m_refs[fill[m_tris[t][k]]++] = Ref{t, k};
            }
        }
    }
    m_initialRefs = m_refs.size();
    // Room for the lists that collapses append. Run watches this capacity to decide when to
    // compact, so the reserve sets how often that happens.
    m_refs.reserve(3 * m_initialRefs + 2048);

    // Quadrics: area-weighted planes of the triangles around each vertex,
    // borders (edges of one triangle) with their constraint planes, and
    // vertices of non-manifold edges, all from the vertex's own triangles.
    m_quadric.assign(static_cast<std::size_t>(m_nv), Quadric());
    m_border.assign(static_cast<std::size_t>(m_nv), 0);
    m_locked.assign(static_cast<std::size_t>(m_nv), 0);
    // Each vertex collects its data from its own triangles and writes only its own entries, so the
    // workers need no locks. The price is that a triangle's plane is computed three times, once
    // per corner.
    ParallelFor(0, m_nv, [&](int first, int last) {
        struct Around
        {
            int w;
            int forward;  // triangles running v -> w
            int backward; // triangles running w -> v
            int tri;      // one triangle with the edge
        };
        std::vector<Around> around;
        for (int v = first; v < last; ++v) {
            Quadric q;
            around.clear();
            auto note = [&](int w, bool forward, int tri) {
                for (Around& a : around) {
                    if (a.w == w) {
                        (forward ? a.forward : a.backward) += 1;
                        return;
                    }
                }
                around.push_back(Around{w, forward ? 1 : 0, forward ? 0 : 1, tri});
            };
            for (int i = m_refStart[v]; i < m_refStart[v] + m_refCount[v]; ++i) {
                const int t = m_refs[i].tri;
                const int c = m_refs[i].corner;
                const Triangle& tri = m_tris[t];
                const Vec3 a = m_pos[tri[0]];
                Vec3 n = (m_pos[tri[1]] - a).Cross(m_pos[tri[2]] - a);
                const double len = std::sqrt(n.Length2());
                // A triangle without area has no normal and adds no plane, but its edges are still
                // noted below; leaving them out would make its neighbours look like border
                // triangles.
                if (len > 0.0 && std::isfinite(len)) {
                    n = n * (1.0 / len);
                    // Half the cross product's length is the triangle's area, which serves as the
                    // weight, and d = -n.a puts the plane through the triangle.
                    q += Quadric::Plane(n, -n.Dot(a), 0.5 * len);
                }
                note(tri[(c + 1) % 3], true, t);
                note(tri[(c + 2) % 3], false, t);
            }
            for (const Around& e : around) {
                const int count = e.forward + e.backward;
                // Two triangles with matching winding run along a shared edge in opposite
                // directions, once forward and once backward. More than two triangles, or two
                // running the same way, lock the vertex so that Plan will not move it.
                if (count > 2 || (count == 2 && e.forward != 1)) {
                    m_locked[v] = 1;
                    continue;
                }
                if (count != 1) {
                    continue;
                }
                // Set even when borders are not preserved, because Check needs the flag for its
                // border rule and for the number of triangles that must remain.
                m_border[v] = 1;
                if (!m_opt.preserveBorder) {
                    continue;
                }
                // A plane through the border edge, upright on its triangle.
                const Triangle& tri = m_tris[e.tri];
                const Vec3 a = m_pos[tri[0]];
                const Vec3 n = (m_pos[tri[1]] - a).Cross(m_pos[tri[2]] - a);
                const Vec3 edge = m_pos[e.w] - m_pos[v];
                Vec3 m = edge.Cross(n);
                const double len = std::sqrt(m.Length2());
                if (len > 0.0 && std::isfinite(len)) {
                    m = m * (1.0 / len);
                    // The plane contains the edge, so sliding along the border costs nothing while
                    // moving sideways does. The squared edge length gives the weight the unit of
                    // an area, like the surface planes, so borderWeight stays a plain ratio at any
                    // mesh scale. The edge is met from both of its ends, and both get the
                    // constraint.
                    q += Quadric::Plane(m, -m.Dot(m_pos[v]), m_opt.borderWeight * edge.Length2());
                }
            }
            m_quadric[v] = q;
        }
    }, kMinChunk / 4);

    m_dead.assign(static_cast<std::size_t>(m_nv), 0);
    m_version.assign(static_cast<std::size_t>(m_nv), 0);
    m_mark.assign(static_cast<std::size_t>(m_nv), 0);
    if (m_mesh.HasVertexColor()) {
        const std::vector<Color4>& colors = *m_mesh.GetVertexColorList();
        m_color.resize(static_cast<std::size_t>(m_nv));
        for (int v = 0; v < m_nv; ++v) {
            m_color[v] = {double(colors[v].r), double(colors[v].g), double(colors[v].b), double(colors[v].a)};
        }
    }
    if (m_mesh.HasVertexTexCoord()) {
        const std::vector<Vector2f>& uv = *m_mesh.GetVertexTexcoordList();
        m_vertexUv.resize(static_cast<std::size_t>(m_nv));
        for (int v = 0; v < m_nv; ++v) {
            m_vertexUv[v] = {double(uv[v].u), double(uv[v].v)};
        }
    }
}

// Texture charts at the edge: the (u's, v's) texture coordinate pairs of
// the triangles on the edge, and whether u or v has a chart that the edge
// does not reach (then it must keep its place). Returns -1 when the charts
// cannot be matched (the collapse would tear the texture), else 0.
int Decimator::EdgeUvPlan(int u, int v, std::vector<std::array<Vector2f, 2>>& pairs, bool& uFixed,
                          bool& vFixed) const
{
    pairs.clear();
    uFixed = vFixed = false;
    if (!m_cornerUv) {
        return 0;
    }
    const std::vector<Vector2f>& uv = *m_cornerUvList;
    auto cornerOf = [&](int t, int vertex) {
        for (int k = 0; k < 3; ++k) {
            if (m_tris[t][k] == vertex) {
                return uv[3 * static_cast<std::size_t>(t) + k];
            }
        }
        return Vector2f();
    };
    ForEachTriangle(u, [&](int t, int) {
        const Triangle& tri = m_tris[t];
        if (tri[0] == v || tri[1] == v || tri[2] == v) {
            pairs.push_back({cornerOf(t, u), cornerOf(t, v)});
        }
    });
    // Each chart value at one end must have one partner at the other.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t j = i + 1; j < pairs.size(); ++j) {
            const bool sameU = pairs[i][0] == pairs[j][0];
            const bool sameV = pairs[i][1] == pairs[j][1];
            // Values must agree at both ends or differ at both. Along a seam, u with (0,0) and
            // (1,0) facing v with (0,1) and (1,1) gives two clean pairs. If u has (0.5,0) on both
            // sides while v has two values, the seam ends at u, and one value would need two
            // partners, so the edge is refused.
            if (sameU != sameV) {
                return -1;
            }
        }
    }
    // Looks for a corner at the vertex whose value occurs in none of the pairs, meaning that it
    // belongs to a chart with no triangle on this edge. Moving the vertex would shift that chart's
    // geometry with no partner value to blend towards.
    auto hasUnmatched = [&](int vertex, int side) {
        bool unmatched = false;
        ForEachTriangle(vertex, [&](int t, int corner) {
            if (unmatched) {
                return;
            }
            const Vector2f c = uv[3 * static_cast<std::size_t>(t) + corner];
            bool found = false;
            for (const auto& p : pairs) {
                if (p[side] == c) {
                    found = true;
                    break;
                }
            }
            unmatched = !found;
        });
        return unmatched;
    };
    uFixed = hasUnmatched(u, 0);
    vFixed = hasUnmatched(v, 1);
    return (uFixed && vFixed) ? -1 : 0;
}

// Chooses the merged position, blend factor and cost without changing the mesh; false means that
// the edge cannot collapse under the present flags and charts. Seed calls this from several
// workers at once, so it must not touch members such as m_pairs or m_scratch, which is why the
// pairs are local.
bool Decimator::Plan(int u, int v, Collapse& out) const
{
    if (m_locked[u] && m_locked[v]) {
        return false;
    }
    bool uFixed = m_locked[u] != 0;
    bool vFixed = m_locked[v] != 0;
    // With one end on the border and the other inside, the border end is held and the inner one is
    // pulled onto it. Two border vertices stay free here and are guided by the border planes in
    // their quadrics.
    if (m_opt.preserveBorder && m_border[u] != m_border[v]) {
        // Keep the border where it is.
        (m_border[u] ? uFixed : vFixed) = true;
    }
    if (m_cornerUv) {
        std::vector<std::array<Vector2f, 2>> pairs;
        bool uvU = false;
        bool uvV = false;
        if (EdgeUvPlan(u, v, pairs, uvU, uvV) < 0) {
            return false;
        }
        uFixed = uFixed || uvU;
        vFixed = vFixed || uvV;
    }
    if (uFixed && vFixed) {
        return false;
    }
    const Quadric q = m_quadric[u] + m_quadric[v];
    const Vec3 a = m_pos[u];
    const Vec3 b = m_pos[v];
    const Vec3 d = b - a;
    const double len2 = d.Length2();
    Vec3 p;
    if (uFixed) {
        p = a;
    } else if (vFixed) {
        p = b;
    } else {
        bool ok = q.Optimum(p);
        if (ok) {
            // Refuse placements far from the edge (a badly conditioned
            // system on a nearly flat or noisy patch).
            const Vec3 mid = (a + b) * 0.5;
            // Accepts the optimum only within two edge lengths of the midpoint (4 is the square of
            // 2), so an edge of length 1 may place its vertex at most 2 away.
            ok = (p - mid).Length2() <= 4.0 * len2;
        }
        if (!ok) {
            // Best point on the edge.
            const double dad = d.Dot(q.MulA(d));
            double s = 0.5;
            if (dad > 1e-300) {
                // Along a + s d the error is a parabola in s, and this is the zero of its
                // derivative, clamped to the edge. For an edge from x = 0 to x = 1 with planes x =
                // 0 of weight 1 and x = 1 of weight 3, dad is 4 and the linear part is -3, giving
                // s = 0.75. When dad vanishes there is no curvature to divide by, and the cheaper
                // end is taken.
                s = -(d.Dot(q.MulA(a)) + (q.b0 * d.x + q.b1 * d.y + q.b2 * d.z)) / dad;
                s = std::min(1.0, std::max(0.0, s));
            } else {
                s = q.Eval(a) <= q.Eval(b) ? 0.0 : 1.0;
            }
            p = a + d * s;
        }
    }
    out.position = p;
    // The position may lie off the edge, so attributes are blended at its projection onto the
    // edge, limited to 0..1. A zero-length edge has no direction and takes u's values.
    out.t = len2 > 0.0 ? std::min(1.0, std::max(0.0, (p - a).Dot(d) / len2)) : 0.0;
    // A fixed end must keep its attribute values exactly, which matters for corner texture
    // coordinates: charts that the edge does not reach keep their old values, and the edge's
    // charts have to stay in step with them.
    if (uFixed) {
        out.t = 0.0;
    } else if (vFixed) {
        out.t = 1.0;
    }
    // Rounding can leave the sum of squares slightly below zero, while the heap needs non-negative
    // costs.
    out.cost = std::max(0.0, q.Eval(p));
    return std::isfinite(out.cost);
}

// Decides whether merging v into u at c.position keeps the surface valid. It changes nothing but
// the marks, so a refusal needs no undoing. It relies on each triangle having three different
// corners.
bool Decimator::Check(int u, int v, const Collapse& c)
{
    ++m_stamp;
    if (m_stamp == 0) {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_stamp = 1;
    }
    const std::uint32_t markU = m_stamp;
    ++m_stamp;
    const std::uint32_t markCommon = m_stamp;

    // One pass over u's triangles: the edge's triangles, u's neighbours,
    // and the turn of each triangle that keeps u but moves it; then the same
    // over v's, with the common neighbours.
    int edgeTriangles = 0;
    int around = 0;
    bool ok = true;
    auto flips = [&](int moving, int t, int corner) {
        const Triangle& tri = m_tris[t];
        const Vec3 p1 = m_pos[tri[(corner + 1) % 3]];
        const Vec3 p2 = m_pos[tri[(corner + 2) % 3]];
        const Vec3 before = (p1 - m_pos[moving]).Cross(p2 - m_pos[moving]);
        const Vec3 after = (p1 - c.position).Cross(p2 - c.position);
        const double lb = before.Length2();
        const double la = after.Length2();
        // Refuses a triangle that would lose practically all its area: the lengths are squared, so
        // 1e-24 stands for an area ratio of 1e-12. The second test covers a triangle that had no
        // area before, and the negated form makes NaN count as a refusal.
        if (!(la > 1e-24 * lb) || !(la > 0.0)) {
            return true;
        }
        // Compares the cosine of the turn without dividing by the lengths. At 75 degrees the limit
        // is about 0.26: a turn of 60 degrees (0.5) passes, one of 90 degrees (0) is refused. A
        // triangle without area beforehand has no normal that could turn.
        return lb > 0.0 && before.Dot(after) < m_cosMaxDeviation * std::sqrt(la * lb);
    };
    ForEachTriangle(u, [&](int t, int corner) {
        const Triangle& tri = m_tris[t];
        const int a = tri[(corner + 1) % 3];
        const int b = tri[(corner + 2) % 3];
        m_mark[a] = markU;
        m_mark[b] = markU;
        // The triangles on the edge disappear in the collapse, so they are counted but not tested
        // for turning, and they are left out of the count of remaining triangles.
        if (a == v || b == v) {
            ++edgeTriangles;
            return;
        }
        ++around;
        if (ok && flips(u, t, corner)) {
            ok = false;
        }
    });
    if (!ok || edgeTriangles < 1 || edgeTriangles > 2) {
        return false;
    }
    // Border rule: an inner edge between two border vertices would pinch
    // the surface.
    const bool borderEdge = edgeTriangles == 1;
    if (!borderEdge && m_border[u] && m_border[v]) {
        return false;
    }
    // Link condition: the common neighbours of u and v are exactly the
    // corners opposite the edge.
    int common = 0;
    ForEachTriangle(v, [&](int t, int corner) {
        const Triangle& tri = m_tris[t];
        for (int k = 1; k < 3; ++k) {
            const int w = tri[(corner + k) % 3];
            // Changing the mark after the first hit keeps a neighbour that sits in two of v's
            // triangles from being counted twice.
            if (w != u && m_mark[w] == markU) {
                m_mark[w] = markCommon;
                ++common;
            }
        }
        if (tri[0] == u || tri[1] == u || tri[2] == u) {
            return;
        }
        ++around;
        if (ok && flips(v, t, corner)) {
            ok = false;
        }
    });
    // An extra common neighbour w means that u, v and w form a closed ring of edges that is not a
    // face; merging would fold its two sides u-w and v-w onto one edge with too many triangles.
    if (!ok || common != edgeTriangles) {
        return false;
    }
    // Enough triangles stay around the merged vertex.
    return around >= (borderEdge || m_border[u] || m_border[v] ? 1 : 3);
}

// Merges v into u. Texture coordinates come first, since finding the pairs needs the edge's
// triangles still alive and v still named in its corners.
void Decimator::Apply(int u, int v, const Collapse& c)
{
    const double t = c.t;
    // Per-corner texture coordinates: each chart value at u or v moves to
    // the blend of its pair along the edge.
    if (m_cornerUv) {
        bool uFixed = false;
        bool vFixed = false;
        EdgeUvPlan(u, v, m_pairs, uFixed, vFixed);
        std::vector<Vector2f>& uv = *m_cornerUvList;
        auto blend = [&](const Vector2f& a, const Vector2f& b) {
            return Vector2f(static_cast<float>(a.u + (b.u - a.u) * t), static_cast<float>(a.v + (b.v - a.v) * t));
        };
        auto update = [&](int vertex, int side) {
            ForEachTriangle(vertex, [&](int tri, int corner) {
                Vector2f& value = uv[3 * static_cast<std::size_t>(tri) + corner];
                for (const auto& p : m_pairs) {
                    // Stops at the first matching pair, so that a value already blended is not
                    // compared with the next pair and blended again.
                    if (p[side] == value) {
                        value = blend(p[0], p[1]);
                        return;
                    }
                }
            });
        };
        update(u, 0);
        update(v, 1);
    }

    // Remove the edge's triangles, move v's others to u.
    m_scratch.clear();
    ForEachTriangle(u, [&](int tri, int) {
        const Triangle& tr = m_tris[tri];
        if (tr[0] == v || tr[1] == v || tr[2] == v) {
            // The edge's triangles must be dead before v's list is walked below. Otherwise their v
            // corner would be renamed too, leaving triangles that contain u twice.
            m_triAlive[tri] = 0;
            --m_aliveTriangles;
        } else {
            m_scratch.push_back(tri);
        }
    });
    const std::size_t newStart = m_refs.size();
    for (int tri : m_scratch) {
        for (int k = 0; k < 3; ++k) {
            if (m_tris[tri][k] == u) {
                m_refs.push_back(Ref{tri, k});
            }
        }
    }
    ForEachTriangle(v, [&](int tri, int corner) {
        m_tris[tri][corner] = u;
        m_refs.push_back(Ref{tri, corner});
    });
    m_refStart[u] = static_cast<int>(newStart);
    m_refCount[u] = static_cast<int>(m_refs.size() - newStart);
    m_refCount[v] = 0;

    m_pos[u] = c.position;
    // The sum carries the error of all earlier merges along, so later collapses are still measured
    // against the original planes and not just against the current surface.
    m_quadric[u] += m_quadric[v];
    m_border[u] = static_cast<char>(m_border[u] || m_border[v]);
    m_locked[u] = static_cast<char>(m_locked[u] || m_locked[v]);
    if (!m_color.empty()) {
        for (int k = 0; k < 4; ++k) {
            m_color[u][k] += (m_color[v][k] - m_color[u][k]) * t;
        }
    }
    if (!m_vertexUv.empty()) {
        for (int k = 0; k < 2; ++k) {
            m_vertexUv[u][k] += (m_vertexUv[v][k] - m_vertexUv[u][k]) * t;
        }
    }
    m_dead[v] = 1;
    // Both versions rise, so every heap entry naming u or v becomes stale without being searched
    // for.
    ++m_version[u];
    ++m_version[v];
}

// Queues the edges around a survivor anew with current costs and versions. u is marked first to
// keep it out of its own neighbour list, and a neighbour shared by two triangles is entered once.
// u is stored as the first end and thus survives again if the edge is taken.
void Decimator::PushEdgesOf(int u)
{
    ++m_stamp;
    if (m_stamp == 0) {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_stamp = 1;
    }
    const std::uint32_t mark = m_stamp;
    m_mark[u] = mark;
    m_scratch.clear();
    ForEachTriangle(u, [&](int tri, int) {
        for (int k = 0; k < 3; ++k) {
            const int w = m_tris[tri][k];
            if (m_mark[w] != mark) {
                m_mark[w] = mark;
                m_scratch.push_back(w);
            }
        }
    });
    for (int w : m_scratch) { // Plan leaves the scratch list alone
        Collapse c;
        if (Plan(u, w, c)) {
            m_heap.Push(HeapEntry{CostKey(c.cost), u, w, m_version[u] + m_version[w]});
        }
    }
}

void Decimator::Seed()
{
    // Every alive edge once, from its smaller vertex; costs in parallel.
    std::vector<int> offsets(static_cast<std::size_t>(m_nv) + 1, 0);
    auto larger = [&](int v, std::vector<int>& out) {
        out.clear();
        ForEachTriangle(v, [&](int tri, int corner) {
            for (int k = 1; k < 3; ++k) {
                const int w = m_tris[tri][(corner + k) % 3];
                if (w > v && std::find(out.begin(), out.end(), w) == out.end()) {
                    out.push_back(w);
                }
            }
        });
    };
    ParallelFor(0, m_nv, [&](int first, int last) {
        std::vector<int> nb;
        for (int v = first; v < last; ++v) {
            if (!m_dead[v]) {
                larger(v, nb);
                offsets[v + 1] = static_cast<int>(nb.size());
            }
        }
    }, kMinChunk);
    for (int v = 0; v < m_nv; ++v) {
        offsets[v + 1] += offsets[v];
    }
    std::vector<HeapEntry> entries(static_cast<std::size_t>(offsets[m_nv]));
    std::vector<char> valid(entries.size(), 0);
    ParallelFor(0, m_nv, [&](int first, int last) {
        std::vector<int> nb;
        for (int v = first; v < last; ++v) {
            if (m_dead[v]) {
                continue;
            }
            larger(v, nb);
            for (std::size_t k = 0; k < nb.size(); ++k) {
                const std::size_t i = static_cast<std::size_t>(offsets[v]) + k;
                Collapse c;
                if (Plan(v, nb[k], c)) {
                    entries[i] = HeapEntry{CostKey(c.cost), v, nb[k], m_version[v] + m_version[nb[k]]};
                    valid[i] = 1;
                }
            }
        }
    }, kMinChunk / 4);
    // Slots of edges that Plan refused are squeezed out in place; kept never runs ahead of i, so
    // no unread entry is overwritten.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (valid[i]) {
            entries[kept++] = entries[i];
        }
    }
    entries.resize(kept);
    m_heap.Clear();
    for (const HeapEntry& e : entries) {
        m_heap.Push(e);
    }
}

void Decimator::Compact()
{
    // Rewrites the reference lists when the appended ones have grown large.
    std::vector<Ref> refs;
    // The new array reserves the same room as in Init, because the swap hands over its capacity
    // too. Living references never exceed the initial number, so at least twice that number plus
    // 2048 is free again afterwards.
    refs.reserve(3 * m_initialRefs + 2048);
    for (int v = 0; v < m_nv; ++v) {
        const int start = static_cast<int>(refs.size());
        if (!m_dead[v]) {
            ForEachTriangle(v, [&](int tri, int corner) { refs.push_back(Ref{tri, corner}); });
        }
        m_refStart[v] = start;
        m_refCount[v] = static_cast<int>(refs.size()) - start;
    }
    m_refs.swap(refs);
}

int Decimator::Run(int target)
{
    Init();
    const int start = m_aliveTriangles;
    // At least 1, since the progress below divides by it.
    const int toRemove = std::max(1, start - target);
    SetApiProgress(0.05);
    int lastProgress = 0;
    bool progressInPass = true;
    // Collapses refused at their turn (a flip, the link condition) may
    // become possible once their neighbourhood has changed: a few further
    // passes over every edge pick them up.
    for (int pass = 0; pass < 8 && m_aliveTriangles > target && progressInPass; ++pass) {
        progressInPass = false;
        Seed();
        while (m_aliveTriangles > target && !m_heap.Empty()) {
            // An entry made with versions 2 and 1 stores 3; once either end takes part in another
            // collapse the sum is 4 or more and the entry is skipped.
            const HeapEntry e = m_heap.Pop();
            // A removed vertex has a new version too.
            if (m_version[e.u] + m_version[e.v] != e.versions) {
                continue;
            }
            Collapse c;
            // Plan runs again because the entry holds no position, and because corner texture
            // values near the edge may have changed without raising the versions of its ends. A
            // refused edge is not put back: it returns when a collapse beside it queues it again,
            // or in the next pass.
            if (!Plan(e.u, e.v, c) || !Check(e.u, e.v, c)) {
                continue;
            }
            Apply(e.u, e.v, c);
            progressInPass = true;
            PushEdgesOf(e.u);
            // Compacts while there is still some free room. With 1000 triangles there are 3000
            // references and room for 11048, so the lists are rewritten once more than 10024
            // entries are in use. A longer append in one collapse just makes the vector grow.
            if (m_refs.size() + 1024 > m_refs.capacity()) {
                Compact();
            }
            const int removed = start - m_aliveTriangles;
            if (removed - lastProgress > toRemove / 100) {
                lastProgress = removed;
                SetApiProgress(0.05 + 0.85 * removed / toRemove);
            }
        }
    }
    m_heap.Clear();
    Compact();
    return m_aliveTriangles;
}

void Decimator::WriteBack()
{
    const int nt = static_cast<int>(m_tris.size());
    // -1 means unused, and 0 first serves as a mark for used vertices before the real numbers
    // replace it. Used flags 1, 0, 1, 1 become 0, -1, 1, 2.
    std::vector<int> newIndex(static_cast<std::size_t>(m_nv), -1);
    for (int t = 0; t < nt; ++t) {
        if (m_triAlive[t]) {
            for (int k = 0; k < 3; ++k) {
                newIndex[m_tris[t][k]] = 0;
            }
        }
    }
    int count = 0;
    for (int v = 0; v < m_nv; ++v) {
        if (newIndex[v] == 0) {
            newIndex[v] = count++;
        }
    }
    // Vertices.
    std::vector<Vector3f>& verts = *m_mesh.GetVertexList();
    std::vector<Vector3f>* normals = m_mesh.HasVertexNormal() ? m_mesh.GetVertexNormalList() : nullptr;
    std::vector<Color4>* colors = m_mesh.HasVertexColor() ? m_mesh.GetVertexColorList() : nullptr;
    std::vector<Vector2f>* vuv = m_mesh.HasVertexTexCoord() ? m_mesh.GetVertexTexcoordList() : nullptr;
    // A new number is never larger than the old one, so moving entries forward within the same
    // arrays overwrites none that is still to be read. The triangle loop below depends on the same
    // order.
    for (int v = 0; v < m_nv; ++v) {
        const int n = newIndex[v];
        if (n < 0) {
            continue;
        }
        verts[n] = Vector3f(static_cast<float>(m_pos[v].x), static_cast<float>(m_pos[v].y),
                            static_cast<float>(m_pos[v].z));
        if (normals) {
            (*normals)[n] = (*normals)[v];
        }
        if (colors) {
            Color4 c;
            for (int k = 0; k < 4; ++k) {
                // Rounds to the nearest step and limits to 0..255, as converting an out-of-range
                // double to a byte is undefined.
                c[k] = static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, std::round(m_color[v][k]))));
            }
            (*colors)[n] = c;
        }
        if (vuv) {
            (*vuv)[n] = Vector2f(static_cast<float>(m_vertexUv[v][0]), static_cast<float>(m_vertexUv[v][1]));
        }
    }
    verts.resize(static_cast<std::size_t>(count));
    if (normals) {
        normals->resize(static_cast<std::size_t>(count));
    }
    if (colors) {
        colors->resize(static_cast<std::size_t>(count));
    }
    if (vuv) {
        vuv->resize(static_cast<std::size_t>(count));
    }
    // Triangles.
    std::vector<Triangle>& tris = *m_mesh.GetTriangleList();
    std::vector<Vector3f>* triNormals = m_mesh.HasTriangleNormal() ? m_mesh.GetTriangleNormalList() : nullptr;
    std::vector<Vector2f>* cornerUv = m_mesh.HasTriangleTexCoord() ? m_mesh.GetTriangleTexcoordList() : nullptr;
    std::vector<Color4>* triColors = m_mesh.HasTriangleColor() ? m_mesh.GetTriangleColorList() : nullptr;
    int tcount = 0;
    for (int t = 0; t < nt; ++t) {
        if (!m_triAlive[t]) {
            continue;
        }
        // Corners come from m_tris, which holds the renamed vertices; the mesh's own list still
        // has the connectivity from before the collapses.
        tris[tcount] = Triangle(newIndex[m_tris[t][0]], newIndex[m_tris[t][1]], newIndex[m_tris[t][2]]);
        if (triNormals) {
            (*triNormals)[tcount] = (*triNormals)[t];
        }
        if (cornerUv) {
            for (int k = 0; k < 3; ++k) {
                (*cornerUv)[3 * static_cast<std::size_t>(tcount) + k] = (*cornerUv)[3 * static_cast<std::size_t>(t) + k];
            }
        }
        if (triColors) {
            (*triColors)[tcount] = (*triColors)[t];
        }
        ++tcount;
    }
    tris.resize(static_cast<std::size_t>(tcount));
    if (triNormals) {
        triNormals->resize(static_cast<std::size_t>(tcount));
    }
    if (cornerUv) {
        cornerUv->resize(3 * static_cast<std::size_t>(tcount));
    }
    if (triColors) {
        triColors->resize(static_cast<std::size_t>(tcount));
    }
    // Normals of the new surface.
    if (normals || triNormals) {
        TriMeshInfo info;
        info.CacheVertexFaceNeighbors(m_mesh);
        std::vector<int> allV(static_cast<std::size_t>(count));
        std::iota(allV.begin(), allV.end(), 0);
        std::vector<int> allT(static_cast<std::size_t>(tcount));
        std::iota(allT.begin(), allT.end(), 0);
        meshalgo::UpdateNormalsLocally(m_mesh, info, allV, allT);
    }
}

} // namespace

int MeshDecimation::QuadricDecimate(TriMesh& mesh, int targetTriangleCount, const MeshDecimationOptions* options)
{
    const MeshDecimationOptions defaults;
    const MeshDecimationOptions& opt = options ? *options : defaults;
    // The negated comparisons also turn away NaN, which would pass a direct test such as
    // borderWeight < 0.
    if (targetTriangleCount < 1 || !(opt.borderWeight >= 0.0) || !std::isfinite(opt.borderWeight) ||
        !(opt.maxNormalDeviationDegrees > 0.0) || !(opt.maxNormalDeviationDegrees <= 180.0)) {
        return ErrorCode::InvalidArgument;
    }
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    if (mesh.GetTriangleCount() == 0) {
        return ErrorCode::EmptyInput;
    }
    SetApiProgress(0.0);

    // Triangles with two equal corners carry no surface.
    {
        std::vector<int> degenerate;
        const std::vector<Triangle>& tris = *mesh.GetTriangleList();
        for (int t = 0; t < static_cast<int>(tris.size()); ++t) {
            if (tris[t][0] == tris[t][1] || tris[t][1] == tris[t][2] || tris[t][0] == tris[t][2]) {
                degenerate.push_back(t);
            }
        }
        // Removal comes before the target test, so it happens even if nothing else is to be done.
        // The collapse code needs three different corners per triangle: a repeated one would list
        // the triangle twice at its vertex and make the vertex its own neighbour.
        if (!degenerate.empty()) {
            const int code = DeleteTriMeshTriangles(mesh, degenerate, false);
            if (code != ErrorCode::Success) {
                return code;
            }
        }
    }
    // This also ends the call with success when the removal has left no triangles at all, as the
    // target is at least 1.
    if (targetTriangleCount >= mesh.GetTriangleCount()) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }

    Decimator decimator(mesh, opt);
    const int reached = decimator.Run(targetTriangleCount);
    // Needed even when the target was missed: Run has already blended corner texture coordinates
    // in the mesh, and without this step they would no longer fit its old positions and triangles.
    decimator.WriteBack();
    if (reached > targetTriangleCount) {
        LogSystem::Get()->Write(2, "QuadricDecimate: stopped at " + std::to_string(reached) +
                                       " triangles (target " + std::to_string(targetTriangleCount) +
                                       "): no further collapse keeps the surface valid");
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
