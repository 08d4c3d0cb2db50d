#pragma once

#include "IndexRange.h"
#include "KdTree.h"
#include "Vector3.h"

#include <cstddef>
#include <vector>

namespace DIZ {

class PointCloud;

// Neighbour query over one point cloud: a k-d tree over a copy of its
// coordinates plus, for every point, its k nearest other points (the point
// itself excluded, nearest first). Built once by InitNNQuery and reused by
// repeated operations on the same cloud (local smoothing, normals of a few
// points). It does not follow later changes of the cloud: moving a few
// points keeps the neighbour lists meaningful, but after adding or removing
// points the query is rebuilt (IsValidFor tells).
//
// Queries are const and may run on many threads at once; InitNNQuery and
// Clear need exclusive access.
class PointCloudInfo
{
public:
    PointCloudInfo() = default;

    // Builds the tree and the k-neighbour lists of every valid point (an
    // invalid grid point gets an empty list). threadCount 0 takes the
    // library's thread count (GetThreadCount). Returns 0, or
    // ErrorCode::InvalidArgument for k < 1, a negative thread count or an
    // inconsistent cloud (the query is then cleared).
    int InitNNQuery(const PointCloud& cloud, int k, int threadCount = 0);
    void Clear();

    bool IsInitialized() const { return m_initialized; }
    // True when initialised from a cloud with that many points.
    bool IsValidFor(const PointCloud& cloud) const;
    // The k given to InitNNQuery (0 before).
    int GetNeighborCount() const { return m_k; }
    int GetPointCount() const { return m_pointCount; }

    // The cached neighbours of point i (at most k; fewer when the cloud has
    // fewer valid points). Empty for i outside the cloud.
    IndexRange GetNeighbors(int i) const;
    // Their squared distances, in the same order.
    const float* GetNeighborSqDistances(int i) const;

    // Queries at any position, over the points of the cloud at InitNNQuery.
    int SearchKnn(const Vector3& p, int k, std::vector<int>& indices,
                  std::vector<float>* sqDist = nullptr) const;
    int SearchRadius(const Vector3& p, double radius, std::vector<int>& indices,
                     std::vector<float>* sqDist = nullptr) const;

    const KdTree& GetTree() const { return m_tree; }
    std::size_t GetMemoryBytes() const;

private:
    KdTree m_tree;
    std::vector<int> m_offsets;     // point count + 1
    std::vector<int> m_neighbors;   // concatenated lists
    std::vector<float> m_sqDists;   // parallel to m_neighbors
    int m_k = 0;
    int m_pointCount = 0;
    bool m_initialized = false;
};

} // namespace DIZ
