// Connected regions grown from seed points (clouds) or seed vertices (meshes).
#include "ConnectedRegion.h"

#include "KdTree.h"
#include "MeshAlgoSupport.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudAlgoUtil.h"
#include "TriMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace DIZ {

namespace {

// Points handed to one thread at a time while a growth step runs.
constexpr int kRegionGrowChunk = 256;
// Nearest neighbours looked at for a point's spacing: enough to step over a
// few exact duplicates of the point.
constexpr int kRegionSpacingNeighbours = 8;

int regionCloudSize(const PointCloud& cloud)
{
    return static_cast<int>(std::min(
        {cloud.GetCoordXList()->size(), cloud.GetCoordYList()->size(), cloud.GetCoordZList()->size()}));
}

bool regionPointValid(const PointCloud& cloud, int i)
{
    return std::isfinite((*cloud.GetCoordXList())[i]) && std::isfinite((*cloud.GetCoordYList())[i]) &&
           std::isfinite((*cloud.GetCoordZList())[i]);
}

double regionGrowthRadius(const PointCloud& cloud, const KdTree& tree)
{
    const int n = regionCloudSize(cloud);
    const int valid = tree.GetSize();
    if (valid < 2) {
        return 0.0;
    }
    // Every step-th valid point in point order.
    const int step = (valid + ConnectedRegion::kSpacingSamples - 1) / ConnectedRegion::kSpacingSamples;
    std::vector<int> samples;
    samples.reserve(static_cast<std::size_t>(valid / step + 1));
    for (int i = 0, seen = 0; i < n; ++i) {
        if (regionPointValid(cloud, i)) {
            if (seen % step == 0) {
                samples.push_back(i);
            }
            ++seen;
        }
    }
    // Spacing per sample, -1 when all its neighbours coincide with it.
    std::vector<double> spacing(samples.size(), -1.0);
    ParallelFor(0, static_cast<int>(samples.size()), [&](int first, int last) {
        std::vector<int> nb;
        std::vector<float> d2;
        for (int s = first; s < last; ++s) {
            tree.SearchKnn(pcutil::Coord(cloud, samples[s]), kRegionSpacingNeighbours, nb, &d2);
            for (float d : d2) {
                if (d > 0.0f) {
                    spacing[s] = std::sqrt(static_cast<double>(d));
                    break;
                }
            }
        }
    }, kRegionGrowChunk);
    spacing.erase(std::remove(spacing.begin(), spacing.end(), -1.0), spacing.end());
    return ConnectedRegion::kRadiusFactor * pcutil::Median(spacing);
}

} // namespace

double ConnectedRegion::GrowthRadius(const PointCloud& cloud)
{
    KdTree tree;
    tree.Build(cloud);
    return regionGrowthRadius(cloud, tree);
}

void ConnectedRegion::FromSeeds(const PointCloud& cloud, const std::vector<int>& seedPoints,
                                std::vector<int>& regionPoints)
{
    regionPoints.clear();
    const int n = regionCloudSize(cloud);
    std::vector<int> frontier;
    for (int s : seedPoints) {
        if (s >= 0 && s < n && regionPointValid(cloud, s)) {
            frontier.push_back(s);
        }
    }
    if (frontier.empty()) {
        return;
    }
    std::sort(frontier.begin(), frontier.end());
    frontier.erase(std::unique(frontier.begin(), frontier.end()), frontier.end());

    KdTree tree;
    tree.Build(cloud);
    const double radius = regionGrowthRadius(cloud, tree);

    // Breadth-first, one ring of new points per step; a point joins on the
    // thread that claims its flag first and is searched around once. A point
    // found at distance 0 has the neighbours of the point that found it, so
    // it joins without a search of its own: a pile of coincident points
    // (zeros for missing data in an imported file) costs one search, not one
    // per point.
    std::unique_ptr<std::atomic<std::uint8_t>[]> joined(new std::atomic<std::uint8_t>[static_cast<std::size_t>(n)]);
    for (int i = 0; i < n; ++i) {
        joined[i].store(0, std::memory_order_relaxed);
    }
    for (int s : frontier) {
        joined[s].store(1, std::memory_order_relaxed);
    }
    std::vector<int> next;
    std::mutex nextMutex;
    while (!frontier.empty()) {
        next.clear();
        ParallelFor(0, static_cast<int>(frontier.size()), [&](int first, int last) {
            std::vector<int> found;
            std::vector<int> nb;
            std::vector<float> d2;
            for (int k = first; k < last; ++k) {
                tree.SearchRadius(pcutil::Coord(cloud, frontier[k]), radius, nb, &d2);
                for (std::size_t m = 0; m < nb.size(); ++m) {
                    const int j = nb[m];
                    if (joined[j].load(std::memory_order_relaxed) == 0 &&
                        joined[j].exchange(1, std::memory_order_relaxed) == 0 && d2[m] > 0.0f) {
                        found.push_back(j);
                    }
                }
            }
            std::lock_guard<std::mutex> lock(nextMutex);
            next.insert(next.end(), found.begin(), found.end());
        }, kRegionGrowChunk);
        frontier.swap(next);
    }
    for (int i = 0; i < n; ++i) {
        if (joined[i].load(std::memory_order_relaxed) != 0) {
            regionPoints.push_back(i);
        }
    }
}

void ConnectedRegion::FromSeeds(const TriMesh& mesh, const std::vector<int>& seedVertices,
                                std::vector<int>& regionVertices, std::vector<int>* regionTriangles)
{
    regionVertices.clear();
    if (regionTriangles) {
        regionTriangles->clear();
    }
    const int nv = mesh.GetVertexCount();
    bool anySeed = false;
    for (int s : seedVertices) {
        anySeed = anySeed || (s >= 0 && s < nv);
    }
    if (!anySeed) {
        return;
    }
    std::vector<int> component;
    std::vector<int> counts;
    meshalgo::VertexComponents(mesh, component, counts);
    std::vector<char> chosen(counts.size(), 0);
    bool anyPart = false;
    for (int s : seedVertices) {
        if (s >= 0 && s < nv && component[s] >= 0) {
            chosen[component[s]] = 1;
            anyPart = true;
        }
    }
    if (!anyPart) {
        return;
    }
    for (int v = 0; v < nv; ++v) {
        if (component[v] >= 0 && chosen[component[v]]) {
            regionVertices.push_back(v);
        }
    }
    if (!regionTriangles) {
        return;
    }
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    for (int t = 0; t < static_cast<int>(tris.size()); ++t) {
        const Triangle& tri = tris[t];
        const bool inMesh = tri[0] >= 0 && tri[1] >= 0 && tri[2] >= 0 && tri[0] < nv && tri[1] < nv && tri[2] < nv;
        if (inMesh && chosen[component[tri[0]]]) {
            regionTriangles->push_back(t);
        }
    }
}

} // namespace DIZ
