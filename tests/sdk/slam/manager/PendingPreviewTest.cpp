#include "PendingPreview.h"

#include "VoxelAccumulator.h"

#include "Matrix4x4.h"
#include "PointCloud.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using AS::SLAM::PendingPreview;
using AS::SLAM::VoxelShards;

namespace {

// n random points with normals and colours.
DIZ::PointCloud randomCloud(unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(-30.0, 30.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> byte(0, 255);
    DIZ::PointCloud cloud(true, true);
    for (int i = 0; i < n; ++i) {
        const double x = pos(rng), y = pos(rng), z = pos(rng);
        const double nx = unit(rng), ny = unit(rng), nz = unit(rng);
        const auto r = byte(rng), g = byte(rng), b = byte(rng);
        cloud.InsertPoint(DIZ::Vector3(x, y, z), DIZ::Vector3(nx, ny, nz), DIZ::Color4(r, g, b));
    }
    return cloud;
}

// The cloud's points moved by pose into shards, on this thread.
void addDirectly(VoxelShards& shards, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose, int frame)
{
    const int n = cloud.GetPointCount();
    std::vector<float> lists[6];
    for (auto& list : lists)
        list.resize(static_cast<std::size_t>(n));
    const float* in[6] = {cloud.GetCoordXList()->data(),  cloud.GetCoordYList()->data(),
                          cloud.GetCoordZList()->data(),  cloud.GetNormalXList()->data(),
                          cloud.GetNormalYList()->data(), cloud.GetNormalZList()->data()};
    float* out[6] = {lists[0].data(), lists[1].data(), lists[2].data(),
                     lists[3].data(), lists[4].data(), lists[5].data()};
    AS::SLAM::MovePoints(pose, n, in, out);
    shards.apply(n, lists[0].data(), lists[1].data(), lists[2].data(), lists[3].data(), lists[4].data(),
                 lists[5].data(), cloud.GetColorList()->data(), +1, frame);
}

} // namespace

// Frames summed and the preview extracted on the preview's own worker give
// what the same frames summed on the caller's thread give, with every frame
// queued before the request in it (more than the queue holds: the caller
// waits); a request while one is outstanding is ignored; the preview goes
// away with frames still queued and a request outstanding.
TEST(PendingPreview, MakesOnItsWorkerWhatTheCallersThreadWouldMake)
{
    const float voxel = 1.5f;
    PendingPreview pending(voxel, true, 1 << 10);
    VoxelShards direct(voxel, true, 1 << 10);
    direct.setMeansKept(false);
    const DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Translation(DIZ::Vector3(5.0, -3.0, 2.0));
    PendingPreview::Extract got;
    EXPECT_TRUE(pending.takeExtract(got)) << "nothing asked for";
    EXPECT_FALSE(got.cloud);
    for (int frame = 0; frame < 3 * static_cast<int>(PendingPreview::kMaxQueued); ++frame) {
        const DIZ::PointCloud cloud = randomCloud(static_cast<unsigned>(frame), 3000);
        pending.add(frame, cloud, pose);
        addDirectly(direct, cloud, pose, frame);
    }
    pending.requestExtract(4.0);
    pending.requestExtract(1.0);  // ignored: one is outstanding
    ASSERT_TRUE(nltest::waitUntil([&] { return pending.takeExtract(got); }, 60000));
    ASSERT_TRUE(got.cloud);

    DIZ::PointCloud expected;
    std::vector<std::uint32_t> counts;
    std::vector<std::int32_t> frames;
    direct.extract(expected, &counts, &frames);
    ASSERT_EQ(got.cloud->GetPointCount(), expected.GetPointCount());
    ASSERT_EQ(got.qualities.size(), counts.size());
    ASSERT_EQ(got.frames.size(), frames.size());
    for (int i = 0; i < expected.GetPointCount(); ++i) {
        ASSERT_EQ(got.cloud->GetPointCoord(i).x, expected.GetPointCoord(i).x) << i;
        ASSERT_EQ(got.cloud->GetPointCoord(i).z, expected.GetPointCoord(i).z) << i;
        ASSERT_EQ(got.cloud->GetPointNormal(i).y, expected.GetPointNormal(i).y) << i;
        ASSERT_EQ(got.cloud->GetPointColor(i), expected.GetPointColor(i)) << i;
        const auto k = static_cast<std::size_t>(i);
        ASSERT_FLOAT_EQ(got.qualities[k], std::min(1.0f, static_cast<float>(counts[k]) / 4.0f)) << i;
        ASSERT_EQ(got.frames[k], frames[k]) << i;
    }
    EXPECT_GE(got.ms, 0.0);
    PendingPreview::Extract again;
    EXPECT_TRUE(pending.takeExtract(again));
    EXPECT_FALSE(again.cloud) << "taken once";
    pending.withVoxels([&](const VoxelShards& voxels) { EXPECT_EQ(voxels.size(), direct.size()); });

    PendingPreview busy(voxel, true, 1 << 10);
    for (int frame = 0; frame < static_cast<int>(PendingPreview::kMaxQueued); ++frame)
        busy.add(frame, randomCloud(100u + static_cast<unsigned>(frame), 20000), pose);
    busy.requestExtract(1.0);
}
