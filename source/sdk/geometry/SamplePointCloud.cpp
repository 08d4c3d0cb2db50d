/*
 * Chooses which points of a cloud to keep and gives their indices in ascending order. The grid way
 * sorts the points by cell and takes one from each; the uniform way removes the most crowded
 * candidate again and again until the target is left; the geometry way uses that thinning for half
 * of the target and a weighted draw for the rest. Arguments and cloud are checked before any work,
 * so a failed call leaves kept empty. Random choices come from hashes of point indices and
 * orderings break ties by index, which keeps results independent of thread scheduling.
 */
#include "SamplePointCloud.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "KdTree.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudAlgoUtil.h"
#include "PointCloudInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace DIZ {

namespace {

// One point in its grid cell: cell coordinates, squared distance to the
// cell centre, point index.
struct CellEntry
{
    std::int64_t cx = 0;
    std::int64_t cy = 0;
    std::int64_t cz = 0;
    double d = 0.0;
    int index = 0;
};

inline bool SameCell(const CellEntry& a, const CellEntry& b)
{
    return a.cx == b.cx && a.cy == b.cy && a.cz == b.cz;
}

// Indices (any order) of the points of set that are nearest to the centres
// of their cells of edge pitch, cells aligned to origin; ties go to the
// lower index. Cell coordinates are clamped to +-2^52 so that even absurd
// pitches stay exact integers.
void CellRepresentatives(const PointCloud& cloud, const std::vector<int>& set, const Vector3& origin,
                         double pitch, std::vector<int>& reps)
{
    // One slot per point, written only by the worker that owns its range, so the loop needs no
    // lock.
    std::vector<CellEntry> entries(set.size());
    const double limit = 4503599627370496.0;  // 2^52
    ParallelFor(0, static_cast<int>(set.size()), [&](int first, int last) {
        for (int s = first; s < last; ++s) {
            const int i = set[s];
            const Vector3 p = pcutil::Coord(cloud, i);
            CellEntry& e = entries[s];
            double c[3];
            for (int a = 0; a < 3; ++a) {
                // The clamp must come before the cast, because converting a double outside the
                // int64 range is undefined. With origin 0 and pitch 2, a coordinate of 5.3 gives
                // floor(2.65) = 2, a centre at 5 and a squared distance of 0.09 on that axis.
                c[a] = std::min(limit, std::max(-limit, std::floor((p[a] - origin[a]) / pitch)));
            }
            e.cx = static_cast<std::int64_t>(c[0]);
            e.cy = static_cast<std::int64_t>(c[1]);
            e.cz = static_cast<std::int64_t>(c[2]);
            const Vector3 centre(origin.x + (c[0] + 0.5) * pitch, origin.y + (c[1] + 0.5) * pitch,
                                 origin.z + (c[2] + 0.5) * pitch);
            e.d = (p - centre).LengthSquared();
            e.index = i;
        }
    }, 4096);
    // Brings the points of a cell together with the best one in front, so the first entry of each
    // run is the representative. Ending on the index makes the order total, and the unstable sort
    // still gives one possible result.
    std::sort(entries.begin(), entries.end(), [](const CellEntry& a, const CellEntry& b) {
        if (a.cx != b.cx) {
            return a.cx < b.cx;
        }
        if (a.cy != b.cy) {
            return a.cy < b.cy;
        }
        if (a.cz != b.cz) {
            return a.cz < b.cz;
        }
        if (a.d != b.d) {
            return a.d < b.d;
        }
        return a.index < b.index;
    });
    reps.clear();
    for (std::size_t s = 0; s < entries.size(); ++s) {
        if (s == 0 || !SameCell(entries[s], entries[s - 1])) {
            reps.push_back(entries[s].index);
        }
    }
}

std::vector<int> ValidIndices(const PointCloud& cloud)
{
    std::vector<int> valid;
    valid.reserve(static_cast<std::size_t>(cloud.GetPointCount()));
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        if (cloud.IsPointValid(i)) {
            valid.push_back(i);
        }
    }
    return valid;
}

