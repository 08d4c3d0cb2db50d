/*
 * Fits a plane to the neighbourhood of a point to get its normal, then settles which of the two
 * sides the normal faces, since the fit leaves the sign open. The side comes from a viewpoint,
 * from the normal the cloud already had, or from neighbours that are already oriented, spread
 * along a minimum spanning tree. Smoothing instead blends existing normals with those of similar
 * neighbours over several passes. Results are gathered in working vectors and written to the cloud
 * only at the end, so an error return leaves the cloud's normals as they were. The sample variant
 * writes nothing and returns its normals.
 */
#include "PointCloudNormal.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "KdTree.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudAlgoUtil.h"
#include "PointCloudInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DIZ {

namespace {

bool IsZero(const Vector3& v)
{
    // Written as a negated comparison so that a vector with a NaN component also counts as having
    // no direction.
    return !(v.LengthSquared() > 0.0);
}

// Symmetric neighbour graph over the first k neighbours of every point, as
// offsets and a concatenated list (a j that lists i makes i list j too).
void BuildSymmetricGraph(const PointCloudInfo& query, int n, int k, std::vector<int>& offsets,
                         std::vector<int>& adjacency)
{
    // Works in two passes: count the entries of each point, turn the counts into offsets, then
    // fill. With k = 1 and lists 0:{1}, 1:{0}, 2:{1} the counts are 2, 3, 1 and the offsets 0, 2,
    // 5, 6. A pair that lists each other is stored twice, which costs space but does not change
    // the spanning tree.
    offsets.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        for (int j : pcutil::FirstNeighbors(query, i, k)) {
            ++offsets[i + 1];
            ++offsets[j + 1];
        }
    }
    for (int i = 0; i < n; ++i) {
        offsets[i + 1] += offsets[i];
    }
    adjacency.assign(static_cast<std::size_t>(offsets[n]), -1);
    // A moving write position per point, starting at its offset; offsets itself must stay intact
    // for the readers of the graph.
    std::vector<int> fill(offsets.begin(), offsets.end() - 1);
    for (int i = 0; i < n; ++i) {
        for (int j : pcutil::FirstNeighbors(query, i, k)) {
            adjacency[fill[i]++] = j;
            adjacency[fill[j]++] = i;
        }
    }
}

