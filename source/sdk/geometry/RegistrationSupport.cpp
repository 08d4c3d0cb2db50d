/*
 * Helpers for aligning point clouds: they measure point spacing, thin clouds, supply normals, rate
 * how well two clouds overlap and fit a rigid motion to point pairs. The sampling functions share
 * spreadIndex, so they take points spread evenly through the list instead of its beginning.
 * CloudTree hides whether nearest neighbours come from a tree borrowed from a PointCloudInfo or
 * from one it builds itself, and OverlapRate queries it from several threads.
 */
#include "RegistrationSupport.h"

#include "Open3DAdapter.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"

#include <Eigen/Geometry>
#include <open3d/geometry/KDTreeFlann.h>
#include <open3d/geometry/KDTreeSearchParam.h>
#include <open3d/geometry/PointCloud.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace DIZ {
namespace registration_detail {

namespace {

// Index of sample k of count spread over n items.
std::size_t spreadIndex(std::size_t k, std::size_t count, std::size_t n)
{
    // Multiplies before dividing so the steps stay even: 4 samples of 10 items are 0, 2, 5 and 7.
    // With count at most n the indices are distinct, and k below count keeps them below n. count
    // must not be zero.
    return static_cast<std::size_t>((static_cast<unsigned long long>(k) * n) / count);
}

} // namespace

bool IsFinite(const Matrix4x4& m)
{
    const double* v = m.GetValues();
    return std::all_of(v, v + 16, [](double x) { return std::isfinite(x); });
}

bool IsFinite(const Eigen::Matrix4d& m)
{
    return m.allFinite();
}

// Mean distance from sampled points to their nearest neighbour, 0 when it cannot be measured. The
// tree must have been built from the same cloud.
double EstimateSpacing(const O3dCloud& cloud, const open3d::geometry::KDTreeFlann& tree,
                       std::size_t sampleCount)
{
    const std::size_t n = cloud.points_.size();
    if (n < 2 || sampleCount == 0) {
        return 0.0;
    }
    const std::size_t count = std::min(n, sampleCount);
    double sum = 0.0;
    std::size_t used = 0;
    std::vector<int> idx;
    std::vector<double> d2;
    for (std::size_t k = 0; k < count; ++k) {
        const Eigen::Vector3d& p = cloud.points_[spreadIndex(k, count, n)];
        // Two neighbours are asked for because the nearest one to a point of the cloud is that
        // point itself, at distance 0.
        if (tree.SearchKNN(p, 2, idx, d2) < 2) {
            continue;
        }
        // Exact duplicates have distance 0 and are left out, so they do not pull the mean down.
        if (d2[1] > 0.0) {
            sum += std::sqrt(d2[1]);
            ++used;
        }
    }
    return used > 0 ? sum / static_cast<double>(used) : 0.0;
}

double EstimateSpacing(const O3dCloud& cloud, std::size_t sampleCount)
{
    if (cloud.points_.size() < 2) {
        return 0.0;
    }
    open3d::geometry::KDTreeFlann tree(cloud);
    return EstimateSpacing(cloud, tree, sampleCount);
}

// Uses the stored neighbour lists in place of a search. Here entry 0 is read as the nearest other
// point, where the tree query above reads entry 1.
double EstimateSpacing(const PointCloudInfo& info, std::size_t sampleCount)
{
    const std::size_t n = static_cast<std::size_t>(info.GetPointCount());
    if (!info.IsInitialized() || n < 2 || sampleCount == 0) {
        return 0.0;
    }
    const std::size_t count = std::min(n, sampleCount);
    double sum = 0.0;
    std::size_t used = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const int i = static_cast<int>(spreadIndex(k, count, n));
        if (info.GetNeighbors(i).size() == 0) {
            continue;
        }
        const float d2 = info.GetNeighborSqDistances(i)[0];
        if (d2 > 0.0f) {
            sum += std::sqrt(static_cast<double>(d2));
            ++used;
        }
    }
    return used > 0 ? sum / static_cast<double>(used) : 0.0;
}

