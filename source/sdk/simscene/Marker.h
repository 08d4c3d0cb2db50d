#pragma once

#include "Vector3.h"

namespace sim {

// A round retro-reflective marker stuck on the scene's surface: centre and
// unit normal in scene coordinates, radius of the reflective disc (mm).
// The disc sits in a dark ring out to ringScale times the radius.
struct Marker
{
    DIZ::Vector3 position;
    DIZ::Vector3 normal{0.0, 0.0, 1.0};
    double radius = 2.5;
    double ringScale = 1.6;
};

} // namespace sim
