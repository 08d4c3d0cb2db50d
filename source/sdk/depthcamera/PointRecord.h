#pragma once

namespace kx {

// One laser point of a point frame, 24 bytes, in camera coordinates (mm).
struct PointRecord
{
    double x, y, z;
};
static_assert(sizeof(PointRecord) == 24, "PointRecord is 24 bytes");

} // namespace kx
