/*
 * Unwraps a mesh by projecting its faces along the six axis directions. Every face gets the
 * direction nearest its normal, smoothed by its edge neighbours; charts then grow over neighbours
 * of equal direction while their projections share no grid cell; the chart boxes are packed on
 * shelves at one common scale, and the corner coordinates follow from box position and scale. The
 * labels must be final before charts grow, because the same label projects a face for the overlap
 * test, the box and the final coordinates.
 */
#include "MeshUVAtlas.h"

#include "MeshTextureUtils.h"
#include "TriMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_set>

namespace AS {
namespace SLAM {

namespace {

struct Vec3
{
    double x, y, z;
};

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// For two edges of a triangle the result has twice the triangle's area as its length and points to
// the side from which the corners run counter-clockwise.
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Component of p along axis k (0 x, 1 y, 2 z).
double comp(const Vec3& p, int k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); }

// The two in-plane coordinates of a point for direction label 0..5
// (axis = label / 2, sign = label % 2 ? -1 : +1).
void project(const Vec3& p, int label, double& a, double& b)
{
    // Label 3 is axis 1 with negative sign and gives a = -z, b = x. Taking the axes in cyclic
    // order makes a face that looks along its label direction counter-clockwise in (a, b).
    const int axis = label / 2;
    a = comp(p, (axis + 1) % 3);
    b = comp(p, (axis + 2) % 3);
    if (label % 2 == 1) {
        a = -a;  // keep the winding as seen from outside
    }
}

// Faces that share one direction label and are laid out together. The bounds are in unscaled mesh
// units, so packing can be retried at another scale without touching them.
struct Chart
{
    std::vector<int> faces;
    double minA = 0, minB = 0, maxA = 0, maxB = 0;
    int x = 0, y = 0;  // packed position (texels)
};

// Packs both indices into one key, 32 bits each. Negative indices wrap, so (-1, 2) becomes
// 0xFFFFFFFF00000002, and keys stay distinct while the indices fit into 32 bits.
std::uint64_t cellKey(std::int64_t ix, std::int64_t iy)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(iy));
}

// Calls f(ix, iy) for each cell whose centre lies strictly inside the 2D
// triangle (a[i], b[i]).
template <typename F>
bool forCells(const double a[3], const double b[3], double cell, F&& f)
{
    const double area2 = (a[1] - a[0]) * (b[2] - b[0]) - (a[2] - a[0]) * (b[1] - b[0]);
    // A triangle without area in this projection covers no cell and counts as completed. The
    // negated test also sends NaN this way.
    if (!(std::abs(area2) > 1e-12 * cell * cell)) {
        return true;
    }
    // Makes the edge values below positive inside the triangle for either winding.
    const double s = area2 > 0 ? 1.0 : -1.0;
    const double minA = std::min({a[0], a[1], a[2]}), maxA = std::max({a[0], a[1], a[2]});
    const double minB = std::min({b[0], b[1], b[2]}), maxB = std::max({b[0], b[1], b[2]});
    // First and last cell whose centre lies within the bounds. With cell 2, a range of 3 to 8
    // gives cells 1 to 3, with centres at 3, 5 and 7.
    const std::int64_t x0 = static_cast<std::int64_t>(std::ceil(minA / cell - 0.5));
    const std::int64_t x1 = static_cast<std::int64_t>(std::floor(maxA / cell - 0.5));
    const std::int64_t y0 = static_cast<std::int64_t>(std::ceil(minB / cell - 0.5));
    const std::int64_t y1 = static_cast<std::int64_t>(std::floor(maxB / cell - 0.5));
    // The margin leaves out centres on an edge, so two faces that meet at that edge do not both
    // claim the cell.
    const double eps = 1e-6 * std::abs(area2);
    for (std::int64_t iy = y0; iy <= y1; ++iy) {
        const double pb = (static_cast<double>(iy) + 0.5) * cell;
        for (std::int64_t ix = x0; ix <= x1; ++ix) {
            const double pa = (static_cast<double>(ix) + 0.5) * cell;
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e) {
                const int i = e, j = (e + 1) % 3;
                const double w = s * ((a[j] - a[i]) * (pb - b[i]) - (b[j] - b[i]) * (pa - a[i]));
                inside = w > eps;
            }
            // f returning false stops the scan, and the caller sees that as a false result.
            if (inside && !f(ix, iy)) {
                return false;
            }
        }
    }
    return true;
}

