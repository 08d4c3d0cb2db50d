#pragma once

namespace DIZ {
class PointCloud;
class PointCloudInfo;
} // namespace DIZ

namespace AS {

// Geometric measures of the tracking library.
class Geometry
{
public:
    Geometry() = delete;

    // Quick point pitch: the mean distance to the k nearest neighbours over
    // sampleCount points taken evenly through the cloud
    // (DIZ::PointCloudDensity::CalcDensityQuick; info used when it fits the
    // cloud). 0 when it cannot be computed (fewer than two valid points, a
    // bad count).
    static double CalcDensityQuick(const DIZ::PointCloud& cloud, const DIZ::PointCloudInfo* info, int k,
                                   int sampleCount);
};

} // namespace AS
