/*
 * Fuses depth images into a sparse truncated signed distance field and reads the surface back as
 * points. integrate first finds the blocks of voxels near the observed depths, creates the missing
 * ones, then projects their voxels into the image and updates running means of distance and
 * colour. extract looks for sign changes between neighbouring voxels and places a point at each
 * accepted crossing, with a normal interpolated from gradient. Blocks are owned by m_blocks and
 * found through m_index, which maps a packed block coordinate to a position in that vector, so the
 * two must grow together.
 */
#include "TsdfVolume.h"

#include "ParallelFor.h"
#include "PointCloud.h"

#include <algorithm>
#include <cmath>

namespace AS {
namespace SLAM {

namespace {

constexpr int kBlockSide = 8;
constexpr int kBlockVoxels = kBlockSide * kBlockSide * kBlockSide;
constexpr float kMaxWeight = 65535.0f;
constexpr int kKeyBias = 1 << 20;

// Rounds towards minus infinity, where plain division would merge the blocks on both sides of
// zero: -1 and -8 give -1, and -9 gives -2.
inline int floorDiv8(int v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

inline bool aborted(const std::atomic<bool>* abort) { return abort && abort->load(std::memory_order_relaxed); }

} // namespace

struct TsdfVolume::Block
{
    // Position in units of blocks: the first voxel has the global index 8 * bx, 8 * by, 8 * bz.
    int bx = 0, by = 0, bz = 0;
    // x runs fastest, then y, then z. voxelAt, integrate and extract compute offsets with this
    // layout.
    Voxel v[kBlockVoxels];
};

// The truncation is raised to at least one voxel, which also keeps the divisions by m_trunc away
// from zero for a positive voxel size.
TsdfVolume::TsdfVolume(float voxelSize, float truncation, bool withColour)
    : m_voxel(voxelSize), m_trunc(std::max(truncation, voxelSize)), m_colour(withColour)
{
}

TsdfVolume::~TsdfVolume() = default;

std::uint64_t TsdfVolume::key(int bx, int by, int bz)
{
    // Packs three biased 21-bit fields into 63 bits, valid for block coordinates from -2^20 to
    // 2^20 - 1. integrate unpacks them again when it creates a block.
    const auto c = [](int v) { return std::uint64_t(std::uint32_t(v + kKeyBias) & 0x1FFFFFu); };
    return (c(bx) << 42) | (c(by) << 21) | c(bz);
}

std::size_t TsdfVolume::memoryBytes() const
{
    // An estimate: the hash map's nodes are counted as key, index and two pointers, and allocator
    // overhead is left out.
    return m_blocks.size() * (sizeof(Block) + sizeof(void*)) +
           m_index.size() * (sizeof(std::uint64_t) + sizeof(int) + 2 * sizeof(void*)) +
           m_index.bucket_count() * sizeof(void*);
}

const TsdfVolume::Voxel* TsdfVolume::voxelAt(int ix, int iy, int iz) const
{
    const int bx = floorDiv8(ix), by = floorDiv8(iy), bz = floorDiv8(iz);
    const auto it = m_index.find(key(bx, by, bz));
    if (it == m_index.end())
        return nullptr;
    const Block& b = *m_blocks[std::size_t(it->second)];
    // Subtracting the block's origin gives a local index from 0 to 7 for negative coordinates too:
    // ix = -3 lies in block -1 at local index 5.
    return &b.v[(ix - 8 * bx) + kBlockSide * ((iy - 8 * by) + kBlockSide * (iz - 8 * bz))];
}

bool TsdfVolume::gradient(int ix, int iy, int iz, float g[3]) const
{
    const Voxel* c = voxelAt(ix, iy, iz);
    // g is left untouched on this path, so callers set it beforehand.
    if (!c || c->weight <= 0.0f)
        return false;
    bool any = false;
    for (int a = 0; a < 3; ++a) {
        int lo[3] = {ix, iy, iz};
        int hi[3] = {ix, iy, iz};
        --lo[a];
        ++hi[a];
        const Voxel* l = voxelAt(lo[0], lo[1], lo[2]);
        const Voxel* h = voxelAt(hi[0], hi[1], hi[2]);
        const bool hasL = l && l->weight > 0.0f;
        const bool hasH = h && h->weight > 0.0f;
        // Central difference where both neighbours were measured, otherwise a one-sided one
        // against the centre. Values are per voxel step, and the vector points towards growing
        // distance, which is the side the sensor saw from.
        if (hasL && hasH)
            g[a] = 0.5f * (h->sdf - l->sdf);
        else if (hasH)
            g[a] = h->sdf - c->sdf;
        else if (hasL)
            g[a] = c->sdf - l->sdf;
        else
            g[a] = 0.0f;
        any = any || hasL || hasH;
    }
    return any;
}

bool TsdfVolume::integrate(const DepthView& view, const double m[16], const std::atomic<bool>* abort,
                           int threadCount)
{
    // A view without usable data counts as integrated: true is returned and the volume stays
    // unchanged.
    if (!view.depth || view.width <= 0 || view.height <= 0 || !(view.fx > 0.0) || !(view.fy > 0.0))
        return true;
    const int W = view.width, H = view.height;

    // World -> camera: R^T (x - t).
    double r[9], t[3];
    for (int i = 0; i < 3; ++i) {
        // Transposing inverts the rotation, which holds only if the upper 3 x 3 part of the pose
        // is orthonormal, without scale.
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = m[4 * j + i];
        t[i] = m[4 * i + 3];
    }
    const double tw[3] = {-(r[0] * t[0] + r[1] * t[1] + r[2] * t[2]), -(r[3] * t[0] + r[4] * t[1] + r[5] * t[2]),
                          -(r[6] * t[0] + r[7] * t[1] + r[8] * t[2])};

    float zmax = 0.0f;
    for (int i = 0; i < W * H; ++i)
        if (std::isfinite(view.depth[i]) && view.depth[i] > zmax)
            zmax = view.depth[i];
    if (zmax <= 0.0f)
        return true;

    // Blocks along each sampled ray, over the truncation band. Samples lie at
    // most half a block apart on the surface so that no block the band
    // crosses is missed.
    const float blockEdge = kBlockSide * m_voxel;
    // Size of one pixel at the farthest depth, where neighbouring rays lie widest apart; a spacing
    // that suffices there suffices for nearer points.
    const double footprint = zmax / std::min(view.fx, view.fy);
    // With voxel size 2 a block edge is 16; at zmax = 1000 and a focal length of 500 a pixel
    // covers 2, so rays are taken every 4 pixels.
    const double step = std::max(0.25, 0.5 * blockEdge / footprint);  // pixels
    // The extra sample reaches the far border: for H = 480 and step 4 there are 121 rows, and the
    // last one is clamped from 480 to 479.
    const int rows = int(std::ceil((H - 1) / step)) + 1;
    const int cols = int(std::ceil((W - 1) / step)) + 1;
    const double invScale = 1.0 / m_voxel;
    const int chunks = std::max(1, std::min(rows, 64));
    // One key list per chunk, so the threads collect blocks without a lock.
    std::vector<std::vector<std::uint64_t>> found(static_cast<std::size_t>(chunks));
    DIZ::ParallelFor(
        0, chunks,
        [&](int first, int last) {
            for (int ch = first; ch < last; ++ch) {
                auto& keys = found[std::size_t(ch)];
                for (int ri = ch * rows / chunks; ri < (ch + 1) * rows / chunks; ++ri) {
                    const double v = std::min(double(H - 1), ri * step);
                    const int iv = int(std::lround(v));
                    for (int ci = 0; ci < cols; ++ci) {
                        const double u = std::min(double(W - 1), ci * step);
                        const int iu = int(std::lround(u));
                        const float d = view.depth[std::size_t(iv) * W + iu];
                        if (!(d > 0.0f) || !std::isfinite(d))
                            continue;
                        const double dx = (u - view.cx) / view.fx, dy = (v - view.cy) / view.fy;
                        // Path length along the ray per unit of depth, which grows towards the
                        // image corners.
                        const double len = std::sqrt(dx * dx + dy * dy + 1.0);
                        // Keeps samples at most half a block apart along the ray. With truncation
                        // 6, block edge 16 and len 1 this is ceil(1.5) + 1 = 3 samples, at d - 6,
                        // d and d + 6. The count is at least 2, so n - 1 below is not zero.
                        const int n = int(std::ceil(2.0 * m_trunc * len / (0.5 * blockEdge))) + 1;
                        // Keys use 63 bits, so a value with all 64 bits set matches none of them
                        // and the first sample is always stored.
                        std::uint64_t last = ~std::uint64_t(0);
                        for (int s = 0; s < n; ++s) {
                            const double z = d - m_trunc + 2.0 * m_trunc * s / (n - 1);
                            if (z <= 0.0)
                                continue;
                            const double c[3] = {dx * z, dy * z, z};
                            int b[3];
                            for (int a = 0; a < 3; ++a) {
                                const double w = m[4 * a] * c[0] + m[4 * a + 1] * c[1] + m[4 * a + 2] * c[2] +
                                                 m[4 * a + 3];
                                // Rounds to the nearest voxel before finding its block, because
                                // voxel values sit at integer multiples of the voxel size.
                                b[a] = floorDiv8(int(std::floor(w * invScale + 0.5)));
                            }
                            const std::uint64_t k = key(b[0], b[1], b[2]);
                            if (k != last)
                                keys.push_back(k);
                            last = k;
                        }
                    }
                }
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            }
        },
        1, threadCount);
    // No block has been created yet, so stopping here leaves the volume as it was.
    if (aborted(abort))
        return false;

    std::vector<std::uint64_t> keys;
    for (auto& f : found)
        keys.insert(keys.end(), f.begin(), f.end());
    found.clear();
    // Different chunks can report the same block. Removing duplicates guarantees that two threads
    // never update one block, and the sorted order makes the creation order independent of thread
    // timing.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<Block*> blocks;
    blocks.reserve(keys.size());
    for (const std::uint64_t k : keys) {
        auto it = m_index.find(k);
        // Creation runs on the calling thread because it changes both m_index and m_blocks. The
        // index stored is the size before push_back, which is the position the new block then
        // takes.
        if (it == m_index.end()) {
            auto b = std::make_unique<Block>();
            b->bx = int((k >> 42) & 0x1FFFFF) - kKeyBias;
            b->by = int((k >> 21) & 0x1FFFFF) - kKeyBias;
            b->bz = int(k & 0x1FFFFF) - kKeyBias;
            it = m_index.emplace(k, int(m_blocks.size())).first;
            m_blocks.push_back(std::move(b));
        }
        // The raw pointer survives later growth of m_blocks, since the vector moves the owning
        // pointers and not the blocks.
        blocks.push_back(m_blocks[std::size_t(it->second)].get());
    }

    const bool colour = m_colour && view.colours;
    // 1 / (w + 1) for the weights the colour's mean uses (at most 30).
    float invNext[31];
    for (int w = 0; w <= 30; ++w)
        invNext[w] = 1.0f / float(w + 1);
    DIZ::ParallelFor(
        0, int(blocks.size()),
        [&](int first, int last) {
            // Kept here, not read through the captures at every voxel.
            const float* const depth = view.depth;
            const DIZ::Color4* const colours = colour ? view.colours : nullptr;
            const int width = view.width, height = view.height;
            const float fx = float(view.fx), fy = float(view.fy), cx = float(view.cx), cy = float(view.cy);
            const float trunc = m_trunc;
            const float invTrunc = 1.0f / trunc;
            for (int bi = first; bi < last; ++bi) {
                if ((bi & 63) == 0 && aborted(abort))
                    return;
                Block& b = *blocks[std::size_t(bi)];
                // Camera coordinates of the block's first voxel and the steps
                // along the three voxel axes.
                const double ox = b.bx * 8 * double(m_voxel), oy = b.by * 8 * double(m_voxel),
                             oz = b.bz * 8 * double(m_voxel);
                float o[3], st[3][3];
                for (int a = 0; a < 3; ++a) {
                    o[a] = float(r[3 * a] * ox + r[3 * a + 1] * oy + r[3 * a + 2] * oz + tw[a]);
                    // st[k] is the camera-space offset of one step along voxel axis k, so voxels
                    // can be reached by additions instead of a full transform each.
                    for (int k = 0; k < 3; ++k)
                        st[k][a] = float(r[3 * a + k] * m_voxel);
                }
                for (int z = 0; z < kBlockSide; ++z)
                    for (int y = 0; y < kBlockSide; ++y) {
                        // The row's first voxel; x steps along st[0].
                        const float rx = o[0] + y * st[1][0] + z * st[2][0];
                        const float ry = o[1] + y * st[1][1] + z * st[2][1];
                        const float rz = o[2] + y * st[1][2] + z * st[2][2];
                        Voxel* row = b.v + kBlockSide * (y + kBlockSide * z);
                        for (int x = 0; x < kBlockSide; ++x) {
                            const float pz = rz + x * st[0][2];
                            // Voxels at or behind the camera plane cannot be projected, and the
                            // division below needs a positive depth.
                            if (pz <= 0.0f)
                                continue;
                            const float px = rx + x * st[0][0];
                            const float py = ry + x * st[0][1];
                            const float inv = 1.0f / pz;
                            const float uf = fx * px * inv + cx, vf = fy * py * inv + cy;
                            // Pixel centres lie at whole coordinates, so the image spans -0.5 to
                            // width - 0.5. Written as a negated condition it also rejects NaN.
                            if (!(uf > -0.5f && uf < width - 0.5f && vf > -0.5f && vf < height - 0.5f))
                                continue;
                            // The sum is positive, so the cast rounds down; the clamp covers a
                            // float sum that rounds up to width.
                            const int iu = std::min(width - 1, int(uf + 0.5f));
                            const int iv = std::min(height - 1, int(vf + 0.5f));
                            float d = depth[std::size_t(iv) * width + iu];
                            // The interpolated depth stays within one
                            // truncation of this one: a voxel farther behind
                            // is left alone either way.
                            if (!(d > 0.0f) || d - pz < -2.0f * trunc)
                                continue;
                            // floor: both are above -0.5 here.
                            const int u0 = uf < 0.0f ? -1 : int(uf), v0 = vf < 0.0f ? -1 : int(vf);
                            if (u0 >= 0 && v0 >= 0 && u0 + 1 < width && v0 + 1 < height) {
                                const float* row0 = depth + std::size_t(v0) * width + u0;
                                const float* row1 = row0 + width;
                                const float d00 = row0[0], d10 = row0[1], d01 = row1[0], d11 = row1[1];
                                // Interpolates only when the four depths are valid and within one
                                // truncation of each other. Across a depth edge the blend would
                                // invent a surface between foreground and background, so the
                                // nearest pixel's depth is kept there.
                                if (d00 > 0.0f && d10 > 0.0f && d01 > 0.0f && d11 > 0.0f &&
                                    std::max(std::max(d00, d10), std::max(d01, d11)) -
                                            std::min(std::min(d00, d10), std::min(d01, d11)) <=
                                        trunc) {
                                    const float a = uf - u0, c = vf - v0;
                                    d = (1 - c) * ((1 - a) * d00 + a * d10) + c * ((1 - a) * d01 + a * d11);
                                }
                            }
                            const float sdf = d - pz;
                            // More than one truncation behind the surface the voxel is hidden, and
                            // this view says nothing about it.
                            if (sdf < -trunc)
                                continue;
                            // Stored in units of the truncation, from -1 to 1. With a truncation
                            // of 6, a voxel 3 in front gets 0.5 and one 9 in front gets 1.
                            const float tsdf = std::min(1.0f, sdf * invTrunc);
                            Voxel& vox = row[x];
                            const float w = vox.weight;
                            const float nw = std::min(w + 1.0f, kMaxWeight);
                            // Running mean over the views: a value of 0.2 with weight 3 and a new
                            // 0.6 give (0.6 + 0.6) / 4 = 0.3.
                            vox.sdf = (vox.sdf * w + tsdf) / (w + 1.0f);
                            // Voxels at the clamped distance lie in free space in front of the
                            // surface, so the pixel's colour does not belong to them.
                            if (colours && tsdf < 1.0f) {
                                const DIZ::Color4& col = colours[std::size_t(iv) * width + iu];
                                // Capping the old weight at 30 gives a new colour at least 1/31 of
                                // the result and keeps the index inside invNext. With weight 3, an
                                // old 100 and a new 120 give 105.
                                const float cw = std::min(w, 30.0f);
                                const float ci = invNext[int(cw)];
                                vox.rgb[0] = std::uint8_t((vox.rgb[0] * cw + col.r) * ci + 0.5f);
                                vox.rgb[1] = std::uint8_t((vox.rgb[1] * cw + col.g) * ci + 0.5f);
                                vox.rgb[2] = std::uint8_t((vox.rgb[2] * cw + col.b) * ci + 0.5f);
                            }
                            vox.weight = nw;
                        }
                    }
            }
        },
        4, threadCount);
    // After an abort in this stage some blocks may already hold the view and others not; nothing
    // is rolled back.
    return !aborted(abort);
}

bool TsdfVolume::extract(DIZ::PointCloud& out, float minWeight, const std::atomic<bool>* abort,
                         int threadCount) const
{
    struct Pt
    {
        float p[3];
        float n[3];
        DIZ::Color4 c;
    };
    const int nBlocks = int(m_blocks.size());
    // Chunks are contiguous runs of blocks with their own result lists, so joining the lists in
    // order gives the same point order for any thread count.
    const int chunks = std::max(1, std::min(nBlocks, 256));
    std::vector<std::vector<Pt>> parts(static_cast<std::size_t>(chunks));
    // Straight through a surface the stored distance changes by about voxel / truncation per step;
    // twice that is tolerated. With voxel 2 and truncation 6 the limit is 0.667, so a jump from
    // 0.9 to -0.8 between unrelated surfaces gives no point.
    const float maxJump = 2.0f * m_voxel / m_trunc;
    // Stays above zero even for a minWeight of 0, so voxels without a measurement are skipped.
    const float wmin = std::max(minWeight, 1e-6f);
    DIZ::ParallelFor(
        0, chunks,
        [&](int first, int last) {
            for (int ch = first; ch < last; ++ch) {
                if (aborted(abort))
                    return;
                auto& pts = parts[std::size_t(ch)];
                // The product is formed in 64 bits, since block count times chunk number could
                // exceed an int.
                for (int bi = int(std::int64_t(ch) * nBlocks / chunks);
                     bi < int(std::int64_t(ch + 1) * nBlocks / chunks); ++bi) {
                    const Block& b = *m_blocks[std::size_t(bi)];
                    for (int z = 0; z < kBlockSide; ++z)
                        for (int y = 0; y < kBlockSide; ++y)
                            for (int x = 0; x < kBlockSide; ++x) {
                                const Voxel& v = b.v[x + kBlockSide * (y + kBlockSide * z)];
                                if (v.weight < wmin)
                                    continue;
                                const int ix = b.bx * 8 + x, iy = b.by * 8 + y, iz = b.bz * 8 + z;
                                // Looking only in the positive direction of each axis visits an
                                // edge between two voxels once, so a crossing is not reported
                                // twice.
                                for (int a = 0; a < 3; ++a) {
                                    const int jx = ix + (a == 0), jy = iy + (a == 1), jz = iz + (a == 2);
                                    const Voxel* n = nullptr;
                                    const int lx = x + (a == 0), ly = y + (a == 1), lz = z + (a == 2);
                                    // A neighbour inside the same block is read directly; the hash
                                    // lookup is needed just at the block's upper faces.
                                    if (lx < kBlockSide && ly < kBlockSide && lz < kBlockSide)
                                        n = &b.v[lx + kBlockSide * (ly + kBlockSide * lz)];
                                    else
                                        n = voxelAt(jx, jy, jz);
                                    if (!n || n->weight < wmin)
                                        continue;
                                    const float s0 = v.sdf, s1 = n->sdf;
                                    // Zero counts as positive, so a crossing has exactly one
                                    // negative end and s0 - s1 below cannot be zero.
                                    if ((s0 >= 0.0f) == (s1 >= 0.0f) || std::fabs(s0 - s1) > maxJump)
                                        continue;
                                    // Linear zero crossing between the two voxels: 0.2 and -0.1
                                    // give 0.667, two thirds of the way to the neighbour.
                                    const float f = s0 / (s0 - s1);
                                    Pt pt;
                                    pt.p[0] = (ix + (a == 0 ? f : 0.0f)) * m_voxel;
                                    pt.p[1] = (iy + (a == 1 ? f : 0.0f)) * m_voxel;
                                    pt.p[2] = (iz + (a == 2 ? f : 0.0f)) * m_voxel;
                                    float g0[3] = {0, 0, 0}, g1[3] = {0, 0, 0};
                                    gradient(ix, iy, iz, g0);
                                    gradient(jx, jy, jz, g1);
                                    float len = 0.0f;
                                    for (int k = 0; k < 3; ++k) {
                                        pt.n[k] = (1 - f) * g0[k] + f * g1[k];
                                        len += pt.n[k] * pt.n[k];
                                    }
                                    if (len > 1e-20f) {
                                        len = 1.0f / std::sqrt(len);
                                        for (float& c : pt.n)
                                            c *= len;
                                    } else {
                                        pt.n[0] = pt.n[1] = pt.n[2] = 0.0f;
                                        // Without a usable gradient the normal follows the edge's
                                        // axis, towards the end with the larger distance.
                                        pt.n[a] = s1 > s0 ? 1.0f : -1.0f;
                                    }
                                    for (int k = 0; k < 3; ++k)
                                        pt.c[k] = std::uint8_t(std::lround((1 - f) * v.rgb[k] + f * n->rgb[k]));
                                    pt.c.a = 255;
                                    pts.push_back(pt);
                                }
                            }
                }
            }
        },
        1, threadCount);
    // out has not been touched so far, so an aborted extraction leaves it unchanged.
    if (aborted(abort))
        return false;

    std::size_t total = 0;
    for (const auto& p : parts)
        total += p.size();
    // Read before Resize, so that the new points are written behind those already in out.
    const int base = out.GetPointCount();
    out.ClearGrid();
    out.SetHasNormal(true);
    if (m_colour)
        out.SetHasColor(true);
    out.Resize(base + int(total));
    int i = base;
    for (const auto& part : parts)
        for (const Pt& p : part) {
            out.SetPointCoord(i, p.p[0], p.p[1], p.p[2]);
            out.SetPointNormal(i, DIZ::Vector3(p.n[0], p.n[1], p.n[2]));
            if (m_colour)
                out.SetPointColor(i, p.c);
            ++i;
        }
    return true;
}

} // namespace SLAM
} // namespace AS
