#pragma once

#include "KdTree.h"
#include "Matrix4x4.h"
#include "Vector3f.h"

#include <string>
#include <vector>

// The error figures of the benchmark, computed the same way as in
// open3d_pipeline.py so that both pipelines are judged alike.
//
// Pose error of frame i: translation |t_est - t_true| (mm) and rotation
// angle of R_est^T R_true (degrees), camera-to-world poses; the estimated
// path starts from the true pose of frame 0.
// Surface error of a reconstructed point p: |n_q . (p - q)| with q the
// nearest point of the ground-truth surface sample and n_q its normal
// (point-to-plane, free of the sample's spacing); the plain distance |p - q|
// is reported beside it.
class SlamCompareMetrics
{
public:
    struct PoseError
    {
        int frames = 0;
        double meanMm = 0.0;
        double maxMm = 0.0;
        double meanDeg = 0.0;
        double maxDeg = 0.0;
    };
    struct SurfaceError
    {
        int points = 0;
        double meanMm = 0.0;       // point-to-plane
        double p95Mm = 0.0;        // point-to-plane
        double meanPointMm = 0.0;  // point-to-point
    };

    // Over the first min(estimated, truth) frames.
    static PoseError poseError(const std::vector<DIZ::Matrix4x4>& estimated, const std::vector<DIZ::Matrix4x4>& truth);

    // Loads surface.ply of a dataset folder (the layout SlamCompareDataset
    // writes); false with the reason on a missing or malformed file.
    bool loadSurface(const std::string& folder, std::string* error = nullptr);
    void setSurface(std::vector<DIZ::Vector3f> points, std::vector<DIZ::Vector3f> normals);
    // Error of points in scene coordinates (mm); non-finite points are
    // skipped.
    SurfaceError surfaceError(const std::vector<DIZ::Vector3f>& points) const;

private:
    std::vector<DIZ::Vector3f> m_points;
    std::vector<DIZ::Vector3f> m_normals;
    DIZ::KdTree m_tree;
};
