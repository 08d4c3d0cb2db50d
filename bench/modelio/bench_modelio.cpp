// Binary PLY of a point cloud with normals and colours (5 million points,
// or the count given as the first argument): write and read with our
// PlyWriter / PlyReader and with Open3D's WritePointCloud /
// ReadPointCloud, best of three runs each, and the ratio Open3D / ours
// (above 1: ours is faster). Open3D stores coordinates and normals as
// doubles; the reading rows therefore also read one and the same file
// (ours, floats) with both readers.

#include "PlyReader.h"
#include "PlyWriter.h"
#include "PointCloud.h"
#include "UtilProcessStart.h"

#include <open3d/geometry/PointCloud.h>
#include <open3d/io/PointCloudIO.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace {

// Runs fn several times and keeps the shortest time, so fn must be repeatable and leave nothing
// behind that alters the next round. Whatever fn creates and destroys is timed as well. With runs
// below 1 the result would be 1e300.
double bestMillis(const std::function<void()>& fn, int runs = 3)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The ratio is theirs over ours: 30 ms against 90 ms prints 3.00.
void row(const char* what, double ours, double theirs)
{
    std::printf("%-34s ours %9.1f ms   Open3D %9.1f ms   ratio %5.2f\n", what, ours, theirs, theirs / ours);
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // atoi gives 0 for text that is no number, so such an argument ends in the usage message, as
    // do zero and negative counts.
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_modelio [point count]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    // The process id keeps two benchmarks running at once from writing to the same files.
    const fs::path dir = fs::temp_directory_path() / ("bench_modelio_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string oursPath = (dir / "ours.ply").string();
    const std::string open3dPath = (dir / "open3d.ply").string();

    // The fixed seed makes the cloud the same in each run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-200.0f, 200.0f);
    DIZ::PointCloud cloud(true, true);
    cloud.Reserve(n);
    open3d::geometry::PointCloud pcd;
    pcd.points_.reserve(n);
    pcd.normals_.reserve(n);
    pcd.colors_.reserve(n);
    for (int i = 0; i < n; ++i) {
        const DIZ::Vector3 p(u(rng), u(rng), u(rng));
        const DIZ::Vector3 nn = DIZ::Vector3(u(rng), u(rng), u(rng)).Normalized();
        // The colour is the low 24 bits of the index, one byte per channel: i = 66051 (0x010203)
        // gives r 3, g 2, b 1.
        const DIZ::Color4 c(std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16));
        cloud.InsertPoint(p, nn, c);
        pcd.points_.emplace_back(p.x, p.y, p.z);
        pcd.normals_.emplace_back(nn.x, nn.y, nn.z);
        // Open3D keeps colours as doubles from 0 to 1, so 255 becomes 1.0.
        pcd.colors_.emplace_back(c.r / 255.0, c.g / 255.0, c.b / 255.0);
    }
    std::printf("binary PLY, %d points with normals and colours\n", n);

    nl::modelio::PlyWriteOptions options;
    options.comment = "created by daluvex 3D";
    // Each round overwrites the same file; the last one stays for the reading rows. A failed write
    // ends the program, so no time is printed for it.
    const double writeOurs = bestMillis([&] {
        if (!nl::modelio::PlyWriter::writePointCloud(cloud, oursPath, options)) {
            std::fprintf(stderr, "our write failed\n");
            std::exit(1);
        }
    });
    const double writeTheirs = bestMillis([&] {
        if (!open3d::io::WritePointCloud(open3dPath, pcd, open3d::io::WritePointCloudOption())) {
            std::fprintf(stderr, "Open3D write failed\n");
            std::exit(1);
        }
    });
    std::printf("file sizes: ours %.1f MB, Open3D %.1f MB\n", fs::file_size(oursPath) / 1e6,
                fs::file_size(open3dPath) / 1e6);
    row("write", writeOurs, writeTheirs);

    // Takes the path as a parameter so that either reader can be timed on either file.
    auto readOurs = [&](const std::string& path) {
        return bestMillis([&] {
            const nl::modelio::ModelReadResult r = nl::modelio::PlyReader::read(path);
            // The pointer is tested before the count, and a count other than n stops the
            // benchmark, so a partial read cannot pass as a fast one.
            if (!r.cloud || r.cloud->GetPointCount() != n) {
                std::fprintf(stderr, "our read failed: %s\n", r.error.c_str());
                std::exit(1);
            }
        });
    };
    auto readTheirs = [&](const std::string& path) {
        return bestMillis([&] {
            // A new cloud per round, so no round profits from memory allocated by an earlier one.
            open3d::geometry::PointCloud in;
            if (!open3d::io::ReadPointCloud(path, in) || static_cast<int>(in.points_.size()) != n) {
                std::fprintf(stderr, "Open3D read failed\n");
                std::exit(1);
            }
        });
    };
    row("read, each its own file", readOurs(oursPath), readTheirs(open3dPath));
    // Our reader is timed afresh here instead of reusing the figure of the row above.
    row("read, the same file (floats)", readOurs(oursPath), readTheirs(oursPath));

    // Only after the last read, since all reading rows use the files in this folder.
    fs::remove_all(dir);
    return 0;
}
