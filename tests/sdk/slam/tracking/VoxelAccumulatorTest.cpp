#include "VoxelAccumulator.h"

#include "PointCloud.h"
#include "PointVoxels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

using AS::SLAM::VoxelAccumulator;
using AS::SLAM::VoxelShards;

namespace {

struct Batch
{
    std::vector<float> x, y, z, nx, ny, nz;
    std::vector<DIZ::Color4> c;
};

Batch randomBatch(unsigned seed, int n, float extent)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-extent, extent), unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    Batch b;
    for (int i = 0; i < n; ++i) {
        b.x.push_back(pos(rng));
        b.y.push_back(pos(rng));
        b.z.push_back(pos(rng));
        b.nx.push_back(unit(rng));
        b.ny.push_back(unit(rng));
        b.nz.push_back(unit(rng));
        b.c.emplace_back(byte(rng), byte(rng), byte(rng));
    }
    return b;
}

void apply(VoxelAccumulator& acc, const Batch& b, int sign)
{
    acc.apply(static_cast<int>(b.x.size()), b.x.data(), b.y.data(), b.z.data(), b.nx.data(), b.ny.data(),
              b.nz.data(), b.c.data(), sign);
}

void expectSame(const DIZ::PointCloud& a, const DIZ::PointCloud& b)
{
    ASSERT_EQ(a.GetPointCount(), b.GetPointCount());
    for (int i = 0; i < a.GetPointCount(); ++i) {
        ASSERT_EQ(a.GetPointCoord(i).x, b.GetPointCoord(i).x) << i;
        ASSERT_EQ(a.GetPointCoord(i).y, b.GetPointCoord(i).y) << i;
        ASSERT_EQ(a.GetPointCoord(i).z, b.GetPointCoord(i).z) << i;
        ASSERT_EQ(a.GetPointNormal(i).x, b.GetPointNormal(i).x) << i;
        ASSERT_EQ(a.GetPointColor(i), b.GetPointColor(i)) << i;
    }
}

// Removing batches in any order leaves exactly what the remaining batches
// give on their own; the tables grow and entries are erased on the way.
TEST(VoxelAccumulatorTest, RemovalInAnyOrderRestoresTheSums)
{
    const Batch a = randomBatch(1, 20000, 60.0f), b = randomBatch(2, 20000, 60.0f), c = randomBatch(3, 5000, 20.0f);
    VoxelAccumulator mixed(1.5f, true, 16);
    apply(mixed, a, +1);
    apply(mixed, b, +1);
    apply(mixed, c, +1);
    apply(mixed, a, -1);
    apply(mixed, a, +1);
    apply(mixed, b, -1);
    apply(mixed, a, -1);

    VoxelAccumulator only(1.5f, true, 16);
    apply(only, c, +1);
    EXPECT_EQ(mixed.size(), only.size());
    DIZ::PointCloud m, o;
    mixed.extract(m);
    only.extract(o);
    expectSame(m, o);

    apply(mixed, c, -1);
    EXPECT_EQ(mixed.size(), 0u);
    mixed.extract(m);
    EXPECT_EQ(m.GetPointCount(), 0);
    // Removing what is not there changes nothing.
    apply(mixed, c, -1);
    EXPECT_EQ(mixed.size(), 0u);
}

TEST(VoxelAccumulatorTest, MeansOfAVoxel)
{
    VoxelAccumulator acc(2.0f, true);
    const float x[] = {0.5f, 1.5f, -0.5f}, y[] = {0.25f, 0.75f, 0.0f}, z[] = {1.0f, 1.0f, 0.0f};
    const float nx[] = {1.0f, 0.0f, 0.0f}, ny[] = {0.0f, 1.0f, 0.0f}, nz[] = {0.0f, 0.0f, 1.0f};
    const DIZ::Color4 c[] = {{10, 20, 30}, {20, 40, 61}, {0, 0, 0}};
    acc.apply(3, x, y, z, nx, ny, nz, c, +1);
    ASSERT_EQ(acc.size(), 2u);  // the third point lies in the cell below zero
    DIZ::PointCloud out;
    acc.extract(out);
    ASSERT_EQ(out.GetPointCount(), 2);
    bool found = false;
    for (int i = 0; i < 2; ++i) {
        if (out.GetPointCoord(i).x > 0.0) {
            found = true;
            EXPECT_NEAR(out.GetPointCoord(i).x, 1.0, 1e-5);
            EXPECT_NEAR(out.GetPointCoord(i).y, 0.5, 1e-5);
            EXPECT_NEAR(out.GetPointNormal(i).x, std::sqrt(0.5), 1e-5);
            EXPECT_EQ(out.GetPointColor(i), DIZ::Color4(15, 30, 46));
        }
    }
    EXPECT_TRUE(found);
}

// A point so close below a cell border that a float product of its
// coordinate and the key scale rounds onto the border: it must land in the
// cell its key names, so removing it leaves the voxel's other point alone.
TEST(VoxelAccumulatorTest, PointJustBelowACellBorderStaysInItsCell)
{
    VoxelAccumulator acc(1.5f, false);
    const float x[] = {7.0f, 7.49999952f}, y[] = {0.1f, 0.1f}, z[] = {0.1f, 0.1f};
    acc.apply(2, x, y, z, nullptr, nullptr, nullptr, nullptr, +1);
    acc.apply(1, x + 1, y + 1, z + 1, nullptr, nullptr, nullptr, nullptr, -1);
    DIZ::PointCloud out;
    acc.extract(out);
    ASSERT_EQ(out.GetPointCount(), 1);
    EXPECT_NEAR(out.GetPointCoord(0).x, 7.0, 1e-4);
}

