#pragma once

namespace nl {

// Mesh smoothing: weight of each vertex's own position against its
// neighbours', and the number of passes.
struct TriMeshSmoothParam
{
    double positionWeight = 0.0;
    int iterationCount = 0;
};

} // namespace nl
