/*
 * Checks the point cloud and mesh helpers of ModelProcess, DIZWrapper and Geometry on small inputs
 * whose right answers can be worked out by hand. The point cloud tests start from grid(), a flat
 * patch whose colours and greys follow from the point index, so a point can still be recognised
 * after it was moved, sampled or removed. Refused calls are tested next to good ones, since
 * callers depend on which outputs stay as they were and which are reset. The log test uses the
 * shared LogSystem, so it closes the log and clears the folder again before it ends.
 */
#include "DIZWrapper.h"
#include "Geometry.h"
#include "ModelProcess.h"
#include "PointVoxels.h"

#include "LogSystem.h"
#include "Matrix4x4.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// nx x ny points on z = 0, spacing 1, normal +z, colour and grey from the
// index.
DIZ::PointCloud grid(int nx, int ny)
{
    DIZ::PointCloud cloud(true, true, true);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int k = j * nx + i;
            // The casts wrap at 256, so a colour does not name a point uniquely in larger grids: k
            // = 300 gives red 44, green 150 and grey 100.
            cloud.InsertPoint(DIZ::Vector3(i, j, 0), DIZ::Vector3(0, 0, 1),
                              DIZ::Color4(std::uint8_t(k), std::uint8_t(k / 2), 7), std::uint8_t(k % 200));
        }
    }
    return cloud;
}

