/*
 * Caches the nearest neighbours of a whole cloud in flat arrays beside a k-d tree. InitNNQuery
 * clears the old state, builds the tree, sizes the lists in advance and fills them in parallel;
 * the flag that opens the list accessors is set last. Point i owns the slice from m_offsets[i] up
 * to m_offsets[i + 1], in the neighbour and the distance array alike. Searches at a free position
 * go straight to the tree.
 */
#include "PointCloudInfo.h"

#include "ErrorCode.h"
#include "ParallelFor.h"
#include "PointCloud.h"

#include <algorithm>

namespace DIZ {

int PointCloudInfo::InitNNQuery(const PointCloud& cloud, int k, int threadCount)
{
    Clear();
    if (k < 1 || threadCount < 0 || !cloud.CheckConsistency()) {
        return ErrorCode::InvalidArgument;
    }
    m_tree.Build(cloud);
    const int n = cloud.GetPointCount();
    const int valid = m_tree.GetSize();
    // A point cannot have more neighbours than there are other valid points: k = 5 with 3 valid
    // points gives 2 each. The max keeps the count at 0 when no point is valid.
    const int perPoint = std::min(k, std::max(valid - 1, 0));

    m_offsets.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        // With k = 2 and points valid, invalid, valid, valid the offsets become 0, 2, 2, 4, 6, so
        // the invalid point has an empty slice.
        m_offsets[i + 1] = m_offsets[i] + (cloud.IsPointValid(i) ? perPoint : 0);
    }
    m_neighbors.assign(static_cast<std::size_t>(m_offsets[n]), -1);
    m_sqDists.assign(static_cast<std::size_t>(m_offsets[n]), 0.0f);

    ParallelFor(
        0, n,
        [&](int first, int last) {
            std::vector<int> idx;
            std::vector<float> dist;
            for (int i = first; i < last; ++i) {
                const int count = m_offsets[i + 1] - m_offsets[i];
                if (count == 0) {
                    continue;
                }
                // The extra result makes up for the point finding itself. Slices do not overlap,
                // so the threads write without a lock.
                m_tree.SearchKnn(cloud.GetPointCoord(i), count + 1, idx, &dist);
                int out = m_offsets[i];
                const int end = m_offsets[i + 1];
                for (std::size_t j = 0; j < idx.size() && out < end; ++j) {
                    if (idx[j] == i) {
                        continue;
                    }
                    m_neighbors[out] = idx[j];
                    m_sqDists[out] = dist[j];
                    ++out;
                }
            }
        },
        256, threadCount);

    m_k = k;
    m_pointCount = n;
    m_initialized = true;
    return ErrorCode::Success;
}

void PointCloudInfo::Clear()
{
    m_tree.Clear();
    // Swapping with an empty temporary gives the memory back, which clear() would keep as
    // capacity.
    std::vector<int>().swap(m_offsets);
    std::vector<int>().swap(m_neighbors);
    std::vector<float>().swap(m_sqDists);
    m_k = 0;
    m_pointCount = 0;
    m_initialized = false;
}

bool PointCloudInfo::IsValidFor(const PointCloud& cloud) const
{
    return m_initialized && m_pointCount == cloud.GetPointCount();
}

IndexRange PointCloudInfo::GetNeighbors(int i) const
{
    if (!m_initialized || i < 0 || i >= m_pointCount) {
        return {};
    }
    const int* base = m_neighbors.data();
    return IndexRange(base + m_offsets[i], base + m_offsets[i + 1]);
}

const float* PointCloudInfo::GetNeighborSqDistances(int i) const
{
    if (!m_initialized || i < 0 || i >= m_pointCount) {
        return nullptr;
    }
    // The pointer goes stale with the next InitNNQuery or Clear. For an invalid point it comes
    // with an empty slice, so the readable length must be taken from GetNeighbors.
    return m_sqDists.data() + m_offsets[i];
}

int PointCloudInfo::SearchKnn(const Vector3& p, int k, std::vector<int>& indices, std::vector<float>* sqDist) const
{
    return m_tree.SearchKnn(p, k, indices, sqDist);
}

int PointCloudInfo::SearchRadius(const Vector3& p, double radius, std::vector<int>& indices,
                                 std::vector<float>* sqDist) const
{
    return m_tree.SearchRadius(p, radius, indices, sqDist);
}

std::size_t PointCloudInfo::GetMemoryBytes() const
{
    return m_tree.GetMemoryBytes() + m_offsets.capacity() * sizeof(int) + m_neighbors.capacity() * sizeof(int) +
           m_sqDists.capacity() * sizeof(float);
}

} // namespace DIZ
