/*
 * Derives the normals of an organised cloud from neighbouring grid cells and converts point
 * indices to grid positions. Both rely on row-major order: the point at row r and column c has
 * index r * width + c. In the normal pass each chunk of rows reads the shared coordinates but
 * writes normals only for its own rows, so no lock is needed. A point whose normal cannot be
 * derived is written as zero, so no old value survives.
 */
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
    // Normals are switched on before the list pointers are taken, since a list that is resized
    // later may move its storage.
    cloud.SetHasNormal(true);
    const float* xs = cloud.GetCoordXList()->data();
    const float* ys = cloud.GetCoordYList()->data();
    const float* zs = cloud.GetCoordZList()->data();
    float* nx = cloud.GetNormalXList()->data();
    float* ny = cloud.GetNormalYList()->data();
    float* nz = cloud.GetNormalZList()->data();

    // Everything below works on the float lists directly and in double
    // precision, exactly as Vector3 arithmetic would, so the results do not
    // depend on how the loop is split.
    DIZ::ParallelFor(
        0, h,
        [&](int first, int last) {
            for (int r = first; r < last; ++r) {
                const std::size_t row = static_cast<std::size_t>(r) * w;
                // Up means the higher row index. With h = 5 and s = 2, row 3 has no upper
                // neighbour (5 < 5 fails) but has a lower one at row 1.
                const bool hasUp = r + s < h, hasDown = r - s >= 0;
                for (int c = 0; c < w; ++c) {
                    const std::size_t i = row + c;
                    const float fx = xs[i], fy = ys[i], fz = zs[i];
                    if (!std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(fz)) {
                        nx[i] = ny[i] = nz[i] = 0.0f;
                        continue;
                    }
                    const double px = fx, py = fy, pz = fz;
                    // The limit grows with distance: a point at (0, 0, 1000) accepts neighbours
                    // within 100, so one at (0, 0, 1150) is taken as another surface. For a point
                    // at the origin the limit is 0, and the normal ends up zero.
                    const double maxJump = 0.1 * std::sqrt(px * px + py * py + pz * pz);
                    // Neighbour j if it is a point close enough to p.
                    auto near = [&](bool inside, std::size_t j, double& qx, double& qy, double& qz) {
                        // Tested before j is used: the caller computes i - s and i - off even at
                        // the grid's edge, where the unsigned index can wrap round or land in
                        // another row.
                        if (!inside)
                            return false;
                        const float ax = xs[j], ay = ys[j], az = zs[j];
                        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(az))
                            return false;
                        qx = ax;
                        qy = ay;
                        qz = az;
                        const double dx = qx - px, dy = qy - py, dz = qz - pz;
                        return std::sqrt(dx * dx + dy * dy + dz * dz) <= maxJump;
                    };
                    // Difference along one grid direction: central when both
                    // neighbours are usable, else one-sided.
                    auto diff = [&](bool insideA, std::size_t ia, bool insideB, std::size_t ib, double d[3]) {
                        double a[3] = {}, b[3] = {};
                        const bool ha = near(insideA, ia, a[0], a[1], a[2]);
                        const bool hb = near(insideB, ib, b[0], b[1], b[2]);
                        // All three forms run from the lower grid index to the higher one, which
                        // keeps the cross product's orientation the same at edges and gaps. A
                        // central difference spans twice the distance, but only its direction
                        // matters after normalising.
                        if (ha && hb) {
                            d[0] = a[0] - b[0];
                            d[1] = a[1] - b[1];
                            d[2] = a[2] - b[2];
                        } else if (ha) {
                            d[0] = a[0] - px;
                            d[1] = a[1] - py;
                            d[2] = a[2] - pz;
                        } else if (hb) {
                            d[0] = px - b[0];
                            d[1] = py - b[1];
                            d[2] = pz - b[2];
                        } else {
                            return false;
                        }
                        return true;
                    };
                    double du[3], dv[3];
                    const std::size_t off = static_cast<std::size_t>(s) * w;
                    // Both directions are needed for a cross product. If the first fails, the
                    // second is not evaluated and dv stays unset, so the point must be left here.
                    if (!diff(c + s < w, i + s, c - s >= 0, i - s, du) ||
                        !diff(hasUp, i + off, hasDown, i - off, dv)) {
                        nx[i] = ny[i] = nz[i] = 0.0f;
                        continue;
                    }
                    double n0 = du[1] * dv[2] - du[2] * dv[1];
                    double n1 = du[2] * dv[0] - du[0] * dv[2];
                    double n2 = du[0] * dv[1] - du[1] * dv[0];
                    const double len = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
                    // Parallel or zero differences give length 0. The negated comparison also
                    // catches NaN, which a plain len <= 0.0 would let through.
                    if (!(len > 0.0) || !std::isfinite(len)) {
                        nx[i] = ny[i] = nz[i] = 0.0f;
                        continue;
                    }
                    n0 /= len;
                    n1 /= len;
                    n2 /= len;
                    // The sensor is at the origin, so p is also the viewing direction and a
                    // positive dot product means the normal points away. At p = (0, 0, 5), a
                    // normal of (0, 0, 1) gives 5 and is flipped to (0, 0, -1).
                    if (towardsSensor && n0 * px + n1 * py + n2 * pz > 0.0) {
                        n0 = -n0;
                        n1 = -n1;
                        n2 = -n2;
                    }
                    nx[i] = static_cast<float>(n0);
                    ny[i] = static_cast<float>(n1);
                    nz[i] = static_cast<float>(n2);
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
    // The width test also protects the division and remainder below from a zero divisor.
    if (!cloud.HasGrid() || w <= 0 || indices.empty())
        return false;
    const int count = cloud.GetPointCount();
    // Results are gathered in a local list and swapped in only at the end, so a bad index halfway
    // leaves coords empty rather than partly filled.
    std::vector<GridCoord> out;
    out.reserve(indices.size());
    for (int i : indices) {
        if (i < 0 || i >= count)
            return false;
        // With w = 640, index 1285 gives column 1285 % 640 = 5 and row 1285 / 640 = 2. The range
        // check above keeps negative values out of the unsigned casts.
        out.push_back(GridCoord{static_cast<std::uint32_t>(i % w), static_cast<std::uint32_t>(i / w)});
    }
    coords.swap(out);
    return true;
}

} // namespace AS
