/*
 * Turns an oriented point cloud into a triangle mesh by sampling a weighted signed distance on a
 * regular grid and placing one vertex in each crossed cell. PointSetSurface::Mesh gathers the
 * usable points into Samples, and Field sorts them into cubic blocks and lists the blocks within
 * reach of a sample. The blocks are meshed in parallel, each into its own BlockSurface, and Mesh
 * then merges the vertices that neighbouring blocks made for the same cell. Field::prepare has to
 * finish before Field::meshBlock runs, because meshBlock relies on the sorted tables that prepare
 * builds.
 */
#include "PointSetSurface.h"

#include "ParallelFor.h"
#include "PointCloud.h"
#include "TriMesh.h"

// The cube's corner and edge layout of the marching cubes tables in the
// Open3D headers.
#include <open3d/pipelines/integration/MarchingCubesConst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <vector>

namespace DIZ {

namespace {

// Grid indices are packed into keys with this many bits per axis.
constexpr int kAxisBits = 20;
// The largest grid extent in cells, 1048574; Mesh refuses larger grids, so an index cannot spill
// into the bits of the next axis.
constexpr std::int64_t kAxisLimit = (std::int64_t(1) << kAxisBits) - 2;

// Puts i in the highest bits, then j, then k, so sorting keys sorts by i first and k last: (1, 2,
// 3) becomes 2^40 + 2 * 2^20 + 3. Arguments must be non-negative and below 2^20, since a negative
// one would set the bits of the other axes; callers drop such indices first.
std::uint64_t PackKey(std::int64_t i, std::int64_t j, std::int64_t k)
{
    return (static_cast<std::uint64_t>(i) << (2 * kAxisBits)) | (static_cast<std::uint64_t>(j) << kAxisBits) |
           static_cast<std::uint64_t>(k);
}

// Parallel arrays: entry i of each describes the same sample, so they have to be filled together.
struct Samples
{
    std::vector<double> x, y, z;     // positions
    std::vector<float> nx, ny, nz;   // unit normals
    std::vector<Color4> colour;      // empty without colours
    int size() const { return static_cast<int>(x.size()); }
};

// One vertex of a block's surface: the grid cell it lies in, its place and
// colour.
struct SurfaceVertex
{
    // Packed global index of the cell, the same in every block that makes this vertex; Mesh merges
    // duplicates by it.
    std::uint64_t cell = 0;
    float x = 0, y = 0, z = 0;
    Color4 colour;
};

// The output of one block. Its vertex ids count from 0 within the block, so Mesh has to shift and
// merge them before they mean anything outside it.
struct BlockSurface
{
    std::vector<SurfaceVertex> vertices;
    std::vector<int> triangles;  // three local vertex ids each
};

// Holds the samples sorted by block and evaluates the distance field one block at a time. It keeps
// a reference to the samples, which must outlive it. After prepare, meshBlock is const and changes
// only its local buffers and the given output, so several threads may mesh different blocks at
// once.
class Field
{
public:
    Field(const Samples& samples, const Vector3& origin, double cell, double radius, int block)
        : m_samples(samples), m_origin(origin), m_cell(cell), m_radius(radius), m_block(block)
    {
    }

