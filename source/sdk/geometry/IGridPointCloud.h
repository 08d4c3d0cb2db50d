#pragma once

#include "IPointCloud.h"

namespace DIZ {

// A point cloud that may be organised as a grid: a frame of a depth camera
// with width x height points, point i at column i % width and row
// i / width. Grid cells without a measurement hold an invalid point (all
// coordinates NaN). An unorganised cloud has no grid and only valid points.
class IGridPointCloud : public IPointCloud
{
public:
    virtual bool HasGrid() const = 0;
    virtual int GetGridWidth() const = 0;
    virtual int GetGridHeight() const = 0;
    virtual bool IsPointValid(int i) const = 0;

protected:
    IGridPointCloud() = default;
    IGridPointCloud(const IGridPointCloud&) = default;
    IGridPointCloud& operator=(const IGridPointCloud&) = default;
};

} // namespace DIZ
