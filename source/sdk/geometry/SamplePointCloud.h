#pragma once

#include <vector>

namespace DIZ {

class PointCloud;
class PointCloudInfo;

// Point-cloud sampling: each operation gives the indices of the points to
// keep (ascending, each once), for KeepPointCloudElements or for building a
// new cloud. Invalid grid points (NaN coordinates) are never kept.
//
// Results: 0, or ErrorCode::InvalidArgument (bad pitch, negative target or
// a target above the number of valid points, unknown mode),
// ErrorCode::EmptyInput (no valid point), ErrorCode::InconsistentData (the
// cloud's attribute lists differ in length). kept is cleared first in every
// case.
//
// All operations are deterministic: the same cloud gives the same indices.
// They run on the library's thread count and report progress through
// SetApiProgress.
class SamplePointCloud final
{
public:
    // Sampling modes of Sample: 0 spatially uniform, 1 geometry-aware.
    enum Mode
    {
        Uniform = 0,
        Geometry = 1
    };

    SamplePointCloud() = delete;

    // One point per occupied cubic cell of edge pitch (cells aligned to the
    // lower corner of the bounding box): the point nearest the cell centre,
    // the lower index on a tie. pitch must be finite and above 0.
    static int GridSample(const PointCloud& cloud, double pitch, std::vector<int>& kept);

    // Exactly targetCount points (0 <= targetCount <= valid points), spread
    // evenly over the surface (blue noise) by weighted sample elimination:
    // of the candidates (all valid points, or five times the target chosen
    // at random when there are more), the one with the most and closest
    // neighbours is removed, again and again, until targetCount are left.
    static int UniformSample(const PointCloud& cloud, int targetCount, std::vector<int>& kept);

    // Exactly targetCount points, denser where the surface bends: half of
    // the target (rounded up) is spread evenly as by UniformSample (so that
    // flat areas stay covered), the other half is drawn among the remaining
    // points with a weight that grows with the local surface variation (PCA
    // of the k nearest neighbours, k = 16). info, when given, supplies (or
    // receives) the neighbour lists; null builds a temporary one.
    static int GeometrySample(const PointCloud& cloud, int targetCount, std::vector<int>& kept,
                              PointCloudInfo* info = nullptr);

    // UniformSample (mode 0) or GeometrySample (mode 1).
    static int Sample(const PointCloud& cloud, int targetCount, int mode, std::vector<int>& kept);
    // The same, writing a new cloud: out is replaced by the kept points with
    // every attribute of the input (grey values too); it has no grid.
    static int Sample(const PointCloud& cloud, int targetCount, int mode, PointCloud& out);
};

} // namespace DIZ
