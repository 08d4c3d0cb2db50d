/*
 * Tells which parts of a frame are usable, so that the fusion can choose between depth image,
 * colours and cloud. clear() leaves pose and intrinsics alone, yet hasDepth() fails afterwards
 * because the empty depth no longer matches their size.
 */
#include "FusionFrame.h"

#include <cmath>
#include <cstddef>

namespace AS {
namespace SLAM {

bool FusionFrame::hasDepth() const
{
    const auto& k = depthIntrinsics.K;
    // The size is multiplied as size_t, and only after both sides are known to be positive.
    return depthIntrinsics.width > 0 && depthIntrinsics.height > 0 &&
           depth.size() == std::size_t(depthIntrinsics.width) * depthIntrinsics.height && std::isfinite(depthScale) &&
           depthScale > 0.0f && std::isfinite(k(0, 0)) && std::isfinite(k(1, 1)) && k(0, 0) > 0.0 &&
           k(1, 1) > 0.0 && std::isfinite(k(0, 2)) && std::isfinite(k(1, 2));
}

bool FusionFrame::hasColour() const
{
    return colourWidth > 0 && colourHeight > 0 && (colourChannels == 3 || colourChannels == 4) &&
           colour.size() == std::size_t(colourWidth) * colourHeight * colourChannels && colourIntrinsics.width > 0 &&
           colourIntrinsics.height > 0;
}

bool FusionFrame::hasDepthColours() const
{
    return !depthColours.empty() && depthColours.size() == depth.size();
}

void FusionFrame::clear()
{
    depth.clear();
    colour.clear();
    depthColours.clear();
    colourWidth = colourHeight = 0;
    cloud.Clear();
}

} // namespace SLAM
} // namespace AS
