#pragma once

#include <atomic>
#include <vector>

namespace DIZ {
class PointCloud;
}

namespace AS {
namespace SLAM {

// Thins a dense surface sample to an even spacing: the points are visited
// in their order and a point is kept when no kept point lies within radius
// of it (greedy Poisson-disk selection). The kept points are at least
// radius apart and every dropped point has a kept one within radius, so the
// mean nearest-neighbour distance comes out a little above radius (about
// 1.1 x radius on a dense surface sample).
class PitchResampler
{
public:
    PitchResampler() = delete;

    // Indices of the kept points (ascending). Invalid (non-finite) points
    // are never kept. False when aborted or radius is not positive.
    static bool select(const DIZ::PointCloud& cloud, double radius, std::vector<int>& kept,
                       const std::atomic<bool>* abort);

    // out = the listed points of in with all their attributes (no grid).
    // in and out must be different objects.
    static void copyPoints(const DIZ::PointCloud& in, const std::vector<int>& indices, DIZ::PointCloud& out);
};

} // namespace SLAM
} // namespace AS