// Exactly target of the candidate points (target < candidates), spread
// evenly: weighted sample elimination. Every candidate is weighted by its
// close neighbours (w(d) = (1 - d / 2r)^8 for d < 2r, r the radius of
// hexagonal packing of target points over the candidates' surface); the
// candidate with the largest weight is removed and its neighbours' weights
// lowered, until target are left. Ties go to the higher index. Progress runs
// over [from, to]. The result is ascending.
std::vector<int> Eliminate(const PointCloud& cloud, const std::vector<int>& candidates, int target, double from,
                           double to)
{
    // From here on points go by their position 0..m-1 in candidates; cloud indices return only
    // when kept is filled.
    const int m = static_cast<int>(candidates.size());
    if (target >= m) {
        return candidates;
    }
    if (target <= 0) {
        return {};
    }
    std::vector<Vector3f> pts(static_cast<std::size_t>(m));
    for (int c = 0; c < m; ++c) {
        pts[c] = Vector3f(pcutil::Coord(cloud, candidates[c]));
    }
    KdTree tree;
    tree.Build(pts);

    // Surface area from the candidates' spacing: the median distance to the
    // sixth nearest, over up to 1000 candidates; a disc of that radius holds
    // about seven candidates.
    std::vector<double> d6;
    const int stride = std::max(1, m / 1000);
    std::vector<int> idx;
    std::vector<float> sq;
    for (int c = 0; c < m; c += stride) {
        // Seven are asked for because the query point is in the tree itself and takes one place.
        // With fewer than seven candidates d6 stays empty and the fallback below decides.
        tree.SearchKnn(pts[c].ToVector3(), 7, idx, &sq);
        if (sq.size() == 7) {
            d6.push_back(std::sqrt(static_cast<double>(sq.back())));
        }
    }
    double spacing = pcutil::Median(d6);
    // Written as a negation so that NaN lands here too, along with the zero spacing of piled-up
    // points. The fallback keeps r2 above zero, which the division in weight needs.
    if (!(spacing > 0.0)) {
        Vector3 lo, hi;
        cloud.GetBoundingBox(lo, hi);
        spacing = std::max(1e-9, 1e-6 * (hi - lo).Length());
    }
    const double area = m * M_PI * spacing * spacing / 7.0;
    // The cut-off distance 2r. For 7000 candidates at spacing 1 the area is about 3141.6; a target
    // of 1000 gives 2 * sqrt(3141.6 / 3464.1), about 1.90.
    const double r2 = 2.0 * std::sqrt(area / (2.0 * std::sqrt(3.0) * target));
    auto distance = [&pts](int a, int b) {
        const double dx = static_cast<double>(pts[a].x) - pts[b].x;
        const double dy = static_cast<double>(pts[a].y) - pts[b].y;
        const double dz = static_cast<double>(pts[a].z) - pts[b].z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    // Falls steeply: 1 at distance 0, about 0.004 at half of r2, and 0 from r2 on. The removal
    // loop subtracts with this same function what the initial sums added.
    auto weight = [r2](double d) {
        if (!(d < r2)) {
            return 0.0;
        }
        const double f = 1.0 - d / r2;
        const double f2 = f * f;
        const double f4 = f2 * f2;
        return f4 * f4;
    };

    // Neighbour lists (within 2r) of every candidate, gathered in chunks
    // on many threads and joined into one list, and the initial weights.
    struct Chunk
    {
        int first = 0;
        std::vector<int> counts;
        std::vector<int> ids;
    };
    std::vector<Chunk> chunks;
    std::mutex chunkMutex;
    std::vector<double> w(static_cast<std::size_t>(m), 0.0);
    pcutil::ProgressRange initial(from, from + 0.4 * (to - from), static_cast<std::size_t>(m));
    ParallelFor(0, m, [&](int first, int last) {
        Chunk chunk;
        chunk.first = first;
        chunk.counts.reserve(static_cast<std::size_t>(last - first));
        std::vector<int> found;
        for (int c = first; c < last; ++c) {
            tree.SearchRadius(pts[c].ToVector3(), r2, found);
            double sum = 0.0;
            int count = 0;
            for (int j : found) {
                // The nearest 64 are plenty; the cap bounds memory where
                // points pile up.
                if (count == 64) {
                    break;
                }
                if (j != c) {
                    sum += weight(distance(c, j));
                    chunk.ids.push_back(j);
                    ++count;
                }
            }
            w[c] = sum;
            chunk.counts.push_back(count);
        }
        initial.Add(static_cast<std::size_t>(last - first));
        // Only the hand-over of a finished chunk is locked; w is written at distinct positions.
        std::lock_guard<std::mutex> lock(chunkMutex);
        chunks.push_back(std::move(chunk));
    }, 512);
    // Chunks arrive in whatever order the threads finish. The offsets below are counted up from
    // candidate 0, so the chunks must be back in index order first.
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.first < b.first; });
    // The neighbours of c lie in neighbors from offsets[c] up to, not including, offsets[c + 1].
    // Counts of 2, 0 and 3 give offsets 0, 2, 2, 5.
    std::vector<std::size_t> offsets(static_cast<std::size_t>(m) + 1, 0);
    std::vector<int> neighbors;
    {
        std::size_t total = 0;
        for (const Chunk& chunk : chunks) {
            total += chunk.ids.size();
        }
        neighbors.reserve(total);
        int c = 0;
        for (Chunk& chunk : chunks) {
            for (int count : chunk.counts) {
                offsets[c + 1] = offsets[c] + static_cast<std::size_t>(count);
                ++c;
            }
            neighbors.insert(neighbors.end(), chunk.ids.begin(), chunk.ids.end());
            // Swapping with an empty vector releases the memory at once, so the lists are not all
            // held twice while joining.
            std::vector<int>().swap(chunk.ids);
        }
    }

    // Indexed max-heap over the candidates by (weight, index).
    std::vector<int> heap(static_cast<std::size_t>(m));
    // The inverse of heap: heap[slot[c]] == c for every candidate still in the heap. It finds a
    // neighbour whose weight changed without a search, so heap moves must go through place, which
    // updates both.
    std::vector<int> slot(static_cast<std::size_t>(m));
    auto above = [&w](int a, int b) { return w[a] != w[b] ? w[a] > w[b] : a > b; };
    auto place = [&](int at, int c) {
        heap[at] = c;
        slot[c] = at;
    };
    // Holds c aside, moves larger children up into the gap and writes c once where it stops. Only
    // the first size entries belong to the heap.
    auto siftDown = [&](int at, int size) {
        const int c = heap[at];
        while (true) {
            int child = 2 * at + 1;
            if (child >= size) {
                break;
            }
            if (child + 1 < size && above(heap[child + 1], heap[child])) {
                ++child;
            }
            if (!above(heap[child], c)) {
                break;
            }
            place(at, heap[child]);
            at = child;
        }
        place(at, c);
    };
    for (int c = 0; c < m; ++c) {
        place(c, c);
    }
    // Builds the heap from the last parent up to the root, since leaves are heaps already. For m =
    // 10 it starts at 4.
    for (int at = m / 2 - 1; at >= 0; --at) {
        siftDown(at, m);
    }

    std::vector<char> removed(static_cast<std::size_t>(m), 0);
    int size = m;
    const int toRemove = m - target;
    while (size > target) {
        const int c = heap[0];
        removed[c] = 1;
        --size;
        if (size > 0) {
            // After the decrement heap[size] is the last leaf; it fills the root and sinks. The
            // slot of c is stale from now on, which is why the loop below must skip removed
            // neighbours.
            place(0, heap[size]);
            siftDown(0, size);
        }
        for (std::size_t e = offsets[c]; e < offsets[c + 1]; ++e) {
            const int j = neighbors[e];
            if (removed[j]) {
                continue;
            }
            w[j] -= weight(distance(c, j));
            siftDown(slot[j], size);  // a lower weight only sinks
        }
        // Reports once per 16384 removals, over the 60% of the range that the initial weights
        // left. Removing 50000, the first report stands at 0.4 + 0.6 * 16384 / 50000, about 0.60
        // of the way.
        if (((m - size) & 0x3fff) == 0) {
            SetApiProgress(from + (to - from) * (0.4 + 0.6 * (m - size) / static_cast<double>(toRemove)));
        }
    }
    std::vector<int> kept;
    kept.reserve(static_cast<std::size_t>(target));
    // Walking the candidates in order keeps the result ascending, provided the candidates were.
    for (int c = 0; c < m; ++c) {
        if (!removed[c]) {
            kept.push_back(candidates[c]);
        }
    }
    SetApiProgress(to);
    return kept;
}