// The result is a separate cloud even when nothing is left out, so a caller can change it without
// touching the input.
std::shared_ptr<O3dCloud> EvenSample(const O3dCloud& cloud, std::size_t maxCount)
{
    const std::size_t n = cloud.points_.size();
    if (n <= maxCount) {
        return std::make_shared<O3dCloud>(cloud);
    }
    std::vector<std::size_t> indices(maxCount);
    for (std::size_t k = 0; k < maxCount; ++k) {
        indices[k] = spreadIndex(k, maxCount, n);
    }
    return cloud.SelectByIndex(indices);
}

double ThinningVoxel(std::size_t n, double spacing, std::size_t targetCount)
{
    if (targetCount == 0 || n <= targetCount) {
        return spacing;
    }
    // A surface of n points at spacing s covers about n s^2; a voxel v then
    // keeps about n s^2 / v^2 points.
    return spacing * std::sqrt(static_cast<double>(n) / static_cast<double>(targetCount));
}

// Merging the points of a voxel averages their normals, which can leave them shorter than unit
// length, hence the normalising. voxel must be positive.
std::shared_ptr<O3dCloud> VoxelThin(const O3dCloud& cloud, double voxel)
{
    std::shared_ptr<O3dCloud> out = cloud.VoxelDownSample(voxel);
    if (out->HasNormals()) {
        out->NormalizeNormals();
    }
    return out;
}

// Keeps existing normals when all are usable, only scaling them to unit length; otherwise
// estimates them from up to 30 neighbours within radius. orient has no effect when the normals are
// kept.
void EnsureNormals(O3dCloud& cloud, double radius, bool orient)
{
    if (cloud.HasNormals()) {
        // A normal of no length (or not finite) tells nothing about the
        // surface: a cloud with such normals has them estimated anew, each
        // turned to the side of the usable normal it had.
        bool unusable = false;
        for (Eigen::Vector3d& n : cloud.normals_) {
            const double length = n.norm();
            if (!std::isfinite(length) || length < 1e-6) {
                n.setZero();
                unusable = true;
            }
        }
        cloud.NormalizeNormals();
        if (!unusable) {
            return;
        }
    }
    // Fewer than three points do not define a plane, so a fixed direction stands in and later
    // steps still find one normal per point.
    if (cloud.points_.size() < 3) {
        cloud.normals_.assign(cloud.points_.size(), Eigen::Vector3d(0.0, 0.0, 1.0));
        return;
    }
    cloud.EstimateNormals(open3d::geometry::KDTreeSearchParamHybrid(radius, 30), false);
    if (orient) {
        try {
            cloud.OrientNormalsConsistentTangentPlane(10);
        } catch (const std::exception&) {
            // A surface that cannot be oriented keeps the estimated signs.
        }
    }
}

// Unlike EnsureNormals, replaces usable normals too, using them only to choose the side.
void MeasureNormals(O3dCloud& cloud, double radius, bool orient)
{
    bool usable = cloud.HasNormals();
    for (std::size_t i = 0; usable && i < cloud.normals_.size(); ++i) {
        const double length = cloud.normals_[i].norm();
        // The same limit as in EnsureNormals: a normal refused here is refused there as well, so
        // the fallback estimates anew and does not simply keep it.
        usable = std::isfinite(length) && length >= 1e-6;
    }
    if (!usable || cloud.points_.size() < 3) {
        EnsureNormals(cloud, radius, orient);
        return;
    }
    // The estimate turns each new normal to the side of the one it replaces.
    cloud.EstimateNormals(open3d::geometry::KDTreeSearchParamHybrid(radius, 30), false);
}

