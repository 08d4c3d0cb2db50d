#include "ModelProcess.h"

#include "ParallelFor.h"
#include "PointCloud.h"

#include <cmath>

namespace AS {

bool ModelProcess::ComputeNormalGrid(DIZ::PointCloud& cloud, int stride, bool towardsSensor)
{
    if (!cloud.HasGrid() || !cloud.CheckConsistency())
        return false;
    const int s = stride < 1 ? 1 : stride;
    const int w = cloud.GetGridWidth(), h = cloud.GetGridHeight();
    cloud.SetHasNormal(true);
    const float* xs = cloud.GetCoordXList()->data();
    const float* ys = cloud.GetCoordYList()->data();
    const float* zs = cloud.GetCoordZList()->data();
    float* nx = cloud.GetNormalXList()->data();
    float* ny = cloud.GetNormalYList()->data();
    float* nz = cloud.GetNormalZList()->data();

    auto point = [&](int c, int r, DIZ::Vector3& p) {
        if (c < 0 || r < 0 || c >= w || r >= h)
            return false;
        const std::size_t i = static_cast<std::size_t>(r) * w + c;
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]) || !std::isfinite(zs[i]))
            return false;
        p = DIZ::Vector3(xs[i], ys[i], zs[i]);
        return true;
    };

    DIZ::ParallelFor(
        0, h,
        [&](int first, int last) {
            for (int r = first; r < last; ++r) {
                for (int c = 0; c < w; ++c) {
                    const std::size_t i = static_cast<std::size_t>(r) * w + c;
                    nx[i] = ny[i] = nz[i] = 0.0f;
                    DIZ::Vector3 p;
                    if (!point(c, r, p))
                        continue;
                    const double maxJump = 0.1 * p.Length();
                    // Difference along one grid direction: central when both
                    // neighbours are usable, else one-sided.
                    auto diff = [&](int dc, int dr, DIZ::Vector3& d) {
                        DIZ::Vector3 a, b;
                        bool ha = point(c + dc, r + dr, a) && (a - p).Length() <= maxJump;
                        bool hb = point(c - dc, r - dr, b) && (b - p).Length() <= maxJump;
                        if (ha && hb)
                            d = a - b;
                        else if (ha)
                            d = a - p;
                        else if (hb)
                            d = p - b;
                        else
                            return false;
                        return true;
                    };
                    DIZ::Vector3 du, dv;
                    if (!diff(s, 0, du) || !diff(0, s, dv))
                        continue;
                    DIZ::Vector3 n = du.Cross(dv);
                    const double len = n.Length();
                    if (!(len > 0.0) || !std::isfinite(len))
                        continue;
                    n /= len;
                    if (towardsSensor && n.Dot(p) > 0.0)
                        n = -n;
                    nx[i] = static_cast<float>(n.x);
                    ny[i] = static_cast<float>(n.y);
                    nz[i] = static_cast<float>(n.z);
                }
            }
        },
        8);
    return true;
}

bool ModelProcess::GetGridCoords(const DIZ::PointCloud& cloud, const std::vector<int>& indices,
                                 std::vector<GridCoord>& coords)
{
    coords.clear();
    const int w = cloud.GetGridWidth();
    if (!cloud.HasGrid() || w <= 0 || indices.empty())
        return false;
    const int count = cloud.GetPointCount();
    std::vector<GridCoord> out;
    out.reserve(indices.size());
    for (int i : indices) {
        if (i < 0 || i >= count)
            return false;
        out.push_back(GridCoord{static_cast<std::uint32_t>(i % w), static_cast<std::uint32_t>(i / w)});
    }
    coords.swap(out);
    return true;
}

} // namespace AS
