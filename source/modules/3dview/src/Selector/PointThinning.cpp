#include "PointThinning.h"

#include <algorithm>
#include <cstdint>

namespace nl::view {

std::size_t thinnedPointIndex(std::size_t vertex, int stride, std::size_t count)
{
    const auto k = static_cast<std::size_t>(std::max(stride, 1));
    if (k == 1) {
        return vertex;
    }
    const std::size_t first = vertex * k;
    const std::size_t run = std::min(k, count > first ? count - first : 1);
    // A multiplicative hash of the run's number picks the place in it.
    const std::uint32_t mixed = static_cast<std::uint32_t>(vertex) * 2654435761u;
    return first + (mixed >> 8) % run;
}

std::size_t thinnedPointCount(int stride, std::size_t count)
{
    const auto k = static_cast<std::size_t>(std::max(stride, 1));
    return (count + k - 1) / k;
}

} // namespace nl::view
