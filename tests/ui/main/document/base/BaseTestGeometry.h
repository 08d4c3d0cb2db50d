#pragma once

#include "PointCloud.h"
#include "TriMesh.h"
#include "Vector3.h"

#include <cmath>
#include <memory>

namespace basetest {

// n points spread evenly over a sphere, with outward normals.
inline std::shared_ptr<DIZ::PointCloud> sphereCloud(int n, double radius = 10.0)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    cloud->Reserve(n);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - y * y);
        const double a = golden * i;
        const DIZ::Vector3 dir{std::cos(a) * r, y, std::sin(a) * r};
        const int id = cloud->InsertPoint(static_cast<float>(dir.x * radius), static_cast<float>(dir.y * radius),
                                          static_cast<float>(dir.z * radius));
        cloud->SetPointNormal(id, dir);
    }
    return cloud;
}

// A flat n x n vertex grid (spacing 1) with upward normals; the cells listed
// in holeCells (cell index = row * (n - 1) + col) are left open, so each
// interior open cell is one hole. With island, a lone triangle far away is
// added as a second component.
inline std::shared_ptr<DIZ::TriMesh> gridMesh(int n, std::initializer_list<int> holeCells = {}, bool island = false)
{
    auto mesh = std::make_shared<DIZ::TriMesh>(true);
    const DIZ::Vector3 up{0.0, 0.0, 1.0};
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            mesh->InsertVertex(DIZ::Vector3{static_cast<double>(c), static_cast<double>(r), 0.0}, up);
        }
    }
    for (int r = 0; r + 1 < n; ++r) {
        for (int c = 0; c + 1 < n; ++c) {
            const int cell = r * (n - 1) + c;
            bool open = false;
            for (int h : holeCells) {
                open = open || h == cell;
            }
            if (open) {
                continue;
            }
            const int a = r * n + c;
            mesh->InsertTriangle(a, a + 1, a + n + 1);
            mesh->InsertTriangle(a, a + n + 1, a + n);
        }
    }
    if (island) {
        const int a = mesh->InsertVertex(DIZ::Vector3{100.0, 100.0, 0.0}, up);
        const int b = mesh->InsertVertex(DIZ::Vector3{101.0, 100.0, 0.0}, up);
        const int c = mesh->InsertVertex(DIZ::Vector3{100.0, 101.0, 0.0}, up);
        mesh->InsertTriangle(a, b, c);
    }
    return mesh;
}

} // namespace basetest
