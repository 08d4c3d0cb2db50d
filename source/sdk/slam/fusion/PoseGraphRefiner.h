#pragma once

#include "Matrix4x4.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace DIZ {
class PointCloud;
}

namespace AS {
namespace SLAM {

// Global pose refinement of a sequence of frames: each frame's cloud is
// thinned to sampleVoxel, neighbouring frames (i and i + 1 .. i + neighbours)
// are aligned by point-to-plane ICP (Open3D) starting from their current
// relative pose, each alignment weighted by its information matrix, and the
// poses are adjusted together over this pose graph by Levenberg-Marquardt
// (own dense solver, the first frame held fixed; meant for up to a few
// hundred key frames). An alignment that fits less than minFitness of the
// points keeps the current relative pose as its edge (consecutive frames)
// or adds no edge (the others).
class PoseGraphRefiner
{
public:
    struct Settings
    {
        double sampleVoxel = 2.0;      // millimetres
        double maxDistance = 3.0;      // ICP correspondence distance (mm)
        int neighbours = 2;
        int iterations = 30;
        double minFitness = 0.3;
    };

    explicit PoseGraphRefiner(const Settings& settings);
    ~PoseGraphRefiner();
    PoseGraphRefiner(const PoseGraphRefiner&) = delete;
    PoseGraphRefiner& operator=(const PoseGraphRefiner&) = delete;

    // Adds a frame: its cloud in sensor coordinates (valid points used,
    // normals estimated when it has none) and its camera-to-world pose.
    void addFrame(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose);
    int frameCount() const;

    // Refines the poses (in the order of addFrame) into poses. progress,
    // when given, gets the share done (0..1). False, poses untouched, when
    // aborted, with fewer than two frames or when the optimisation fails.
    bool run(std::vector<DIZ::Matrix4x4>& poses, const std::atomic<bool>* abort,
             const std::function<void(double)>& progress);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace SLAM
} // namespace AS
