#pragma once

#include <vector>

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// Per-frame clean-up of the tracking front end.
class Frontend
{
public:
    Frontend() = delete;

    // Removes speckle islands from an organised cloud: valid points are
    // grouped into connected pieces over the 4-neighbourhood of the grid,
    // two neighbours belonging together when they are closer than
    // kIslandJumpMm plus kIslandJumpRatio of the nearer one's distance
    // from the sensor. Pieces with fewer than ratio x (valid point count)
    // points become invalid (NaN; the grid stays). The indices made invalid
    // go to removed when given (ascending). Returns their number; 0, with
    // nothing changed, for a cloud without a grid, an inconsistent cloud or
    // a ratio that is not positive and finite.
    static int DeleteIsolation(DIZ::PointCloud& cloud, double ratio, std::vector<int>* removed);

    static constexpr double kIslandJumpMm = 1.0;
    static constexpr double kIslandJumpRatio = 0.02;
};

} // namespace SLAM
} // namespace AS
