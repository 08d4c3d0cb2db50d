#pragma once

#include "Vector2f.h"

#include <functional>
#include <vector>

namespace DIZ {
class TriMesh;
}

namespace AS {
namespace SLAM {

// A UV atlas of a triangle mesh, built without any outside library (the
// system's Open3D is built without its UV atlas):
// 1. each triangle is given the one of the six axis directions (+-x, +-y,
//    +-z) closest to its normal; two smoothing passes move a triangle to the
//    direction most of its edge neighbours have when its normal is not far
//    from it (removes speckles at 45 degree boundaries);
// 2. charts grow over shared edges among triangles of one direction; each
//    chart is the orthographic projection onto the plane across its
//    direction, so it is flat and without stretch beyond the angle between
//    normal and direction (at most about 55 degrees, typically much less).
//    A triangle whose projection would cover a cell of the chart already
//    covered (folds of the surface) starts a new chart instead, so charts
//    never overlap;
// 3. the charts' rectangles, each with `padding` texels of border on every
//    side, are packed in shelves into the square texture at one common
//    scale (texels per millimetre), the largest that fits.
// The result is one texture coordinate per triangle corner (entry
// 3 * t + corner) in [0, 1], with v running upwards (v = 0 is the bottom
// row of the image), as the model files store them. Degenerate triangles
// get valid, zero-area coordinates. Non-manifold meshes are fine.
class MeshUVAtlas
{
public:
    MeshUVAtlas() = delete;

    // Returns 0, or MeshTextureUtils::ErrorCode: EmptyMesh,
    // InvalidTextureSize (size outside 128 .. 16384),
    // ParameterizationFailed (the charts do not fit even at a tiny scale),
    // Aborted (shouldAbort returned true; it is asked often). cornerUv is
    // only written on success. chartCount, when given, receives the number
    // of charts.
    static int Build(const DIZ::TriMesh& mesh, int size, int padding, std::vector<DIZ::Vector2f>& cornerUv,
                     const std::function<bool()>& shouldAbort = {}, int* chartCount = nullptr);
};

} // namespace SLAM
} // namespace AS
