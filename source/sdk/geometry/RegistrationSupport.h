#pragma once

// INTERNAL HEADER: shared pieces of the registration operations
// (AlignPointCloud, ICPRegistration, GlobalRegistration) over Open3D's
// types; include it only from their .cpp files, which include Open3D
// themselves.

#include "KdTree.h"
#include "Matrix4x4.h"

#include <Eigen/Core>

#include <cstddef>
#include <memory>
#include <vector>

namespace open3d {
namespace geometry {
class KDTreeFlann;
class PointCloud;
} // namespace geometry
} // namespace open3d

namespace DIZ {

class PointCloud;
class PointCloudInfo;

namespace registration_detail {

using O3dCloud = open3d::geometry::PointCloud;

// True when every value is finite.
bool IsFinite(const Matrix4x4& m);
bool IsFinite(const Eigen::Matrix4d& m);

// Mean distance from a point to its nearest other point, measured at up to
// sampleCount evenly spread points. 0 when the cloud has fewer than two
// distinct points.
double EstimateSpacing(const O3dCloud& cloud, const open3d::geometry::KDTreeFlann& tree,
                       std::size_t sampleCount = 1000);
double EstimateSpacing(const O3dCloud& cloud, std::size_t sampleCount = 1000);
// The same from a neighbour query built from the cloud (its cached nearest
// neighbours); 0 when it holds none.
double EstimateSpacing(const PointCloudInfo& info, std::size_t sampleCount = 1000);

// At most maxCount points, evenly spread over the index order (every point
// when there are no more). Normals and colours come along.
std::shared_ptr<O3dCloud> EvenSample(const O3dCloud& cloud, std::size_t maxCount);

// Voxel size that thins a surface sampled by n points at the given spacing
// to about targetCount points; never below the spacing.
double ThinningVoxel(std::size_t n, double spacing, std::size_t targetCount);

// Voxel thinning that keeps averaged, renormalised normals.
std::shared_ptr<O3dCloud> VoxelThin(const O3dCloud& cloud, double voxel);

// Makes sure the cloud has unit normals: existing ones are renormalised,
// missing ones estimated from neighbours within radius (at most 30), and,
// with orient, turned consistently over the surface. Normals of no length
// or not finite count as missing: when any is, all are estimated (keeping
// the side of the usable ones).
void EnsureNormals(O3dCloud& cloud, double radius, bool orient);

// Normals measured on the points themselves, at the given radius (at most
// 30 neighbours): every direction is estimated anew, and where the cloud
// had a usable normal the new one keeps its side. Without usable normals it
// is EnsureNormals. Normals that came with a cloud may have been found at
// another scale or in another way (a line scanner's lines, say, give
// nothing across them) than those of the cloud it is compared with; shape
// comparisons measure both clouds' normals alike.
void MeasureNormals(O3dCloud& cloud, double radius, bool orient);

// Nearest-point queries over a cloud: through the k-d tree of a neighbour
// query built from that cloud, or through one built here. Indices are those
// of the cloud. Queries are const and may run on many threads at once.
class CloudTree
{
public:
    CloudTree(const PointCloud& cloud, const PointCloudInfo* info);
    ~CloudTree();
    CloudTree(const CloudTree&) = delete;
    CloudTree& operator=(const CloudTree&) = delete;

    bool IsEmpty() const;
    // Squared distance to the nearest point; false when the tree is empty.
    bool NearestSq(const Eigen::Vector3d& p, double& sqDist) const;
    // The k nearest points, nearest first, with squared distances.
    int Knn(const Eigen::Vector3d& p, int k, std::vector<int>& indices, std::vector<double>& sqDist) const;

private:
    const KdTree* m_shared = nullptr;
    std::shared_ptr<O3dCloud> m_points;  // the own tree reads these in place
    std::unique_ptr<open3d::geometry::KDTreeFlann> m_own;
    std::vector<int> m_sourceIndex;  // own tree's point -> cloud index
};

// Fraction of the points of source, placed by transform, that have a point
// of the tree within distance; measured at up to maxSamples evenly spread
// points. 0 for an empty source or tree.
double OverlapRate(const O3dCloud& source, const CloudTree& tree, double distance,
                   const Eigen::Matrix4d& transform, std::size_t maxSamples = 20000);

// Rigid transform (rotation and translation, no scale) that best maps the
// points from onto the points to, in the least-squares sense (Kabsch).
// Needs at least three pairs and the same count on both sides.
Eigen::Matrix4d FitRigid(const std::vector<Eigen::Vector3d>& from, const std::vector<Eigen::Vector3d>& to);

} // namespace registration_detail
} // namespace DIZ
