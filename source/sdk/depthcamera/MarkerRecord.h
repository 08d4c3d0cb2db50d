#pragma once

namespace kx {

// One marker seen in a frame, 56 bytes, in camera coordinates (mm).
struct MarkerRecord
{
    double x, y, z;     // centre
    double nx, ny, nz;  // unit normal of the marker, towards the camera
    double diameter;    // mm; negative when the marker could not be measured
};
static_assert(sizeof(MarkerRecord) == 56, "MarkerRecord is 56 bytes");

} // namespace kx
