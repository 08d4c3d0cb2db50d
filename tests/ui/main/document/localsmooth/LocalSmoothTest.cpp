/*
 * Tests how a document smooths selected points or triangles in the background and turns each
 * finished job into an undo command. The handlers here record each call and forward it to the real
 * ones, and a gate in front of them holds a job in the handler while the test queues more work,
 * swaps the object or destroys the document. Since a request returns before its job is done, tests
 * wait for the document to be idle and for the expected commands or calls before they compare.
 * Snapshots of coordinates and normals, taken before and after, show what moved and whether undo,
 * failure or a dropped result put everything back.
 */
#include "BaseTestDocument.h"
#include "base/BaseTestGeometry.h"
#include "base/BaseTestHandlers.h"

#include "LocalSmoothController.h"
#include "LogCapture.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "PointCloudSmoothParam.h"
#include "TestGate.h"
#include "TestSupport.h"
#include "TriMesh.h"
#include "TriMeshSmoothParam.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using nltest::Gate;

// One recorded handler call. Cloud and mesh calls share this type, so a mesh call stores its
// position weight in weight and leaves neighborCount at 0.
struct SmoothCall
{
    double weight = 0.0; // lambda, or position weight
    int neighborCount = 0;
    int iterationCount = 0;
    // Kept in the order the handler received them, since the tests check that order as well as the
    // content.
    std::vector<int> ids;
};

// Real handlers behind a gate, recording each local smooth; failOnce makes
// the next local smooth move its points and fail.
class LocalSmoothCloudHandler : public RecordingPointCloudHandler
{
public:
    nl::NlResult localSmooth(Cloud c, const nl::PointCloudSmoothParam& p, const std::vector<int>& ids) override
    {
        // Passed before the mutex is taken: a job held here must not hold the lock, or calls()
        // would block the test thread. It also means that a held job is counted by the gate but is
        // not yet in calls().
        gate.pass();
        bool fail = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back({p.lambda, p.neighborCount, p.iterationCount, ids});
            fail = failOnce;
            // Reset under the same lock that read it, so that only one call fails and a queued job
            // after it runs normally.
            failOnce = false;
        }
        if (fail) {
            for (int id : ids) {
                // The points are moved by 5 in z before the failure is reported, so a caller that
                // merely skips the command would leave visible damage behind.
                c->SetPointCoord(id, c->GetPointCoord(id) + DIZ::Vector3{0.0, 0.0, 5.0});
            }
            return nl::FAILED;
        }
        // The real handler does the smoothing, so the tests see true geometry changes and true
        // refusals, not canned results.
        return real->localSmooth(c, p, ids);
    }
    std::vector<SmoothCall> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy made under the lock, so the test can walk through it while the worker
        // records further calls.
        return m_calls;
    }

    Gate gate;
    bool failOnce = false; // set before the job starts

private:
    mutable std::mutex m_mutex;
    std::vector<SmoothCall> m_calls;
};

// Mesh counterpart of the cloud handler: same gate and recording, but without a way to force a
// failure. The ids it receives are vertex ids, although the document is asked with triangle ids.
class LocalSmoothMeshHandler : public RecordingTriMeshHandler
{
public:
    nl::NlResult localSmooth(Mesh m, const nl::TriMeshSmoothParam& p, const std::vector<int>& ids) override
    {
        gate.pass();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back({p.positionWeight, 0, p.iterationCount, ids});
        }
        return real->localSmooth(m, p, ids);
    }
    std::vector<SmoothCall> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    Gate gate;

private:
    mutable std::mutex m_mutex;
    std::vector<SmoothCall> m_calls;
};

class LocalSmoothDocument : public BaseTestDocument
{
public:
    // The handlers are created by the member initialisers below, which run after the base
    // constructor. They can therefore be handed over only in the body, not through the base
    // constructor's arguments.
    LocalSmoothDocument()
        : BaseTestDocument(1)
    {
        setHandlers(cloudHandler, meshHandler);
    }
    // A document that has no controller counts as idle too. Idle alone thus does not prove that a
    // job ran, which is why most waits also ask for an undo count or a call count.
    bool idle() const { return !m_localSmoothController || m_localSmoothController->isIdle(); }

