#pragma once

// Inside the renderer: markers in a rendered view.

#include "Image.h"
#include "Marker.h"
#include "SurfaceSampler.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <cstdint>

namespace sim {
namespace detail {

// A marker seen from a view: centre and unit normal in camera coordinates,
// cosine of the angle between its normal and the direction to the camera.
struct MarkerInView
{
    DIZ::Vector3 centre;
    DIZ::Vector3 normal;
    double cosView = 0.0;
};

MarkerInView markerInView(const Marker& m, const DIZ::Matrix4x4& sceneToCamera);
// Whether the z-buffer at pixel (x, y) shows a surface nearer than depth by
// more than tolerance.
bool hiddenAt(const ViewContext& v, int x, int y, double depth, double tolerance);
// Draws the marker's disc (value bright) in its ring (value dark) into img
// (one value per channel), sampling 4 x 4 points per pixel and leaving out
// pixels where the z-buffer shows a nearer surface. Markers seen edge-on or
// from behind are not drawn.
void drawMarker(const ViewContext& v, const Marker& marker, const MarkerInView& m, const std::uint8_t* bright,
                const std::uint8_t* dark, Image<std::uint8_t>& img);

} // namespace detail
} // namespace sim
