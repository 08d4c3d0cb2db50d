#pragma once

namespace nl {

// Point-cloud isolation detection: a point whose isolation value is below
// isolationRate counts as isolated; neighborCount neighbours per point and
// the largest normal angle (degrees) between connected neighbours.
struct IsolationParam
{
    float isolationRate = 0.0f;
    int neighborCount = 0;
    int angleDegree = 0;
};

} // namespace nl