    std::shared_ptr<LocalSmoothCloudHandler> cloudHandler = std::make_shared<LocalSmoothCloudHandler>();
    std::shared_ptr<LocalSmoothMeshHandler> meshHandler = std::make_shared<LocalSmoothMeshHandler>();
};

// Repeatable height offset without a random generator. The remainder is 0 to 12, so the result
// lies between -0.48 and 0.48. For i = 1, 7919 % 13 is 2, and (2 - 6) * 0.08 gives -0.32.
double noise(int i)
{
    return ((i * 7919) % 13 - 6) * 0.08;
}

// A bumpy 15 x 15 plane of points with upward normals.
std::shared_ptr<DIZ::PointCloud> bumpyCloud()
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 15; ++c) {
            // Points go in row by row, so the tests count on id = row * 15 + column: row 7, column
            // 7 is 112, and the last of the 225 points is 224.
            const int id = cloud->InsertPoint(static_cast<float>(c), static_cast<float>(r),
                                              static_cast<float>(noise(r * 15 + c)));
            cloud->SetPointNormal(id, DIZ::Vector3{0.0, 0.0, 1.0});
        }
    }
    return cloud;
}

// A bumpy 6 x 6 vertex grid; triangle 2k and 2k+1 split cell k.
// Vertex normals, then triangle normals.
std::vector<DIZ::Vector3> allNormals(const DIZ::TriMesh& mesh)
{
    std::vector<DIZ::Vector3> normals;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        normals.push_back(mesh.GetVertexNormal(v));
    }
    // Triangle normals follow all vertex normals. On a mesh with 36 vertices, entry 40 is
    // therefore the normal of triangle 4, which helps to read the index in a failure message.
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        normals.push_back(mesh.GetTriangleNormal(t));
    }
    return normals;
}

::testing::AssertionResult sameNormals(const std::vector<DIZ::Vector3>& a, const std::vector<DIZ::Vector3>& b)
{
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure() << a.size() << " vs " << b.size() << " normals";
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compared per component with a small tolerance, because these normals may be computed
        // anew from the restored positions and need not match to the last bit.
        if (std::abs(a[i].x - b[i].x) > 1e-6 || std::abs(a[i].y - b[i].y) > 1e-6 || std::abs(a[i].z - b[i].z) > 1e-6) {
            return ::testing::AssertionFailure() << "normal " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// Raises each vertex of a flat grid by its noise value. The normals have to be updated after the
// loop, or they would still describe the grid before it was bumped.
std::shared_ptr<DIZ::TriMesh> bumpyMesh()
{
    auto mesh = basetest::gridMesh(6);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        mesh->SetVertexCoord(v, mesh->GetVertexCoord(v) + DIZ::Vector3{0.0, 0.0, noise(v)});
    }
    mesh->UpdateNormal();
    return mesh;
}

using Snapshot = std::vector<DIZ::Vector3>; // coordinate, normal, coordinate, normal, ...

// Two entries per point, coordinate at 2 * id and normal at 2 * id + 1. changed() relies on this
// layout to get from an entry back to its id.
Snapshot snapshot(const DIZ::PointCloud& cloud)
{
    Snapshot s;
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        s.push_back(cloud.GetPointCoord(i));
        s.push_back(cloud.GetPointNormal(i));
    }
    return s;
}

Snapshot snapshot(const DIZ::TriMesh& mesh)
{
    Snapshot s;
    for (int i = 0; i < mesh.GetVertexCount(); ++i) {
        s.push_back(mesh.GetVertexCoord(i));
        s.push_back(mesh.GetVertexNormal(i));
    }
    return s;
}

// Positions of all vertices and the normals of the listed ones: a mesh
// smooth also renews the normals of the ring around the smoothed vertices,
// which its record does not hold.
Snapshot positions(const DIZ::TriMesh& mesh, const std::vector<int>& listed)
{
    Snapshot s;
    for (int i = 0; i < mesh.GetVertexCount(); ++i) {
        s.push_back(mesh.GetVertexCoord(i));
        // A placeholder that keeps two entries per vertex, so changed() still maps entries to ids
        // and the normals of unlisted vertices stay out of the comparison.
        s.push_back(DIZ::Vector3());
    }
    for (int id : listed) {
        // The normal slot of vertex 7 is entry 15. The ids are not checked here, so each must be a
        // valid vertex of this mesh.
        s[static_cast<std::size_t>(id) * 2 + 1] = mesh.GetVertexNormal(id);
    }
    return s;
}

