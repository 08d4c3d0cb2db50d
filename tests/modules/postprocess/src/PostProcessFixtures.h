#pragma once

// Small generated shapes for the post-processing tests.

#include "PointCloud.h"
#include "TriMesh.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace pptest {

constexpr double kPi = 3.14159265358979323846;

// n points spread evenly over a sphere (Fibonacci lattice) with outward
// normals; colours follow the height; noise moves each point along its
// normal by up to +-noise.
inline std::shared_ptr<DIZ::PointCloud> sphereCloud(int n, double radius = 10.0, double noise = 0.0,
                                                    DIZ::Vector3 centre = {})
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true, true);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        const double a = golden * i;
        const DIZ::Vector3 dir(r * std::cos(a), r * std::sin(a), z);
        const double len = radius + (noise > 0.0 ? jitter(rng) : 0.0);
        const auto shade = static_cast<std::uint8_t>(127.5 * (z + 1.0));
        cloud->InsertPoint(centre + dir * len, dir, DIZ::Color4(shade, 100, 255 - shade));
    }
    return cloud;
}

// nx x ny points on the plane z, spacing apart, normals +z.
inline std::shared_ptr<DIZ::PointCloud> gridCloud(int nx, int ny, double spacing, double z = 0.0)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true, false);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            cloud->InsertPoint(DIZ::Vector3(i * spacing, j * spacing, z), DIZ::Vector3(0, 0, 1));
        }
    }
    return cloud;
}

// Closed icosahedral sphere of the given radius: 20 x 4^subdivisions
// triangles, outward winding, with normals.
inline std::shared_ptr<DIZ::TriMesh> icosphere(int subdivisions, double radius = 10.0)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<DIZ::Vector3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                   {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (auto& p : v) {
        p = p.Normalized();
    }
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) {
                return it->second;
            }
            v.push_back(((v[a] + v[b]) * 0.5).Normalized());
            const int id = static_cast<int>(v.size()) - 1;
            mid.emplace(key, id);
            return id;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& tri : f) {
            const int ab = midpoint(tri[0], tri[1]);
            const int bc = midpoint(tri[1], tri[2]);
            const int ca = midpoint(tri[2], tri[0]);
            next.push_back({tri[0], ab, ca});
            next.push_back({tri[1], bc, ab});
            next.push_back({tri[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        f.swap(next);
    }
    auto mesh = std::make_shared<DIZ::TriMesh>(true);
    for (const auto& p : v) {
        mesh->InsertVertex(p * radius, p);
    }
    for (const auto& tri : f) {
        mesh->InsertTriangle(tri[0], tri[1], tri[2]);
    }
    mesh->UpdateNormal();
    return mesh;
}

// A flat n x n grid of vertices (spacing 1, z = 0) split into triangles,
// facing +z. With a hole, the four quads around the centre vertex are left
// out (one hole whose border has 8 vertices). With colour, the red channel
// rises with x and the blue channel with y.
inline std::shared_ptr<DIZ::TriMesh> gridMesh(int n, bool withHole, bool withColor)
{
    auto mesh = std::make_shared<DIZ::TriMesh>(true, withColor);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const auto red = static_cast<std::uint8_t>(255 * i / (n - 1));
            const auto blue = static_cast<std::uint8_t>(255 * j / (n - 1));
            mesh->InsertVertex(DIZ::Vector3(i, j, 0), DIZ::Vector3(0, 0, 1), DIZ::Color4(red, 50, blue));
        }
    }
    const int c = n / 2;
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            if (withHole && (i == c || i == c - 1) && (j == c || j == c - 1)) {
                continue;
            }
            const int a = j * n + i;
            mesh->InsertTriangle(a, a + 1, a + n + 1);
            mesh->InsertTriangle(a, a + n + 1, a + n);
        }
    }
    mesh->UpdateNormal();
    return mesh;
}

// Appends a fan of three triangles around one centre vertex (five
// vertices) at centre: a part of its own. Returns its first triangle index.
inline int addFan(DIZ::TriMesh& mesh, const DIZ::Vector3& centre)
{
    const int c = mesh.GetVertexCount();
    mesh.InsertVertex(centre);
    for (int k = 0; k < 4; ++k) {
        const double a = k * kPi / 4.0;
        mesh.InsertVertex(centre + DIZ::Vector3(std::cos(a), std::sin(a), 0.0));
    }
    const int first = mesh.GetTriangleCount();
    for (int k = 0; k < 3; ++k) {
        mesh.InsertTriangle(c, c + 1 + k, c + 2 + k);
    }
    mesh.UpdateNormal();
    return first;
}

} // namespace pptest
