#pragma once

namespace sim {

// One marker as the scanner reports it (56 bytes, seven doubles in this
// order): centre x, y, z and unit normal x, y, z in depth-camera
// coordinates (mm), then the marker's diameter (mm).
struct MarkerRecord
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double nx = 0.0;
    double ny = 0.0;
    double nz = 0.0;
    double diameter = 0.0;
};

static_assert(sizeof(MarkerRecord) == 56, "marker records are seven doubles");

} // namespace sim