// Consistent orientation by propagation along a minimum spanning tree of
// the neighbour graph (edge weight 1 - |n_i . n_j|). Points marked in
// oriented keep their side and seed the propagation; every connected part
// without such a point starts at its highest point, whose normal is turned
// to +z. Only points marked in usable take part.
void PropagateOrientation(const PointCloud& cloud, const PointCloudInfo& query, int k, std::vector<Vector3>& normals,
                          std::vector<char> oriented, const std::vector<char>& usable)
{
    const int n = cloud.GetPointCount();
    std::vector<int> offsets, adjacency;
    BuildSymmetricGraph(query, n, k, offsets, adjacency);

    // Prim's algorithm with an indexed min-heap of the points not yet
    // reached: key = lightest edge to the tree, parent = its other end.
    std::vector<double> key(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    std::vector<int> parent(static_cast<std::size_t>(n), -1);
    std::vector<int> heap;
    // Position of each point in the heap, -1 while it is not there. place keeps heap and slot in
    // step, so heap entries must be moved through it; otherwise relax would sift the wrong entry
    // when a key drops.
    std::vector<int> slot(static_cast<std::size_t>(n), -1);
    heap.reserve(static_cast<std::size_t>(n));
    // Equal keys are ordered by point index, so the visiting order does not depend on how the heap
    // happens to be arranged.
    auto before = [&key](int a, int b) { return key[a] != key[b] ? key[a] < key[b] : a < b; };
    auto place = [&](int at, int i) {
        heap[at] = i;
        slot[i] = at;
    };
    // The moving point is held in i while lighter-ranked parents slide down, and it is stored once
    // at its final place.
    auto siftUp = [&](int at) {
        const int i = heap[at];
        while (at > 0) {
            const int up = (at - 1) / 2;
            if (!before(i, heap[up])) {
                break;
            }
            place(at, heap[up]);
            at = up;
        }
        place(at, i);
    };
    auto siftDown = [&](int at) {
        const int i = heap[at];
        const int size = static_cast<int>(heap.size());
        while (true) {
            int child = 2 * at + 1;
            if (child >= size) {
                break;
            }
            if (child + 1 < size && before(heap[child + 1], heap[child])) {
                ++child;
            }
            if (!before(heap[child], i)) {
                break;
            }
            place(at, heap[child]);
            at = child;
        }
        place(at, i);
    };
    auto relax = [&](int i) {
        for (int e = offsets[i]; e < offsets[i + 1]; ++e) {
            const int j = adjacency[e];
            if (!usable[j] || oriented[j]) {
                continue;
            }
            // Only the angle between the two lines counts, not their signs: parallel and opposite
            // normals both give 0, normals 60 degrees apart give 0.5. Flat regions are therefore
            // crossed first and sharp creases, where the side is harder to tell, as late as
            // possible.
            const double w = 1.0 - std::fabs(normals[i].Dot(normals[j]));
            // On a tie the parent with the smaller index wins, which keeps the tree the same from
            // run to run.
            if (w < key[j] || (w == key[j] && parent[j] > i)) {
                key[j] = w;
                parent[j] = i;
                if (slot[j] < 0) {
                    heap.push_back(j);
                    slot[j] = static_cast<int>(heap.size()) - 1;
                }
                siftUp(slot[j]);
            }
        }
    };
    auto run = [&] {
        while (!heap.empty()) {
            const int j = heap[0];
            const int last = heap.back();
            heap.pop_back();
            slot[j] = -1;
            if (!heap.empty()) {
                place(0, last);
                siftDown(0);
            }
            // The parent was oriented before it could relax this point, so its sign is final. With
            // parent (0, 0, 1) and normal (0, 0.6, -0.8) the dot product is -0.8 and the normal
            // becomes (0, -0.6, 0.8).
            if (normals[j].Dot(normals[parent[j]]) < 0.0) {
                normals[j] = -normals[j];
            }
            oriented[j] = 1;
            relax(j);
        }
    };

    // All seeds offer their edges before the first point is taken, so a point between two seeds is
    // claimed over the lightest path edge rather than by the seed with the lower index.
    for (int i = 0; i < n; ++i) {
        if (usable[i] && oriented[i]) {
            relax(i);
        }
    }
    run();

    // Parts without a seed, highest point first.
    std::vector<int> byHeight;
    for (int i = 0; i < n; ++i) {
        if (usable[i] && !oriented[i]) {
            byHeight.push_back(i);
        }
    }
    const std::vector<float>& z = *cloud.GetCoordZList();
    std::sort(byHeight.begin(), byHeight.end(), [&z](int a, int b) { return z[a] != z[b] ? z[a] > z[b] : a < b; });
    // One run orients everything reachable from its seed, so later members of the same part are
    // skipped and each part gets a single start. The heap is empty again between runs.
    for (int seed : byHeight) {
        if (oriented[seed]) {
            continue;
        }
        if (normals[seed].z < 0.0) {
            normals[seed] = -normals[seed];
        }
        oriented[seed] = 1;
        relax(seed);
        run();
    }
}

// Normals of every valid point from its neighbours; estimated[i] tells
// which could be fitted.
void EstimateNormals(const PointCloud& cloud, const PointCloudInfo& query, int k, std::vector<Vector3>& normals,
                     std::vector<char>& estimated, double from, double to)
{
    const int n = cloud.GetPointCount();
    normals.assign(static_cast<std::size_t>(n), Vector3());
    estimated.assign(static_cast<std::size_t>(n), 0);
    pcutil::ProgressRange progress(from, to, static_cast<std::size_t>(n));
    // Each chunk writes only the elements of its own points, so no lock is needed. The flags are
    // char because neighbouring elements of a std::vector<bool> share storage and could not be
    // written from different threads.
    ParallelFor(0, n, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            pcutil::PlaneFit fit;
            if (cloud.IsPointValid(i) && pcutil::FitPlane(cloud, i, pcutil::FirstNeighbors(query, i, k), fit)) {
                normals[i] = fit.normal;
                estimated[i] = 1;
            }
        }
        progress.Add(static_cast<std::size_t>(last - first));
    }, 1024);
}

// Needs the three normal lists to exist already. A valid point whose fit failed keeps its earlier
// normal if the cloud had normals; otherwise, and for invalid points, zero marks the missing
// normal.
void WriteNormals(PointCloud& cloud, const std::vector<Vector3>& normals, const std::vector<char>& estimated,
                  bool hadNormals)
{
    std::vector<float>& nx = *cloud.GetNormalXList();
    std::vector<float>& ny = *cloud.GetNormalYList();
    std::vector<float>& nz = *cloud.GetNormalZList();
    const int n = cloud.GetPointCount();
    for (int i = 0; i < n; ++i) {
        if (estimated[i]) {
            nx[i] = static_cast<float>(normals[i].x);
            ny[i] = static_cast<float>(normals[i].y);
            nz[i] = static_cast<float>(normals[i].z);
        } else if (!cloud.IsPointValid(i) || !hadNormals) {
            nx[i] = ny[i] = nz[i] = 0.0f;
        }
    }
}