// A set split into shards, with its key order kept from one extract to the
// next (sorted anew after erasures, merged with the voxels added since
// otherwise), extracts what one set built afresh from the points still in
// it gives, in the same order; each voxel's point count and largest frame
// number come along. The cloud extracted into may be a used one.
TEST(VoxelAccumulatorTest, ShardedSetWithKeptKeyOrderExtractsLikeAFreshSet)
{
    const Batch a = randomBatch(4, 20000, 40.0f), b = randomBatch(5, 20000, 40.0f), c = randomBatch(6, 8000, 60.0f);
    const float size = 1.5f;
    VoxelShards shards(size, true, 16, 4);
    VoxelAccumulator kept(size, true, 16);
    kept.setMeansKept(false);
    std::vector<std::pair<const Batch*, int>> held;  // batches in the sets and their frame numbers
    auto change = [&](const Batch& batch, int frame, int sign) {
        const int n = static_cast<int>(batch.x.size());
        shards.apply(n, batch.x.data(), batch.y.data(), batch.z.data(), batch.nx.data(), batch.ny.data(),
                     batch.nz.data(), batch.c.data(), sign, frame);
        kept.apply(n, batch.x.data(), batch.y.data(), batch.z.data(), batch.nx.data(), batch.ny.data(),
                   batch.nz.data(), batch.c.data(), sign);
        if (sign > 0)
            held.emplace_back(&batch, frame);
        else
            held.erase(std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == &batch; }));
    };
    DIZ::PointCloud used(true, false);
    used.Resize(100000);
    used.SetHasGrey(true);
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        VoxelAccumulator fresh(size, true, 16);
        std::map<std::uint64_t, std::pair<std::uint32_t, int>> truth;  // key: count, largest frame
        for (const auto& h : held) {
            apply(fresh, *h.first, +1);
            for (std::size_t i = 0; i < h.first->x.size(); ++i) {
                auto& t = truth[AS::PointVoxels<float>::Key(h.first->x[i], h.first->y[i], h.first->z[i], 1.0f / size)];
                ++t.first;
                t.second = std::max(t.second, h.second);
            }
        }
        DIZ::PointCloud expected, one;
        fresh.extract(expected);
        kept.extract(one);
        expectSame(one, expected);
        std::vector<std::uint32_t> counts;
        std::vector<std::int32_t> frames;
        shards.extract(used, &counts, &frames);
        EXPECT_FALSE(used.HasGrey());
        expectSame(used, expected);
        ASSERT_EQ(counts.size(), truth.size());
        std::size_t k = 0;
        for (const auto& t : truth) {
            EXPECT_EQ(counts[k], t.second.first) << k;
            EXPECT_EQ(frames[k], t.second.second) << k;
            ++k;
        }
    };
    change(a, 0, +1);
    check("first batch");
    change(b, 1, +1);
    check("added to a kept order");
    change(a, 0, -1);
    check("after erasures");
    change(c, 2, +1);
    change(a, 3, +1);
    check("added again");
}

// A set split into shards sizes each shard for its share of the voxels:
// its table, twice the share, holds the share without growing (a shard
// sized one voxel over its share took a table twice as large). Bringing
// the tables' pages in changes nothing the set holds or gives.
TEST(VoxelAccumulatorTest, ShardsAreSizedForTheirShareAndPrefaultChangesNothing)
{
    struct Case
    {
        std::size_t voxels;
        int shards;
        std::size_t buckets;  // of each shard
    };
    for (const Case& c : {Case{std::size_t(1) << 20, 4, std::size_t(1) << 19}, Case{std::size_t(1) << 16, 4, 1 << 15},
                          Case{1000, 3, 1024}}) {
        VoxelShards s(1.5f, false, c.voxels, c.shards);
        for (int k = 0; k < s.shardCount(); ++k)
            EXPECT_EQ(s.shard(k).bucketCount(), c.buckets) << c.voxels << " voxels, shard " << k;
    }

    const Batch a = randomBatch(7, 20000, 40.0f), b = randomBatch(8, 20000, 40.0f);
    VoxelShards faulted(1.5f, true, std::size_t(1) << 20);
    VoxelShards plain(1.5f, true, std::size_t(1) << 20);
    auto add = [](VoxelShards& s, const Batch& batch) {
        s.apply(static_cast<int>(batch.x.size()), batch.x.data(), batch.y.data(), batch.z.data(), batch.nx.data(),
                batch.ny.data(), batch.nz.data(), batch.c.data(), +1, 0);
    };
    faulted.prefault();  // empty
    add(faulted, a);
    add(plain, a);
    faulted.prefault();  // holding voxels
    add(faulted, b);
    add(plain, b);
    DIZ::PointCloud one, other;
    faulted.extract(one);
    plain.extract(other);
    EXPECT_GT(one.GetPointCount(), 10000);
    expectSame(one, other);
}

} // namespace