// Element ids whose coordinate or normal differs.
std::set<int> changed(const Snapshot& a, const Snapshot& b)
{
    std::set<int> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (!(a[i] == b[i])) {
            // Entries 10 and 11 both give element 5, and the set keeps it once even when both
            // coordinate and normal differ. Entries beyond the shorter snapshot are not compared.
            out.insert(static_cast<int>(i / 2));
        }
    }
    return out;
}

// Lets queued results arrive a while longer, to see that nothing more comes.
void settle()
{
    // The condition never holds, so the wait runs for its full length. Checks that something did
    // not happen need this, as they would otherwise pass merely by looking too early.
    nltest::waitUntil([] { return false; }, 150);
}

// Holds the latest index signal; type stays at -1 until one arrives, so a missing signal fails the
// type check.
struct IndexSignal
{
    int type = -1;
    std::vector<int> ids;
    int count = 0;
};

void watchIndexSignal(NaloDocument& doc, IndexSignal& out)
{
    // The signal is overloaded, so the variant with a type and an index list must be named. The
    // lambda keeps a reference to out, which has to stay alive as long as the document can still
    // emit.
    QObject::connect(&doc, QOverload<ModelDataType, std::vector<int>>::of(&NaloDocument::signalDataChangedByIndexs),
                     [&out](ModelDataType type, std::vector<int> ids) {
                         out.type = type;
                         out.ids = std::move(ids);
                         ++out.count;
                     });
}

} // namespace

TEST(localsmooth_Cloud, SmoothBecomesOneCommandWhoseUndoRestoresExactly)
{
    LocalSmoothDocument doc;
    auto cloud = bumpyCloud();
    doc.putPointCloud(cloud);
    ASSERT_EQ(doc.initPointCloudNNQuery(20), 0);
    IndexSignal signal;
    watchIndexSignal(doc, signal);
    const Snapshot before = snapshot(*cloud);
    // Point 112 in the middle of the plane and its four direct neighbours: 97 and 127 are one row
    // away, 111 and 113 one column.
    const std::set<int> selection = {112, 97, 111, 113, 127};

    EXPECT_EQ(doc.localSmoothPointCloud(20, 1, 1.0f, selection), 0);
    // The request has returned, but the smoothing runs on another thread. The command count is
    // part of the condition because the result is applied separately from the handler call.
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle() && doc.pointCloudUndoStack()->count() == 1; }));

    const auto calls = doc.cloudHandler->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ids, std::vector<int>(selection.begin(), selection.end()));
    EXPECT_EQ(calls[0].neighborCount, 20);
    EXPECT_EQ(calls[0].iterationCount, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(calls[0].weight), 1.0f);
    EXPECT_EQ(doc.pointCloudUndoStack()->text(0), QStringLiteral("平滑"));
    EXPECT_EQ(signal.type, ModelData::PointCloud);
    EXPECT_EQ(signal.ids, std::vector<int>(selection.begin(), selection.end()));

    const Snapshot after = snapshot(*cloud);
    const std::set<int> moved = changed(before, after);
    EXPECT_FALSE(moved.empty());
    for (int id : moved) {
        EXPECT_TRUE(selection.count(id)) << "point outside the selection moved: " << id;
    }

    doc.pointCloudUndoStack()->undo();
    EXPECT_EQ(snapshot(*cloud), before);
    // Undo has to work on the same cloud object, not put another one in its place.
    EXPECT_EQ(doc.pointCloud(), cloud);
    doc.pointCloudUndoStack()->redo();
    EXPECT_EQ(snapshot(*cloud), after);
}

