#pragma once

#include "Vector2f.h"

#include <functional>
#include <vector>

namespace DIZ {
class ImageInfo;
class TriMesh;
} // namespace DIZ

namespace AS {
namespace SLAM {

class TextureViewSource;

// Paints the texture image of a mesh whose triangle corners carry texture
// coordinates (entry 3 * t + corner, v upwards, as MeshUVAtlas makes them).
//
// From colour views (paintFromViews), in two passes over the views, one view
// in memory at a time:
// 1. view choice: every view is drawn into a z-buffer (ViewDepthBuffer);
//    each triangle scores each view by visibility (share of four points of
//    the triangle that are the nearest surface in the view and inside the
//    image), angle (cos^2 between the normal and the direction to the camera;
//    views beyond about 81 degrees are not used) and resolution (pixels per
//    millimetre). A triangle keeps up to four views scoring at least 30 % of
//    its best one, with weights (score / best)^2.
// 2. seam blending: the weights are averaged at the vertices (over the
//    triangles around each vertex; up to six views a vertex), and every
//    texel blends the views with the weights interpolated from its
//    triangle's corners, times the texel's own visibility in the view and
//    the triangle's cos^2 in that view. The weights therefore change
//    smoothly across triangles, charts and view changes: no hard seams.
// Texels are the texel centres inside a triangle and those within one texel
// of it (taken at the nearest point of the triangle), so chart borders are
// painted from the surface. Unpainted texels (gutter between charts, the
// background, parts no view sees) are then filled: three rounds of growing
// painted colour into neighbouring texels, then a pull-push fill of the
// rest from coarser averages, so that filtering and mip-mapping never mix
// in foreign colours.
//
// By vertex colour (bakeVertexColors): every texel takes the colour
// interpolated from its triangle's vertex colours; the same fill follows.
//
// Both run on up to Options::threads threads, report progress 0..1 in
// order and ask shouldAbort often (an abort leaves the image unchanged).
// They return 0 or a MeshTextureUtils::ErrorCode; the image (size x size,
// three channels RGB, row 0 = top = v 1) is written only on success.
class MeshTexturePainter
{
public:
    struct Options
    {
        int size = 2048;
        int threads = 0;  // 0: the geometry library's thread count
        std::function<bool()> shouldAbort;
        std::function<void(double)> progress;
    };

    MeshTexturePainter() = delete;

    static int paintFromViews(const DIZ::TriMesh& mesh, const std::vector<DIZ::Vector2f>& cornerUv,
                              const TextureViewSource& views, const Options& options, DIZ::ImageInfo& image);
    static int bakeVertexColors(const DIZ::TriMesh& mesh, const std::vector<DIZ::Vector2f>& cornerUv,
                                const Options& options, DIZ::ImageInfo& image);
};

} // namespace SLAM
} // namespace AS
