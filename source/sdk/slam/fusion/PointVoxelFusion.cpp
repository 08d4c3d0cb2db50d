/*
 * Accumulates weighted sums per voxel in a hash map and turns them into averaged points on demand.
 * addFrame moves a cloud's points into world space and adds position, normal, viewing direction
 * and colour to the cell that key selects; extract later divides those sums by the cell's weight
 * and filters cells by how many frames reached them. Both work on m_cells and on the flags that
 * remember whether some frame brought normals or colours. extract leaves the cells unchanged, so
 * more frames can be added after it.
 */
#include "PointVoxelFusion.h"

#include "PointCloud.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace AS {
namespace SLAM {

namespace {
constexpr int kKeyBias = 1 << 20;
}

PointVoxelFusion::PointVoxelFusion(float pitch, bool withColour) : m_pitch(pitch), m_colour(withColour) {}

std::uint64_t PointVoxelFusion::key(int x, int y, int z)
{
    // The bias makes negative indices non-negative before masking to 21 bits, so indices from
    // -2^20 to 2^20 - 1 map to distinct fields. The unpacking in extract must use the same bias
    // and shifts.
    const auto c = [](int v) { return std::uint64_t(std::uint32_t(v + kKeyBias) & 0x1FFFFFu); };
    return (c(x) << 42) | (c(y) << 21) | c(z);
}

void PointVoxelFusion::addFrame(const DIZ::PointCloud& cloud, const double m[16])
{
    const int frame = m_frames++;
    const bool hasN = cloud.HasNormal();
    const bool hasC = m_colour && cloud.HasColor();
    m_anyNormal = m_anyNormal || hasN;
    m_anyColour = m_anyColour || hasC;
    const auto& xs = *cloud.GetCoordXList();
    const auto& ys = *cloud.GetCoordYList();
    const auto& zs = *cloud.GetCoordZList();
    const double inv = 1.0 / m_pitch;
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        const double p[3] = {xs[i], ys[i], zs[i]};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            continue;
        double w[3], wn[3] = {0, 0, 0};
        float weight = 1.0f;
        for (int a = 0; a < 3; ++a)
            w[a] = m[4 * a] * p[0] + m[4 * a + 1] * p[1] + m[4 * a + 2] * p[2] + m[4 * a + 3];
        // Towards the sensor, which sits at the camera's origin.
        double view[3] = {m[3] - w[0], m[7] - w[1], m[11] - w[2]};
        const double vl = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
        for (double& a : view)
            a = vl > 0.0 ? a / vl : 0.0;
        if (hasN) {
            const DIZ::Vector3 n = cloud.GetPointNormal(i);
            const double pl = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // A zero normal, or a point at the sensor's origin, has no angle to measure; the
            // weight then stays 1 and the division is avoided.
            const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (pl > 0.0 && nl > 0.0)
                weight = float(std::max(0.1, std::fabs(n.x * p[0] + n.y * p[1] + n.z * p[2]) / (pl * nl)));
            for (int a = 0; a < 3; ++a)
                wn[a] = m[4 * a] * n.x + m[4 * a + 1] * n.y + m[4 * a + 2] * n.z;
        }
        // Adding 0.5 before floor picks the nearest cell centre, also for negative coordinates:
        // with pitch 2, x = 2.9 gives floor(1.95) = 1, and x = -1.1 gives floor(-0.05) = -1.
        Cell& c = m_cells[key(int(std::floor(w[0] * inv + 0.5)), int(std::floor(w[1] * inv + 0.5)),
                              int(std::floor(w[2] * inv + 0.5)))];
        for (int a = 0; a < 3; ++a) {
            c.s[a] += float(w[a]) * weight;
            c.n[a] += float(wn[a]) * weight;
            c.v[a] += float(view[a]) * weight;
        }
        if (hasC) {
            const DIZ::Color4 col = cloud.GetPointColor(i);
            c.c[0] += col.r * weight;
            c.c[1] += col.g * weight;
            c.c[2] += col.b * weight;
        }
        c.w += weight;
        // Counts a frame once per cell however many of its points land there. lastFrame starts at
        // -1 and frame numbers at 0, so the first frame is counted too.
        if (c.lastFrame != frame) {
            c.lastFrame = frame;
            ++c.frames;
        }
    }
}

bool PointVoxelFusion::extract(DIZ::PointCloud& out, int minFrames, double credibleRatio,
                               const std::atomic<bool>* abort, std::vector<DIZ::Vector3>* sight) const
{
    out.ClearGrid();
    if (m_anyNormal)
        out.SetHasNormal(true);
    if (m_anyColour)
        out.SetHasColor(true);
    std::vector<std::uint64_t> keys;
    keys.reserve(m_cells.size());
    for (const auto& kv : m_cells)
        keys.push_back(kv.first);
    std::sort(keys.begin(), keys.end());  // the same output order every time
    const auto unpack = [](std::uint64_t k, int v[3]) {
        v[0] = int((k >> 42) & 0x1FFFFF) - kKeyBias;
        v[1] = int((k >> 21) & 0x1FFFFF) - kKeyBias;
        v[2] = int(k & 0x1FFFFF) - kKeyBias;
    };
    std::size_t done = 0;
    for (const std::uint64_t k : keys) {
        // The flag is polled once per 65536 cells. Stopping here leaves the points appended so far
        // in out and sight.
        if ((++done & 0xFFFF) == 0 && abort && abort->load(std::memory_order_relaxed))
            return false;
        const Cell& c = m_cells.at(k);
        if (c.frames < std::max(1, minFrames) || c.w <= 0.0f)
            continue;
        if (credibleRatio > 0.0) {
            int v[3];
            unpack(k, v);
            double sum = 0.0;
            int occupied = 0;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const auto it = m_cells.find(key(v[0] + dx, v[1] + dy, v[2] + dz));
                        if (it != m_cells.end()) {
                            sum += it->second.frames;
                            ++occupied;
                        }
                    }
            // The cell finds itself at offset 0, so occupied is at least 1. With frame counts 2,
            // 10 and 12 the mean is 8: a ratio of 0.3 needs 2.4 frames and drops the cell with 2,
            // while 0.25 needs 2.0 and keeps it.
            if (c.frames < credibleRatio * sum / occupied)
                continue;
        }
        const float inv = 1.0f / c.w;
        DIZ::Vector3 n(c.n[0], c.n[1], c.n[2]);
        const double nl = n.Length();
        if (nl > 0.0)
            n = n * (1.0 / nl);
        if (sight) {
            DIZ::Vector3 v(c.v[0], c.v[1], c.v[2]);
            const double vl = v.Length();
            sight->push_back(vl > 0.0 ? v * (1.0 / vl) : DIZ::Vector3());
        }
        out.InsertPoint(DIZ::Vector3(c.s[0] * inv, c.s[1] * inv, c.s[2] * inv), n,
                        DIZ::Color4(std::uint8_t(std::lround(std::min(255.0f, c.c[0] * inv))),
                                    std::uint8_t(std::lround(std::min(255.0f, c.c[1] * inv))),
                                    std::uint8_t(std::lround(std::min(255.0f, c.c[2] * inv)))));
    }
    return true;
}

} // namespace SLAM
} // namespace AS