// Exactly target valid points spread evenly (see UniformSample).
std::vector<int> UniformPick(const PointCloud& cloud, int target, double from, double to)
{
    std::vector<int> candidates = ValidIndices(cloud);
    // Widened before multiplying, as five times a large int target could overflow int.
    const std::size_t limit = 5 * static_cast<std::size_t>(target);
    if (candidates.size() > limit) {
        // Five times the target, chosen at random (fixed hash order).
        auto byHash = [](int a, int b) {
            const std::uint64_t ha = pcutil::Hash64(static_cast<std::uint64_t>(a));
            const std::uint64_t hb = pcutil::Hash64(static_cast<std::uint64_t>(b));
            return ha != hb ? ha < hb : a < b;
        };
        // Moves the limit smallest hashes to the front without sorting the rest. A target of 100
        // out of 2000 valid points leaves 500 candidates. The sort afterwards restores the index
        // order that the ascending result of Eliminate rests on.
        std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(limit),
                         candidates.end(), byHash);
        candidates.resize(limit);
        std::sort(candidates.begin(), candidates.end());
    }
    return Eliminate(cloud, candidates, target, from, to);
}

// Shared entry check of the two target-based samplers. On success valid holds the number of valid
// points, which callers compare with the target; a target of 0 passes.
int CheckTarget(const PointCloud& cloud, int targetCount, int& valid)
{
    valid = 0;
    if (const int code = pcutil::CheckCloud(cloud, 0, &valid)) {
        return code;
    }
    if (targetCount < 0 || targetCount > valid) {
        return ErrorCode::InvalidArgument;
    }
    return ErrorCode::Success;
}

} // namespace

