// Worker hand-overs to the GUI thread: the newest pending value per target,
// applied in its place among the other queued calls; a view's fills and a
// call queued after them.
#include "LatestHandOver.h"
#include "ViewFixtures.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <osg/MatrixTransform>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace handovertest {

// One worker step: post `value` for `key`, or (key 0) queue a probe that
// notes the values applied so far.
struct Step
{
    int key;
    int value;
};

struct OrderCase
{
    const char* name;
    std::vector<Step> worker;
    std::vector<int> droppedOnGui;  // keys dropped before the events run
    std::string applied;            // "key=value" in the order applied
    std::string probes;             // what each probe saw, "|" after each
};

TEST(ViewHandOver, NewestValuePerTargetAppliedInItsPlace)
{
    const std::vector<OrderCase> cases = {
        {"one value, then a probe", {{1, 10}, {0, 0}}, {}, "1=10 ", "1=10 |"},
        {"newest of a target only", {{1, 10}, {1, 11}, {0, 0}}, {}, "1=11 ", "1=11 |"},
        {"targets apart", {{1, 10}, {2, 20}, {1, 11}, {0, 0}}, {}, "2=20 1=11 ", "2=20 1=11 |"},
        {"probe between two posts keeps its place", {{1, 10}, {0, 0}, {1, 11}, {0, 0}}, {}, "1=11 ", "|1=11 |"},
        {"dropped target gets nothing", {{1, 10}, {2, 20}}, {1}, "2=20 ", ""},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        QObject receiver;
        nl::LatestHandOver<int, std::shared_ptr<int>> handOver;
        std::string applied, probes;
        std::thread worker([&] {
            for (const Step& s : c.worker) {
                if (s.key == 0) {
                    QMetaObject::invokeMethod(
                        &receiver, [&] { probes += applied + "|"; }, Qt::QueuedConnection);
                    continue;
                }
                const int key = s.key;
                handOver.post(&receiver, key, std::make_shared<int>(s.value),
                              [&applied, key](const std::shared_ptr<int>& v, bool queued) {
                                  EXPECT_TRUE(queued);
                                  applied += std::to_string(key) + "=" + std::to_string(*v) + " ";
                              });
            }
        });
        worker.join();
        EXPECT_EQ(applied, "");  // nothing applied off the receiver's thread
        for (int key : c.droppedOnGui) {
            handOver.drop(key);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(probes, c.probes);
    }
}

// A superseded value is freed when the newer one comes, not when its queued
// call runs; on the receiver's thread a post applies at once and forgets
// what was pending.
TEST(ViewHandOver, SupersededValuesAreFreedAndGuiPostsApplyAtOnce)
{
    QObject receiver;
    nl::LatestHandOver<int, std::shared_ptr<int>> handOver;
    std::vector<int> applied;
    auto note = [&applied](const std::shared_ptr<int>& v, bool) { applied.push_back(*v); };
    std::weak_ptr<int> first;
    std::thread worker([&] {
        auto value = std::make_shared<int>(1);
        first = value;
        handOver.post(&receiver, 7, std::move(value), note);
        handOver.post(&receiver, 7, std::make_shared<int>(2), note);
    });
    worker.join();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(handOver.isPending(7));
    handOver.post(&receiver, 7, std::make_shared<int>(3), note);
    EXPECT_EQ(applied, std::vector<int>{3});
    EXPECT_FALSE(handOver.isPending(7));
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, std::vector<int>{3});
}

// The scan's worker fills a cloud and then queues a call that reads the
// scene (a home): the call sees the new cloud, and a fill posted after the
// call does not reach it.
TEST(ViewHandOver, CallQueuedAfterAWorkerFillSeesTheNewCloud)
{
    auto view = viewtest::makeView();
    osg::ref_ptr<osg::Geode> cloud = view->addNode(), later = view->addNode();
    std::vector<unsigned> seen;
    std::thread worker([&] {
        view->updatePointCloudGeode(cloud, viewtest::makeCloud({{{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}, false, {}}),
                                    false, true, nullptr);
        QMetaObject::invokeMethod(
            view.get(),
            [&] {
                seen.push_back(viewtest::geometryOf(cloud)->getVertexArray()->getNumElements());
                seen.push_back(viewtest::geometryOf(later)->getVertexArray()->getNumElements());
                view->modelGroup()->dirtyBound();
                EXPECT_NEAR(view->modelGroup()->getBound().radius(), 4.0f, 1e-4f);
            },
            Qt::QueuedConnection);
        view->updatePointCloudGeode(later, viewtest::makeCloud({{{0, 0, 0}}, false, {}}), false, true, nullptr);
    });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<unsigned>{3u, 0u}));
    EXPECT_EQ(viewtest::geometryOf(later)->getVertexArray()->getNumElements(), 1u);
}

