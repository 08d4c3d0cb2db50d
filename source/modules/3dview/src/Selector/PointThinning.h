#pragma once

#include <cstddef>

namespace nl::view {

// The point of a cloud of count points that a cloud thinned to the stride
// draws as its vertex i: one point of each run of stride points (run i),
// at a place within the run that varies from run to run, so that the
// points of a scanner's grid are not thinned to stripes. Stride 1: point i.
std::size_t thinnedPointIndex(std::size_t vertex, int stride, std::size_t count);
// Vertices of a cloud of count points thinned to the stride.
std::size_t thinnedPointCount(int stride, std::size_t count);

} // namespace nl::view