TEST(localsmooth_Mesh, SharedVerticesAreListedOnceInFirstSeenOrderAndUndoRestores)
{
    LocalSmoothDocument doc;
    auto mesh = bumpyMesh();
    doc.putTriMesh(mesh);
    ASSERT_EQ(doc.initTriMeshNNQuery(), 0);
    IndexSignal signal;
    watchIndexSignal(doc, signal);
    // Expected vertex list, from walking the triangles in ascending order: (0,1,7) adds 0, 1, 7;
    // (0,7,6) adds 6; (1,2,8) adds 2, 8; (1,8,7) adds nothing new.
    const std::vector<int> vertices = {0, 1, 7, 6, 2, 8};
    const Snapshot before = positions(*mesh, vertices);
    const std::vector<DIZ::Vector3> normalsBefore = allNormals(*mesh);
    // Cells 0 and 1 of the first row: triangles (0,1,7) (0,7,6) (1,2,8) (1,8,7).
    const std::set<int> triangles = {3, 0, 2, 1};

    EXPECT_EQ(doc.localSmoothTriMesh(1.0f, 10, triangles), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle() && doc.meshUndoStack()->count() == 1; }));

    const auto calls = doc.meshHandler->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ids, vertices);
    EXPECT_DOUBLE_EQ(calls[0].weight, 1.0);
    EXPECT_EQ(calls[0].iterationCount, 10);
    EXPECT_EQ(doc.meshUndoStack()->text(0), QStringLiteral("平滑"));
    EXPECT_EQ(signal.type, ModelData::TriMesh);
    EXPECT_EQ(signal.ids, (std::vector<int>{0, 1, 2, 3}));

    const Snapshot after = positions(*mesh, vertices);
    const std::set<int> moved = changed(before, after);
    EXPECT_FALSE(moved.empty());
    for (int id : moved) {
        EXPECT_TRUE(std::set<int>(vertices.begin(), vertices.end()).count(id))
            << "vertex outside the selection moved: " << id;
    }

    const std::vector<DIZ::Vector3> normalsAfter = allNormals(*mesh);

    // Undo also gives the vertices around the selection (and their
    // triangles) the normals of the restored positions.
    doc.meshUndoStack()->undo();
    EXPECT_EQ(positions(*mesh, vertices), before);
    // The snapshot comparison covers only the listed vertices' normals. This one covers the whole
    // mesh, including the ring around the selection and the triangles.
    EXPECT_TRUE(sameNormals(allNormals(*mesh), normalsBefore));
    doc.meshUndoStack()->redo();
    EXPECT_EQ(positions(*mesh, vertices), after);
    EXPECT_TRUE(sameNormals(allNormals(*mesh), normalsAfter));
}

TEST(localsmooth_Queue, SelectionsDuringAJobAreMergedAscendingAndRunWithThatJobsParameters)
{
    LocalSmoothDocument doc;
    doc.putPointCloud(bumpyCloud());
    ASSERT_EQ(doc.initPointCloudNNQuery(20), 0);
    doc.cloudHandler->gate.close();

    doc.localSmoothPointCloud(20, 1, 1.0f, {101, 102, 103});
    // Waiting until the job has reached the closed gate guarantees that the next two requests meet
    // a running job and are queued instead of starting one themselves.
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.cloudHandler->gate.entered() == 1; }));
    // The two queued selections {103, 104} and {105, 102} merge into {102, 103, 104, 105}. 103
    // appears once although it came twice, and 102 and 103 are smoothed again although the running
    // job has them too.
    doc.localSmoothPointCloud(10, 2, 0.5f, {103, 104});
    doc.localSmoothPointCloud(12, 3, 0.25f, {105, 102});
    doc.cloudHandler->gate.open();
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle() && doc.pointCloudUndoStack()->count() == 2; }));

    // A request while idle starts at once with its own parameters.
    doc.localSmoothPointCloud(10, 2, 0.5f, {140});
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle() && doc.pointCloudUndoStack()->count() == 3; }));

    struct Expected
    {
        std::vector<int> ids;
        int neighborCount;
        int iterationCount;
        float lambda;
    };
    // The second row has the merged ids but the first job's 20, 1 and 1.0: the parameters passed
    // with the queued requests (10, 2, 0.5 and 12, 3, 0.25) are not used.
    const Expected expected[] = {
        {{101, 102, 103}, 20, 1, 1.0f},
        {{102, 103, 104, 105}, 20, 1, 1.0f},
        {{140}, 10, 2, 0.5f},
    };
    const auto calls = doc.cloudHandler->calls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].ids, expected[i].ids);
        EXPECT_EQ(calls[i].neighborCount, expected[i].neighborCount);
        EXPECT_EQ(calls[i].iterationCount, expected[i].iterationCount);
        EXPECT_FLOAT_EQ(static_cast<float>(calls[i].weight), expected[i].lambda);
    }
}