// The share, from 0 to 1, of sampled source points that have a neighbour within distance once
// transformed. 1250 hits among 5000 samples give 0.25; a failed search counts as a miss.
double OverlapRate(const O3dCloud& source, const CloudTree& tree, double distance,
                   const Eigen::Matrix4d& transform, std::size_t maxSamples)
{
    const std::size_t n = source.points_.size();
    if (n == 0 || tree.IsEmpty() || maxSamples == 0) {
        return 0.0;
    }
    const std::size_t count = std::min(n, maxSamples);
    const double limit = distance * distance;
    const Eigen::Matrix3d rot = transform.block<3, 3>(0, 0);
    const Eigen::Vector3d trans = transform.block<3, 1>(0, 3);
    std::atomic<long long> hits{0};
    ParallelFor(
        0, static_cast<int>(count),
        [&](int first, int last) {
            long long local = 0;
            for (int k = first; k < last; ++k) {
                const Eigen::Vector3d p =
                    rot * source.points_[spreadIndex(static_cast<std::size_t>(k), count, n)] + trans;
                double d2 = 0.0;
                if (tree.NearestSq(p, d2) && d2 <= limit) {
                    ++local;
                }
            }
            // Each range adds its own count once, which keeps the threads from contending for the
            // shared counter at every point.
            hits += local;
        },
        512);
    return static_cast<double>(hits.load()) / static_cast<double>(count);
}

CloudTree::CloudTree(const PointCloud& cloud, const PointCloudInfo* info)
{
    if (info && info->IsInitialized() && info->IsValidFor(cloud)) {
        // The tree is borrowed, not copied, so info has to outlive this object.
        m_shared = &info->GetTree();
        return;
    }
    m_points = ToOpen3DPointCloud(cloud, false, false, &m_sourceIndex);
    if (!m_points->points_.empty()) {
        m_own = std::make_unique<open3d::geometry::KDTreeFlann>(*m_points);
    }
}

CloudTree::~CloudTree() = default;

bool CloudTree::IsEmpty() const
{
    return m_shared ? m_shared->IsEmpty() : !m_own;
}

// Leaves sqDist untouched when it returns false. The search buffers are local, so parallel calls
// do not share them.
bool CloudTree::NearestSq(const Eigen::Vector3d& p, double& sqDist) const
{
    if (m_shared) {
        float d2 = 0.0f;
        if (m_shared->SearchNearest(Vector3(p.x(), p.y(), p.z()), &d2) < 0) {
            return false;
        }
        sqDist = d2;
        return true;
    }
    if (!m_own) {
        return false;
    }
    std::vector<int> idx;
    std::vector<double> d2;
    if (m_own->SearchKNN(p, 1, idx, d2) < 1) {
        return false;
    }
    sqDist = d2[0];
    return true;
}

int CloudTree::Knn(const Eigen::Vector3d& p, int k, std::vector<int>& indices, std::vector<double>& sqDist) const
{
    indices.clear();
    sqDist.clear();
    if (m_shared) {
        std::vector<float> d2;
        m_shared->SearchKnn(Vector3(p.x(), p.y(), p.z()), k, indices, &d2);
        sqDist.assign(d2.begin(), d2.end());
        return static_cast<int>(indices.size());
    }
    if (!m_own || k < 1) {
        return 0;
    }
    m_own->SearchKNN(p, k, indices, sqDist);
    // The own tree was built on the converted cloud, so its hits are mapped back to indices of the
    // original: with m_sourceIndex {0, 2, 3}, hit 1 is reported as 2.
    for (int& i : indices) {
        i = m_sourceIndex[static_cast<std::size_t>(i)];
    }
    return static_cast<int>(indices.size());
}

// Least-squares rotation and translation, without scaling, that takes from[i] to to[i]. Surplus
// points of the longer list are ignored. The rotation is only determined by at least three pairs
// that are not on one line.
Eigen::Matrix4d FitRigid(const std::vector<Eigen::Vector3d>& from, const std::vector<Eigen::Vector3d>& to)
{
    const std::size_t n = std::min(from.size(), to.size());
    Eigen::Matrix3Xd a(3, n);
    Eigen::Matrix3Xd b(3, n);
    for (std::size_t i = 0; i < n; ++i) {
        a.col(static_cast<Eigen::Index>(i)) = from[i];
        b.col(static_cast<Eigen::Index>(i)) = to[i];
    }
    return Eigen::umeyama(a, b, false);
}

} // namespace registration_detail
} // namespace DIZ
