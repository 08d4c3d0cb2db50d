/*
 * Sorts loose sensor points into an image-shaped grid and gives points without a normal one that
 * faces the sensor. Project() works in two passes: the first finds the index of the nearest point
 * for each cell, the second copies the winners' original coordinates into a fresh cloud. Both
 * methods are static and keep no state between calls.
 */
#include "PointFrameGrid.h"

#include "PointCloud.h"

#include <cmath>
#include <limits>

namespace AS {
namespace SLAM {

bool PointFrameGrid::Project(const std::vector<float>& points, const CameraParams::Intrinsics& camera, int strideU,
                             int strideV, float depthNear, float depthFar, DIZ::PointCloud& out)
{
    const double fx = camera.K(0, 0);
    const double fy = camera.K(1, 1);
    const double cx = camera.K(0, 2);
    const double cy = camera.K(1, 2);
    // Written as !(f > 0) so that a NaN focal length is refused too.
    if (camera.width == 0 || camera.height == 0 || !(fx > 0.0) || !(fy > 0.0) || points.size() % 3 != 0)
        return false;
    const int su = strideU < 1 ? 1 : strideU;
    const int sv = strideV < 1 ? 1 : strideV;
    // Rounds up so that the last partial stride gets a cell: width 641 with stride 2 gives 321
    // columns, and pixel column 640 falls into column 320.
    const int gw = (camera.width + su - 1) / su;
    const int gh = (camera.height + sv - 1) / sv;
    const std::size_t cells = static_cast<std::size_t>(gw) * gh;

    std::vector<int> owner(cells, -1);
    std::vector<float> bestZ(cells, std::numeric_limits<float>::infinity());
    const std::size_t n = points.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = points[3 * i];
        const float y = points[3 * i + 1];
        const float z = points[3 * i + 2];
        // Tested before the projection, which divides by z.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || z <= 0.0f || z < depthNear ||
            z > depthFar)
            continue;
        const double u = fx * x / z + cx;
        const double v = fy * y / z + cy;
        // Pixel centres lie on whole coordinates: u = -0.4 still belongs to column 0, while u =
        // width - 0.5 rounds to width and is dropped.
        const long col = std::lround(u);
        const long row = std::lround(v);
        if (col < 0 || row < 0 || col >= camera.width || row >= camera.height)
            continue;
        const std::size_t cell = static_cast<std::size_t>(row / sv) * gw + static_cast<std::size_t>(col / su);
        // At equal depth the point that comes first in the list keeps the cell.
        if (z < bestZ[cell]) {
            bestZ[cell] = z;
            owner[cell] = static_cast<int>(i);
        }
    }

    DIZ::PointCloud cloud;
    cloud.SetGrid(gw, gh);  // every cell invalid
    for (std::size_t c = 0; c < cells; ++c) {
        const int i = owner[c];
        if (i >= 0)
            cloud.SetPointCoord(static_cast<int>(c), points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    }
    out.Swap(cloud);
    return true;
}

void PointFrameGrid::FillSightNormals(DIZ::PointCloud& cloud)
{
    // The normal lists are written in place below, so they have to be there before they are
    // fetched.
    if (!cloud.HasNormal())
        cloud.SetHasNormal(true);
    const int n = cloud.GetPointCount();
    const std::vector<float>& xs = *cloud.GetCoordXList();
    const std::vector<float>& ys = *cloud.GetCoordYList();
    const std::vector<float>& zs = *cloud.GetCoordZList();
    std::vector<float>& nx = *cloud.GetNormalXList();
    std::vector<float>& ny = *cloud.GetNormalYList();
    std::vector<float>& nz = *cloud.GetNormalZList();
    for (int i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // Three zeros stand for a missing normal; any other value, NaN included, is left as it is.
        if (nx[k] != 0.0f || ny[k] != 0.0f || nz[k] != 0.0f)
            continue;
        const float x = xs[k], y = ys[k], z = zs[k];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            continue;
        const float length = std::sqrt(x * x + y * y + z * z);
        // A point at the sensor's origin has no direction and keeps its zero normal. For (0, 3, 4)
        // the length is 5 and the normal becomes (0, -0.6, -0.8).
        if (!(length > 0.0f))
            continue;
        nx[k] = -x / length;
        ny[k] = -y / length;
        nz[k] = -z / length;
    }
}

} // namespace SLAM
} // namespace AS
