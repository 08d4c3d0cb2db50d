/*
 * Maps camera points to pixels and back through a pinhole model with lens distortion, and rescales
 * that model to another image size.
 */
#include "CameraIntrinsics.h"

namespace sim {

bool CameraIntrinsics::project(const DIZ::Vector3& p, double& u, double& v) const
{
    // Written as a negation so that a NaN depth is rejected too.
    if (!(p.z > 0.0)) {
        return false;
    }
    double x = p.x / p.z;
    double y = p.y / p.z;
    if (!distortion.isZero()) {
        distortion.distort(x, y, x, y);
    }
    u = fx * x + cx;
    v = fy * y + cy;
    return true;
}

DIZ::Vector3 CameraIntrinsics::unproject(double u, double v, double z) const
{
    double x = (u - cx) / fx;
    double y = (v - cy) / fy;
    if (!distortion.isZero()) {
        distortion.undistort(x, y, x, y);
    }
    return {x * z, y * z, z};
}

CameraIntrinsics CameraIntrinsics::scaled(int newWidth, int newHeight) const
{
    CameraIntrinsics s = *this;
    // Without an old size there is no ratio to scale by.
    if (width <= 0 || height <= 0) {
        s.width = newWidth;
        s.height = newHeight;
        return s;
    }
    const double sx = double(newWidth) / width;
    const double sy = double(newHeight) / height;
    s.width = newWidth;
    s.height = newHeight;
    s.fx = fx * sx;
    s.fy = fy * sy;
    // Pixel centres at integer coordinates: the image edge lies at -0.5.
    s.cx = (cx + 0.5) * sx - 0.5;
    // Halving a height of 1200 moves cy from 599.5 to 600 * 0.5 - 0.5 = 299.5.
    s.cy = (cy + 0.5) * sy - 0.5;
    return s;
}

} // namespace sim