    // Sorts the samples by the block that holds them and lists the blocks
    // whose cells have a corner within the radius of some sample.
    void prepare(std::vector<std::uint64_t>& activeBlocks)
    {
        const int n = m_samples.size();
        std::vector<std::uint64_t> keys(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::int64_t b[3];
            blockOf(i, b);
            keys[i] = PackKey(b[0], b[1], b[2]);
        }
        m_order.resize(static_cast<std::size_t>(n));
        std::iota(m_order.begin(), m_order.end(), 0);
        // The stable sort keeps samples of one block in ascending index, which fixes the order in
        // which meshBlock adds their terms. Block keys {5, 3, 5} give the order {1, 0, 2}, the
        // block keys {3, 5} and the starts {0, 1, 3}.
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        m_blockKeys.clear();
        m_blockStart.clear();
        for (int r = 0; r < n; ++r) {
            const std::uint64_t key = keys[m_order[r]];
            if (m_blockKeys.empty() || m_blockKeys.back() != key) {
                m_blockKeys.push_back(key);
                m_blockStart.push_back(r);
            }
        }
        // The closing entry lets meshBlock read the end of block b as m_blockStart[b + 1], for the
        // last block too.
        m_blockStart.push_back(n);

        std::vector<std::vector<std::uint64_t>> parts;
        std::mutex mutex;
        ParallelFor(0, n, [&](int first, int last) {
            std::vector<std::uint64_t> part;
            for (int i = first; i < last; ++i) {
                std::int64_t lo[3], hi[3];
                cornerRange(i, lo, hi);
                // Cells with a corner in [lo, hi] are [lo - 1, hi].
                std::int64_t blo[3], bhi[3];
                for (int a = 0; a < 3; ++a) {
                    // The cell below the lowest corner also touches it, hence lo - 1. With blocks
                    // of 8 cells and corners 16 to 21, cells 15 to 21 are concerned, so blocks 1
                    // and 2 are listed although no corner lies in block 1 itself.
                    blo[a] = std::max<std::int64_t>(0, (lo[a] - 1) / m_block);
                    bhi[a] = hi[a] / m_block;
                }
                for (std::int64_t bi = blo[0]; bi <= bhi[0]; ++bi) {
                    for (std::int64_t bj = blo[1]; bj <= bhi[1]; ++bj) {
                        for (std::int64_t bk = blo[2]; bk <= bhi[2]; ++bk) {
                            part.push_back(PackKey(bi, bj, bk));
                        }
                    }
                }
            }
            // Close samples list the same blocks over and over, so each range drops its repeats
            // before it takes the lock.
            std::sort(part.begin(), part.end());
            part.erase(std::unique(part.begin(), part.end()), part.end());
            std::lock_guard<std::mutex> lock(mutex);
            parts.push_back(std::move(part));
        }, 4096);
        activeBlocks.clear();
        for (const auto& part : parts) {
            activeBlocks.insert(activeBlocks.end(), part.begin(), part.end());
        }
        // The parts arrive in whatever order the threads finish; sorting the joined list makes the
        // block order, and with it the mesh, independent of that.
        std::sort(activeBlocks.begin(), activeBlocks.end());
        activeBlocks.erase(std::unique(activeBlocks.begin(), activeBlocks.end()), activeBlocks.end());
    }

