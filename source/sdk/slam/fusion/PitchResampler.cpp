/*
 * Greedily thins a cloud through a hash grid whose cells are as wide as the radius. Selection
 * yields indices into the input cloud, and the copy step turns such a list into a new cloud, so
 * the cloud must stay unchanged between the two. Input order decides which points survive: earlier
 * ones win.
 */
#include "PitchResampler.h"

#include "PointCloud.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace AS {
namespace SLAM {

bool PitchResampler::select(const DIZ::PointCloud& cloud, double radius, std::vector<int>& kept,
                            const std::atomic<bool>* abort)
{
    kept.clear();
    // The negated comparison also rejects NaN. The list is already cleared, so a bad radius leaves
    // it empty.
    if (!(radius > 0.0) || !std::isfinite(radius))
        return false;
    const auto& xs = *cloud.GetCoordXList();
    const auto& ys = *cloud.GetCoordYList();
    const auto& zs = *cloud.GetCoordZList();
    const double inv = 1.0 / radius;
    const float r2 = float(radius * radius);
    constexpr int kBias = 1 << 20;
    // Packs 21 bits per axis, biased so that cell -1 becomes 1048575. Cells further out wrap and
    // may share a key, which only lengthens a chain because the distance test uses real
    // coordinates.
    const auto key = [](int x, int y, int z) {
        const auto c = [](int v) { return std::uint64_t(std::uint32_t(v + kBias) & 0x1FFFFFu); };
        return (c(x) << 42) | (c(y) << 21) | c(z);
    };
    // Cell -> first kept point in it; further kept points of the cell chain
    // through next.
    std::unordered_map<std::uint64_t, int> head;
    std::vector<int> next;
    head.reserve(std::size_t(cloud.GetPointCount() / 2 + 1));
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        // Polled every 65536 points, starting with the first; an abort leaves a partial list in
        // kept.
        if ((i & 0xFFFF) == 0 && abort && abort->load(std::memory_order_relaxed))
            return false;
        const float x = xs[i], y = ys[i], z = zs[i];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            continue;
        const int cx = int(std::floor(x * inv)), cy = int(std::floor(y * inv)), cz = int(std::floor(z * inv));
        bool free = true;
        // Cells are one radius wide, so any conflicting point lies within these 27.
        for (int dz = -1; dz <= 1 && free; ++dz)
            for (int dy = -1; dy <= 1 && free; ++dy)
                for (int dx = -1; dx <= 1 && free; ++dx) {
                    const auto it = head.find(key(cx + dx, cy + dy, cz + dz));
                    if (it == head.end())
                        continue;
                    for (int j = it->second; j >= 0; j = next[std::size_t(j)]) {
                        const int p = kept[std::size_t(j)];
                        const float ex = xs[p] - x, ey = ys[p] - y, ez = zs[p] - z;
                        // Strict: a point exactly at the radius stays, a duplicate goes.
                        if (ex * ex + ey * ey + ez * ez < r2) {
                            free = false;
                            break;
                        }
                    }
                }
        if (!free)
            continue;
        // Chains hold positions in kept, with -1 as the end. If a cell's head is 0 and kept has 5
        // entries, next[5] becomes 0 and the head 5; next and kept must grow together.
        auto& h = head.emplace(key(cx, cy, cz), -1).first->second;
        next.push_back(h);
        h = int(kept.size());
        kept.push_back(i);
    }
    return true;
}

void PitchResampler::copyPoints(const DIZ::PointCloud& in, const std::vector<int>& indices, DIZ::PointCloud& out)
{
    out = DIZ::PointCloud(in.HasNormal(), in.HasColor(), in.HasGrey(), false);
    out.Resize(int(indices.size()));
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const int i = indices[k];
        const int o = int(k);
        out.SetPointCoord(o, in.GetPointCoord(i));
        if (in.HasNormal())
            out.SetPointNormal(o, in.GetPointNormal(i));
        if (in.HasColor())
            out.SetPointColor(o, in.GetPointColor(i));
        if (in.HasGrey())
            out.SetPointGrey(o, in.GetPointGrey(i));
    }
}

} // namespace SLAM
} // namespace AS