TEST(localsmooth_Queue, CloudSelectionDuringAMeshJobWaitsForTheNextCloudRequest)
{
    LocalSmoothDocument doc;
    doc.putPointCloud(bumpyCloud());
    doc.putTriMesh(bumpyMesh());
    ASSERT_EQ(doc.initPointCloudNNQuery(20), 0);
    ASSERT_EQ(doc.initTriMeshNNQuery(), 0);
    doc.meshHandler->gate.close();

    doc.localSmoothTriMesh(1.0f, 10, {0});
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.meshHandler->gate.entered() == 1; }));
    // Requested while the mesh job is held at its gate. These points are remembered, but the end
    // of a mesh job does not start a cloud job.
    doc.localSmoothPointCloud(20, 1, 1.0f, {60, 61});
    doc.meshHandler->gate.open();
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle() && doc.meshUndoStack()->count() == 1; }));
    settle();
    EXPECT_TRUE(doc.cloudHandler->calls().empty());
    EXPECT_EQ(doc.pointCloudUndoStack()->count(), 0);

    // This request starts the cloud job and takes the waiting points along: {60, 61} and {62} run
    // as one call, with this request's 15 neighbours rather than the earlier 20.
    doc.localSmoothPointCloud(15, 1, 1.0f, {62});
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle() && doc.pointCloudUndoStack()->count() == 1; }));
    const auto calls = doc.cloudHandler->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ids, (std::vector<int>{60, 61, 62}));
    EXPECT_EQ(calls[0].neighborCount, 15);
}

TEST(localsmooth_Failure, FailedSmoothPushesNothingPutsPointsBackAndPendingWorkStarts)
{
    LocalSmoothDocument doc;
    auto cloud = bumpyCloud();
    doc.putPointCloud(cloud);
    ASSERT_EQ(doc.initPointCloudNNQuery(20), 0);
    const Snapshot before = snapshot(*cloud);
    // Set before the request, while no worker can be reading it, because this write does not take
    // the handler's lock.
    doc.cloudHandler->failOnce = true;
    doc.cloudHandler->gate.close();

    doc.localSmoothPointCloud(20, 1, 1.0f, {50, 51});
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.cloudHandler->gate.entered() == 1; }));
    // Queued behind the job that is going to fail, to show that a failure does not discard pending
    // work.
    doc.localSmoothPointCloud(20, 1, 1.0f, {112});
    doc.cloudHandler->gate.open();
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle() && doc.cloudHandler->calls().size() == 2; }));
    // A second wait is needed because the handler records a call before it smooths, so two
    // recorded calls do not yet mean that the second command was pushed.
    ASSERT_TRUE(nltest::waitUntil([&] { return doc.pointCloudUndoStack()->count() == 1; }));
    settle();

    EXPECT_EQ(doc.pointCloudUndoStack()->count(), 1); // only the second job
    EXPECT_EQ(doc.cloudHandler->calls()[1].ids, std::vector<int>{112});
    const std::set<int> moved = changed(before, snapshot(*cloud));
    // The failing handler had raised points 50 and 51 by 5, so finding them unchanged shows that
    // the document put them back.
    EXPECT_EQ(moved.count(50), 0u);
    EXPECT_EQ(moved.count(51), 0u);
    doc.pointCloudUndoStack()->undo();
    // Undoing the one command brings back the complete starting state, which would not hold if the
    // failed job had left anything behind.
    EXPECT_EQ(snapshot(*cloud), before);
}

