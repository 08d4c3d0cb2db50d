#pragma once

// Generated point clouds for the point-cloud algorithm tests: spheres and
// planes (with holes, noise, offsets). All shapes are deterministic (fixed
// seeds).

#include "Color4.h"
#include "PointCloud.h"
#include "Vector3.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pctest {

constexpr double kPi = 3.14159265358979323846;

// n points spread evenly over a sphere (golden-angle spiral), with outward
// normals when withNormals; colour red on the upper half (z >= 0) and blue
// on the lower when withColors.
inline DIZ::PointCloud makeSphere(int n, double radius, const DIZ::Vector3& centre = DIZ::Vector3(),
                                  bool withNormals = true, bool withColors = false)
{
    DIZ::PointCloud cloud(withNormals, withColors);
    cloud.Reserve(n);
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        const double a = golden * i;
        const DIZ::Vector3 dir(r * std::cos(a), r * std::sin(a), z);
        const DIZ::Color4 color = z >= 0.0 ? DIZ::Color4(230, 20, 20) : DIZ::Color4(20, 20, 230);
        cloud.InsertPoint(centre + dir * radius, dir, color);
    }
    return cloud;
}

// A grid of nx x ny points with the given spacing in the plane z = height,
// from (x0, y0); normals (0, 0, normalZ) when normalZ != 0; Gaussian noise
// of deviation noise along z. Points within holeRadius of (holeX, holeY)
// are left out.
struct PlaneShape
{
    int nx = 40;
    int ny = 40;
    double spacing = 1.0;
    double x0 = 0.0;
    double y0 = 0.0;
    double height = 0.0;
    double normalZ = 0.0;
    double noise = 0.0;
    unsigned seed = 1;
    double holeRadius = 0.0;
    double holeX = 0.0;
    double holeY = 0.0;
};

inline void addPlane(DIZ::PointCloud& cloud, const PlaneShape& shape)
{
    std::mt19937 rng(shape.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (int j = 0; j < shape.ny; ++j) {
        for (int i = 0; i < shape.nx; ++i) {
            const double x = shape.x0 + i * shape.spacing;
            const double y = shape.y0 + j * shape.spacing;
            const double dz = shape.noise > 0.0 ? shape.noise * gauss(rng) : 0.0;
            if (shape.holeRadius > 0.0 && std::hypot(x - shape.holeX, y - shape.holeY) < shape.holeRadius) {
                continue;
            }
            cloud.InsertPoint(DIZ::Vector3(x, y, shape.height + dz), DIZ::Vector3(0.0, 0.0, shape.normalZ));
        }
    }
}

inline DIZ::PointCloud makePlane(const PlaneShape& shape)
{
    DIZ::PointCloud cloud(shape.normalZ != 0.0);
    addPlane(cloud, shape);
    return cloud;
}

// Indices first, first + 1, ..., first + count - 1.
inline std::vector<int> range(int first, int count)
{
    std::vector<int> r(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        r[i] = first + i;
    }
    return r;
}

} // namespace pctest