int ComputeImpl(PointCloud& cloud, PointCloudInfo* info, int k, bool toViewpoint, const Vector3* viewpoint)
{
    if (k < 3) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud)) {
        return code;
    }
    SetApiProgress(0.0);
    PointCloudInfo local;
    int error = ErrorCode::Success;
    const PointCloudInfo* query = pcutil::UseInfo(cloud, info, k, local, error);
    if (!query) {
        return error;
    }
    std::vector<Vector3> normals;
    std::vector<char> estimated;
    EstimateNormals(cloud, *query, k, normals, estimated, 0.3, 0.7);

    // Must be read before SetHasNormal below, because it decides whether earlier normals may be
    // consulted and whether failed fits are zeroed.
    const bool hadNormals = cloud.HasNormal();
    const int n = cloud.GetPointCount();
    if (toViewpoint) {
        const Vector3 eye = viewpoint ? *viewpoint : Vector3();
        for (int i = 0; i < n; ++i) {
            // A normal pointing away from the eye is flipped. For an eye at (0, 0, 10), a point at
            // the origin and normal (0, 0, -1) the product is -10, so the normal becomes (0, 0,
            // 1). A product of 0, seen edge-on, leaves it alone.
            if (estimated[i] && (eye - pcutil::Coord(cloud, i)).Dot(normals[i]) < 0.0) {
                normals[i] = -normals[i];
            }
        }
    } else {
        // Points with an old normal keep its side; the others follow their
        // neighbours.
        std::vector<char> oriented(static_cast<std::size_t>(n), 0);
        // Stays true when every fitted point had a usable old normal; the graph and the spanning
        // tree are then not built at all.
        bool all = true;
        for (int i = 0; i < n; ++i) {
            if (!estimated[i]) {
                continue;
            }
            const Vector3 old = hadNormals ? cloud.GetPointNormal(i) : Vector3();
            if (!IsZero(old)) {
                if (old.Dot(normals[i]) < 0.0) {
                    normals[i] = -normals[i];
                }
                oriented[i] = 1;
            } else {
                all = false;
            }
        }
        if (!all) {
            SetApiProgress(0.8);
            // The fitted flags serve as the usable mask, so points without a plane neither receive
            // nor pass on an orientation. The working copy of oriented is handed over since it is
            // not needed afterwards.
            PropagateOrientation(cloud, *query, k, normals, std::move(oriented), estimated);
        }
    }
    if (!hadNormals) {
        // Comes before WriteNormals, which dereferences the normal lists without checking them.
        cloud.SetHasNormal(true);
    }
    WriteNormals(cloud, normals, estimated, hadNormals);
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace

int PointCloudNormal::Compute(PointCloud& cloud, PointCloudInfo* info, int k, bool orientToViewpoint,
                              const Vector3* viewpoint)
{
    return ComputeImpl(cloud, info, k, orientToViewpoint, viewpoint);
}

int PointCloudNormal::Update(PointCloud& cloud, PointCloudInfo* info, int k)
{
    // Takes the same path as Compute with orientToViewpoint false: old normals fix the side, and
    // only points lacking one are oriented through their neighbours.
    return ComputeImpl(cloud, info, k, false, nullptr);
}

