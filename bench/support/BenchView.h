#pragma once

// What the view benchmarks share: the test cloud, the process's resident
// memory, and the figures of a run in a child process, which prints them as
// one line of space-separated "name value" pairs.

#include "PointCloud.h"
#include "TriMesh.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace benchview {

// Resident memory of this process in MB.
inline double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// The peak resident memory since the last resetPeak (or the start), in MB.
inline double peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0.0;
}

// Starts the peak resident memory afresh from the present one.
inline void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// A wavy grid of side x side vertices with normals: 2 (side - 1)^2
// triangles, seen from above.
inline std::shared_ptr<DIZ::TriMesh> wavyGridMesh(int side)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->SetHasVertexNormal(true);
    mesh->Reserve(side * side, 2 * (side - 1) * (side - 1));
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const double x = c - side / 2.0, y = r - side / 2.0;
            const double z = 20.0 * std::sin(x / 50.0) * std::cos(y / 50.0);
            DIZ::Vector3 n(-0.4 * std::cos(x / 50.0) * std::cos(y / 50.0), 0.4 * std::sin(x / 50.0) * std::sin(y / 50.0),
                           1.0);
            n.Normalize();
            mesh->InsertVertex({x, y, z}, n);
        }
    }
    for (int r = 0; r + 1 < side; ++r) {
        for (int c = 0; c + 1 < side; ++c) {
            const int a = r * side + c;
            mesh->InsertTriangle(a, a + 1, a + side + 1);
            mesh->InsertTriangle(a, a + side + 1, a + side);
        }
    }
    return mesh;
}

// n points on a sphere of radius 500 around the origin, spread at random
// (the same points each run), with their outward normals and a colour from
// the normal.
inline std::shared_ptr<DIZ::PointCloud> sphereCloud(int n)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(n);
    cloud->SetHasNormal(true);
    cloud->SetHasColor(true);
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        DIZ::Vector3 d(g(rng), g(rng), g(rng));
        d.Normalize();
        cloud->SetPointCoord(i, d * 500.0);
        cloud->SetPointNormal(i, d);
        cloud->SetPointColor(i, DIZ::Color4(static_cast<std::uint8_t>(127 + 127 * d.x),
                                            static_cast<std::uint8_t>(127 + 127 * d.y),
                                            static_cast<std::uint8_t>(127 + 127 * d.z)));
    }
    return cloud;
}

// The number after the word after in a child run's line; 0 when missing.
inline double field(const QString& line, const QString& after)
{
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == after) {
            return parts[i + 1].toDouble();
        }
    }
    return 0.0;
}

} // namespace benchview
