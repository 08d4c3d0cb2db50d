// The scene's thread rule under load (run under ThreadSanitizer by
// `make tsan`): a worker draws clouds, marks and pyramids and reads the crop
// box's corners while the GUI thread paints, clears and removes geodes.
#include "ViewFixtures.h"

#include "MarkPool.h"
#include "PyramidInfo.h"
#include "PyramidLayer.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>

#include <atomic>
#include <thread>
#include <vector>

namespace glthreadtest {

using namespace viewtest;

// Round r's cloud: 10 + r points along x.
std::shared_ptr<DIZ::PointCloud> roundCloud(int r)
{
    // Both the length and the y of the points depend on r, so the final checks can tell which
    // round's cloud is shown: round 59 gives 69 points at y 14.75.
    CloudParts parts;
    for (int i = 0; i < 10 + r; ++i) {
        parts.points.emplace_back(i * 0.5, 0.25 * r, 0.0);
    }
    return makeCloud(parts);
}

// Gives 1 to 4 pyramids, so the count grows and shrinks between rounds; round 59 gives 59 % 4 + 1
// = 4.
std::vector<nl::PyramidInfo> roundPyramids(int r)
{
    std::vector<nl::PyramidInfo> list;
    for (int i = 0; i <= r % 4; ++i) {
        nl::PyramidInfo info;
        info.id = i;
        info.pose = osg::Matrixd::translate(4.0 * i, 0.0, 20.0);
        list.push_back(info);
    }
    return list;
}

// What a geode held just after its removal. Holding a reference to the array keeps its address
// from being reused, so an equal pointer later really means the same array.
struct Removed
{
    osg::ref_ptr<osg::Geode> geode;
    osg::ref_ptr<const osg::Array> vertices;
    unsigned count;
};

TEST(GLThreads, WorkerDrawsWhileTheGuiPaintsClearsAndRemoves)
{
    constexpr int kRounds = 60;
    constexpr int kVictims = 6;
    auto view = makeView();
    showView(*view, QSize(320, 240));
    osg::ref_ptr<osg::Geode> mesh = view->addNode();
    view->updateTriMeshGeode(mesh, makeSquare(20.0), nullptr, GL_FILL, false, nullptr);
    view->setCubeFilterVisible(true);
    // This assertion comes before the thread starts: a failed ASSERT returns from the test, and
    // destroying a thread that is not joined ends the program.
    ASSERT_EQ(view->cubeFilterPoints().size(), 8u);

    // The geodes are created before the worker starts, and the victims vector does not change
    // afterwards, so both threads can index it without a lock.
    osg::ref_ptr<osg::Geode> live = view->addNode(), marks = view->addNode(), scratch = view->addNode();
    std::vector<osg::ref_ptr<osg::Geode>> victims;
    for (int i = 0; i < kVictims; ++i) {
        victims.push_back(view->addNode());
    }

    std::atomic<bool> done{false};
    std::atomic<int> round{0};
    std::atomic<int> badCorners{0};
    std::atomic<int> frames{0};
    std::thread worker([&] {
        for (int r = 0; r < kRounds; ++r) {
            // Two rounds per GUI frame at most, so that removals fall
            // between the worker's drawings into the same geodes.
            while (frames < r / 2) {
                // Rounds 0 and 1 start at once, while round 10 waits for 5 frames. The GUI loop
                // keeps counting frames until done is set, so the wait ends.
                std::this_thread::yield();
            }
            view->updatePointCloudGeode(live, roundCloud(r), false, true, nullptr);
            // The worker comes back to a victim every six rounds, even after its removal: victim 0
            // may go once 10 rounds are finished, and round 12 draws into it again.
            view->updatePointCloudGeode(victims[r % kVictims], roundCloud(r), false, true, nullptr);
            std::vector<DIZ::Vector3> positions, normals;
            for (int i = 0; i <= r % 5; ++i) {
                positions.emplace_back(i, r, 1.0);
                normals.emplace_back(0.0, 0.0, 1.0);
            }
            view->drawMarksWithNormal(marks, positions, normals, 0);
            view->drawPyramids(roundPyramids(r));
            const auto corners = view->cubeFilterPoints();
            // Counted here and checked after the join.
            if (corners.size() != 8u) {
                ++badCorners;
            }
            // Clears in rounds 4, 14 and so on up to 54, so the marks of the last round remain for
            // the final check.
            if (r % 10 == 4) {
                view->clearMarks();
            }
            // Set after the round's drawing, so it counts finished rounds.
            round = r + 1;
            std::this_thread::yield();
        }
        done = true;
    });

    std::vector<Removed> removed;
    int frame = 0;
    while (!done) {
        view->grabFramebuffer();
        QCoreApplication::processEvents();
        // The GUI's own changes between the worker's hand-overs.
        if (frame % 2 == 0) {
            view->updatePointCloudGeode(scratch, roundCloud(frame), false, true, nullptr);
        } else {
            view->clearGeodeVertices(scratch);
        }
        view->updateCubeFilter();
        const int next = static_cast<int>(removed.size());
        // Removals fall due at 10, 20, 30, 40 and 50 finished rounds, at most one per frame. The
        // last victim stays in the scene.
        if (next < kVictims - 1 && round >= (next + 1) * kRounds / kVictims) {
            view->removeNode(victims[next]);
            const osg::Geometry* g = geometryOf(victims[next]);
            removed.push_back({victims[next], g->getVertexArray(), g->getVertexArray()->getNumElements()});
        }
        ++frame;
        frames = frame;
    }
    // The join comes before the checks, so the worker no longer changes what they read. Events
    // still pending are then handled ahead of the last paint.
    worker.join();
    QCoreApplication::processEvents();
    const QImage last = view->grabFramebuffer();

    EXPECT_EQ(badCorners, 0);
    EXPECT_FALSE(removed.empty());
    for (const Removed& r : removed) {
        const osg::Geometry* g = geometryOf(r.geode);
        // The pointer shows a replaced array, the count below one resized in place.
        EXPECT_EQ(g->getVertexArray(), r.vertices.get()) << "a hand-over touched a removed geode";
        EXPECT_EQ(g->getVertexArray()->getNumElements(), r.count);
    }
    // The view shows the worker's last cloud, marks and pyramids.
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometryOf(live)->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->size(), static_cast<std::size_t>(10 + kRounds - 1));
    EXPECT_FLOAT_EQ((*vertices)[0].y(), 0.25f * (kRounds - 1));
    // The primitive set must have followed the vertex array to the same length.
    EXPECT_EQ(geometryOf(live)->getPrimitiveSet(0)->getNumIndices(), vertices->size());
    // Round 59 draws 59 % 5 + 1 = 5 marks.
    EXPECT_EQ(geometryOf(marks)->getVertexArray()->getNumElements(), static_cast<unsigned>((kRounds - 1) % 5 + 1));
    ASSERT_NE(view->pyramidLayer(), nullptr);
    EXPECT_EQ(view->pyramidLayer()->count(), static_cast<std::size_t>((kRounds - 1) % 4 + 1));
    EXPECT_FALSE(last.isNull());
}

} // namespace glthreadtest