int SamplePointCloud::GridSample(const PointCloud& cloud, double pitch, std::vector<int>& kept)
{
    kept.clear();
    if (!std::isfinite(pitch) || pitch <= 0.0) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud)) {
        return code;
    }
    SetApiProgress(0.0);
    Vector3 lo, hi;
    cloud.GetBoundingBox(lo, hi);
    CellRepresentatives(cloud, ValidIndices(cloud), lo, pitch, kept);
    // The representatives come in cell order, not index order.
    std::sort(kept.begin(), kept.end());
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

int SamplePointCloud::UniformSample(const PointCloud& cloud, int targetCount, std::vector<int>& kept)
{
    kept.clear();
    int valid = 0;
    if (const int code = CheckTarget(cloud, targetCount, valid)) {
        return code;
    }
    // Everything is kept, so the thinning is skipped.
    if (targetCount == valid) {
        kept = ValidIndices(cloud);
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }
    if (targetCount > 0) {
        kept = UniformPick(cloud, targetCount, 0.0, 1.0);
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

int SamplePointCloud::GeometrySample(const PointCloud& cloud, int targetCount, std::vector<int>& kept,
                                     PointCloudInfo* info)
{
    kept.clear();
    int valid = 0;
    if (const int code = CheckTarget(cloud, targetCount, valid)) {
        return code;
    }
    if (targetCount == valid || targetCount == 0) {
        if (targetCount > 0) {
            kept = ValidIndices(cloud);
        }
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }
    constexpr int kNeighbors = 16;
    // Lives as long as the function because query may refer to it.
    PointCloudInfo local;
    int error = ErrorCode::Success;
    SetApiProgress(0.0);
    const PointCloudInfo* query = pcutil::UseInfo(cloud, info, kNeighbors, local, error);
    if (!query) {
        return error;
    }

    // Surface variation of every valid point.
    const int n = cloud.GetPointCount();
    // Stays 0 for invalid points and where no plane could be fitted; valid ones among these can
    // still be drawn through the floor weight below.
    std::vector<double> variation(static_cast<std::size_t>(n), 0.0);
    pcutil::ProgressRange progress(0.2, 0.5, static_cast<std::size_t>(n));
    ParallelFor(0, n, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            pcutil::PlaneFit fit;
            if (cloud.IsPointValid(i) && pcutil::FitPlane(cloud, i, pcutil::FirstNeighbors(*query, i, kNeighbors), fit)) {
                variation[i] = fit.variation;
            }
        }
        progress.Add(static_cast<std::size_t>(last - first));
    }, 1024);

    // Half spread evenly keeps every area covered.
    const int uniformCount = targetCount - targetCount / 2;
    const int featureCount = targetCount / 2;
    kept = UniformPick(cloud, uniformCount, 0.5, 0.9);
    std::vector<char> taken(static_cast<std::size_t>(n), 0);
    for (int i : kept) {
        taken[i] = 1;
    }

    // The other half: weighted draw without replacement among the rest (key
    // log(u) / w, the largest keys win), the weight growing with the
    // variation.
    double meanVariation = 0.0;
    int validCount = 0;
    for (int i = 0; i < n; ++i) {
        if (cloud.IsPointValid(i)) {
            meanVariation += variation[i];
            ++validCount;
        }
    }
    meanVariation /= std::max(validCount, 1);
    // Gives flat points a chance and keeps the divisor above zero when the whole cloud is flat.
    // With a mean of 0.02 the floor is 0.002, so a point of variation 0.1 weighs 0.102, about 51
    // times a flat one.
    const double floorWeight = 0.1 * meanVariation + 1e-12;
    std::vector<std::pair<double, int>> keys;
    keys.reserve(static_cast<std::size_t>(validCount - uniformCount));
    for (int i = 0; i < n; ++i) {
        if (cloud.IsPointValid(i) && !taken[i]) {
            const double w = variation[i] + floorWeight;
            // The log of a value between 0 and 1 is negative, and a larger weight pulls it towards
            // 0, the winning end. For u = 0.5 a weight of 0.1 gives -6.9, a weight of 0.002 about
            // -347.
            keys.emplace_back(std::log(pcutil::HashUnit(static_cast<std::uint64_t>(i) ^ 0x5a17ULL)) / w, i);
        }
    }
    auto better = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    // The target is below the valid count here, so more keys than featureCount exist and the
    // iterator stays in range.
    std::nth_element(keys.begin(), keys.begin() + featureCount, keys.end(), better);
    for (int f = 0; f < featureCount; ++f) {
        kept.push_back(keys[f].second);
    }
    std::sort(kept.begin(), kept.end());
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

int SamplePointCloud::Sample(const PointCloud& cloud, int targetCount, int mode, std::vector<int>& kept)
{
    kept.clear();
    switch (mode) {
    case Uniform:
        return UniformSample(cloud, targetCount, kept);
    case Geometry:
        return GeometrySample(cloud, targetCount, kept, nullptr);
    default:
        return ErrorCode::InvalidArgument;
    }
}

int SamplePointCloud::Sample(const PointCloud& cloud, int targetCount, int mode, PointCloud& out)
{
    std::vector<int> kept;
    if (const int code = Sample(cloud, targetCount, mode, kept)) {
        return code;
    }
    // Built aside and swapped in last, so out is unchanged when sampling fails, and cloud is read
    // to the end before out changes.
    PointCloud result(cloud.HasNormal(), cloud.HasColor(), cloud.HasGrey());
    result.Reserve(static_cast<int>(kept.size()));
    for (int i : kept) {
        result.InsertPoint(cloud.GetPointCoord(i), cloud.GetPointNormal(i), cloud.GetPointColor(i),
                           cloud.GetPointGrey(i));
    }
    out.Swap(result);
    return ErrorCode::Success;
}

} // namespace DIZ
