#pragma once

namespace DIZ {

class PointCloud;
class PointCloudInfo;

// Point spacing ("density" in the library's wording: a length, not a count
// per area) of a point cloud.
//
// Results: 0, or ErrorCode::InvalidArgument (k < 1, sampleCount < 1),
// ErrorCode::EmptyInput (fewer than two valid points),
// ErrorCode::InconsistentData. density is set to 0 on failure.
class PointCloudDensity final
{
public:
    PointCloudDensity() = delete;

    // The mean, over all valid points, of the mean distance from a point to
    // its k nearest other points (k = 5 gives the point pitch the user
    // sees). info: when it is valid for the cloud with at least k
    // neighbours its lists are used; otherwise, when given, it is rebuilt
    // with k; null uses a temporary query.
    static int CalcDensity(const PointCloud& cloud, PointCloudInfo* info, double& density, int k = 5);

    // Quick estimate of the same value from sampleCount points taken evenly
    // through the point order (all points when the cloud has fewer). info
    // is used for the searches when it is valid for the cloud; otherwise a
    // tree is built over the cloud.
    static int CalcDensityQuick(const PointCloud& cloud, const PointCloudInfo* info, double& density, int k = 4,
                                int sampleCount = 100);
};

} // namespace DIZ
