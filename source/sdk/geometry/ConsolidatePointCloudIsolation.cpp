/*
 * Scores how isolated each point is by merging points over short links between neighbours with
 * agreeing normals, then dividing the size of a point's part by that of the largest part. The
 * neighbour lists first give each point's mean spacing and the median of these, which set the link
 * limit when the caller gives none. Normals are gathered only if the angle test is on. Both
 * outputs are read from the disjoint sets, so all links must be merged before any size is used.
 */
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

int ConsolidatePointCloud::CalculateIsolation(const PointCloud& cloud, PointCloudInfo* info, std::vector<float>& values,
                                              int k, const double* maxLinkLength, double maxAngle,
                                              std::vector<int>* componentIds)
{
    values.clear();
    if (componentIds) {
        componentIds->clear();
    }
    if (k < 1 || !std::isfinite(maxAngle) || maxAngle <= 0.0 ||
        (maxLinkLength && !(std::isfinite(*maxLinkLength) && *maxLinkLength > 0.0))) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud)) {
        return code;
    }
    SetApiProgress(0.0);
    // Declared at this level because query may point to it and is used until the links are done.
    PointCloudInfo local;
    int error = ErrorCode::Success;
    const PointCloudInfo* query = pcutil::UseInfo(cloud, info, k, local, error);
    if (!query) {
        return error;
    }
    const int n = cloud.GetPointCount();
    SetApiProgress(0.3);

    // Mean neighbour distance of every point and its median over the cloud.
    std::vector<double> spacing(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const IndexRange nb = pcutil::FirstNeighbors(*query, i, k);
        if (nb.empty()) {
            continue;
        }
        // Entry j belongs to neighbour j of the list. The values are squared, so the root is taken
        // before averaging.
        const float* sq = query->GetNeighborSqDistances(i);
        double sum = 0.0;
        for (std::size_t j = 0; j < nb.size(); ++j) {
            sum += std::sqrt(static_cast<double>(sq[j]));
        }
        spacing[i] = sum / static_cast<double>(nb.size());
    }
    // Points without neighbours still have spacing 0 and would pull the median down, so they are
    // left out.
    std::vector<double> present;
    present.reserve(spacing.size());
    for (int i = 0; i < n; ++i) {
        if (!query->GetNeighbors(i).empty()) {
            present.push_back(spacing[i]);
        }
    }
    const double medianSpacing = pcutil::Median(present);

    // Normals for the angle test: the cloud's own, or unoriented ones.
    const bool angleTest = maxAngle < M_PI;
    const bool ownNormals = cloud.HasNormal();
    const double cosLimit = std::cos(maxAngle);
    std::vector<Vector3> normals;
    if (angleTest) {
        normals.assign(static_cast<std::size_t>(n), Vector3());
        pcutil::ProgressRange progress(0.4, 0.7, static_cast<std::size_t>(n));
        ParallelFor(0, n, [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                if (!cloud.IsPointValid(i)) {
                    continue;
                }
                if (ownNormals) {
                    normals[i] = cloud.GetPointNormal(i).Normalized();
                } else {
                    pcutil::PlaneFit fit;
                    // When the fit fails the normal stays zero, which the link test reads as
                    // unknown.
                    if (pcutil::FitPlane(cloud, i, pcutil::FirstNeighbors(*query, i, std::max(k, 2)), fit)) {
                        normals[i] = fit.normal;
                    }
                }
            }
            progress.Add(static_cast<std::size_t>(last - first));
        }, 1024);
    }

    // Links and connected parts.
    auto linked = [&](int i, int j, float sqDist) {
        const double d = std::sqrt(static_cast<double>(sqDist));
        // Taking the smaller spacing stops an outlier from stretching the limit: spacings 1 and 10
        // with median 1.2 give 2.5 x 1.2 = 3. In a sparse area with spacings 4 and 5 the same
        // median gives 2.5 x 4 = 10.
        const double limit = maxLinkLength ? *maxLinkLength
                                           : 2.5 * std::max(std::min(spacing[i], spacing[j]), medianSpacing);
        if (d > limit) {
            return false;
        }
        if (angleTest) {
            const Vector3& a = normals[i];
            const Vector3& b = normals[j];
            // If either normal is zero, the length alone decides.
            if (a.LengthSquared() > 0.0 && b.LengthSquared() > 0.0) {
                // Fitted normals have an arbitrary sign, so opposite ones count as parallel; the
                // cloud's own normals keep their sign, and opposite sides stay apart.
                const double c = ownNormals ? a.Dot(b) : std::fabs(a.Dot(b));
                // The cosine falls as the angle grows, so a smaller value means a wider angle: for
                // a limit of 60 degrees, anything below 0.5 is refused.
                if (c < cosLimit) {
                    return false;
                }
            }
        }
        return true;
    };
    DisjointSets sets(n);
    for (int i = 0; i < n; ++i) {
        const IndexRange nb = pcutil::FirstNeighbors(*query, i, k);
        const float* sq = query->GetNeighborSqDistances(i);
        for (std::size_t j = 0; j < nb.size(); ++j) {
            if (linked(i, nb[j], sq[j])) {
                // A link found from one side is enough; j need not have i among its own
                // neighbours.
                sets.Unite(i, nb[j]);
            }
        }
        if ((i & 0xffff) == 0) {
            SetApiProgress(0.7 + 0.25 * i / n);
        }
    }

    // Every valid point is counted here, so the division below has a divisor of at least 1.
    int largest = 0;
    for (int i = 0; i < n; ++i) {
        if (cloud.IsPointValid(i)) {
            largest = std::max(largest, sets.Size(i));
        }
    }
    values.assign(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        if (cloud.IsPointValid(i)) {
            values[i] = static_cast<float>(static_cast<double>(sets.Size(i)) / largest);
        }
    }

    if (componentIds) {
        // Parts ordered by falling size, then by their first point.
        std::vector<int> roots;
        // Indexed by the root of a set; -1 means that the part has not been met yet. Roots are
        // therefore collected in the order of their first points.
        std::vector<int> firstOf(static_cast<std::size_t>(n), -1);
        for (int i = 0; i < n; ++i) {
            if (cloud.IsPointValid(i)) {
                const int r = sets.Find(i);
                if (firstOf[r] < 0) {
                    firstOf[r] = i;
                    roots.push_back(r);
                }
            }
        }
        // The sort must be stable to keep that order among equal sizes: parts of 5, 9 and 5
        // points, met in this order, get the ids 1, 0 and 2.
        std::stable_sort(roots.begin(), roots.end(), [&](int a, int b) { return sets.Size(a) > sets.Size(b); });
        std::vector<int> idOfRoot(static_cast<std::size_t>(n), -1);
        for (std::size_t c = 0; c < roots.size(); ++c) {
            idOfRoot[roots[c]] = static_cast<int>(c);
        }
        // Invalid points are skipped in the loop below and keep the -1.
        componentIds->assign(static_cast<std::size_t>(n), -1);
        for (int i = 0; i < n; ++i) {
            if (cloud.IsPointValid(i)) {
                (*componentIds)[i] = idOfRoot[sets.Find(i)];
            }
        }
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
