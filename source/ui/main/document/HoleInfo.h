#pragma once

#include <vector>

// A document's hole list and its cached measures, passed whole to the hole
// detection. A pitch or level that is not above 0 is not computed yet.
struct HoleInfo
{
    std::vector<std::vector<int>> holes; // one vertex-id loop per hole
    bool holesDirty = true;              // cleared by a successful detection
    double pointPitch = -1.0;
    double meshingLevel = -1.0;
};
