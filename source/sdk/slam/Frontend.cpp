#include "Frontend.h"

#include "ParallelFor.h"
#include "PointCloud.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace AS {
namespace SLAM {

namespace {

enum : std::uint8_t
{
    kValid = 1,
    kLinkRight = 2,
    kLinkDown = 4
};

// Union-find over grid cells with path halving; the lower index becomes the
// root so that the result does not depend on the order of the unions.
int findRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void unite(std::vector<int>& parent, int a, int b)
{
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a == b)
        return;
    if (a < b)
        parent[b] = a;
    else
        parent[a] = b;
}

} // namespace

int Frontend::DeleteIsolation(DIZ::PointCloud& cloud, double ratio, std::vector<int>* removed)
{
    if (removed)
        removed->clear();
    if (!cloud.HasGrid() || !cloud.CheckConsistency() || !(ratio > 0.0) || !std::isfinite(ratio))
        return 0;
    const int w = cloud.GetGridWidth(), h = cloud.GetGridHeight();
    const int n = w * h;
    const float* xs = cloud.GetCoordXList()->data();
    const float* ys = cloud.GetCoordYList()->data();
    const float* zs = cloud.GetCoordZList()->data();

    // Scratch kept per thread: the scan loop calls this for every frame, and
    // fresh buffers of a frame's size would be faulted in each time.
    // The worker threads reach them through these pointers (a thread_local
    // named inside the lambdas would be the worker's own).
    thread_local std::vector<float> rangeBuffer;
    // The validity flags and the links live apart: while the rows are
    // linked, a band's last row looks at the first row of the next band,
    // which another worker is linking at the same time.
    thread_local std::vector<std::uint8_t> cellBuffer;
    thread_local std::vector<std::uint8_t> linkBuffer;
    thread_local std::vector<int> parent;
    rangeBuffer.resize(static_cast<std::size_t>(n));
    cellBuffer.resize(static_cast<std::size_t>(n));
    linkBuffer.resize(static_cast<std::size_t>(n));
    parent.resize(static_cast<std::size_t>(n));
    float* const range = rangeBuffer.data();
    std::uint8_t* const cell = cellBuffer.data();
    std::uint8_t* const link = linkBuffer.data();

    auto isValid = [&](int i) { return std::isfinite(xs[i]) && std::isfinite(ys[i]) && std::isfinite(zs[i]); };
    std::atomic<long long> validTotal{0};
    DIZ::ParallelFor(0, n, [&](int first, int last) {
        long long count = 0;
        for (int i = first; i < last; ++i) {
            if (isValid(i)) {
                range[i] = std::sqrt(xs[i] * xs[i] + ys[i] * ys[i] + zs[i] * zs[i]);
                cell[i] = kValid;
                ++count;
            } else {
                cell[i] = 0;
            }
        }
        validTotal += count;
    });
    const long long validCount = validTotal.load();
    if (validCount == 0)
        return 0;
    const double minSize = ratio * static_cast<double>(validCount);

    // Two valid grid neighbours belong together when their gap is below the
    // jump limit of the nearer one.
    auto linked = [&](int a, int b) {
        const double dx = xs[a] - xs[b], dy = ys[a] - ys[b], dz = zs[a] - zs[b];
        const double limit = kIslandJumpMm + kIslandJumpRatio * std::fmin(range[a], range[b]);
        return dx * dx + dy * dy + dz * dz <= limit * limit;
    };
    DIZ::ParallelFor(0, h, [&](int firstRow, int lastRow) {
        for (int r = firstRow; r < lastRow; ++r) {
            for (int c = 0; c < w; ++c) {
                const int i = r * w + c;
                std::uint8_t bits = 0;
                if (cell[i] & kValid) {
                    if (c + 1 < w && (cell[i + 1] & kValid) && linked(i, i + 1))
                        bits |= kLinkRight;
                    if (r + 1 < h && (cell[i + w] & kValid) && linked(i, i + w))
                        bits |= kLinkDown;
                }
                link[i] = bits;
            }
        }
    }, 8);

    // Connected pieces over the links, then their sizes at the roots.
    for (int i = 0; i < n; ++i)
        parent[i] = i;
    for (int i = 0; i < n; ++i) {
        if (link[i] & kLinkRight)
            unite(parent, i, i + 1);
        if (link[i] & kLinkDown)
            unite(parent, i, i + w);
    }
    thread_local std::vector<int> pieceSize;
    pieceSize.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        if (cell[i] & kValid)
            ++pieceSize[findRoot(parent, i)];
    }
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        if ((cell[i] & kValid) && static_cast<double>(pieceSize[findRoot(parent, i)]) < minSize)
            out.push_back(i);
    }
    for (int i : out)
        cloud.SetPointInvalid(i);
    const int count = static_cast<int>(out.size());
    if (removed)
        removed->swap(out); // ascending already
    return count;
}

} // namespace SLAM
} // namespace AS
