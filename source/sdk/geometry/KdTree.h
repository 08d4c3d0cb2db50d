#pragma once

#include "Vector3.h"
#include "Vector3f.h"

#include <cstddef>
#include <vector>

namespace DIZ {

class PointCloud;

// A k-d tree over a copy of a set of float points, for nearest-neighbour
// and radius queries. Points with a non-finite coordinate (invalid grid
// points) are left out of the tree and never returned. Point indices are
// those of the input. Queries are const and may run on many threads at once.
class KdTree
{
public:
    KdTree() = default;

    void Build(const std::vector<Vector3f>& points);
    void Build(const PointCloud& cloud);
    void Clear();

    bool IsEmpty() const { return m_nodes.empty(); }
    // Number of points in the tree (finite ones only).
    int GetSize() const { return static_cast<int>(m_index.size()); }
    // Number of points given to Build (valid or not).
    int GetInputSize() const { return m_inputSize; }

    // The k points nearest to p (fewer when the tree has fewer), nearest
    // first, ties in ascending index order; squared distances into sqDist
    // when given. Returns the number found.
    int SearchKnn(const Vector3& p, int k, std::vector<int>& indices,
                  std::vector<float>* sqDist = nullptr) const;
    // Every point within radius of p (distance <= radius), nearest first.
    int SearchRadius(const Vector3& p, double radius, std::vector<int>& indices,
                     std::vector<float>* sqDist = nullptr) const;
    // The nearest point, or -1 when the tree is empty.
    int SearchNearest(const Vector3& p, float* sqDist = nullptr) const;

    std::size_t GetMemoryBytes() const;

private:
    struct Node
    {
        // Leaf: [begin, end) of m_index, axis = -1. Inner: split on axis at
        // value, children left and right.
        float value = 0.0f;
        int axis = -1;
        int begin = 0;
        int end = 0;
        int left = -1;
        int right = -1;
    };

    int BuildNode(int begin, int end, int depth);

    std::vector<Vector3f> m_points;  // in m_index order
    std::vector<int> m_index;        // tree order -> input index
    std::vector<Node> m_nodes;
    int m_inputSize = 0;
};

} // namespace DIZ