// A worker cannot know that the GUI took its geode out of the scene: a fill
// or a mark drawing posted afterwards leaves the geode as it was.
TEST(ViewHandOver, GeodeTakenOutBeforeTheWorkerPostsIsLeftAlone)
{
    struct Removal
    {
        const char* name;
        std::function<void(nl::ASGLWidget&, const osg::ref_ptr<osg::Geode>&)> takeOut;
    };
    const std::vector<Removal> removals = {
        {"removeNode", [](nl::ASGLWidget& v, const osg::ref_ptr<osg::Geode>& g) { v.removeNode(g); }},
        {"clearModelGroup", [](nl::ASGLWidget& v, const osg::ref_ptr<osg::Geode>&) { v.clearModelGroup(); }},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.name);
        auto view = viewtest::makeView();
        osg::ref_ptr<osg::Geode> cloud = view->addNode(), marks = view->addNode();
        r.takeOut(*view, cloud);
        r.takeOut(*view, marks);
        osg::ref_ptr<const osg::Array> cloudVertices = viewtest::geometryOf(cloud)->getVertexArray();
        std::thread worker([&] {
            view->updatePointCloudGeode(cloud, viewtest::makeCloud({{{0, 0, 0}, {1, 0, 0}}, false, {}}), false,
                                        true, nullptr);
            view->drawMarksWithNormal(marks, {{0, 0, 0}}, {{0, 0, 1}}, 0);
        });
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(viewtest::geometryOf(cloud)->getVertexArray(), cloudVertices.get());
        EXPECT_EQ(cloudVertices->getNumElements(), 0u);
        EXPECT_EQ(viewtest::geometryOf(marks)->getVertexArray()->getNumElements(), 0u);
    }
}

// The scan's live clouds are converted on the view's fill worker. Whatever
// the worker is doing when the GUI thread clears, removes or fills the geode
// itself, or drops its pending fills (waiting, converting or already handed
// over), the clouds asked for before never come back; a clear asked for on
// another thread keeps the fills asked for after it there.
TEST(ViewHandOver, WorkerFillsNeverOutliveALaterClearOrFill)
{
    using Geode = osg::ref_ptr<osg::Geode>;
    struct Case
    {
        const char* name;
        // Runs on the GUI thread after the worker fills were asked for.
        std::function<void(nl::ASGLWidget&, const Geode&, std::uint64_t clearTicket)> gui;
        unsigned vertices;  // the geode's at the end
        int installed;      // fills of the geode installed
    };
    const std::vector<Case> cases = {
        {"nothing: the newest fill is installed last",
         [](nl::ASGLWidget&, const Geode&, std::uint64_t) {}, 5, -1},
        {"clearGeodeVertices", [](nl::ASGLWidget& v, const Geode& g, std::uint64_t) { v.clearGeodeVertices(g); },
         0, 0},
        {"removeNode", [](nl::ASGLWidget& v, const Geode& g, std::uint64_t) { v.removeNode(g); }, 0, 0},
        {"clearModelGroup", [](nl::ASGLWidget& v, const Geode&, std::uint64_t) { v.clearModelGroup(); }, 0, 0},
        {"dropPendingDraws", [](nl::ASGLWidget& v, const Geode& g, std::uint64_t) { v.dropPendingDraws(g.get()); },
         0, 0},
        {"a fill on the GUI thread",
         [](nl::ASGLWidget& v, const Geode& g, std::uint64_t) {
             v.updatePointCloudGeode(g, viewtest::makeCloud({{{0, 0, 0}, {1, 0, 0}}, false, {}}), false, true,
                                     nullptr);
         },
         2, 0},
        {"a clear asked for before the last fill",
         [](nl::ASGLWidget& v, const Geode& g, std::uint64_t t) { v.clearGeodeVertices(g, t); }, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = viewtest::makeView();
        Geode cloud = view->addNode();
        std::vector<int> installed;  // point counts, in the order installed
        bool lastDone = false;
        std::uint64_t clearTicket = 0;
        std::thread engine([&] {
            for (int n = 1; n <= 5; ++n) {
                if (n == 5) {
                    clearTicket = view->lastFillTicket();
                }
                std::vector<DIZ::Vector3> points;
                for (int i = 0; i < n; ++i) {
                    points.emplace_back(i, 0, 0);
                }
                view->fillPointCloudGeodeOnWorker(cloud, viewtest::makeCloud({points, false, {}}), false, true,
                                                  nullptr, {}, [&installed, n] { installed.push_back(n); });
            }
        });
        engine.join();
        c.gui(*view, cloud, clearTicket);
        Geode last = view->addNode();
        // The worker takes jobs oldest first: once this one is in, it is done
        // with the others.
        view->fillPointCloudGeodeOnWorker(last, viewtest::makeCloud({{{0, 0, 0}}, false, {}}), false, true,
                                          nullptr, {}, [&lastDone] { lastDone = true; });
        ASSERT_TRUE(nltest::waitUntil([&] { return lastDone; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(viewtest::geometryOf(cloud)->getVertexArray()->getNumElements(), c.vertices);
        EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
        if (c.installed < 0) {
            ASSERT_FALSE(installed.empty());
            EXPECT_EQ(installed.back(), 5);
        } else {
            EXPECT_EQ(static_cast<int>(installed.size()), c.installed);
        }
    }
}

} // namespace handovertest
