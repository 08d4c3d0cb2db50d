/*
 * Measures point spacing by averaging distances in two stages: first over the neighbours of one
 * point, then over the points that had neighbours. The full version reads cached squared distances
 * from a neighbour query and sums them in parallel chunks; the quick one runs k-d tree searches,
 * one after another, for a limited sample. Both reset the output before their first check, so a
 * failed call leaves 0, and both ask for two valid points because a lone point has no distance to
 * measure.
 */
#include "PointCloudDensity.h"

#include "ErrorCode.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudAlgoUtil.h"
#include "PointCloudInfo.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace DIZ {

int PointCloudDensity::CalcDensity(const PointCloud& cloud, PointCloudInfo* info, double& density, int k)
{
    density = 0.0;
    if (k < 1) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud, 2)) {
        return code;
    }
    PointCloudInfo local;
    int error = ErrorCode::Success;
    const PointCloudInfo* query = pcutil::UseInfo(cloud, info, k, local, error);
    if (!query) {
        return error;
    }
    const int n = cloud.GetPointCount();
    pcutil::ProgressRange progress(0.5, 1.0, static_cast<std::size_t>(n));
    double total = 0.0;
    long long counted = 0;
    std::mutex mutex;
    ParallelFor(0, n, [&](int first, int last) {
        double sum = 0.0;
        long long points = 0;
        for (int i = first; i < last; ++i) {
            // A query taken from info may hold more than k neighbours, so the list is cut to its
            // first k. The cut keeps the front of the list, which is why sq[j] still belongs to
            // nb[j].
            const IndexRange nb = pcutil::FirstNeighbors(*query, i, k);
            if (nb.empty()) {
                continue;
            }
            const float* sq = query->GetNeighborSqDistances(i);
            double mean = 0.0;
            for (std::size_t j = 0; j < nb.size(); ++j) {
                // Roots are taken before averaging: squared distances 1 and 9 give a mean of 2,
                // not the root of 5.
                mean += std::sqrt(static_cast<double>(sq[j]));
            }
            sum += mean / static_cast<double>(nb.size());
            ++points;
        }
        // Each chunk adds its subtotals once under the lock, so threads do not contend for it at
        // every point.
        std::lock_guard<std::mutex> lock(mutex);
        total += sum;
        counted += points;
        progress.Add(static_cast<std::size_t>(last - first));
    });
    if (counted == 0) {
        return ErrorCode::EmptyInput;
    }
    density = total / static_cast<double>(counted);
    return ErrorCode::Success;
}

int PointCloudDensity::CalcDensityQuick(const PointCloud& cloud, const PointCloudInfo* info, double& density, int k,
                                        int sampleCount)
{
    density = 0.0;
    if (k < 1 || sampleCount < 1) {
        return ErrorCode::InvalidArgument;
    }
    int valid = 0;
    if (const int code = pcutil::CheckCloud(cloud, 2, &valid)) {
        return code;
    }
    KdTree localTree;
    const KdTree* tree = nullptr;
    if (info && info->IsValidFor(cloud)) {
        tree = &info->GetTree();
    } else {
        localTree.Build(cloud);
        tree = &localTree;
    }
    // Valid points taken at even steps through the point order.
    const int n = cloud.GetPointCount();
    std::vector<int> samples;
    if (valid <= sampleCount) {
        for (int i = 0; i < n; ++i) {
            if (cloud.IsPointValid(i)) {
                samples.push_back(i);
            }
        }
    } else {
        const double step = static_cast<double>(n) / sampleCount;
        for (int s = 0; s < sampleCount; ++s) {
            // With n = 1000 and 100 samples the step is 10, so s = 3 starts at point 30 and walks
            // past invalid points, stopping before 41. A stretch without a valid point gives no
            // sample.
            int i = std::min(n - 1, static_cast<int>(s * step));
            const int end = std::min(n, static_cast<int>((s + 1) * step) + 1);
            while (i < end && !cloud.IsPointValid(i)) {
                ++i;
            }
            if (i < end) {
                samples.push_back(i);
            }
        }
    }
    double total = 0.0;
    int counted = 0;
    std::vector<int> idx;
    std::vector<float> sq;
    for (int i : samples) {
        // One extra neighbour is requested because the sample itself is in the tree at distance 0,
        // and counting it would shrink the mean. If coincident points push it out of the result, m
        // < k still stops at k distances.
        tree->SearchKnn(pcutil::Coord(cloud, i), k + 1, idx, &sq);
        double sum = 0.0;
        int m = 0;
        for (std::size_t j = 0; j < idx.size() && m < k; ++j) {
            if (idx[j] == i) {
                continue;
            }
            sum += std::sqrt(static_cast<double>(sq[j]));
            ++m;
        }
        if (m > 0) {
            total += sum / m;
            ++counted;
        }
    }
    if (counted == 0) {
        return ErrorCode::EmptyInput;
    }
    density = total / counted;
    return ErrorCode::Success;
}

} // namespace DIZ
