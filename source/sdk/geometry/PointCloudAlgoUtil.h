#pragma once

// INTERNAL HEADER of the point-cloud algorithms (sampling, normals,
// cleaning, smoothing, reconstruction): shared checks, neighbour-query
// handling, local plane fits and progress bookkeeping. Not part of the
// library's public interface.

#include "IndexRange.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "Vector3.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DIZ {
namespace pcutil {

// ErrorCode::InconsistentData for a cloud whose lists differ in length,
// ErrorCode::EmptyInput when fewer than minValid points are valid, else 0.
// validCount (when given) receives the number of valid points.
int CheckCloud(const PointCloud& cloud, int minValid = 1, int* validCount = nullptr);

// The points an operation works on: the given indices sorted and without
// repeats, or every point when indices is null. ErrorCode::IndexOutOfRange
// (targets empty) when an index lies outside the cloud, else 0.
int TargetIndices(const PointCloud& cloud, const std::vector<int>* indices, std::vector<int>& targets);

inline Vector3 Coord(const PointCloud& cloud, int i)
{
    return {(*cloud.GetCoordXList())[i], (*cloud.GetCoordYList())[i], (*cloud.GetCoordZList())[i]};
}

// The neighbour query an algorithm works with: info itself when it is valid
// for the cloud and has at least k neighbours per point; otherwise info
// rebuilt with k (when given) or local built with k. Null and an error code
// in error when the build fails.
const PointCloudInfo* UseInfo(const PointCloud& cloud, PointCloudInfo* info, int k, PointCloudInfo& local,
                              int& error);
// The same for callers that may not rebuild info: a valid info is used
// whatever its k, otherwise local is built with k.
const PointCloudInfo* UseInfoReadOnly(const PointCloud& cloud, const PointCloudInfo* info, int k,
                                      PointCloudInfo& local, int& error);

// The first min(k, available) neighbours of point i.
inline IndexRange FirstNeighbors(const PointCloudInfo& info, int i, int k)
{
    const IndexRange all = info.GetNeighbors(i);
    const std::size_t n = all.size() < static_cast<std::size_t>(k) ? all.size() : static_cast<std::size_t>(k);
    return IndexRange(all.begin(), all.begin() + n);
}

// Plane through point i and its neighbours (principal component analysis):
// centroid, unit normal (direction of least spread, sign arbitrary) and the
// surface variation lambda_min / (lambda sum), 0 for a flat neighbourhood,
// 1/3 for an isotropic one. False (outputs untouched) with fewer than
// three points or a degenerate spread.
struct PlaneFit
{
    Vector3 centroid;
    Vector3 normal;
    double variation = 0.0;
};
bool FitPlane(const PointCloud& cloud, int i, IndexRange neighbors, PlaneFit& fit);
// The same over a list of positions.
bool FitPlane(const std::vector<Vector3>& points, PlaneFit& fit);

// Eigen decomposition of a symmetric 3 x 3 matrix (Jacobi rotations):
// values ascending, vectors[e] the unit eigenvector of values[e].
void SymmetricEigen3(const double m[3][3], double values[3], double vectors[3][3]);

// Median of values (reordered); 0 for an empty list.
double Median(std::vector<double>& values);

// Deterministic pseudo-random 64-bit hash (SplitMix64 finaliser) and a
// value in (0, 1) derived from it.
std::uint64_t Hash64(std::uint64_t x);
inline double HashUnit(std::uint64_t x)
{
    return (static_cast<double>(Hash64(x) >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

// Progress of one phase of an algorithm that maps onto [from, to] of the
// step's API progress. Add may be called from many threads.
class ProgressRange
{
public:
    ProgressRange(double from, double to, std::size_t total);
    void Add(std::size_t done);
    void Finish();

private:
    double m_from;
    double m_to;
    std::size_t m_total;
    std::atomic<std::size_t> m_done{0};
};

} // namespace pcutil
} // namespace DIZ
