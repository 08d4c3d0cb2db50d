#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The arithmetic of the view's helpers (light, view cube, centre ball) as
// plain functions, checked without a display.
namespace nl::view {

using Vec3 = std::array<float, 3>;

// The light point for the control's fractions w (0 left, 1 right) and h
// (0 top, 1 bottom): on the half of the sphere around the model centre p
// (eye coordinates) of radius |p| that faces the viewer. Radicands that
// rounding drives below 0 count as 0, so the point stays finite.
Vec3 lightPoint(const Vec3& modelCentreInEye, float w, float h);

// GL window pixel (origin bottom left) of the light control for the pair,
// in a viewport of width x height, with the control area's right inset in
// widget pixels and the GL-to-widget pixel scale.
struct WindowPoint
{
    int x = 0;
    int y = 0;
};
WindowPoint lightControlPoint(double width, double height, int rightInset, float pixelScale, float w, float h);

// The centre ball's square in the middle of a viewport of width x height:
// its viewport, the half span of its orthographic projection and the radius
// of its circles.
struct CentreBallLayout
{
    int x = 0;
    int y = 0;
    int side = 0;
    double halfSpan = 0.0;
    float radius = 0.0f;
};
CentreBallLayout centreBallLayout(double width, double height);

// The view cube's face turn: first a1 about X, then a3 about Z (radians).
// False for an index outside 0..5.
struct FaceTurn
{
    double aboutX = 0.0;
    double aboutZ = 0.0;
};
bool cubeFaceTurn(int face, FaceTurn& turn);

// Ground grid. The grid unit for the larger X or Y extent of the anchor
// box: a power of ten, 1 below 21, 10 below 210, ... (64 bits, so that huge
// boxes do not wrap; sizes that are not numbers give 1).
std::int64_t gridScale(double size);
// The eye's ground coordinate truncated toward zero, held inside the range
// in which the grid's integer arithmetic cannot overflow.
std::int64_t gridEyeCoordinate(double eye);
// The line indices of one grid level along one direction (line at index i
// lies at i * spacing from the offset): the window of 2000 * scale around
// the eye, without index 0 (the axis line) and, below the coarsest level
// (spacing 100 * scale), without the multiples of 10 that a coarser level
// draws.
std::vector<std::int64_t> gridLineIndices(double eye, std::int64_t spacing, std::int64_t scale);

} // namespace nl::view
