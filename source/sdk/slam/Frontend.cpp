#include "Frontend.h"

#include "PointCloud.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace AS {
namespace SLAM {

int Frontend::DeleteIsolation(DIZ::PointCloud& cloud, double ratio, std::vector<int>* removed)
{
    if (removed)
        removed->clear();
    if (!cloud.HasGrid() || !cloud.CheckConsistency() || !(ratio > 0.0) || !std::isfinite(ratio))
        return 0;
    const int w = cloud.GetGridWidth(), h = cloud.GetGridHeight();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    const float* xs = cloud.GetCoordXList()->data();
    const float* ys = cloud.GetCoordYList()->data();
    const float* zs = cloud.GetCoordZList()->data();

    std::vector<char> valid(n, 0);
    std::vector<float> range(n, 0.0f);
    std::size_t validCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isfinite(xs[i]) && std::isfinite(ys[i]) && std::isfinite(zs[i])) {
            valid[i] = 1;
            range[i] = std::sqrt(xs[i] * xs[i] + ys[i] * ys[i] + zs[i] * zs[i]);
            ++validCount;
        }
    }
    if (validCount == 0)
        return 0;
    const double minSize = ratio * static_cast<double>(validCount);

    auto linked = [&](std::size_t a, std::size_t b) {
        const double dx = xs[a] - xs[b], dy = ys[a] - ys[b], dz = zs[a] - zs[b];
        const double limit = kIslandJumpMm + kIslandJumpRatio * std::fmin(range[a], range[b]);
        return dx * dx + dy * dy + dz * dz <= limit * limit;
    };

    // Flood fill with an explicit stack; label 0 = not visited.
    std::vector<int> label(n, 0);
    std::vector<std::size_t> stack, piece;
    std::vector<int> out;
    int next = 0;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (!valid[seed] || label[seed] != 0)
            continue;
        ++next;
        piece.clear();
        stack.push_back(seed);
        label[seed] = next;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            piece.push_back(i);
            const int c = static_cast<int>(i % w), r = static_cast<int>(i / w);
            const std::size_t nb[4] = {c > 0 ? i - 1 : n, c + 1 < w ? i + 1 : n, r > 0 ? i - w : n,
                                       r + 1 < h ? i + w : n};
            for (std::size_t j : nb) {
                if (j < n && valid[j] && label[j] == 0 && linked(i, j)) {
                    label[j] = next;
                    stack.push_back(j);
                }
            }
        }
        if (static_cast<double>(piece.size()) < minSize)
            out.insert(out.end(), piece.begin(), piece.end());
    }
    for (int i : out)
        cloud.SetPointInvalid(i);
    if (removed) {
        std::sort(out.begin(), out.end());
        removed->swap(out);
    }
    return static_cast<int>(removed ? removed->size() : out.size());
}

} // namespace SLAM
} // namespace AS