TEST(ModelProcess, ComputeAABBStrideParallelAndInvalidPoints)
{
    DIZ::PointCloud cloud = grid(5, 5); // points 0..24, x = k % 5, y = k / 5
    // Point 24 is the corner (4, 4). The box still reaches 4 on both axes through points such as 4
    // and 20, so the expected maximum holds while a NaN that got into the comparisons could show
    // up.
    cloud.SetPointCoord(24, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    struct Case
    {
        // With step s the points 0, s, 2s and so on are looked at. Step 10 meets x = 0 three times
        // and y = 0, 2, 4, hence the box that is flat in x.
        int step;
        bool parallel;
        DIZ::Vector3 min, max;
    };
    const Case cases[] = {
        {1, false, {0, 0, 0}, {4, 4, 0}},  {1, true, {0, 0, 0}, {4, 4, 0}},
        {0, false, {0, 0, 0}, {4, 4, 0}},  // step < 1 counts as 1
        {10, false, {0, 0, 0}, {0, 4, 0}}, // points 0, 10, 20
        {10, true, {0, 0, 0}, {0, 4, 0}},
    };
    for (const Case& c : cases) {
        DIZ::Vector3 lo, hi;
        EXPECT_TRUE(AS::ModelProcess::ComputeAABB(cloud, lo, hi, c.step, c.parallel));
        EXPECT_EQ(lo, c.min) << c.step << c.parallel;
        EXPECT_EQ(hi, c.max) << c.step << c.parallel;
    }
    // Starting from values other than zero shows that a failing call resets both corners instead
    // of leaving the caller's old box in place.
    DIZ::Vector3 lo(1, 1, 1), hi(2, 2, 2);
    EXPECT_FALSE(AS::ModelProcess::ComputeAABB(DIZ::PointCloud(), lo, hi, 1, true));
    EXPECT_EQ(lo, DIZ::Vector3());
    EXPECT_EQ(hi, DIZ::Vector3());
}

TEST(ModelProcess, TransformMovesPointsAsVoxelKeysExpect)
{
    DIZ::PointCloud cloud = grid(4, 3);
    cloud.SetPointCoord(5, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    // The pose maps (x, y, z) to (10.3 - y, x, z - 0.7), so point 1 at (1, 0, 0) lands on (10.3,
    // 1, -0.7), as checked below.
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Identity();
    pose(0, 1) = -1.0; // 90 degrees about z, then moved
    pose(1, 0) = 1.0;
    pose(0, 0) = pose(1, 1) = 0.0;
    pose(0, 3) = 10.3;
    pose(2, 3) = -0.7;

    // A set keyed from the moved copy equals a set fed the original and the
    // pose: the frame editing removes voxels by keys of moved frames.
    for (int withNormals : {1, 0}) {
        DIZ::PointCloud moved = cloud;
        ASSERT_TRUE(AS::ModelProcess::Transform(moved, pose, withNormals));
        // A voxel size of 0.37 does not divide the unit spacing. Equal keys need Transform and the
        // pose path of add() to round coordinates alike, as a tiny difference at a voxel border
        // would give another key.
        AS::PointVoxels<float> direct(0.37f, false, false, 1), copied(0.37f, false, false, 1);
        ASSERT_TRUE(direct.add(0, cloud, &pose));
        ASSERT_TRUE(copied.add(0, moved));
        std::vector<std::uint64_t> a, b;
        for (const auto& kv : direct.voxelMap())
            a.push_back(kv.first);
        for (const auto& kv : copied.voxelMap())
            b.push_back(kv.first);
        // The order in which the maps are walked must not decide the result, so the keys are
        // sorted before they are compared.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
        EXPECT_FLOAT_EQ(moved.GetPointCoord(1).x, 10.3f);
        EXPECT_FLOAT_EQ(moved.GetPointCoord(1).y, 1.0f);
        EXPECT_FALSE(moved.IsPointValid(5));
    }
    // Normals turn with the cloud only when asked.
    DIZ::PointCloud tilted = grid(2, 1);
    // The rotation turns the x axis into the y axis. A normal along z would stay the same and
    // could not tell the two calls apart.
    tilted.SetPointNormal(0, DIZ::Vector3(1, 0, 0));
    DIZ::PointCloud kept = tilted;
    ASSERT_TRUE(AS::ModelProcess::Transform(tilted, pose, 1));
    ASSERT_TRUE(AS::ModelProcess::Transform(kept, pose, 0));
    EXPECT_NEAR(tilted.GetPointNormal(0).y, 1.0, 1e-6);
    EXPECT_NEAR(kept.GetPointNormal(0).x, 1.0, 1e-6);

    DIZ::Matrix4x4 bad = pose;
    // A pose that is not finite must be refused before a point is written, with and without
    // normals. Otherwise the caller would be left with a partly moved cloud.
    bad(1, 3) = std::numeric_limits<double>::infinity();
    const DIZ::PointCloud before = cloud;
    for (int withNormals : {1, 0}) {
        EXPECT_FALSE(AS::ModelProcess::Transform(cloud, bad, withNormals));
        EXPECT_EQ(cloud.GetPointCoord(1), before.GetPointCoord(1));
    }
}

TEST(DIZWrapper, RemoveIsolationTakesTheDetachedClusterOnly)
{
    DIZ::PointCloud cloud = grid(30, 30);
    for (int k = 0; k < 4; ++k) {
        // The four extra points get the indices 900 to 903 and lie about 70 units from the nearest
        // grid point, but only 0.5 from each other.
        cloud.InsertPoint(DIZ::Vector3(100 + 0.5 * k, 0, 0), DIZ::Vector3(0, 0, 1));
    }
    const DIZ::PointCloud before = cloud;

    // A limit the removal would exceed: nothing changes.
    std::vector<int> removed{99};
    EXPECT_FALSE(AS::DIZWrapper::RemoveIsolation(cloud, nullptr, &removed, 0.05, 8, 90, 0.001));
    EXPECT_EQ(cloud.GetPointCount(), before.GetPointCount());
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(AS::DIZWrapper::RemoveIsolation(cloud, nullptr, nullptr, 0.05, 0, 90, 1.0));

    ASSERT_TRUE(AS::DIZWrapper::RemoveIsolation(cloud, nullptr, &removed, 0.05, 8, 90, 1.0));
    EXPECT_EQ(removed, (std::vector<int>{900, 901, 902, 903}));
    ASSERT_EQ(cloud.GetPointCount(), 900);
    // Point 899 is the last one in front of the removed block, so its colour shows that the
    // attributes stayed in step with the coordinates.
    EXPECT_EQ(cloud.GetPointColor(899), before.GetPointColor(899));

    // Nothing isolated left: success without change.
    ASSERT_TRUE(AS::DIZWrapper::RemoveIsolation(cloud, nullptr, &removed, 0.05, 8, 180, 1.0));
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(cloud.GetPointCount(), 900);
}

TEST(DIZWrapper, SamplePointCloudGivesTheTargetWithAttributes)
{
    const DIZ::PointCloud in = grid(20, 20);
    for (int mode : {0, 1}) {
        DIZ::PointCloud out;
        // Entry j holds the input index of output point j. The loop below follows it to prove that
        // position, colour and grey were taken from the same source point.
        std::vector<int> kept;
        ASSERT_TRUE(AS::DIZWrapper::SamplePointCloud(150, mode, in, out, nullptr, &kept)) << mode;
        ASSERT_EQ(out.GetPointCount(), 150);
        ASSERT_EQ(kept.size(), 150u);
        EXPECT_TRUE(out.HasNormal() && out.HasColor() && out.HasGrey());
        for (int j = 0; j < 150; j += 7) {
            EXPECT_EQ(out.GetPointCoord(j), in.GetPointCoord(kept[j]));
            EXPECT_EQ(out.GetPointColor(j), in.GetPointColor(kept[j]));
            EXPECT_EQ(out.GetPointGrey(j), in.GetPointGrey(kept[j]));
        }
    }
    DIZ::PointCloud out = grid(2, 1);
    // The input has 400 points, so a target of 401 cannot be met. A target of 0 and the mode 2 are
    // refused as well.
    EXPECT_FALSE(AS::DIZWrapper::SamplePointCloud(401, 0, in, out, nullptr, nullptr));
    EXPECT_FALSE(AS::DIZWrapper::SamplePointCloud(0, 0, in, out, nullptr, nullptr));
    EXPECT_FALSE(AS::DIZWrapper::SamplePointCloud(10, 2, in, out, nullptr, nullptr));
    EXPECT_EQ(out.GetPointCount(), 2) << "out unchanged on failure";
}

TEST(DIZWrapper, DensityAndMeshingQuality)
{
    double density = 0.25;
    // A single point has no neighbour to measure a distance to, so there is no density to report.
    EXPECT_FALSE(AS::DIZWrapper::CalcPointCloudDensity(grid(1, 1), nullptr, density, 5));
    EXPECT_EQ(density, 0.25) << "unchanged on failure";
    ASSERT_TRUE(AS::DIZWrapper::CalcPointCloudDensity(grid(20, 20), nullptr, density, 4));
    EXPECT_NEAR(density, 1.0, 0.1);
    EXPECT_NEAR(AS::Geometry::CalcDensityQuick(grid(20, 20), nullptr, 4, 100), 1.0, 0.1);
    EXPECT_EQ(AS::Geometry::CalcDensityQuick(DIZ::PointCloud(), nullptr, 4, 100), 0.0);

    // 64 x 64 grid of pitch ~1: log2(63 / pitch) - 4 is about 1.9.
    const double level = AS::DIZWrapper::CalcMeshReconstructQuality2(grid(64, 64), nullptr, 0.0, 5.0, 1.0, 7.0);
    EXPECT_GT(level, 1.0);
    EXPECT_LT(level, 2.1);
    // A pitch of 1e-6 would give log2(63e6) - 4, about 21.9, which is cut to the upper bound 7.
    // The empty cloud in the next check has no extent and yields the 5.0 passed in.
    EXPECT_EQ(AS::DIZWrapper::CalcMeshReconstructQuality2(grid(64, 64), nullptr, 1e-6, 5.0, 1.0, 7.0), 7.0);
    EXPECT_EQ(AS::DIZWrapper::CalcMeshReconstructQuality2(DIZ::PointCloud(), nullptr, 0.0, 5.0, 1.0, 7.0), 5.0);
}

TEST(ModelProcess, SmoothGeometryLaplacianMovesListedVerticesOnly)
{
    // A 6 x 6 grid whose inner vertices are lifted alternately.
    auto makeMesh = [] {
        DIZ::TriMesh mesh(true);
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 6; ++i) {
                // The height is 0.3 where i + j is odd, on the border too. Vertex 1 at (1, 0) is
                // therefore raised and has somewhere to move when the border is free.
                mesh.InsertVertex(DIZ::Vector3(i, j, ((i + j) % 2) * 0.3));
            }
        }
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                const int a = j * 6 + i;
                mesh.InsertTriangle(a, a + 1, a + 7);
                mesh.InsertTriangle(a, a + 7, a + 6);
            }
        }
        return mesh;
    };
    const std::vector<int> listed{1, 7, 8, 14}; // 1 lies on the border
    for (bool fixBorder : {false, true}) {
        DIZ::TriMesh mesh = makeMesh();
        const DIZ::TriMesh before = mesh;
        ASSERT_TRUE(AS::ModelProcess::SmoothGeometryLaplacian(mesh, nullptr, fixBorder, 2, 1.0f, listed));
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            // Vertices that are not listed must compare exactly equal, although their listed
            // neighbours move.
            const bool moves = (v == 7 || v == 8 || v == 14) || (v == 1 && !fixBorder);
            EXPECT_EQ(mesh.GetVertexCoord(v) != before.GetVertexCoord(v), moves) << v << " " << fixBorder;
        }
    }
    DIZ::TriMesh mesh = makeMesh();
    const DIZ::TriMesh before = mesh;
    // The mesh has the vertices 0 to 35. The one bad index 36 makes the whole call fail, and the
    // valid vertex 7 stays where it was too.
    EXPECT_FALSE(AS::ModelProcess::SmoothGeometryLaplacian(mesh, nullptr, false, 2, 1.0f, {7, 36}));
    EXPECT_FALSE(AS::ModelProcess::SmoothGeometryLaplacian(mesh, nullptr, false, 0, 1.0f, {7}));
    EXPECT_EQ(*mesh.GetVertexList(), *before.GetVertexList());
}

TEST(DIZWrapper, LazyInitOpensTheLogInTheLogFolder)
{
    // Another test may have left the log open, and an open log makes LazyInit succeed without
    // looking at the folder.
    DIZ::LogSystem::Get()->Close();
    AS::DIZWrapper::SetLogFolder("");
    EXPECT_FALSE(AS::DIZWrapper::LazyInit("qdPointCloudProcessing.log")) << "no folder for a relative name";
    EXPECT_FALSE(DIZ::LogSystem::Get()->IsOpen());

    nltest::TempDir dir;
    AS::DIZWrapper::SetLogFolder(dir.pathStd());
    EXPECT_TRUE(AS::DIZWrapper::LazyInit("qdPointCloudProcessing.log"));
    EXPECT_TRUE(QFileInfo::exists(dir.file("qdPointCloudProcessing.log")));
    EXPECT_TRUE(AS::DIZWrapper::LazyInit("other.log")) << "already open";
    EXPECT_FALSE(QFileInfo::exists(dir.file("other.log")));
    // The log file lies in the temporary folder, so it is closed before dir goes out of scope.
    DIZ::LogSystem::Get()->Close();
    AS::DIZWrapper::SetLogFolder("");
}

} // namespace
