/*
 * Scores a reconstruction against ground truth: camera paths are compared pose by pose, and
 * surface points are compared with a sample of the true surface through a nearest-neighbour tree.
 * The sample comes from a binary PLY file or straight from vectors, and both ways end in the one
 * method that stores it and builds the tree. That has to happen before points are scored, since an
 * empty tree gives a result with every figure at zero. Pose scoring uses none of this state.
 */
#include "SlamCompareMetrics.h"

#include "ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The message pointer is optional, and the constant false lets a caller store the reason and leave
// in a single return statement.
bool fail(std::string* error, const std::string& why)
{
    if (error) {
        *error = why;
    }
    return false;
}

} // namespace

SlamCompareMetrics::PoseError SlamCompareMetrics::poseError(const std::vector<DIZ::Matrix4x4>& estimated,
                                                            const std::vector<DIZ::Matrix4x4>& truth)
{
    PoseError e;
    const std::size_t n = std::min(estimated.size(), truth.size());
    for (std::size_t i = 0; i < n; ++i) {
        const DIZ::Matrix4x4& a = estimated[i];
        const DIZ::Matrix4x4& b = truth[i];
        const double dx = a(0, 3) - b(0, 3), dy = a(1, 3) - b(1, 3), dz = a(2, 3) - b(2, 3);
        const double mm = std::sqrt(dx * dx + dy * dy + dz * dz);
        // trace(R_a^T R_b) = sum of the element-wise products.
        double trace = 0.0;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                trace += a(r, c) * b(r, c);
            }
        }
        // A rotation by angle t has trace 1 + 2 cos t, so a trace of 1 gives acos(0) = 90 degrees.
        // For nearly equal poses rounding can push the ratio just above 1, where acos would return
        // NaN and spoil the mean; the clamp prevents that.
        const double deg = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
        e.meanMm += mm;
        e.meanDeg += deg;
        e.maxMm = std::max(e.maxMm, mm);
        e.maxDeg = std::max(e.maxDeg, deg);
    }
    e.frames = int(n);
    if (n > 0) {
        e.meanMm /= double(n);
        e.meanDeg /= double(n);
    }
    return e;
}

bool SlamCompareMetrics::loadSurface(const std::string& folder, std::string* error)
{
    const std::string path = (std::filesystem::path(folder) / "surface.ply").string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(error, "cannot read " + path);
    }
    // Only the exact header SlamCompareDataset writes is accepted.
    std::string line;
    long long count = -1;
    int properties = 0;
    bool binary = false;
    while (std::getline(in, line) && line != "end_header") {
        if (line.rfind("format binary_little_endian", 0) == 0) {
            binary = true;
        } else if (line.rfind("element vertex ", 0) == 0) {
            // 15 is the length of "element vertex ", so parsing starts at the number.
            count = std::atoll(line.c_str() + 15);
        } else if (line.rfind("property float ", 0) == 0) {
            ++properties;
        }
    }
    // The stream has failed here if the file ended before end_header, and count is still -1 if no
    // vertex line was seen. The six floats are a position followed by a normal.
    if (!in || !binary || properties != 6 || count < 0) {
        return fail(error, path + ": not a ground-truth surface file");
    }
    const auto start = in.tellg();
    in.seekg(0, std::ios::end);
    const long long bytes = static_cast<long long>(in.tellg() - start);
    // 24 bytes are six 4-byte floats, so 1000 vertices need exactly 24000 bytes after the header.
    // Extra bytes at the end are refused just like missing ones.
    if (bytes != count * 24) {
        return fail(error, path + ": size does not match the vertex count");
    }
    in.seekg(start);
    // The bytes are used as they lie in the file, which relies on a little-endian host.
    std::vector<float> buf(static_cast<std::size_t>(count) * 6);
    in.read(reinterpret_cast<char*>(buf.data()), std::streamsize(buf.size() * sizeof(float)));
    if (!in) {
        return fail(error, path + ": truncated");
    }
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<DIZ::Vector3f> points(n), normals(n);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = DIZ::Vector3f(buf[6 * i], buf[6 * i + 1], buf[6 * i + 2]);
        normals[i] = DIZ::Vector3f(buf[6 * i + 3], buf[6 * i + 4], buf[6 * i + 5]);
    }
    setSurface(std::move(points), std::move(normals));
    return true;
}

void SlamCompareMetrics::setSurface(std::vector<DIZ::Vector3f> points, std::vector<DIZ::Vector3f> normals)
{
    m_points = std::move(points);
    m_normals = std::move(normals);
    // Keeps one normal per point, because surfaceError uses the same index for both arrays.
    m_normals.resize(m_points.size());
    m_tree.Build(m_points);
}

SlamCompareMetrics::SurfaceError SlamCompareMetrics::surfaceError(const std::vector<DIZ::Vector3f>& points) const
{
    SurfaceError e;
    if (m_tree.IsEmpty()) {
        return e;
    }
    // -1 marks a point without a result; real distances are never negative, so the summing loop
    // can tell the two apart.
    std::vector<double> plane(points.size(), -1.0), point(points.size(), -1.0);
    // Each index writes only its own two slots, so the ranges need no lock; the sums are left to
    // the serial loop below.
    DIZ::ParallelFor(0, int(points.size()), [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const DIZ::Vector3f& p = points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                continue;
            }
            float sq = 0.0f;
            const int q = m_tree.SearchNearest(DIZ::Vector3(p.x, p.y, p.z), &sq);
            if (q < 0) {
                continue;
            }
            const DIZ::Vector3f& s = m_points[q];
            const DIZ::Vector3f& n = m_normals[q];
            plane[i] = std::fabs(double(n.x) * (p.x - s.x) + double(n.y) * (p.y - s.y) + double(n.z) * (p.z - s.z));
            point[i] = std::sqrt(double(sq));
        }
    });
    std::vector<double> kept;
    kept.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (plane[i] >= 0.0) {
            kept.push_back(plane[i]);
            e.meanMm += plane[i];
            e.meanPointMm += point[i];
        }
    }
    e.points = int(kept.size());
    if (!kept.empty()) {
        e.meanMm /= double(kept.size());
        e.meanPointMm /= double(kept.size());
        // With 10 kept points the index is 9, the largest value; with one point it is 0.
        // nth_element is enough because only this one rank is read.
        const std::size_t k = std::min(kept.size() - 1, std::size_t(0.95 * double(kept.size())));
        std::nth_element(kept.begin(), kept.begin() + std::ptrdiff_t(k), kept.end());
        e.p95Mm = kept[k];
    }
    return e;
}