// Shelf packing of rectangles (sorted order given) into size x size.
bool packShelves(std::vector<Chart>& charts, const std::vector<int>& order, double scale, int pad, int size)
{
    int x = 0, y = 0, shelfHeight = 0;
    for (int c : order) {
        Chart& ch = charts[static_cast<std::size_t>(c)];
        // An extent of 10 at scale 3.25 with pad 2 takes 33 + 1 + 4 = 38 texels. The sizes stay
        // double until they are known to fit, so the casts below cannot overflow.
        const double w = std::ceil((ch.maxA - ch.minA) * scale) + 1 + 2 * pad;
        const double h = std::ceil((ch.maxB - ch.minB) * scale) + 1 + 2 * pad;
        if (w > size || h > size) {
            return false;
        }
        // The shelf is full, so the next one starts below its tallest box. With charts ordered by
        // falling height, that is the first box on the shelf.
        if (x + w > size) {
            x = 0;
            y += shelfHeight;
            shelfHeight = 0;
        }
        if (y + h > size) {
            return false;
        }
        ch.x = x;
        ch.y = y;
        x += static_cast<int>(w);
        shelfHeight = std::max(shelfHeight, static_cast<int>(h));
    }
    return true;
}

} // namespace

// cornerUv and chartCount are written only after packing has succeeded, so every error or abort
// leaves the caller's values as they were.
int MeshUVAtlas::Build(const DIZ::TriMesh& mesh, int size, int padding, std::vector<DIZ::Vector2f>& cornerUv,
                       const std::function<bool()>& shouldAbort, int* chartCount)
{
    // The steps below index the vertices by triangle id without range checks of their own.
    if (mesh.GetVertexCount() == 0 || mesh.GetTriangleCount() == 0 || !mesh.CheckConsistency()) {
        return MeshTextureUtils::EmptyMesh;
    }
    if (size < MeshTextureUtils::kMinTextureSize || size > MeshTextureUtils::kMaxTextureSize) {
        return MeshTextureUtils::InvalidTextureSize;
    }
    // Even at size 128 the largest padding leaves 128 - 32 - 2 = 94 texels for a chart, so the
    // scale limit before packing stays positive.
    padding = std::clamp(padding, 0, 16);
    auto aborted = [&]() { return shouldAbort && shouldAbort(); };

    const auto& verts = *mesh.GetVertexList();
    const auto& tris = *mesh.GetTriangleList();
    const int faceCount = static_cast<int>(tris.size());
    auto pos = [&](int v) {
        const DIZ::Vector3f& p = verts[static_cast<std::size_t>(v)];
        return Vec3{p.x, p.y, p.z};
    };

    // 1. direction labels
    std::vector<Vec3> normals(static_cast<std::size_t>(faceCount));
    std::vector<std::uint8_t> label(static_cast<std::size_t>(faceCount), 0);
    double totalArea = 0.0;
    for (int f = 0; f < faceCount; ++f) {
        const DIZ::Triangle& t = tris[static_cast<std::size_t>(f)];
        Vec3 n = cross(sub(pos(t[1]), pos(t[0])), sub(pos(t[2]), pos(t[0])));
        const double len = norm(n);
        if (std::isfinite(len) && len > 0.0) {
            totalArea += 0.5 * len;
            n = {n.x / len, n.y / len, n.z / len};
        } else {
            // A face without a usable normal gets the zero vector: it ends up with label 0, and
            // smoothing never changes it because its dot product stays 0.
            n = {0, 0, 0};
        }
        normals[static_cast<std::size_t>(f)] = n;
        int best = 0;
        double bestDot = -2.0;
        // The normal (0.6, -0.8, 0) scores 0.8 for label 3 and takes it. On a tie the lower label
        // wins.
        for (int l = 0; l < 6; ++l) {
            const double d = (l % 2 == 0 ? 1.0 : -1.0) * comp(n, l / 2);
            if (d > bestDot) {
                bestDot = d;
                best = l;
            }
        }
        label[static_cast<std::size_t>(f)] = static_cast<std::uint8_t>(best);
    }
    if (aborted()) {
        return MeshTextureUtils::Aborted;
    }

    // Edge neighbours (CSR): faces sharing an edge (any number of them).
    std::vector<std::pair<std::uint64_t, int>> edges;
    edges.reserve(static_cast<std::size_t>(faceCount) * 3);
    for (int f = 0; f < faceCount; ++f) {
        const DIZ::Triangle& t = tris[static_cast<std::size_t>(f)];
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = static_cast<std::uint32_t>(t[e]);
            const std::uint32_t b = static_cast<std::uint32_t>(t[(e + 1) % 3]);
            if (a == b) {
                continue;
            }
            // The smaller id goes into the high half, so edges 7-3 and 3-7 get the same key
            // whichever way their faces run.
            edges.emplace_back((static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b), f);
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<int> nbStart(static_cast<std::size_t>(faceCount) + 1, 0);
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j].first == edges[i].first) {
            ++j;
        }
        // Each run of equal keys is one edge. Both directions of every face pair are stored, so
        // three faces on one edge give six entries.
        for (std::size_t p = i; p < j; ++p) {
            for (std::size_t q = i; q < j; ++q) {
                if (p != q && edges[p].second != edges[q].second) {
                    pairs.emplace_back(edges[p].second, edges[q].second);
                }
            }
        }
        i = j;
    }
    edges.clear();
    edges.shrink_to_fit();
    std::sort(pairs.begin(), pairs.end());
    // Faces that share more than one edge would otherwise count several times in the majority
    // vote.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<int> nb(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Counts go one slot ahead so that the running sum turns them into start offsets.
        // Neighbour counts 1, 2, 1 are stored as 0, 1, 2, 1 and become 0, 1, 3, 4. This relies on
        // the pairs being sorted by their first face.
        ++nbStart[static_cast<std::size_t>(pairs[i].first) + 1];
        nb[i] = pairs[i].second;
    }
    std::partial_sum(nbStart.begin(), nbStart.end(), nbStart.begin());
    pairs.clear();
    pairs.shrink_to_fit();

    // Label smoothing: adopt the neighbours' majority direction when the
    // normal is within about 70 degrees of it.
    for (int pass = 0; pass < 2; ++pass) {
        // Votes read the labels of the previous pass and write to a copy, so the result does not
        // depend on face order.
        std::vector<std::uint8_t> next = label;
        for (int f = 0; f < faceCount; ++f) {
            int counts[6] = {0, 0, 0, 0, 0, 0};
            for (int k = nbStart[static_cast<std::size_t>(f)]; k < nbStart[static_cast<std::size_t>(f) + 1]; ++k) {
                ++counts[label[static_cast<std::size_t>(nb[static_cast<std::size_t>(k)])]];
            }
            const int best = static_cast<int>(std::max_element(counts, counts + 6) - counts);
            const int own = label[static_cast<std::size_t>(f)];
            // With own label 0 and neighbours 2, 2, 0, label 2 wins by two to one. A single
            // differing neighbour never changes a face.
            if (best != own && counts[best] >= 2 && counts[best] > counts[own]) {
                const double d = (best % 2 == 0 ? 1.0 : -1.0) * comp(normals[static_cast<std::size_t>(f)], best / 2);
                // The limit also keeps the face turned towards the new direction, so its
                // projection does not flip or shrink below 0.35 of its area.
                if (d > 0.35) {
                    next[static_cast<std::size_t>(f)] = static_cast<std::uint8_t>(best);
                }
            }
        }
        label.swap(next);
    }
    if (aborted()) {
        return MeshTextureUtils::Aborted;
    }

    // Occupancy cell: half the median edge length, but coarse enough that
    // the whole surface covers at most about four million cells.
    std::vector<double> lengths;
    // Large meshes are sampled: 100000 faces give a stride of 5 and at most 20000 lengths, one
    // edge per face.
    const int stride = std::max(1, faceCount / 20000);
    for (int f = 0; f < faceCount; f += stride) {
        const DIZ::Triangle& t = tris[static_cast<std::size_t>(f)];
        const double l = norm(sub(pos(t[1]), pos(t[0])));
        if (std::isfinite(l) && l > 0.0) {
            lengths.push_back(l);
        }
    }
    double cell = 1.0;
    if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2), lengths.end());
        cell = 0.5 * lengths[lengths.size() / 2];
    }
    // An area of 1000000 gives a cell of at least 0.5, however short the edges are.
    cell = std::max(cell, std::sqrt(totalArea / 4.0e6));
    if (!(cell > 0.0) || !std::isfinite(cell)) {
        cell = 1.0;
    }

    // 2. charts
    std::vector<int> chartOf(static_cast<std::size_t>(faceCount), -1);
    // Holds the last chart that tested the face. Occupied cells are only added while a chart
    // grows, so a second test in the same chart would fail again; a later chart may still take the
    // face.
    std::vector<int> triedIn(static_cast<std::size_t>(faceCount), -1);
    std::vector<Chart> charts;
    std::unordered_set<std::uint64_t> occupied;
    std::vector<std::uint64_t> cells;
    std::vector<int> queue;
    auto faceCoords = [&](int f, int l, double a[3], double b[3]) {
        const DIZ::Triangle& t = tris[static_cast<std::size_t>(f)];
        for (int c = 0; c < 3; ++c) {
            project(pos(t[c]), l, a[c], b[c]);
        }
    };
    // Each face not yet in a chart seeds a new one, so every face ends up in exactly one chart, if
    // need be alone.
    for (int seed = 0; seed < faceCount; ++seed) {
        if (chartOf[static_cast<std::size_t>(seed)] >= 0) {
            continue;
        }
        // The abort switch is asked before the first chart and then once every 256 charts.
        if ((charts.size() & 255u) == 0 && aborted()) {
            return MeshTextureUtils::Aborted;
        }
        const int c = static_cast<int>(charts.size());
        const int l = label[static_cast<std::size_t>(seed)];
        charts.emplace_back();
        occupied.clear();
        queue.clear();
        queue.push_back(seed);
        chartOf[static_cast<std::size_t>(seed)] = c;
        {
            double a[3], b[3];
            faceCoords(seed, l, a, b);
            // The grid is empty here, so the seed's cells are entered without a test.
            forCells(a, b, cell, [&](std::int64_t ix, std::int64_t iy) {
                occupied.insert(cellKey(ix, iy));
                return true;
            });
        }
        // The queue grows inside the loop, which spreads the chart breadth-first from its seed;
        // hence the index instead of iterators.
        for (std::size_t qi = 0; qi < queue.size(); ++qi) {
            const int f = queue[qi];
            charts.back().faces.push_back(f);
            for (int k = nbStart[static_cast<std::size_t>(f)]; k < nbStart[static_cast<std::size_t>(f) + 1]; ++k) {
                const int g = nb[static_cast<std::size_t>(k)];
                if (chartOf[static_cast<std::size_t>(g)] >= 0 || triedIn[static_cast<std::size_t>(g)] == c ||
                    label[static_cast<std::size_t>(g)] != l) {
                    continue;
                }
                triedIn[static_cast<std::size_t>(g)] = c;
                double a[3], b[3];
                faceCoords(g, l, a, b);
                cells.clear();
                // Cells are collected first and entered only when all of them are free, so a
                // rejected face leaves no marks that would block others.
                const bool free = forCells(a, b, cell, [&](std::int64_t ix, std::int64_t iy) {
                    const std::uint64_t key = cellKey(ix, iy);
                    if (occupied.count(key) != 0) {
                        return false;
                    }
                    cells.push_back(key);
                    return true;
                });
                if (!free) {
                    continue;
                }
                occupied.insert(cells.begin(), cells.end());
                chartOf[static_cast<std::size_t>(g)] = c;
                queue.push_back(g);
            }
        }
        Chart& ch = charts.back();
        ch.minA = ch.minB = std::numeric_limits<double>::max();
        ch.maxA = ch.maxB = std::numeric_limits<double>::lowest();
        for (int f : ch.faces) {
            double a[3], b[3];
            faceCoords(f, l, a, b);
            for (int i = 0; i < 3; ++i) {
                ch.minA = std::min(ch.minA, a[i]);
                ch.maxA = std::max(ch.maxA, a[i]);
                ch.minB = std::min(ch.minB, b[i]);
                ch.maxB = std::max(ch.maxB, b[i]);
            }
        }
        // An infinite vertex coordinate gives the chart an infinite bound, which no scale could
        // pack.
        if (!std::isfinite(ch.minA) || !std::isfinite(ch.maxA) || !std::isfinite(ch.minB) ||
            !std::isfinite(ch.maxB)) {
            return MeshTextureUtils::ParameterizationFailed;
        }
    }

    // 3. packing
    std::vector<int> order(charts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int p, int q) {
        const double hp = charts[static_cast<std::size_t>(p)].maxB - charts[static_cast<std::size_t>(p)].minB;
        const double hq = charts[static_cast<std::size_t>(q)].maxB - charts[static_cast<std::size_t>(q)].minB;
        // Equal heights fall back to the chart index, which keeps the order and so the atlas
        // repeatable.
        return hp != hq ? hp > hq : p < q;
    });
    double boxArea = 0.0;
    double maxExtent = 0.0;
    for (const Chart& ch : charts) {
        boxArea += (ch.maxA - ch.minA) * (ch.maxB - ch.minB);
        maxExtent = std::max({maxExtent, ch.maxA - ch.minA, ch.maxB - ch.minB});
    }
    // Starts at the scale where the boxes would fill 80 % of the image. Size 1000 and a box area
    // of 50000 give sqrt(16) = 4.
    double scale = boxArea > 0.0 ? std::sqrt(0.8 * double(size) * size / boxArea) : 1.0;
    if (maxExtent > 0.0) {
        // The largest chart must fit with its padding and rounding. An extent of 300 with padding
        // 4 limits that scale of 4 to 990 / 300 = 3.3.
        scale = std::min(scale, (size - 2.0 * padding - 2.0) / maxExtent);
    }
    bool packed = false;
    // Every retry packs all charts again, 4 % smaller, and overwrites the positions of the failed
    // attempt. Padding does not shrink: at size 128 with padding 16 a box takes at least 33
    // texels, so more than nine charts never fit.
    for (int attempt = 0; attempt < 200 && scale > 0.0 && std::isfinite(scale); ++attempt) {
        if (packShelves(charts, order, scale, padding, size)) {
            packed = true;
            break;
        }
        if (aborted()) {
            return MeshTextureUtils::Aborted;
        }
        scale *= 0.96;
    }
    if (!packed) {
        return MeshTextureUtils::ParameterizationFailed;
    }

    std::vector<DIZ::Vector2f> uv(static_cast<std::size_t>(faceCount) * 3);
    const double inv = 1.0 / size;
    for (const Chart& ch : charts) {
        for (int f : ch.faces) {
            double a[3], b[3];
            // A chart only takes faces with its seed's label, so the face's own label gives the
            // projection the chart bounds were measured in.
            faceCoords(f, label[static_cast<std::size_t>(f)], a, b);
            for (int i = 0; i < 3; ++i) {
                // The half texel puts the chart's lowest corner on a texel centre: box position 10
                // with padding 4 gives 14.5, the centre of texel 14.
                const double x = ch.x + padding + 0.5 + (a[i] - ch.minA) * scale;
                const double y = ch.y + padding + 0.5 + (b[i] - ch.minB) * scale;
                // Rows are packed downwards from the top while v runs upwards, hence 1 - y.
                uv[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(i)] =
                    DIZ::Vector2f(static_cast<float>(x * inv), static_cast<float>(1.0 - y * inv));
            }
        }
    }
    cornerUv.swap(uv);
    // chartCount may be null when the caller does not need it.
    if (chartCount != nullptr) {
        *chartCount = static_cast<int>(charts.size());
    }
    return MeshTextureUtils::Success;
}

} // namespace SLAM
} // namespace AS
