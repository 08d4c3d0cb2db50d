/*
 * Answers nearest-neighbour and radius queries on 3D points with a k-d tree split at medians.
 * Building drops non-finite points, sorts an index array into tree order and then stores the
 * points in that same order, so a leaf's range addresses both arrays and the index array leads
 * back to the input numbering. Both searches walk the nodes with an explicit stack, nearer side
 * first, and skip subtrees whose lower distance bound is too large. Results come sorted by
 * distance, then by input index.
 */
#include "KdTree.h"

#include "PointCloud.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DIZ {

namespace {

// A range with more points than this is split: 13 points become leaves of 6 and 7.
constexpr int kLeafSize = 12;

inline float sqDistance(const Vector3f& a, float qx, float qy, float qz)
{
    const float dx = a.x - qx;
    const float dy = a.y - qy;
    const float dz = a.z - qz;
    return dx * dx + dy * dy + dz * dz;
}

// Non-finite points must stay out of the tree, since a NaN coordinate would break the ordering
// that the median split relies on.
inline bool finite(const Vector3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// (squared distance, input index): ordered by distance, then index.
using Candidate = std::pair<float, int>;

} // namespace

void KdTree::Build(const std::vector<Vector3f>& points)
{
    Clear();
    // Counts all input points, including the non-finite ones that are left out of the index.
    m_inputSize = static_cast<int>(points.size());
    m_index.reserve(points.size());
    for (int i = 0; i < m_inputSize; ++i) {
        if (finite(points[i])) {
            m_index.push_back(i);
        }
    }
    if (m_index.empty()) {
        return;
    }
    // Build over the input, then store the points in tree order.
    m_points = points;
    // Only an estimate; the vector may still grow while nodes are added.
    m_nodes.reserve(2 * (m_index.size() / kLeafSize + 1));
    BuildNode(0, static_cast<int>(m_index.size()), 0);
    std::vector<Vector3f> ordered;
    ordered.reserve(m_index.size());
    // From here on m_points[i] belongs to input point m_index[i]. This must wait until BuildNode
    // is done, because that addresses m_points by input index.
    for (int i : m_index) {
        ordered.push_back(points[i]);
    }
    m_points.swap(ordered);
}

void KdTree::Build(const PointCloud& cloud)
{
    const std::vector<float>& x = *cloud.GetCoordXList();
    const std::vector<float>& y = *cloud.GetCoordYList();
    const std::vector<float>& z = *cloud.GetCoordZList();
    // A cloud whose lists differ in length is read up to the shortest.
    const int n = static_cast<int>(std::min({x.size(), y.size(), z.size()}));
    std::vector<Vector3f> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        points[i] = Vector3f(x[i], y[i], z[i]);
    }
    Build(points);
}

void KdTree::Clear()
{
    m_points.clear();
    m_points.shrink_to_fit();
    m_index.clear();
    m_index.shrink_to_fit();
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_inputSize = 0;
}

// Creates the node for m_index[begin, end) and, recursively, its children, and returns its
// position in m_nodes. The node is appended before its children, so the root is always node 0,
// where the searches start.
int KdTree::BuildNode(int begin, int end, int depth)
{
    const int id = static_cast<int>(m_nodes.size());
    m_nodes.emplace_back();
    m_nodes[id].begin = begin;
    m_nodes[id].end = end;
    // Halving keeps the depth near log2(count / kLeafSize), about 17 for a million points, so the
    // depth limit is only a backstop.
    if (end - begin <= kLeafSize || depth > 64) {
        return id;
    }
    // Split the widest extent at the median.
    float lo[3] = {m_points[m_index[begin]].x, m_points[m_index[begin]].y, m_points[m_index[begin]].z};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (int i = begin + 1; i < end; ++i) {
        const Vector3f& p = m_points[m_index[i]];
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (hi[k] - lo[k] > hi[axis] - lo[axis]) {
            axis = k;
        }
    }
    if (!(hi[axis] > lo[axis])) {
        return id;  // all points equal: one leaf
    }
    // After the partial sort the left half holds values up to the split value and the right half
    // values from it upwards. Points equal to the split value can lie on both sides, so a search
    // must not rule out either side on equality.
    const int mid = begin + (end - begin) / 2;
    std::nth_element(m_index.begin() + begin, m_index.begin() + mid, m_index.begin() + end,
                     [this, axis](int a, int b) { return m_points[a][axis] < m_points[b][axis]; });
    const float value = m_points[m_index[mid]][axis];
    const int left = BuildNode(begin, mid, depth + 1);
    const int right = BuildNode(mid, end, depth + 1);
    // The reference is taken only now because the recursive calls append to m_nodes and may
    // reallocate it.
    Node& node = m_nodes[id];
    node.axis = axis;
    node.value = value;
    node.left = left;
    node.right = right;
    return id;
}