// A result that arrives after the document's object was replaced (by an
// undo or another edit) is not applied to the new object; the smoothed one
// gets its points back, and selections made on it are dropped.
TEST(localsmooth_Stale, ResultForAReplacedObjectIsDropped)
{
    // The log capture is shared by the whole process. Without clearing it, a message from an
    // earlier test could satisfy the checks below.
    nltest::LogCapture::instance().clear();
    {
        SCOPED_TRACE("point cloud");
        LocalSmoothDocument doc;
        auto smoothed = bumpyCloud();
        doc.putPointCloud(smoothed);
        ASSERT_EQ(doc.initPointCloudNNQuery(20), 0);
        const Snapshot before = snapshot(*smoothed);
        doc.cloudHandler->gate.close();
        doc.localSmoothPointCloud(20, 1, 1.0f, {111, 112, 113});
        ASSERT_TRUE(nltest::waitUntil([&] { return doc.cloudHandler->gate.entered() == 1; }));
        doc.localSmoothPointCloud(20, 1, 1.0f, {127});

        // Copied while the job is held at the gate and has not touched any point, so the
        // replacement equals the first snapshot and any later difference would come from the stale
        // result.
        auto replacement = std::make_shared<DIZ::PointCloud>(*smoothed);
        doc.putPointCloud(replacement);
        doc.cloudHandler->gate.open();
        ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle(); }));
        settle();

        EXPECT_EQ(doc.pointCloudUndoStack()->count(), 0);
        EXPECT_EQ(doc.pointCloud(), replacement);
        EXPECT_EQ(snapshot(*replacement), before);
        EXPECT_EQ(snapshot(*smoothed), before);
        // Only the held job reached the handler. The queued selection {127} was made on the
        // replaced cloud and must not run on the new one.
        EXPECT_EQ(doc.cloudHandler->calls().size(), 1u);
        EXPECT_TRUE(nltest::LogCapture::instance().contains("point cloud local smooth result dropped"));
    }
    {
        SCOPED_TRACE("mesh");
        LocalSmoothDocument doc;
        auto smoothed = bumpyMesh();
        doc.putTriMesh(smoothed);
        ASSERT_EQ(doc.initTriMeshNNQuery(), 0);
        const Snapshot before = snapshot(*smoothed);
        doc.meshHandler->gate.close();
        doc.localSmoothTriMesh(1.0f, 10, {10, 11, 12, 13});
        ASSERT_TRUE(nltest::waitUntil([&] { return doc.meshHandler->gate.entered() == 1; }));

        auto replacement = std::make_shared<DIZ::TriMesh>(*smoothed);
        doc.putTriMesh(replacement);
        doc.meshHandler->gate.open();
        ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle(); }));
        settle();

        EXPECT_EQ(doc.meshUndoStack()->count(), 0);
        EXPECT_EQ(doc.triMesh(), replacement);
        EXPECT_EQ(snapshot(*replacement), before);
        ASSERT_EQ(doc.meshHandler->calls().size(), 1u);
        const std::vector<int> listed = doc.meshHandler->calls()[0].ids;
        // Compares all positions but only the smoothed vertices' normals, since the normals of the
        // ring around them may differ slightly after the points are put back.
        EXPECT_EQ(positions(*smoothed, listed), positions(*replacement, listed));
        EXPECT_TRUE(nltest::LogCapture::instance().contains("triMesh local smooth result dropped"));
    }
}

