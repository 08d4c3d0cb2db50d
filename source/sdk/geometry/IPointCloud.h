#pragma once

#include "Color4.h"
#include "IPointList.h"

#include <cstdint>

namespace DIZ {

// A point list with optional per-point normals, colours and grey values.
// The getters of an attribute the cloud does not have return its default
// (zero normal, Color4(), grey 0).
class IPointCloud : public IPointList
{
public:
    virtual bool HasNormal() const = 0;
    virtual bool HasColor() const = 0;
    virtual bool HasGrey() const = 0;

    virtual Vector3 GetPointNormal(int i) const = 0;
    virtual Color4 GetPointColor(int i) const = 0;
    virtual std::uint8_t GetPointGrey(int i) const = 0;

protected:
    IPointCloud() = default;
    IPointCloud(const IPointCloud&) = default;
    IPointCloud& operator=(const IPointCloud&) = default;
};

} // namespace DIZ
