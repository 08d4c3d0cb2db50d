#pragma once

#include "PointThinning.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The 3-D view's rules as plain functions: sizes, tables and the small
// arithmetic of its camera, so that they are checked without a display.
namespace nl::view {

// What resizeGL hands the viewer for a widget at (x, y) of width x height
// logical pixels at a device pixel ratio: the window and main viewport in
// device pixels (truncated), the HUD projection (0, width, 0, height) and the
// view cube's square in the top-right corner.
struct ViewportLayout
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int cubeX = 0;
    int cubeY = 0;
    int cubeSide = 0;
};
ViewportLayout viewportLayout(int x, int y, int width, int height, double devicePixelRatio);

// Texel (row, column) of the 32 x 32 disc sprite, red, green, blue, alpha.
std::array<std::uint8_t, 4> discSpriteTexel(int row, int column);

// Palette entry 0..15 for a point quality against the quality maximum; a
// maximum not above 0 (or not a number) gives entry 0.
int qualityPaletteIndex(float quality, float maximum);
std::array<float, 4> qualityPaletteColour(int index);

// Eye distance that fits a sphere of the radius (at least 1) into a frustum
// whose narrower half view angle has the tangent given, with factor k.
float fitDistance(float radius, double tanHalfAngle, float k);

// What a drag step of the camera manipulator does, from the buttons and
// modifier keys (osgGA masks) of the previous event.
enum class DragAction { Nothing, Rotate, Pan, Base };
DragAction dragAction(unsigned buttonMask, unsigned modifierMask, bool toolMode);

// Live-scan follow: the distance after quantising to the step and limiting
// to the maximum (0 = none). A step not above 0 leaves the distance as it is,
// and a distance that would round down to 0 keeps one step.
float quantiseFollowDistance(float distance, int step, int maximum);
// The next follow distance: taken whole while the old one is below 10 or
// after a jump of more than half the new one, blended otherwise.
float nextFollowDistance(float previous, float distance, float blend);

// Orthographic wheel and pinch zoom: the box after one step, or false when
// the step would bring the right edge below 0.1. widen: the box grows.
struct OrthoBox
{
    double left, right, bottom, top;
};
bool orthoZoomStep(const OrthoBox& box, bool widen, OrthoBox& result);

// Live clouds drawn within a paint time: the even stride (every n-th point)
// for all live clouds, so that the live points drawn together with the
// other points (never thinned) take at most targetMs at the cost per point
// measured. The live clouds keep at least a quarter of that budget, however
// many other points there are. No cost measured (not above 0), no live
// point, or room for them all: 1.
int livePointStride(double msPerPoint, std::size_t livePoints, std::size_t otherPoints, double targetMs);
// The stride one live cloud of points is drawn at: the shared stride, but
// never so thin that the cloud keeps fewer than minPoints of its points (a
// smaller cloud keeps them all). However dear drawing is, a live scan stays
// visible and its paints keep being measured.
int liveCloudStride(int sharedStride, std::size_t points, std::size_t minPoints);
// thinnedPointIndex and thinnedPointCount: PointThinning.h (the selection
// tools below the view need them too).

} // namespace nl::view
