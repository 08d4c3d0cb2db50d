/*
 * Turns the status and output argument of the point cloud density call into one return value, 0 on
 * failure.
 */
#include "Geometry.h"

#include "PointCloudDensity.h"

namespace AS {

double Geometry::CalcDensityQuick(const DIZ::PointCloud& cloud, const DIZ::PointCloudInfo* info, int k,
                                  int sampleCount)
{
    double density = 0.0;
    if (DIZ::PointCloudDensity::CalcDensityQuick(cloud, info, density, k, sampleCount) != 0) {
        return 0.0;
    }
    return density;
}

} // namespace AS