// Indices that do not belong to the object, and a neighbour query built for
// another object, are refused: nothing is read out of range, nothing moves
// and no command is pushed.
TEST(localsmooth_Guard, SelectionsThatDoNotFitTheObjectAreRefused)
{
    // How the object and its prepared query are made to disagree: not at all, by swapping in a
    // copy, or by adding a point after the query was built.
    enum class Setup { Plain, QueryOfAnotherObject, ObjectGrewSinceQuery };
    struct Case
    {
        const char* name;
        bool mesh;
        Setup setup;
        std::set<int> ids;
        // Whether the request gets as far as the handler. Bad indices are refused before that,
        // while a query that does not fit is refused only in the forwarded call, so one call is
        // recorded but no command follows.
        bool handlerCalled;
    };
    // The limits follow from the test objects: 15 * 15 points make 224 the last point id, and 5 *
    // 5 cells of two triangles make 49 the last triangle id. One bad index refuses the whole
    // selection, even with a valid one such as 3 beside it.
    const Case cases[] = {
        {"point index past the end", false, Setup::Plain, {3, 225}, false},
        {"negative point index", false, Setup::Plain, {-1, 3}, false},
        {"query built for another cloud", false, Setup::QueryOfAnotherObject, {3, 4}, true},
        {"cloud grew since the query", false, Setup::ObjectGrewSinceQuery, {3, 4}, true},
        {"triangle index past the end", true, Setup::Plain, {0, 50}, false},
        {"topology built for another mesh", true, Setup::QueryOfAnotherObject, {0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalSmoothDocument doc;
        Snapshot before;
        if (c.mesh) {
            auto mesh = bumpyMesh();
            doc.putTriMesh(mesh);
            ASSERT_EQ(doc.initTriMeshNNQuery(), 0);
            if (c.setup == Setup::QueryOfAnotherObject) {
                // The copy has the same geometry, so the ids are in range and the refusal can only
                // come from the query belonging to another object.
                mesh = std::make_shared<DIZ::TriMesh>(*mesh);
                doc.putTriMesh(mesh);
            }
            before = snapshot(*mesh);
            doc.localSmoothTriMesh(1.0f, 10, c.ids);
        } else {
            auto cloud = bumpyCloud();
            doc.putPointCloud(cloud);
            ASSERT_EQ(doc.initPointCloudNNQuery(20), 0);
            if (c.setup == Setup::QueryOfAnotherObject) {
                cloud = std::make_shared<DIZ::PointCloud>(*cloud);
                doc.putPointCloud(cloud);
            } else if (c.setup == Setup::ObjectGrewSinceQuery) {
                cloud->InsertPoint(DIZ::Vector3{50.0, 50.0, 0.0}, DIZ::Vector3{0.0, 0.0, 1.0});
            }
            // Taken after the swap or the added point, so it describes the object the document
            // holds when the request is made.
            before = snapshot(*cloud);
            doc.localSmoothPointCloud(20, 1, 1.0f, c.ids);
        }
        ASSERT_TRUE(nltest::waitUntil([&] { return doc.idle(); }));
        settle();
        const std::size_t calls = c.mesh ? doc.meshHandler->calls().size() : doc.cloudHandler->calls().size();
        EXPECT_EQ(calls, c.handlerCalled ? 1u : 0u);
        EXPECT_EQ(doc.pointCloudUndoStack()->count() + doc.meshUndoStack()->count(), 0);
        EXPECT_EQ(c.mesh ? snapshot(*doc.triMesh()) : snapshot(*doc.pointCloud()), before);
    }
}

TEST(localsmooth_Lifetime, DestroyingTheDocumentWaitsForTheRunningJob)
{
    auto doc = std::make_unique<LocalSmoothDocument>();
    // A reference of its own, so that the gate can be opened and the calls read after the document
    // is gone.
    auto handler = doc->cloudHandler;
    doc->putPointCloud(bumpyCloud());
    ASSERT_EQ(doc->initPointCloudNNQuery(20), 0);
    handler->gate.close();
    doc->localSmoothPointCloud(20, 1, 1.0f, {30, 31});
    ASSERT_TRUE(nltest::waitUntil([&] { return handler->gate.entered() == 1; }));
    doc->localSmoothPointCloud(20, 1, 1.0f, {32});

    // The destructor blocks this thread until the job ends, so another thread has to open the
    // gate. The delay gives the destructor time to start while the job is still held.
    std::thread opener([&handler] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        handler->gate.open();
    });
    doc.reset(); // joins the worker once the handler returns
    // The thread must be joined before it goes out of scope, as destroying a joinable std::thread
    // ends the program.
    opener.join();
    settle();
    EXPECT_EQ(handler->calls().size(), 1u); // the pending selection went with the document
}

// The brush's neighbour search is prepared on a worker the document owns:
// a document closed while it runs waits for it (no worker outlives it), and
// a second preparation waits for the first.
TEST(localsmooth_Lifetime, DestroyingTheDocumentWaitsForThePreparedSearch)
{
    // There is nothing to assert: the test passes when no round crashes or hangs. Each round
    // destroys the document right after two preparations, without waiting for either.
    for (int round = 0; round < 5; ++round) {
        auto doc = std::make_unique<LocalSmoothDocument>();
        doc->putPointCloud(bumpyCloud());
        doc->prepareNNQueryInBackground(ModelData::PointCloud);
        doc->prepareNNQueryInBackground(ModelData::PointCloud);
        doc.reset();
    }
}
