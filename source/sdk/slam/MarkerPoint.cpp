/*
 * Moves a marker's centre and normal through a matrix, rounding to float only when storing, and
 * copies the centres or normals of a marker list into a separate vector, index for index.
 */
#include "MarkerPoint.h"

#include <cmath>

namespace AS {

void MarkerPoint::transform(const DIZ::Matrix4x4& matrix)
{
    const DIZ::Vector3 p = matrix.TransformPoint(position());
    x = static_cast<float>(p.x);
    y = static_cast<float>(p.y);
    z = static_cast<float>(p.z);
    DIZ::Vector3 n = matrix.TransformNormal(normal());
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero, infinite or NaN length cannot be divided by, so such a normal becomes zero; (0, 0,
    // 2) has length 2 and becomes (0, 0, 1).
    if (length > 0.0 && std::isfinite(length)) {
        n = {n.x / length, n.y / length, n.z / length};
    } else {
        n = {0.0, 0.0, 0.0};
    }
    nx = static_cast<float>(n.x);
    ny = static_cast<float>(n.y);
    nz = static_cast<float>(n.z);
}

void MarkerPoint::GetPointList(const std::vector<MarkerPoint>& markers, std::vector<DIZ::Vector3>& out)
{
    out.clear();
    out.reserve(markers.size());
    for (const MarkerPoint& m : markers) {
        out.push_back(m.position());
    }
}

void MarkerPoint::GetNormalList(const std::vector<MarkerPoint>& markers, std::vector<DIZ::Vector3>& out)
{
    out.clear();
    out.reserve(markers.size());
    for (const MarkerPoint& m : markers) {
        out.push_back(m.normal());
    }
}

} // namespace AS
