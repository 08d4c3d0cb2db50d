// Neighbour queries (KdTree, PointCloudInfo) against brute force.
#include "ErrorCode.h"
#include "KdTree.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

// Random cloud with a few exact duplicates and, optionally, invalid points.
DIZ::PointCloud randomCloud(int n, unsigned seed, bool withInvalid)
{
    // A fixed seed gives the same points on every run of a build, so a failing index can be
    // reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    DIZ::PointCloud cloud;
    for (int i = 0; i < n; ++i) {
        cloud.InsertPoint(coord(rng), coord(rng), 0.3f * coord(rng));
    }
    // Copies point 0 onto 1, 97 onto 98 and so on, which puts equal distances into the searches.
    // If i is the last index, the point is copied onto itself rather than past the end.
    for (int i = 0; i < n; i += 97) {
        cloud.SetPointCoord(i + 1 < n ? i + 1 : i, cloud.GetPointCoord(i));
    }
    if (withInvalid) {
        for (int i = 5; i < n; i += 50) {
            cloud.SetPointInvalid(i);
        }
    }
    return cloud;
}

float sqDist(const DIZ::PointCloud& c, int i, const DIZ::Vector3& p)
{
    // The query is narrowed to float before the subtraction. The tests compare these distances
    // with the tree's by exact equality, so working in double here could differ in the last bits.
    const float dx = (*c.GetCoordXList())[i] - float(p.x);
    const float dy = (*c.GetCoordYList())[i] - float(p.y);
    const float dz = (*c.GetCoordZList())[i] - float(p.z);
    return dx * dx + dy * dy + dz * dz;
}

// (distance, index) of every valid point except `self`, the nearest `sorted`
// first in order (all of them by default).
std::vector<std::pair<float, int>> bruteForce(const DIZ::PointCloud& c, const DIZ::Vector3& p, int self,
                                              std::size_t sorted = std::size_t(-1))
{
    std::vector<std::pair<float, int>> all;
    for (int i = 0; i < c.GetPointCount(); ++i) {
        if (i != self && c.IsPointValid(i)) {
            all.emplace_back(sqDist(c, i, p), i);
        }
    }
    // The clamp lets the default of size_t(-1) mean a full sort and copes with fewer points than
    // asked for. Entries after the first `sorted` are in no particular order, so callers must not
    // read them as ranked.
    std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(std::min(sorted, all.size())), all.end());
    return all;
}

TEST(GeometryQuery, CachedNeighboursMatchBruteForce)
{
    const DIZ::PointCloud cloud = randomCloud(3000, 7, true);
    DIZ::PointCloudInfo info;
    const int k = 9;
    ASSERT_EQ(info.InitNNQuery(cloud, k, 0), DIZ::ErrorCode::Success);
    ASSERT_TRUE(info.IsValidFor(cloud));

    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        const auto got = info.GetNeighbors(i);
        // An invalid point keeps its index but gets an empty neighbour list.
        if (!cloud.IsPointValid(i)) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        const auto expected = bruteForce(cloud, cloud.GetPointCoord(i), i, k);
        ASSERT_EQ(got.size(), std::size_t(k));
        const float* d = info.GetNeighborSqDistances(i);
        for (int j = 0; j < k; ++j) {
            // Same distances in the same order (indices may differ on ties).
            ASSERT_EQ(d[j], expected[j].first) << "point " << i << " rank " << j;
            // Recomputing the distance from the returned index ties index and distance together:
            // another point at the same distance passes, a wrong index does not.
            ASSERT_EQ(sqDist(cloud, got[j], cloud.GetPointCoord(i)), d[j]);
            ASSERT_NE(got[j], i);
        }
    }
    EXPECT_TRUE(info.GetNeighbors(-1).empty());
    EXPECT_TRUE(info.GetNeighbors(cloud.GetPointCount()).empty());
}

TEST(GeometryQuery, KnnAndRadiusAtArbitraryPositions)
{
    const DIZ::PointCloud cloud = randomCloud(2000, 11, false);
    DIZ::KdTree tree;
    tree.Build(cloud);
    std::mt19937 rng(3);
    // The range reaches past the cloud's own [-1, 1], so some queries lie outside its bounds.
    std::uniform_real_distribution<double> coord(-1.2, 1.2);
    std::vector<int> idx;
    std::vector<float> dist;
    for (int q = 0; q < 200; ++q) {
        const DIZ::Vector3 p(coord(rng), coord(rng), coord(rng) * 0.3);
        const auto expected = bruteForce(cloud, p, -1);

        ASSERT_EQ(tree.SearchKnn(p, 15, idx, &dist), 15);
        for (int j = 0; j < 15; ++j) {
            ASSERT_EQ(dist[j], expected[j].first);
        }

        const double r = 0.15;
        tree.SearchRadius(p, r, idx, &dist);
        std::vector<int> want;
        for (const auto& e : expected) {
            // The radius is inclusive, and r * r is squared in double and then narrowed, to
            // compare with float distances.
            if (e.first <= float(r * r)) {
                want.push_back(e.second);
            }
        }
        // Only membership is compared here, so both lists are put in index order first.
        std::sort(idx.begin(), idx.end());
        std::sort(want.begin(), want.end());
        ASSERT_EQ(idx, want);
    }
    // Point 42 is not one of the copied pairs, so no twin at distance zero competes with it.
    EXPECT_EQ(tree.SearchNearest(cloud.GetPointCoord(42)), 42);
}

TEST(GeometryQuery, SmallAndBadInputs)
{
    DIZ::PointCloud cloud;
    cloud.InsertPoint(0, 0, 0);
    cloud.InsertPoint(1, 0, 0);
    cloud.InsertPoint(3, 0, 0);
    DIZ::PointCloudInfo info;
    EXPECT_EQ(info.InitNNQuery(cloud, 0, 0), DIZ::ErrorCode::InvalidArgument);
    EXPECT_FALSE(info.IsInitialized());
    ASSERT_EQ(info.InitNNQuery(cloud, 16, 2), DIZ::ErrorCode::Success);
    const auto n = info.GetNeighbors(2);
    ASSERT_EQ(n.size(), 2u);  // fewer points than k
    // From x = 3, point 1 is 2 away and point 0 is 3 away, so the nearer comes first.
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(n[1], 0);

    cloud.InsertPoint(4, 0, 0);
    EXPECT_FALSE(info.IsValidFor(cloud));

    // A tree that was never built answers with no neighbours instead of failing.
    DIZ::KdTree empty;
    std::vector<int> idx;
    EXPECT_EQ(empty.SearchKnn({0, 0, 0}, 3, idx), 0);
    EXPECT_EQ(empty.SearchNearest({0, 0, 0}), -1);
}

} // namespace
