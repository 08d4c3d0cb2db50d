#pragma once

#include "LensDistortion.h"

#include "Vector3.h"

namespace sim {

// A camera's image size, pinhole parameters and lens distortion. Camera
// coordinates: x to the right, y down, z forward along the optical axis,
// in millimetres. Pixel coordinates: the centre of pixel (column c, row r)
// lies at (c, r); u = fx * x / z + cx, v = fy * y / z + cy (after the
// distortion of x / z, y / z when the distortion is not zero).
struct CameraIntrinsics
{
    int width = 0;
    int height = 0;
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    LensDistortion distortion;

    // Size and focal lengths positive.
    bool isValid() const { return width > 0 && height > 0 && fx > 0.0 && fy > 0.0; }

    // Pixel position of a point in camera coordinates; false (u, v
    // unchanged) when the point is not in front of the camera (z <= 0).
    bool project(const DIZ::Vector3& p, double& u, double& v) const;
    // Point at depth z (along the optical axis) seen at pixel (u, v).
    DIZ::Vector3 unproject(double u, double v, double z) const;

    // The same parameters at another resolution (focal lengths and
    // principal point scaled with the width and height).
    CameraIntrinsics scaled(int newWidth, int newHeight) const;

    bool operator==(const CameraIntrinsics& o) const
    {
        return width == o.width && height == o.height && fx == o.fx && fy == o.fy && cx == o.cx &&
               cy == o.cy && distortion == o.distortion;
    }
    bool operator!=(const CameraIntrinsics& o) const { return !(*this == o); }
};

} // namespace sim
