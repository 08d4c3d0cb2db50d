/*
 * Checks that removing, copying and moving points, vertices and triangles keeps each attribute
 * with its element, then checks the process-wide runtime services those operations rely on or sit
 * beside. The geotest shapes derive attributes from an element's index, so the expected value
 * after an edit is computed from the old index, without keeping a copy of the input. Removal tests
 * combine this with the old-to-new maps the calls return, where -1 marks a removed element. The
 * runtime tests change state shared by the whole process, such as the thread setting and the CPU
 * affinity, and put those two back before they end.
 */
#include "ApiProgress.h"
#include "ErrorCode.h"
#include "GeometryEdit.h"
#include "GeometryTestShapes.h"
#include "GeometryTransform.h"
#include "LogSystem.h"
#include "ParallelFor.h"
#include "ThreadCount.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using geotest::cornerUv;
using geotest::triangleColor;
using geotest::triangleNormal;
using geotest::vertexColor;
using geotest::vertexNormal;
using geotest::vertexPos;
using geotest::vertexUv;

void expectNear(const DIZ::Vector3& a, const DIZ::Vector3& b, double tol = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Vertex v of the edited mesh must carry every attribute of old vertex
// oldV; triangle t those of old triangle oldT.
void expectVertexFrom(const DIZ::TriMesh& mesh, int v, int oldV)
{
    // Names the old index in a failure message; the checks below read the same for every vertex.
    SCOPED_TRACE(oldV);
    expectNear(mesh.GetVertexCoord(v), vertexPos(oldV));
    expectNear(mesh.GetVertexNormal(v), vertexNormal(oldV));
    EXPECT_EQ(mesh.GetVertexColor(v), vertexColor(oldV));
    expectNear(mesh.GetVertexTexcoord(v), vertexUv(oldV));
}

void expectTriangleFrom(const DIZ::TriMesh& mesh, int t, int oldT)
{
    SCOPED_TRACE(oldT);
    expectNear(mesh.GetTriangleNormal(t), triangleNormal(oldT));
    EXPECT_EQ(mesh.GetTriangleColor(t), triangleColor(oldT));
    for (int k = 0; k < 3; ++k) {
        expectNear(mesh.GetTriangleTexcoord(t, k), cornerUv(oldT, k));
    }
}

TEST(GeometryEdit, DeleteVerticesKeepsEveryAttributeOfTheSurvivorsInOrder)
{
    DIZ::TriMesh mesh = geotest::makeAttributedStrip();
    std::vector<int> vertexMap, triangleMap;
    // Vertex 1 is in triangles 0 and 1; vertex 5 in triangle 3.
    ASSERT_EQ(DIZ::DeleteTriMeshVertices(mesh, {5, 1, 5}, &vertexMap, &triangleMap), DIZ::ErrorCode::Success);
    ASSERT_TRUE(mesh.CheckConsistency());
    ASSERT_EQ(mesh.GetVertexCount(), 4);
    ASSERT_EQ(mesh.GetTriangleCount(), 1);
    const int survivors[4] = {0, 2, 3, 4};
    for (int v = 0; v < 4; ++v) {
        expectVertexFrom(mesh, v, survivors[v]);
    }
    // Triangle 2 is the only one of the four that uses neither vertex 1 nor vertex 5.
    expectTriangleFrom(mesh, 0, 2);
    EXPECT_EQ(mesh.GetTriangle(0), DIZ::Triangle(1, 2, 3));  // old (2, 3, 4)
    // Indexed by old vertex. Old 3 becomes 2 because one lower vertex, 1, is gone; the 5 listed
    // twice is removed once.
    EXPECT_EQ(vertexMap, (std::vector<int>{0, -1, 1, 2, 3, -1}));
    EXPECT_EQ(triangleMap, (std::vector<int>{-1, -1, 0, -1}));
}

TEST(GeometryEdit, DeleteTrianglesWithAndWithoutOrphanRemoval)
{
    DIZ::TriMesh base = geotest::makeAttributedStrip();
    // Index 6, a vertex that is an orphan before any triangle is deleted.
    base.InsertVertex({7, 7, 7}, vertexNormal(6), vertexColor(6), vertexUv(6));  // used by no triangle

    DIZ::TriMesh mesh = base;
    std::vector<int> vertexMap;
    // Triangles 0 and 3: vertices 0 and 5 lose their only triangle.
    ASSERT_EQ(DIZ::DeleteTriMeshTriangles(mesh, {3, 0}, true, &vertexMap, nullptr), DIZ::ErrorCode::Success);
    ASSERT_TRUE(mesh.CheckConsistency());
    ASSERT_EQ(mesh.GetTriangleCount(), 2);
    expectTriangleFrom(mesh, 0, 1);
    expectTriangleFrom(mesh, 1, 2);
    // Orphan removal takes only vertices that lose their last triangle in this call: 0 and 5 go,
    // while vertex 6, unused from the start, stays as new vertex 4.
    EXPECT_EQ(vertexMap, (std::vector<int>{-1, 0, 1, 2, 3, -1, 4}));
    // Corners are renumbered in place, so the winding is kept: 1, 3, 2 go through the map to 0, 2,
    // 1.
    EXPECT_EQ(mesh.GetTriangle(0), DIZ::Triangle(0, 2, 1));  // old (1, 3, 2)
    for (int v : {1, 2, 3, 4}) {
        expectVertexFrom(mesh, vertexMap[v], v);
    }

    DIZ::TriMesh keepAll = base;
    // No vertex is removed here, so the remaining triangles keep their vertex numbers.
    ASSERT_EQ(DIZ::DeleteTriMeshTriangles(keepAll, {0}, false), DIZ::ErrorCode::Success);
    EXPECT_EQ(keepAll.GetVertexCount(), 7);
    EXPECT_EQ(keepAll.GetTriangleCount(), 3);
    expectTriangleFrom(keepAll, 0, 1);
    EXPECT_EQ(keepAll.GetTriangle(0), DIZ::Triangle(1, 3, 2));
}

TEST(GeometryEdit, RemovalRefusesBadInputWithoutChange)
{
    const DIZ::TriMesh base = geotest::makeAttributedStrip();
    DIZ::TriMesh mesh = base;
    // Index 6 is one past the last vertex. The valid 0 beside it must not be removed either: one
    // bad index refuses the whole list.
    EXPECT_EQ(DIZ::DeleteTriMeshVertices(mesh, {0, 6}), DIZ::ErrorCode::IndexOutOfRange);
    EXPECT_EQ(DIZ::DeleteTriMeshTriangles(mesh, {-1}, true), DIZ::ErrorCode::IndexOutOfRange);
    EXPECT_EQ(mesh.GetVertexCount(), 6);
    EXPECT_EQ(mesh.GetTriangleCount(), 4);
    // An empty list is a valid request that changes nothing, not an error.
    EXPECT_EQ(DIZ::DeleteTriMeshVertices(mesh, {}), DIZ::ErrorCode::Success);
    EXPECT_EQ(mesh.GetVertexCount(), 6);

    // Leaves one colour fewer than triangles, so the lists no longer match and the edit must
    // refuse the mesh.
    mesh.GetTriangleColorList()->pop_back();
    EXPECT_EQ(DIZ::DeleteTriMeshTriangles(mesh, {0}, true), DIZ::ErrorCode::InconsistentData);

    DIZ::PointCloud cloud = geotest::makeAttributedCloud(5);
    EXPECT_EQ(DIZ::DeletePointCloudElements(cloud, {5}), DIZ::ErrorCode::IndexOutOfRange);
    EXPECT_EQ(DIZ::KeepPointCloudElements(cloud, {0, -3}), DIZ::ErrorCode::IndexOutOfRange);
    EXPECT_EQ(cloud.GetPointCount(), 5);
}

TEST(GeometryEdit, DeleteAndKeepPointsCarryEveryAttribute)
{
    // list is what the call is given and may be unordered or repeat itself; survivors holds the
    // old indices expected afterwards, ascending.
    struct Case
    {
        bool keep;
        std::vector<int> list;
        std::vector<int> survivors;
    };
    // The list selects points but does not order them: keeping 9, 4, 4, 1 yields 1, 4, 9. An empty
    // list empties the cloud when keeping and leaves it whole when deleting.
    const Case cases[] = {
        {false, {7, 2, 2, 0}, {1, 3, 4, 5, 6, 8, 9}},
        {true, {9, 4, 4, 1}, {1, 4, 9}},
        {true, {}, {}},
        {false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        DIZ::PointCloud cloud = geotest::makeAttributedCloud(10);
        std::vector<int> map;
        const int code = c.keep ? DIZ::KeepPointCloudElements(cloud, c.list, &map)
                                : DIZ::DeletePointCloudElements(cloud, c.list, &map);
        ASSERT_EQ(code, DIZ::ErrorCode::Success);
        ASSERT_TRUE(cloud.CheckConsistency());
        ASSERT_EQ(cloud.GetPointCount(), int(c.survivors.size()));
        for (int i = 0; i < cloud.GetPointCount(); ++i) {
            const int old = c.survivors[i];
            expectNear(cloud.GetPointCoord(i), DIZ::Vector3(old, -old, 0.5 * old));
            expectNear(cloud.GetPointNormal(i), vertexNormal(old));
            EXPECT_EQ(cloud.GetPointColor(i), vertexColor(old));
            EXPECT_EQ(cloud.GetPointGrey(i), old);
            // The map goes from old to new index: when 0, 2 and 7 are deleted, old point 3 becomes
            // point 1, so map[3] is 1.
            EXPECT_EQ(map[old], i);
        }
        // The map covers every old point, the removed ones included.
        ASSERT_EQ(map.size(), 10u);
    }
}

TEST(GeometryEdit, DeletingFromAGridCloudDropsTheGrid)
{
    DIZ::PointCloud cloud;
    ASSERT_TRUE(cloud.SetGrid(2, 2));
    // Keeping all four points leaves the 2 x 2 layout complete, so the grid may stay; the three
    // left by the deletion below cannot fill it.
    ASSERT_EQ(DIZ::KeepPointCloudElements(cloud, {0, 1, 2, 3}), DIZ::ErrorCode::Success);
    EXPECT_TRUE(cloud.HasGrid());
    ASSERT_EQ(DIZ::DeletePointCloudElements(cloud, {1}), DIZ::ErrorCode::Success);
    EXPECT_FALSE(cloud.HasGrid());
    EXPECT_TRUE(cloud.CheckConsistency());
}

TEST(GeometryEdit, CopiesAreDeep)
{
    const DIZ::TriMesh mesh = geotest::makeAttributedStrip();
    auto copy = DIZ::CopyTriMesh(mesh);
    // A write to the copy would show in the source if the two shared an attribute list.
    copy->SetVertexColor(0, DIZ::Color4(1, 1, 1));
    copy->SetTriangleTexcoord(0, 0, {0.9, 0.9, 0});
    EXPECT_EQ(mesh.GetVertexColor(0), vertexColor(0));
    expectNear(mesh.GetTriangleTexcoord(0, 0), cornerUv(0, 0));

    const DIZ::PointCloud cloud = geotest::makeAttributedCloud(3);
    auto cloudCopy = DIZ::CopyPointCloud(cloud);
    cloudCopy->SetPointGrey(1, 99);
    EXPECT_EQ(cloud.GetPointGrey(1), 1);
    EXPECT_EQ(cloudCopy->GetPointCount(), 3);
}

TEST(GeometryTransform, RotationTurnsPositionsAndNormals)
{
    // 90 degrees about z, then a shift: x -> y, y -> -x.
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Rotation({0, 0, 1}, M_PI / 2);
    // The shift comes after the rotation: point (1, 0, 0) turns to (0, 1, 0) and lands on (10, 1,
    // 0), while its normal is only turned.
    m.SetTranslation({10, 0, 0});

    DIZ::PointCloud cloud(true, false, false, false);
    cloud.InsertPoint({1, 0, 0}, {1, 0, 0});
    cloud.InsertPoint({0, 2, 5}, {0, 1, 0});
    ASSERT_TRUE(cloud.SetGridSize(2, 1));
    // An invalid point must stay invalid after the move, yet its normal is still turned, from (0,
    // 1, 0) to (-1, 0, 0).
    cloud.SetPointInvalid(1);
    ASSERT_EQ(DIZ::TransformPointCloud(cloud, m), DIZ::ErrorCode::Success);
    expectNear(cloud.GetPointCoord(0), {10, 1, 0});
    expectNear(cloud.GetPointNormal(0), {0, 1, 0});
    EXPECT_FALSE(cloud.IsPointValid(1));
    expectNear(cloud.GetPointNormal(1), {-1, 0, 0});

    DIZ::TriMesh mesh;
    mesh.InsertVertex({0, 0, 0});
    mesh.InsertVertex({1, 0, 0});
    mesh.InsertVertex({0, 0, 1});
    mesh.InsertTriangle(0, 1, 2);
    mesh.UpdateNormal();  // all -y
    ASSERT_EQ(DIZ::TransformTriMesh(mesh, m), DIZ::ErrorCode::Success);
    expectNear(mesh.GetVertexCoord(1), {10, 1, 0});
    // The quarter turn takes -y to +x, for triangle and vertex normals alike.
    expectNear(mesh.GetTriangleNormal(0), {1, 0, 0});
    expectNear(mesh.GetVertexNormal(2), {1, 0, 0});
    // The stored normals agree with the moved geometry.
    DIZ::TriMesh recomputed = mesh;
    recomputed.UpdateNormal();
    expectNear(recomputed.GetTriangleNormal(0), mesh.GetTriangleNormal(0));
}

TEST(GeometryTransform, ScalingKeepsNormalsPerpendicularAndBadMatricesAreRefused)
{
    DIZ::Matrix4x4 scale;
    scale(0, 0) = 2.0;
    DIZ::PointCloud cloud(true);
    cloud.InsertPoint({1, 1, 0}, DIZ::Vector3(1, 1, 0).Normalized());
    ASSERT_EQ(DIZ::TransformPointCloud(cloud, scale), DIZ::ErrorCode::Success);
    // Normals follow the inverse transpose: (1, 1, 0) becomes (0.5, 1, 0), along (1, 2, 0).
    // Applying the scale itself would give (2, 1, 0), which is no longer perpendicular to the
    // stretched surface.
    expectNear(cloud.GetPointNormal(0), DIZ::Vector3(1, 2, 0).Normalized());

    DIZ::Matrix4x4 bad;
    bad(1, 3) = std::nan("");
    EXPECT_EQ(DIZ::TransformPointCloud(cloud, bad), DIZ::ErrorCode::InvalidArgument);
    // A zero matrix has no inverse and would collapse the cloud into one point, so it is refused
    // like the one holding a NaN.
    EXPECT_EQ(DIZ::TransformPointCloud(cloud, DIZ::Matrix4x4(0.0)), DIZ::ErrorCode::InvalidArgument);
    // Still the position from the one successful scaling; neither refused call moved the point.
    expectNear(cloud.GetPointCoord(0), {2, 1, 0});
}

TEST(GeometryRuntime, ProgressThreadsAndParallelFor)
{
    // Progress is process-wide and enabled for good by the first enable.
    DIZ::EnableApiProgress();
    DIZ::SetApiProgress(0.25);
    EXPECT_DOUBLE_EQ(DIZ::GetApiProgress(), 0.25);
    // Done and total: 3 of 4 reads as 0.75.
    DIZ::SetApiProgress(3, 4);
    EXPECT_DOUBLE_EQ(DIZ::GetApiProgress(), 0.75);
    // Values above 1 are cut to 1, and the NaN that follows must leave the reading there.
    DIZ::SetApiProgress(7.0);
    EXPECT_DOUBLE_EQ(DIZ::GetApiProgress(), 1.0);
    DIZ::SetApiProgress(std::nan(""));
    EXPECT_DOUBLE_EQ(DIZ::GetApiProgress(), 1.0);
    DIZ::ResetApiProgress();
    EXPECT_DOUBLE_EQ(DIZ::GetApiProgress(), 0.0);

    const int saved = DIZ::GetThreadCount();
    DIZ::SetThreadCount(3);
    EXPECT_EQ(DIZ::GetThreadCount(), 3);
    EXPECT_EQ(DIZ::GetEffectiveThreadCount(), 3);
    // A negative setting is stored as 0, which leaves the choice to the default; the effective
    // count is then still at least 1.
    DIZ::SetThreadCount(-2);
    EXPECT_EQ(DIZ::GetThreadCount(), 0);
    EXPECT_GE(DIZ::GetEffectiveThreadCount(), 1);

    // 10007 is prime, so the range cannot be split into equal chunks and a short tail has to be
    // covered too. The counters are atomic because chunks may run on several threads; a count
    // other than 1 means an index was skipped or visited twice.
    std::vector<std::atomic<int>> hits(10007);
    DIZ::ParallelFor(
        0, int(hits.size()),
        [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                hits[i]++;
            }
        },
        100, 4);
    for (const auto& h : hits) {
        ASSERT_EQ(h.load(), 1);
    }
    // Only chunks after the first throw. The exception has to reach the caller, as one escaping a
    // std::thread would end the process.
    EXPECT_THROW(DIZ::ParallelFor(
                     0, 1000, [](int first, int) {
                         if (first > 0) {
                             throw std::runtime_error("chunk failed");
                         }
                     },
                     10, 4),
                 std::runtime_error);
    DIZ::SetThreadCount(saved);
}

// Held to fewer CPUs than the machine has (taskset, a container's CPU set),
// the default thread count is the number of CPUs the process may use, not
// the machine's.
TEST(GeometryRuntime, DefaultThreadCountFollowsTheCpuAffinity)
{
    // Keeps the full mask, both to restore it and to know the count expected at the end.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    // The CPU this thread is running on is one it is allowed to use, so a mask of that CPU alone
    // can be set.
    const int cpu = sched_getcpu();
    ASSERT_GE(cpu, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Pid 0 means the calling thread, so the counts below have to be read on this thread.
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const int available = DIZ::GetAvailableCpuCount();
    const int threadSetting = DIZ::GetThreadCount();
    // An explicit setting would hide the default, so it is cleared while the effective count is
    // read.
    DIZ::SetThreadCount(0);
    const int effective = DIZ::GetEffectiveThreadCount();
    DIZ::SetThreadCount(threadSetting);
    // The mask is restored before the results are compared, so a wrong count does not leave the
    // later tests on one CPU.
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(available, 1);
    EXPECT_EQ(effective, 1);
    // The count follows the restored mask, so it must not be remembered from the time the thread
    // was held to one CPU.
    EXPECT_EQ(DIZ::GetAvailableCpuCount(), CPU_COUNT(&saved));
}

TEST(GeometryRuntime, LogSystemWritesItsFile)
{
    nltest::TempDir dir;
    const std::string path = dir.path().toStdString() + "/qdPointCloudProcessing.log";
    // Get returns an instance this test does not own, so the log is closed again rather than
    // deleted.
    DIZ::LogSystem* log = DIZ::LogSystem::Get();
    ASSERT_TRUE(log->Open(path));
    log->Write(2, "grid sample kept 42 points");
    EXPECT_TRUE(log->GetLogStream().is_open());
    // Closing flushes the stream; the file is read back only after that.
    EXPECT_TRUE(log->Close());
    EXPECT_FALSE(log->IsOpen());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Level 2 is written as [info]. A substring is searched for, so the line may hold other text
    // around the message.
    EXPECT_NE(text.str().find("[info] grid sample kept 42 points"), std::string::npos);
    // Open does not create missing folders; it returns false.
    EXPECT_FALSE(log->Open(dir.path().toStdString() + "/missing/x.log"));
}

} // namespace
