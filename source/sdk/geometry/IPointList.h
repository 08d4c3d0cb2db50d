#pragma once

#include "Vector3.h"

namespace DIZ {

// Anything that is a list of points: the count and the coordinates of point
// i (0 <= i < count).
class IPointList
{
public:
    virtual ~IPointList() = default;

    virtual int GetPointCount() const = 0;
    virtual Vector3 GetPointCoord(int i) const = 0;

protected:
    IPointList() = default;
    IPointList(const IPointList&) = default;
    IPointList& operator=(const IPointList&) = default;
};

} // namespace DIZ