int PointCloudNormal::Smooth(PointCloud& cloud, PointCloudInfo* info, double weight, int iterations, int k,
                             const std::vector<int>* indices)
{
    // The negated range test also turns away a NaN weight, which would pass a plain check for
    // values below 0 or above 1.
    if (!(weight >= 0.0 && weight <= 1.0) || iterations < 0 || k < 1) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud)) {
        return code;
    }
    if (!cloud.HasNormal()) {
        return ErrorCode::NotSupported;
    }
    const int n = cloud.GetPointCount();
    std::vector<int> targets;
    if (const int code = pcutil::TargetIndices(cloud, indices, targets)) {
        return code;
    }
    // Leaves before UseInfo, so a call that changes nothing neither builds a query nor rebuilds
    // the caller's info.
    if (iterations == 0 || weight == 0.0 || targets.empty()) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }
    SetApiProgress(0.0);
    PointCloudInfo local;
    int error = ErrorCode::Success;
    const PointCloudInfo* query = pcutil::UseInfo(cloud, info, k, local, error);
    if (!query) {
        return error;
    }
    // Neighbours whose normal deviates by more than this are left out, which keeps edges sharp:
    // across a 90 degree edge the dot product is 0 and the other face has no influence.
    const double cosLimit = 0.5;  // 60 degrees
    // Holds the normals of the whole cloud, not just the targets, because neighbours outside the
    // targets contribute to the mean although they are never changed.
    std::vector<Vector3> normals(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        normals[i] = cloud.GetPointNormal(i);
    }
    std::vector<Vector3> next(targets.size());
    const int count = static_cast<int>(targets.size());
    pcutil::ProgressRange progress(0.3, 1.0, static_cast<std::size_t>(count) * static_cast<std::size_t>(iterations));
    for (int it = 0; it < iterations; ++it) {
        ParallelFor(0, count, [&](int first, int last) {
            for (int t = first; t < last; ++t) {
                const int i = targets[t];
                const Vector3 ni = normals[i];
                // The default result is the current normal, length included, so invalid points,
                // zero normals and points without a similar neighbour pass through unchanged.
                next[t] = ni;
                if (!cloud.IsPointValid(i) || IsZero(ni)) {
                    continue;
                }
                const Vector3 unit = ni.Normalized();
                Vector3 mean;
                int used = 0;
                for (int j : pcutil::FirstNeighbors(*query, i, k)) {
                    const Vector3 nj = normals[j].Normalized();
                    if (nj.Dot(unit) >= cosLimit) {
                        mean += nj;
                        ++used;
                    }
                }
                if (used == 0) {
                    continue;
                }
                // With weight 0.25, unit (0, 0, 1) and mean (0.6, 0, 0.8) the blend is (0.15, 0,
                // 0.95), which normalises to about (0.156, 0, 0.988). Weight 1 drops the point's
                // own direction entirely.
                const Vector3 blended = unit * (1.0 - weight) + (mean / used) * weight;
                if (blended.LengthSquared() > 1e-24) {
                    next[t] = blended.Normalized();
                }
            }
            progress.Add(static_cast<std::size_t>(last - first));
        }, 1024);
        // New values are copied only after the parallel loop has ended, so within a pass each
        // point sees the previous pass's normals and the result does not depend on thread timing.
        // Targets hold no repeats, so each point is stored once.
        for (int t = 0; t < count; ++t) {
            normals[targets[t]] = next[t];
        }
    }
    for (int i : targets) {
        cloud.SetPointNormal(i, normals[i]);
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

std::vector<Vector3> PointCloudNormal::ComputeSamplePointNormal(const PointCloud& cloud, const PointCloudInfo* info,
                                                                const std::vector<int>& indices)
{
    // The result runs parallel to indices, repeats included. An index outside the cloud or an
    // invalid point leaves the default vector in its place, and an inconsistent cloud leaves it
    // everywhere.
    std::vector<Vector3> result(indices.size());
    if (indices.empty() || !cloud.CheckConsistency()) {
        return result;
    }
    const int n = cloud.GetPointCount();
    constexpr int kDefaultNeighbors = 16;
    // Two neighbours plus the point itself make the three points a plane fit needs; a query with
    // shorter lists is passed over in favour of a fresh tree.
    const bool useInfo = info && info->IsValidFor(cloud) && info->GetNeighborCount() >= 2;
    KdTree tree;
    if (!useInfo) {
        tree.Build(cloud);
    }
    ParallelFor(0, static_cast<int>(indices.size()), [&](int first, int last) {
        std::vector<int> found;
        for (int t = first; t < last; ++t) {
            const int i = indices[t];
            if (i < 0 || i >= n || !cloud.IsPointValid(i)) {
                continue;
            }
            const Vector3 old = cloud.GetPointNormal(i);
            // Stands as the answer if the fit fails.
            result[t] = old;
            pcutil::PlaneFit fit;
            bool ok = false;
            if (useInfo) {
                ok = pcutil::FitPlane(cloud, i, info->GetNeighbors(i), fit);
            } else {
                std::vector<int> idx;
                // The search also returns the point itself, so one more is requested and the point
                // is filtered out below; FitPlane adds it on its own, and leaving it in would
                // count it twice.
                tree.SearchKnn(pcutil::Coord(cloud, i), kDefaultNeighbors + 1, idx);
                found.clear();
                for (int j : idx) {
                    if (j != i) {
                        found.push_back(j);
                    }
                }
                ok = pcutil::FitPlane(cloud, i, IndexRange(found.data(), found.data() + found.size()), fit);
            }
            if (ok) {
                // The fitted normal takes the side of the old one. Without an old normal the sign
                // stays as the fit gave it, so neighbouring samples may face opposite ways.
                result[t] = (!IsZero(old) && old.Dot(fit.normal) < 0.0) ? -fit.normal : fit.normal;
            }
        }
    }, 256);
    return result;
}

} // namespace DIZ
