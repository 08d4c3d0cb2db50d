#include "ConsolidatePointCloud.h"

#include "ApiProgress.h"
#include "DisjointSets.h"
#include "ErrorCode.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudAlgoUtil.h"
#include "PointCloudInfo.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace DIZ {

namespace {

constexpr int kNeighbors = 16;
// Normals of two layers of one surface agree within this angle (cosine of
// 30 degrees); anything steeper is another surface (an edge, a wall).
constexpr double kLayerCos = 0.8660254037844387;

// What the neighbourhood of one point shows.
struct PointLayers
{
    int own = 0;              // points of its own layer in the cylinder (itself included)
    int other = 0;            // points of the nearest other layer
    int partner = -1;         // the other layer's point nearest along the surface
    bool doubled = false;
    std::vector<int> sameLayer;  // own-layer neighbours (kept for doubled points only)
};

} // namespace

int ConsolidatePointCloud::DetectOverlap(const PointCloud& cloud, double maxDistance, std::vector<int>& indices)
{
    indices.clear();
    if (!std::isfinite(maxDistance) || maxDistance <= 0.0) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud)) {
        return code;
    }
    const int n = cloud.GetPointCount();
    if (cloud.GetValidPointCount() < 4) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }
    SetApiProgress(0.0);
    PointCloudInfo query;
    if (const int code = query.InitNNQuery(cloud, kNeighbors)) {
        return code;
    }
    SetApiProgress(0.15);

    // Point spacing: median over the points of the mean distance to their
    // six nearest neighbours.
    std::vector<double> spacings;
    spacings.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const IndexRange nb = pcutil::FirstNeighbors(query, i, 6);
        if (nb.empty()) {
            continue;
        }
        const float* sq = query.GetNeighborSqDistances(i);
        double sum = 0.0;
        for (std::size_t j = 0; j < nb.size(); ++j) {
            sum += std::sqrt(static_cast<double>(sq[j]));
        }
        spacings.push_back(sum / static_cast<double>(nb.size()));
    }
    const double spacing = pcutil::Median(spacings);
    if (!(spacing > 0.0)) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }

    // Normals: the cloud's own, else principal directions over a
    // neighbourhood wide enough that two layers up to maxDistance apart do
    // not tilt them.
    const bool ownNormals = cloud.HasNormal();
    std::vector<Vector3> normals(static_cast<std::size_t>(n));
    const double normalRadius = std::max(3.0 * spacing, 2.5 * maxDistance);
    {
        pcutil::ProgressRange progress(0.15, 0.35, static_cast<std::size_t>(n));
        ParallelFor(0, n, [&](int first, int last) {
            std::vector<int> found;
            std::vector<Vector3> pts;
            for (int i = first; i < last; ++i) {
                if (!cloud.IsPointValid(i)) {
                    continue;
                }
                if (ownNormals) {
                    normals[i] = cloud.GetPointNormal(i).Normalized();
                    if (normals[i].LengthSquared() > 0.0) {
                        continue;
                    }
                }
                query.SearchRadius(pcutil::Coord(cloud, i), normalRadius, found);
                const std::size_t stride = std::max<std::size_t>(1, found.size() / 96);
                pts.clear();
                for (std::size_t j = 0; j < found.size(); j += stride) {
                    pts.push_back(pcutil::Coord(cloud, found[j]));
                }
                pcutil::PlaneFit fit;
                if (pcutil::FitPlane(pts, fit)) {
                    normals[i] = fit.normal;
                }
            }
            progress.Add(static_cast<std::size_t>(last - first));
        }, 512);
    }
    auto sameFacing = [&](int a, int b) {
        const double c = normals[a].Dot(normals[b]);
        return (ownNormals ? c : std::fabs(c)) >= kLayerCos;
    };

    // Surface noise: per point the lower quartile of the normal offsets of
    // its eight nearest neighbours (in a doubled area about half of them lie
    // on the other layer, the quartile still on its own), median over the
    // cloud, scaled to a standard deviation.
    std::vector<double> offsets;
    offsets.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const IndexRange nb = pcutil::FirstNeighbors(query, i, 8);
        if (nb.size() < 4 || !(normals[i].LengthSquared() > 0.0)) {
            continue;
        }
        double h[8];
        int m = 0;
        const Vector3 p = pcutil::Coord(cloud, i);
        for (int j : nb) {
            h[m++] = std::fabs((pcutil::Coord(cloud, j) - p).Dot(normals[i]));
        }
        std::sort(h, h + m);
        offsets.push_back(h[(m - 1) / 4]);
    }
    const double noise = pcutil::Median(offsets) / 0.45;
    // Two layers are told apart by a gap of at least this along the normal.
    const double gap = std::max(4.0 * noise, 0.1 * spacing);
    if (gap >= maxDistance) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }

    // Per point: the offsets of the points in a cylinder around its normal
    // (radius 2 x spacing, half height maxDistance), split at gaps.
    const double tangential = 2.0 * spacing;
    const double searchRadius = std::sqrt(tangential * tangential + maxDistance * maxDistance);
    std::vector<PointLayers> layers(static_cast<std::size_t>(n));
    {
        pcutil::ProgressRange progress(0.35, 0.8, static_cast<std::size_t>(n));
        ParallelFor(0, n, [&](int first, int last) {
            std::vector<int> found;
            std::vector<std::pair<double, int>> column;  // (offset, point); -1 for the point itself
            for (int i = first; i < last; ++i) {
                if (!cloud.IsPointValid(i) || !(normals[i].LengthSquared() > 0.0)) {
                    continue;
                }
                const Vector3 p = pcutil::Coord(cloud, i);
                const Vector3& ni = normals[i];
                query.SearchRadius(p, searchRadius, found);
                column.clear();
                column.emplace_back(0.0, -1);
                for (int j : found) {
                    if (j == i || !sameFacing(i, j)) {
                        continue;
                    }
                    const Vector3 d = pcutil::Coord(cloud, j) - p;
                    const double h = d.Dot(ni);
                    const double t2 = d.LengthSquared() - h * h;
                    if (t2 > tangential * tangential || std::fabs(h) > maxDistance) {
                        continue;
                    }
                    column.emplace_back(h, j);
                }
                std::sort(column.begin(), column.end());
                const int m = static_cast<int>(column.size());
                int self = 0;
                while (column[self].second != -1) {
                    ++self;
                }
                int lo = self;
                int hi = self;
                while (lo > 0 && column[lo].first - column[lo - 1].first < gap) {
                    --lo;
                }
                while (hi + 1 < m && column[hi + 1].first - column[hi].first < gap) {
                    ++hi;
                }
                // The next layer above and below.
                int aboveEnd = hi + 1;
                while (aboveEnd < m && (aboveEnd == hi + 1 || column[aboveEnd].first - column[aboveEnd - 1].first < gap)) {
                    ++aboveEnd;
                }
                int belowBegin = lo - 1;
                while (belowBegin >= 0 && (belowBegin == lo - 1 || column[belowBegin + 1].first - column[belowBegin].first < gap)) {
                    --belowBegin;
                }
                ++belowBegin;
                const int above = aboveEnd - (hi + 1);
                const int below = lo - belowBegin;
                int otherFirst = hi + 1;
                int otherEnd = aboveEnd;
                if (below > above) {
                    otherFirst = belowBegin;
                    otherEnd = lo;
                }
                PointLayers& layer = layers[i];
                layer.own = hi - lo + 1;
                layer.other = otherEnd - otherFirst;
                if (layer.other < 2 || 4 * layer.other < layer.own) {
                    continue;
                }
                // A second layer is flat like the first: its offsets stay
                // within a gap of each other (a crossing surface spreads).
                if (column[otherEnd - 1].first - column[otherFirst].first > 2.0 * gap) {
                    continue;
                }
                double bestT = 0.0;
                for (int c = otherFirst; c < otherEnd; ++c) {
                    const Vector3 d = pcutil::Coord(cloud, column[c].second) - p;
                    const double t2 = d.LengthSquared() - column[c].first * column[c].first;
                    if (layer.partner < 0 || t2 < bestT) {
                        bestT = t2;
                        layer.partner = column[c].second;
                    }
                }
                layer.doubled = true;
                for (int c = lo; c <= hi; ++c) {
                    if (column[c].second >= 0) {
                        layer.sameLayer.push_back(column[c].second);
                    }
                }
            }
            progress.Add(static_cast<std::size_t>(last - first));
        }, 256);
    }

    // Layers of the whole cloud: neighbours linked when they lie on one
    // surface (small offset along the normal, same facing).
    DisjointSets layerSets(n);
    for (int i = 0; i < n; ++i) {
        if (!(normals[i].LengthSquared() > 0.0)) {
            continue;
        }
        const Vector3 p = pcutil::Coord(cloud, i);
        for (int j : pcutil::FirstNeighbors(query, i, 8)) {
            if (sameFacing(i, j) && std::fabs((pcutil::Coord(cloud, j) - p).Dot(normals[i])) < gap) {
                layerSets.Unite(i, j);
            }
        }
    }
    SetApiProgress(0.85);

    // Doubled patches: doubled points linked within their own layer.
    DisjointSets patchSets(n);
    for (int i = 0; i < n; ++i) {
        if (layers[i].doubled) {
            for (int j : layers[i].sameLayer) {
                if (layers[j].doubled) {
                    patchSets.Unite(i, j);
                }
            }
        }
    }
    // Per patch: size, summed own-layer counts (density), layer size, first
    // point; and the patch it lies on (most votes of its points' partners).
    struct Patch
    {
        int size = 0;
        double ownSum = 0.0;
        int layerSize = 0;
        int firstPoint = -1;
        int partner = -1;
    };
    std::vector<int> patchOf(static_cast<std::size_t>(n), -1);
    std::vector<Patch> patches;
    std::vector<int> patchIdOfRoot(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        if (!layers[i].doubled) {
            continue;
        }
        const int root = patchSets.Find(i);
        if (patchIdOfRoot[root] < 0) {
            patchIdOfRoot[root] = static_cast<int>(patches.size());
            patches.emplace_back();
            patches.back().firstPoint = i;
        }
        const int id = patchIdOfRoot[root];
        patchOf[i] = id;
        Patch& patch = patches[id];
        ++patch.size;
        patch.ownSum += layers[i].own;
        patch.layerSize = std::max(patch.layerSize, layerSets.Size(i));
    }
    std::vector<std::pair<int, int>> votes;
    for (int i = 0; i < n; ++i) {
        if (layers[i].doubled && layers[i].partner >= 0 && patchOf[layers[i].partner] >= 0 &&
            patchOf[layers[i].partner] != patchOf[i]) {
            votes.emplace_back(patchOf[i], patchOf[layers[i].partner]);
        }
    }
    std::sort(votes.begin(), votes.end());
    for (std::size_t v = 0; v < votes.size();) {
        std::size_t end = v;
        int bestPartner = -1;
        std::size_t bestCount = 0;
        while (end < votes.size() && votes[end].first == votes[v].first) {
            std::size_t run = end;
            while (run < votes.size() && votes[run] == votes[end]) {
                ++run;
            }
            if (run - end > bestCount) {
                bestCount = run - end;
                bestPartner = votes[end].second;
            }
            end = run;
        }
        patches[votes[v].first].partner = bestPartner;
        v = end;
    }

    // The layer to drop of each pair: the sparser one; with equal density
    // the smaller layer, then the one with the later points (the later
    // scan).
    constexpr int kMinPatch = 3;
    auto drops = [&](const Patch& a, const Patch& b) {
        const double da = a.ownSum / a.size;
        const double db = b.ownSum / b.size;
        if (da < 0.8 * db || db < 0.8 * da) {
            return da < db;
        }
        if (a.layerSize < 0.9 * b.layerSize || b.layerSize < 0.9 * a.layerSize) {
            return a.layerSize < b.layerSize;
        }
        return a.firstPoint > b.firstPoint;
    };
    std::vector<char> dropPatch(patches.size(), 0);
    for (std::size_t p = 0; p < patches.size(); ++p) {
        const Patch& patch = patches[p];
        if (patch.partner < 0 || patch.size < kMinPatch || patches[patch.partner].size < kMinPatch) {
            continue;
        }
        dropPatch[p] = drops(patch, patches[patch.partner]) ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) {
        if (patchOf[i] >= 0 && dropPatch[patchOf[i]]) {
            indices.push_back(i);
        }
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