// Keeps the best candidates in a sorted list and prunes against its last entry once it is full.
// Fewer than k results come back when the tree holds fewer points.
int KdTree::SearchKnn(const Vector3& p, int k, std::vector<int>& indices, std::vector<float>* sqDist) const
{
    indices.clear();
    if (sqDist) {
        sqDist->clear();
    }
    if (k <= 0 || m_nodes.empty()) {
        return 0;
    }
    const float q[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    const auto kk = static_cast<std::size_t>(std::min(k, GetSize()));
    // The best candidates so far, sorted by (distance, index); buffers are
    // kept per thread so that a query allocates nothing after the first.
    thread_local std::vector<Candidate> best;
    thread_local std::vector<std::pair<int, float>> stack;
    best.clear();
    stack.clear();
    stack.emplace_back(0, 0.0f);
    while (!stack.empty()) {
        const auto [nodeId, bound] = stack.back();
        stack.pop_back();
        // Strictly greater, because a point at exactly the worst distance still wins if its input
        // index is lower.
        if (best.size() == kk && bound > best.back().first) {
            continue;
        }
        const Node& node = m_nodes[nodeId];
        if (node.axis < 0) {
            for (int i = node.begin; i < node.end; ++i) {
                const Candidate c(sqDistance(m_points[i], q[0], q[1], q[2]), m_index[i]);
                if (best.size() == kk) {
                    if (!(c < best.back())) {
                        continue;
                    }
                    best.pop_back();
                }
                // Inserting in order keeps the worst candidate at the back, where the pruning test
                // and the replacement above expect it.
                best.insert(std::upper_bound(best.begin(), best.end(), c), c);
            }
            continue;
        }
        // With a query coordinate of 3 and a split value of 5, diff is -2: the left child is near,
        // and nothing in the right one can be closer than squared distance 4.
        const float diff = q[node.axis] - node.value;
        const int nearChild = diff < 0.0f ? node.left : node.right;
        const int farChild = diff < 0.0f ? node.right : node.left;
        // The bound is the larger of the two, not their sum, since both may come from splits on
        // the same axis. The far child is pushed first so that the near one is popped next and
        // tightens the worst distance early.
        stack.emplace_back(farChild, std::max(bound, diff * diff));
        stack.emplace_back(nearChild, bound);
    }
    indices.reserve(best.size());
    if (sqDist) {
        sqDist->reserve(best.size());
    }
    for (const Candidate& c : best) {
        indices.push_back(c.second);
        if (sqDist) {
            sqDist->push_back(c.first);
        }
    }
    return static_cast<int>(indices.size());
}

int KdTree::SearchRadius(const Vector3& p, double radius, std::vector<int>& indices,
                         std::vector<float>* sqDist) const
{
    indices.clear();
    if (sqDist) {
        sqDist->clear();
    }
    // Written as a negation so that a NaN radius is rejected along with negative ones; a radius of
    // 0 still finds coinciding points.
    if (!(radius >= 0.0) || m_nodes.empty()) {
        return 0;
    }
    const float q[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    const float r2 = static_cast<float>(radius * radius);
    std::vector<Candidate> found;
    std::vector<std::pair<int, float>> stack;
    stack.emplace_back(0, 0.0f);
    while (!stack.empty()) {
        const auto [nodeId, bound] = stack.back();
        stack.pop_back();
        // The limit is fixed here, unlike in SearchKnn, and points exactly at the radius are
        // included.
        if (bound > r2) {
            continue;
        }
        const Node& node = m_nodes[nodeId];
        if (node.axis < 0) {
            for (int i = node.begin; i < node.end; ++i) {
                const float d = sqDistance(m_points[i], q[0], q[1], q[2]);
                if (d <= r2) {
                    found.emplace_back(d, m_index[i]);
                }
            }
            continue;
        }
        const float diff = q[node.axis] - node.value;
        const int nearChild = diff < 0.0f ? node.left : node.right;
        const int farChild = diff < 0.0f ? node.right : node.left;
        stack.emplace_back(farChild, std::max(bound, diff * diff));
        stack.emplace_back(nearChild, bound);
    }
    std::sort(found.begin(), found.end());
    indices.reserve(found.size());
    for (const Candidate& c : found) {
        indices.push_back(c.second);
        if (sqDist) {
            sqDist->push_back(c.first);
        }
    }
    return static_cast<int>(indices.size());
}

// Returns the input index, or -1 for an empty tree, in which case sqDist is left unwritten. Among
// equally near points the lowest index wins.
int KdTree::SearchNearest(const Vector3& p, float* sqDist) const
{
    std::vector<int> idx;
    std::vector<float> d;
    if (SearchKnn(p, 1, idx, &d) == 0) {
        return -1;
    }
    if (sqDist) {
        *sqDist = d[0];
    }
    return idx[0];
}

// Counts reserved capacity rather than used size, and leaves out the search buffers kept per
// thread.
std::size_t KdTree::GetMemoryBytes() const
{
    return m_points.capacity() * sizeof(Vector3f) + m_index.capacity() * sizeof(int) +
           m_nodes.capacity() * sizeof(Node);
}

} // namespace DIZ
