#pragma once

namespace nl {

// Point-cloud smoothing. lambda is carried for the callers' records; the
// smoothing itself uses the neighbour and iteration counts.
struct PointCloudSmoothParam
{
    int neighborCount = 0;
    int iterationCount = 0;
    float lambda = 0.0f;
};

} // namespace nl
