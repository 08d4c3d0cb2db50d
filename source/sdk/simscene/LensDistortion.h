#pragma once

namespace sim {

// Lens distortion in the five-coefficient radial-tangential model (the
// order k1, k2, p1, p2, k3 that OpenCV uses). For a point (x, y) on the
// normalised image plane (x = X / Z, y = Y / Z) and r2 = x^2 + y^2:
//   radial = 1 + k1 r2 + k2 r2^2 + k3 r2^3
//   xd = x radial + 2 p1 x y + p2 (r2 + 2 x^2)
//   yd = y radial + p1 (r2 + 2 y^2) + 2 p2 x y
// All zero (the default) is an ideal pinhole.
struct LensDistortion
{
    double k1 = 0.0;
    double k2 = 0.0;
    double p1 = 0.0;
    double p2 = 0.0;
    double k3 = 0.0;

    bool isZero() const { return k1 == 0.0 && k2 == 0.0 && p1 == 0.0 && p2 == 0.0 && k3 == 0.0; }

    // Ideal normalised point -> distorted normalised point.
    void distort(double x, double y, double& xd, double& yd) const;
    // Distorted -> ideal, by fixed-point iteration (converges for the
    // moderate distortion of real lenses inside the image).
    void undistort(double xd, double yd, double& x, double& y) const;

    bool operator==(const LensDistortion& o) const
    {
        return k1 == o.k1 && k2 == o.k2 && p1 == o.p1 && p2 == o.p2 && k3 == o.k3;
    }
    bool operator!=(const LensDistortion& o) const { return !(*this == o); }
};

} // namespace sim