    // The field on the corners of one block (its own, those of its upper
    // faces and the layer below it) and the block's part of the surface.
    void meshBlock(std::uint64_t key, bool withColour, BlockSurface& out) const
    {
        // Unpacks the block index per axis and scales it to the block's lowest global corner. The
        // first axis needs no mask because nothing lies above it.
        const std::int64_t mask = (std::int64_t(1) << kAxisBits) - 1;
        const std::int64_t base[3] = {static_cast<std::int64_t>(key >> (2 * kAxisBits)) * m_block,
                                      static_cast<std::int64_t>((key >> kAxisBits) & mask) * m_block,
                                      static_cast<std::int64_t>(key & mask) * m_block};
        // Local corner l is global corner base + l - 1: the block's own
        // corners, its upper faces and one layer below it.
        const int side = m_block + 2;
        // A block of 8 cells has 10 corners per axis, so 1000 in all: local 0 is the layer below,
        // 1 to 8 are its own and 9 is the upper face.
        const std::size_t corners = static_cast<std::size_t>(side) * side * side;
        // Per corner: the weights' sum, the weighted offsets from the
        // samples and the weighted normals.
        std::vector<double> den(corners, 0.0);
        std::vector<double> offX(corners, 0.0), offY(corners, 0.0), offZ(corners, 0.0);
        std::vector<double> nrmX(corners, 0.0), nrmY(corners, 0.0), nrmZ(corners, 0.0);
        std::vector<double> red, green, blue;
        if (withColour) {
            red.assign(corners, 0.0);
            green.assign(corners, 0.0);
            blue.assign(corners, 0.0);
        }
        const double r2 = m_radius * m_radius;
        const std::int64_t bi = base[0] / m_block, bj = base[1] / m_block, bk = base[2] / m_block;
        // The neighbour blocks in ascending key order, and each block's
        // samples in ascending index: a corner that two blocks share sums
        // the same terms in the same order in both, so both get the same
        // value and the surface has no seam between them.
        for (std::int64_t di = -1; di <= 1; ++di) {
            for (std::int64_t dj = -1; dj <= 1; ++dj) {
                for (std::int64_t dk = -1; dk <= 1; ++dk) {
                    if (bi + di < 0 || bj + dj < 0 || bk + dk < 0) {
                        continue;
                    }
                    const std::uint64_t nkey = PackKey(bi + di, bj + dj, bk + dk);
                    // Blocks without samples have no entry in the sorted keys, so a failed search
                    // just means there is nothing to add.
                    const auto it = std::lower_bound(m_blockKeys.begin(), m_blockKeys.end(), nkey);
                    if (it == m_blockKeys.end() || *it != nkey) {
                        continue;
                    }
                    const std::size_t b = static_cast<std::size_t>(it - m_blockKeys.begin());
                    for (int r = m_blockStart[b]; r < m_blockStart[b + 1]; ++r) {
                        const int s = m_order[r];
                        std::int64_t lo[3], hi[3];
                        cornerRange(s, lo, hi);
                        for (int a = 0; a < 3; ++a) {
                            // Clips the sample's corners to the block and its two extra layers;
                            // without this the index c below would run outside the buffers.
                            lo[a] = std::max<std::int64_t>(lo[a], base[a] - 1);
                            hi[a] = std::min<std::int64_t>(hi[a], base[a] + m_block);
                        }
                        if (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2]) {
                            continue;
                        }
                        const double px = m_samples.x[s], py = m_samples.y[s], pz = m_samples.z[s];
                        const double nx = m_samples.nx[s], ny = m_samples.ny[s], nz = m_samples.nz[s];
                        for (std::int64_t i = lo[0]; i <= hi[0]; ++i) {
                            // The corner's place is computed from its global index, not from the
                            // block's base, so that two blocks sharing the corner get exactly the
                            // same rounding.
                            const double dx = m_origin.x + m_cell * static_cast<double>(i) - px;
                            for (std::int64_t j = lo[1]; j <= hi[1]; ++j) {
                                const double dy = m_origin.y + m_cell * static_cast<double>(j) - py;
                                const double dxy = dx * dx + dy * dy;
                                if (dxy >= r2) {
                                    continue;
                                }
                                // Corners are stored with k running fastest, so c is worked out
                                // once per row and then steps along with k, also past corners that
                                // are skipped as too far away.
                                std::size_t c = (static_cast<std::size_t>(i - base[0] + 1) * side +
                                                 static_cast<std::size_t>(j - base[1] + 1)) *
                                                    side +
                                                static_cast<std::size_t>(lo[2] - base[2] + 1);
                                for (std::int64_t k = lo[2]; k <= hi[2]; ++k, ++c) {
                                    const double dz = m_origin.z + m_cell * static_cast<double>(k) - pz;
                                    const double d2 = dxy + dz * dz;
                                    if (d2 >= r2) {
                                        continue;
                                    }
                                    // The weight falls smoothly from 1 at the sample to 0 at the
                                    // radius. At half the radius d2 / r2 is 0.25, q is 0.75 and w
                                    // is about 0.316.
                                    const double q = 1.0 - d2 / r2;
                                    const double w = (q * q) * (q * q);
                                    den[c] += w;
                                    offX[c] += w * dx;
                                    offY[c] += w * dy;
                                    offZ[c] += w * dz;
                                    nrmX[c] += w * nx;
                                    nrmY[c] += w * ny;
                                    nrmZ[c] += w * nz;
                                    if (withColour) {
                                        const Color4 col = m_samples.colour[s];
                                        red[c] += w * col.r;
                                        green[c] += w * col.g;
                                        blue[c] += w * col.b;
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // The signed distance from the weighted mean plane: through the
        // samples' weighted centre, across their mean normal. Noise in
        // single normals averages out before it meets the distance.
        std::vector<double> field(corners, 0.0);
        // Separates a corner without a value from one whose distance happens to be small; field
        // holds 0 for unknown corners, which must not be read as a distance.
        std::vector<char> known(corners, 0);
        for (std::size_t c = 0; c < corners; ++c) {
            const double length = std::sqrt(nrmX[c] * nrmX[c] + nrmY[c] * nrmY[c] + nrmZ[c] * nrmZ[c]);
            // A corner is left unknown when no sample reaches it or when the normals around it
            // nearly cancel, as between two close, opposite sheets, where the mean has no reliable
            // direction. The negated comparisons also catch NaN.
            if (!(den[c] > 0.0) || !(length > 1e-3 * den[c])) {
                continue;
            }
            // Both sums carry the weights, so dividing by the length of the normal sum and by den
            // leaves a plain distance. One sample with normal +z and weight w, 0.5 below the
            // corner, gives w * 0.5w / (w * w) = 0.5, positive on the side the normal faces.
            const double f = (nrmX[c] * offX[c] + nrmY[c] * offY[c] + nrmZ[c] * offZ[c]) / (length * den[c]);
            // A corner exactly on the surface counts as outside.
            field[c] = f == 0.0 ? 1e-30 : f;
            known[c] = 1;
        }

        // Surface nets: a vertex in every cell whose corners all have a
        // value and change sign (the mean of the crossings on its edges),
        // and two triangles across every grid edge that changes sign,
        // joining the vertices of the four cells around it. Corners
        // without a sample in reach have no value. The block emits the
        // edges that start at its own corners; the cells around them reach
        // one layer below the block.
        const auto at = [side](int i, int j, int k) {
            return (static_cast<std::size_t>(i) * side + static_cast<std::size_t>(j)) * side +
                   static_cast<std::size_t>(k);
        };
        // Vertex id for each cell, filed under its lowest corner; -1 marks a cell without a
        // vertex, which the triangle pass below checks.
        std::vector<int> cellVertex(corners, -1);
        // Cells run from local 0, the layer below the block, to m_block, whose upper corners are
        // the last ones stored.
        for (int i = 0; i <= m_block; ++i) {
            for (int j = 0; j <= m_block; ++j) {
                for (int k = 0; k <= m_block; ++k) {
                    std::size_t c[8];
                    int cube = 0;
                    bool complete = true;
                    for (int m = 0; m < 8; ++m) {
                        c[m] = at(i + shift[m](0), j + shift[m](1), k + shift[m](2));
                        if (!known[c[m]]) {
                            complete = false;
                            break;
                        }
                        // Bit m is set when corner m is inside. Only 0 and 255, meaning no sign
                        // change, matter here; no triangle table is looked up.
                        cube |= field[c[m]] < 0.0 ? (1 << m) : 0;
                    }
                    if (!complete || cube == 0 || cube == 255) {
                        continue;
                    }
                    const std::int64_t gi = base[0] + i - 1, gj = base[1] + j - 1, gk = base[2] + k - 1;
                    // In the first block of an axis the layer below has index -1, which PackKey
                    // cannot hold.
                    if (gi < 0 || gj < 0 || gk < 0) {
                        continue;
                    }
                    double p[3] = {0.0, 0.0, 0.0};
                    double rgb[3] = {0.0, 0.0, 0.0};
                    int crossings = 0;
                    for (int e = 0; e < 12; ++e) {
                        const int a = edge_to_vert[e][0];
                        const int b = edge_to_vert[e][1];
                        const double fa = field[c[a]], fb = field[c[b]];
                        if ((fa < 0.0) == (fb < 0.0)) {
                            continue;
                        }
                        // The linear zero between the two ends: fa = -1 and fb = 3 give t = -1 /
                        // -4 = 0.25, a quarter of the way from a to b. The signs differ, so the
                        // divisor is not zero.
                        const double t = fa / (fa - fb);
                        for (int d = 0; d < 3; ++d) {
                            p[d] += shift[a](d) + t * (shift[b](d) - shift[a](d));
                        }
                        if (withColour) {
                            const std::vector<double>* sums[3] = {&red, &green, &blue};
                            for (int d = 0; d < 3; ++d) {
                                // The sums become a weighted mean colour at each end, then mix
                                // with the same t as the position. Both den values are positive
                                // because the cell was only accepted with all corners known.
                                const double ca = (*sums[d])[c[a]] / den[c[a]];
                                const double cb = (*sums[d])[c[b]] / den[c[b]];
                                rgb[d] += ca + t * (cb - ca);
                            }
                        }
                        ++crossings;
                    }
                    SurfaceVertex vertex;
                    vertex.cell = PackKey(gi, gj, gk);
                    // p is in cell units from the cell's lowest corner. The division is sound
                    // because a cube with both inside and outside corners has at least one edge
                    // that joins the two.
                    vertex.x = static_cast<float>(m_origin.x + m_cell * (static_cast<double>(gi) + p[0] / crossings));
                    vertex.y = static_cast<float>(m_origin.y + m_cell * (static_cast<double>(gj) + p[1] / crossings));
                    vertex.z = static_cast<float>(m_origin.z + m_cell * (static_cast<double>(gk) + p[2] / crossings));
                    if (withColour) {
                        const auto channel = [&](double sum) {
                            return static_cast<std::uint8_t>(std::clamp(std::lround(sum / crossings), 0L, 255L));
                        };
                        vertex.colour = Color4(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 255);
                    }
                    cellVertex[at(i, j, k)] = static_cast<int>(out.vertices.size());
                    out.vertices.push_back(vertex);
                }
            }
        }
        // The four cells around an edge along each axis, counter-clockwise
        // seen from the axis' positive end (offsets on the two other axes).
        static const int kAround[4][2] = {{-1, -1}, {0, -1}, {0, 0}, {-1, 0}};
        // Only edges starting at the block's own corners are taken, so each grid edge belongs to
        // one block and its two triangles are made once, even though the cells around it may
        // appear in two.
        for (int i = 1; i <= m_block; ++i) {
            for (int j = 1; j <= m_block; ++j) {
                for (int k = 1; k <= m_block; ++k) {
                    const std::size_t c0 = at(i, j, k);
                    if (!known[c0]) {
                        continue;
                    }
                    const bool inside = field[c0] < 0.0;
                    for (int axis = 0; axis < 3; ++axis) {
                        int end[3] = {i, j, k};
                        ++end[axis];
                        const std::size_t c1 = at(end[0], end[1], end[2]);
                        if (!known[c1] || (field[c1] < 0.0) == inside) {
                            continue;
                        }
                        // The two other axes in right-handed order.
                        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                        int ids[4];
                        bool all = true;
                        for (int q = 0; q < 4; ++q) {
                            int cell[3] = {i, j, k};
                            cell[u] += kAround[q][0];
                            cell[v] += kAround[q][1];
                            // A cell beside unknown corners has no vertex, and the edge is then
                            // skipped; this is what leaves a border where the samples end.
                            ids[q] = cellVertex[at(cell[0], cell[1], cell[2])];
                            all = all && ids[q] >= 0;
                        }
                        if (!all) {
                            continue;
                        }
                        // Facing the positive (outer) side: along the axis
                        // when the edge leaves the inside.
                        if (!inside) {
                            // The listed order is counter-clockwise seen from the axis' positive
                            // end, right when the edge runs from inside to outside. For the
                            // opposite direction, swapping the second and fourth vertex turns 0,
                            // 1, 2, 3 into 0, 3, 2, 1 and so flips the facing.
                            std::swap(ids[1], ids[3]);
                        }
                        // Split along the shorter diagonal.
                        const auto gap = [&](int a, int b) {
                            const SurfaceVertex& p = out.vertices[ids[a]];
                            const SurfaceVertex& q = out.vertices[ids[b]];
                            const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
                            return dx * dx + dy * dy + dz * dz;
                        };
                        // tri cuts along the diagonal 0-2 and alt along 1-3; both keep the winding
                        // of the four vertices. On a tie tri is taken.
                        const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
                        const int alt[2][3] = {{0, 1, 3}, {1, 2, 3}};
                        const auto& split = gap(0, 2) <= gap(1, 3) ? tri : alt;
                        for (const auto& t : split) {
                            out.triangles.push_back(ids[t[0]]);
                            out.triangles.push_back(ids[t[1]]);
                            out.triangles.push_back(ids[t[2]]);
                        }
                    }
                }
            }
        }
    }

private:
    // The block that holds a sample. The integer division rounds towards zero, which equals
    // rounding down only because the origin lies below every sample.
    void blockOf(int s, std::int64_t b[3]) const
    {
        b[0] = static_cast<std::int64_t>(std::floor((m_samples.x[s] - m_origin.x) / m_cell)) / m_block;
        b[1] = static_cast<std::int64_t>(std::floor((m_samples.y[s] - m_origin.y) / m_cell)) / m_block;
        b[2] = static_cast<std::int64_t>(std::floor((m_samples.z[s] - m_origin.z) / m_cell)) / m_block;
    }

    // The grid corners within the box of the sample's support.
    void cornerRange(int s, std::int64_t lo[3], std::int64_t hi[3]) const
    {
        const double p[3] = {m_samples.x[s] - m_origin.x, m_samples.y[s] - m_origin.y, m_samples.z[s] - m_origin.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil((p[a] - m_radius) / m_cell)));
            hi[a] = static_cast<std::int64_t>(std::floor((p[a] + m_radius) / m_cell));
        }
    }

    const Samples& m_samples;
    Vector3 m_origin;
    double m_cell;
    double m_radius;
    int m_block;
    // Sample indices grouped by block; m_blockStart points into this list, with one entry more
    // than m_blockKeys.
    std::vector<int> m_order;
    std::vector<std::uint64_t> m_blockKeys;
    std::vector<int> m_blockStart;
};

} // namespace

// Works on a local result and swaps it in only at the end. As mesh is cleared first, each failing
// return leaves it empty.
bool PointSetSurface::Mesh(const PointCloud& cloud, double cell, double radius, bool withColor, TriMesh& mesh,
                           const std::function<void(double)>& progress)
{
    mesh.Clear();
    if (!std::isfinite(cell) || !std::isfinite(radius) || !(cell > 0.0) || !(radius > 0.0) ||
        radius > kMaxRadiusCells * cell) {
        return false;
    }
    const bool colour = withColor && cloud.HasColor();
    Samples samples;
    Vector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    if (cloud.HasNormal()) {
        for (int i = 0; i < cloud.GetPointCount(); ++i) {
            const Vector3 p = cloud.GetPointCoord(i);
            Vector3 n = cloud.GetPointNormal(i);
            const double length = n.Length();
            // A zero or non-finite normal cannot be scaled to unit length and would spoil the sums
            // of all corners near it. Skipped points do not widen the bounds either.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !(length > 0.0) ||
                !std::isfinite(length)) {
                continue;
            }
            n = n / length;
            samples.x.push_back(p.x);
            samples.y.push_back(p.y);
            samples.z.push_back(p.z);
            samples.nx.push_back(static_cast<float>(n.x));
            samples.ny.push_back(static_cast<float>(n.y));
            samples.nz.push_back(static_cast<float>(n.z));
            if (colour) {
                samples.colour.push_back(cloud.GetPointColor(i));
            }
            lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    if (samples.size() == 0) {
        return false;
    }
    // The grid starts a support radius and a cell below the lowest point,
    // so that every index is positive.
    const double pad = radius + cell;
    const Vector3 origin(lo.x - pad, lo.y - pad, lo.z - pad);
    // The widest axis plus padding on both sides decides for all three. An extent of 100 with cell
    // 0.5 and radius 1 has pad 1.5, so the span is 103, or 206 cells. The negated test also
    // refuses a span that is not finite.
    const double span = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) + 2.0 * pad;
    if (!(span / cell < static_cast<double>(kAxisLimit))) {
        return false;
    }
    // The extra cell lets meshBlock look no further than the adjacent blocks. A radius of 3 cells
    // gives max(8, 4) = 8 and one of 8 cells gives 9; with the ratio limited above, the block
    // never gets larger than that.
    const int block = std::max(8, static_cast<int>(std::ceil(radius / cell)) + 1);
    Field field(samples, origin, cell, radius, block);
    std::vector<std::uint64_t> blocks;
    field.prepare(blocks);

    // Sized before the threads start, so each block writes to its own slot without a lock.
    std::vector<BlockSurface> surfaces(blocks.size());
    std::atomic<std::size_t> meshedBlocks{0};
    ParallelFor(0, static_cast<int>(blocks.size()), [&](int first, int last) {
        for (int b = first; b < last; ++b) {
            field.meshBlock(blocks[b], colour, surfaces[b]);
            if (progress) {
                progress(static_cast<double>(++meshedBlocks) / static_cast<double>(blocks.size()));
            }
        }
    }, 8);

    // One vertex per grid cell: a cell below a block's lower faces came out
    // of both blocks that hold it, with the same place.
    std::vector<std::size_t> offset(surfaces.size() + 1, 0);
    for (std::size_t b = 0; b < surfaces.size(); ++b) {
        offset[b + 1] = offset[b] + surfaces[b].vertices.size();
    }
    const std::size_t records = offset.back();
    if (records == 0) {
        return false;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> byCell(records);
    for (std::size_t b = 0; b < surfaces.size(); ++b) {
        for (std::size_t v = 0; v < surfaces[b].vertices.size(); ++v) {
            byCell[offset[b] + v] = {surfaces[b].vertices[v].cell, offset[b] + v};
        }
    }
    // Brings the records of one cell together, the lowest record first, so the vertex that is kept
    // does not depend on thread timing.
    std::sort(byCell.begin(), byCell.end());
    std::vector<int> vertexOf(records, -1);
    // These point into surfaces, which must stay unchanged until the vertices are inserted.
    std::vector<const SurfaceVertex*> unique;
    unique.reserve(records);
    // Finds the block of a record from the running totals. With {0, 3, 3, 5}, record 3 finds the
    // entry 5 at position 3 and steps back to block 2, passing the empty block 1.
    const auto record = [&](std::size_t r) {
        const std::size_t b = static_cast<std::size_t>(std::upper_bound(offset.begin(), offset.end(), r) -
                                                       offset.begin()) - 1;
        return &surfaces[b].vertices[r - offset[b]];
    };
    for (std::size_t r = 0; r < records; ++r) {
        if (r == 0 || byCell[r].first != byCell[r - 1].first) {
            unique.push_back(record(byCell[r].second));
        }
        vertexOf[byCell[r].second] = static_cast<int>(unique.size()) - 1;
    }

    TriMesh result(false, colour);
    std::size_t triangleCount = 0;
    for (const BlockSurface& s : surfaces) {
        triangleCount += s.triangles.size() / 3;
    }
    result.Reserve(static_cast<int>(unique.size()), static_cast<int>(triangleCount));
    // Inserted in the order of unique, since vertexOf uses positions in that list as the mesh's
    // vertex ids.
    for (const SurfaceVertex* v : unique) {
        if (colour) {
            result.InsertVertex(Vector3(v->x, v->y, v->z), Vector3(), v->colour);
        } else {
            result.InsertVertex(Vector3(v->x, v->y, v->z));
        }
    }
    for (std::size_t b = 0; b < surfaces.size(); ++b) {
        const std::vector<int>& t = surfaces[b].triangles;
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const int a = vertexOf[offset[b] + static_cast<std::size_t>(t[i])];
            const int c = vertexOf[offset[b] + static_cast<std::size_t>(t[i + 1])];
            const int d = vertexOf[offset[b] + static_cast<std::size_t>(t[i + 2])];
            if (a != c && c != d && a != d) {
                result.InsertTriangle(a, c, d);
            }
        }
    }
    // Vertices alone are not a surface: this happens when no crossed edge had a vertex in all four
    // cells around it.
    if (result.GetTriangleCount() == 0) {
        return false;
    }
    mesh.Swap(result);
    return true;
}

} // namespace DIZ
