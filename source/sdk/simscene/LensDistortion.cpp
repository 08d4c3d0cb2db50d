/*
 * Evaluates the lens model forwards in closed form and backwards by iteration, since the
 * polynomial has no simple inverse.
 */
#include "LensDistortion.h"

namespace sim {

void LensDistortion::distort(double x, double y, double& xd, double& yd) const
{
    const double r2 = x * x + y * y;
    const double radial = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
    xd = x * radial + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x);
    yd = y * radial + p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y;
}

void LensDistortion::undistort(double xd, double yd, double& x, double& y) const
{
    x = xd;
    y = yd;
    if (isZero()) {
        return;
    }
    // Each pass takes the tangential shift and radial factor at the current estimate and removes
    // them from the distorted point. It ends when a step is shorter than 1e-12, or after 40
    // passes.
    for (int i = 0; i < 40; ++i) {
        const double r2 = x * x + y * y;
        const double radial = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
        // The last estimate is kept.
        if (radial <= 0.0) {
            break;
        }
        const double dx = 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x);
        const double dy = p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y;
        const double nx = (xd - dx) / radial;
        const double ny = (yd - dy) / radial;
        const bool done = (nx - x) * (nx - x) + (ny - y) * (ny - y) < 1e-24;
        x = nx;
        y = ny;
        if (done) {
            break;
        }
    }
}

} // namespace sim
