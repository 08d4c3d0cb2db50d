#pragma once

// A featureless plate (the plane z = 0) carrying markers, a camera path above
// it and noisy marker observations seen from it.

#include "MarkerPoint.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace markertest {

constexpr double kPi = 3.14159265358979323846;

// n markers on the plate within [-half, half]^2, at least minGap apart.
inline std::vector<DIZ::Vector3> plateMarkers(int n, double half = 150.0, double minGap = 20.0,
                                              unsigned seed = 5)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-half, half);
    std::vector<DIZ::Vector3> out;
    while (int(out.size()) < n) {
        const DIZ::Vector3 p(u(rng), u(rng), 0.0);
        bool ok = true;
        for (const auto& q : out)
            ok = ok && (p - q).Length() >= minGap;
        if (ok)
            out.push_back(p);
    }
    return out;
}

// Camera-to-world pose of a camera at eye looking at target (x right, y
// down, z forward); up is the world direction that appears upwards.
inline DIZ::Matrix4x4 lookAt(const DIZ::Vector3& eye, const DIZ::Vector3& target,
                             const DIZ::Vector3& up = {0.0, 1.0, 0.0})
{
    DIZ::Vector3 z = target - eye;
    z.Normalize();
    DIZ::Vector3 x = z.Cross(up);
    x.Normalize();
    DIZ::Vector3 y = z.Cross(x);
    DIZ::Matrix4x4 m;
    for (int r = 0; r < 3; ++r) {
        m(r, 0) = x[r];
        m(r, 1) = y[r];
        m(r, 2) = z[r];
        m(r, 3) = eye[r];
    }
    return m;
}

// Pose i of count along a half circle above the plate.
inline DIZ::Matrix4x4 pathPose(int i, int count)
{
    const double t = double(i) / std::max(1, count - 1);
    const double a = kPi * t;
    const DIZ::Vector3 eye(90.0 * std::cos(a), 90.0 * std::sin(a), 320.0 + 25.0 * std::sin(3.0 * a));
    const DIZ::Vector3 target(25.0 * std::cos(a), 25.0 * std::sin(a), 0.0);
    return lookAt(eye, target, {-std::sin(a), std::cos(a), 0.0});
}

struct Observed
{
    std::vector<AS::MarkerPoint> markers;  // camera coordinates
    std::vector<int> truth;                // index of the plate marker
};

// The markers the camera at pose sees (within a 56 x 40 degree view, facing
// it), their centres disturbed by Gaussian noise of sigma mm.
inline Observed observe(const std::vector<DIZ::Vector3>& world, const DIZ::Matrix4x4& pose, double sigma,
                        unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    const DIZ::Matrix4x4 toCamera = pose.AffineInverse();
    const DIZ::Vector3 normal = toCamera.TransformVector({0.0, 0.0, 1.0});
    Observed out;
    for (int i = 0; i < int(world.size()); ++i) {
        const DIZ::Vector3 c = toCamera.TransformPoint(world[i]);
        if (c.z <= 0.0 || std::fabs(c.x / c.z) > 0.53 || std::fabs(c.y / c.z) > 0.36)
            continue;
        if (normal.Dot(c) >= 0.0)
            continue;  // seen from behind
        AS::MarkerPoint m;
        m.x = float(c.x + noise(rng));
        m.y = float(c.y + noise(rng));
        m.z = float(c.z + noise(rng));
        m.nx = float(normal.x);
        m.ny = float(normal.y);
        m.nz = float(normal.z);
        m.attribute0 = 5.0f;
        out.markers.push_back(m);
        out.truth.push_back(i);
    }
    return out;
}

struct PoseError
{
    double translation = 0.0;  // mm
    double rotation = 0.0;     // degrees
};

inline PoseError poseError(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b)
{
    PoseError e;
    e.translation = (a.GetTranslation() - b.GetTranslation()).Length();
    double trace = 0.0;  // trace of Ra^T Rb
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += a(r, c) * b(r, c);
    e.rotation = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / kPi;
    return e;
}

} // namespace markertest
