// The pose view's repaint pacing and its demonstration: one tick until the
// view has handled it, none while disabled; the turn-and-return cycle with
// shortened timers, its end by stopDemo and after a paused scanner.
#include "PoseViewFixture.h"

#include "CalibOsgUpdateThread.h"
#include "TestSupport.h"

#include <QTimer>

#include <atomic>

namespace {

using namespace posetest;

TEST(PoseViewRefresh, OneTickUntilClearedNoneWhileDisabled)
{
    std::atomic<int> ticks{0};
    {
        CalibOsgUpdateThread thread(false, 5, nullptr);
        QObject receiver;
        QObject::connect(&thread, &CalibOsgUpdateThread::sigUpdate, &receiver, [&ticks] { ++ticks; },
                         Qt::QueuedConnection);
        ASSERT_TRUE(thread.isRunning());
        QTest::qWait(60);
        EXPECT_EQ(ticks.load(), 0);
        EXPECT_FALSE(thread.isUpdating());

        thread.enableUpdate();
        ASSERT_TRUE(nltest::waitUntil([&] { return ticks.load() == 1; }, 2000));
        QTest::qWait(60);  // a dozen intervals, all finding the tick pending
        EXPECT_EQ(ticks.load(), 1);
        EXPECT_TRUE(thread.isUpdating());

        thread.clearUpdating();
        ASSERT_TRUE(nltest::waitUntil([&] { return ticks.load() == 2; }, 2000));
        thread.disableUpdate();
        thread.clearUpdating();
        QTest::qWait(60);
        EXPECT_EQ(ticks.load(), 2);
        // Destroyed with its timer running: the loop ends and the timer
        // goes with it.
    }
    QTest::qWait(20);
    EXPECT_EQ(ticks.load(), 2);
}

TEST(PoseViewRefresh, TheViewRefreshesOnlyWhileSomethingMoves)
{
    CalibOsgModelWidget w;
    EXPECT_TRUE(w.refreshThread()->isUpdateEnabled());
    w.pauseScanner();
    EXPECT_FALSE(w.refreshThread()->isUpdateEnabled());
    EXPECT_FALSE(w.isScannerAnimationRunning());
    w.playScanner();
    EXPECT_TRUE(w.refreshThread()->isUpdateEnabled());
    // A tick the view handles is cleared for the next one.
    w.refreshThread()->setUpdating();
    w.slotUpdateOsg();
    EXPECT_FALSE(w.refreshThread()->isUpdating());
}

TEST(PoseViewDemo, TurnRestAndStop)
{
    CalibOsgModelWidget w;
    EXPECT_EQ(w.demoLengthTimer()->interval(), 3000);
    EXPECT_EQ(w.demoRestTimer()->interval(), 5000);
    EXPECT_TRUE(w.demoLengthTimer()->isSingleShot());
    EXPECT_TRUE(w.demoRestTimer()->isSingleShot());
    w.demoLengthTimer()->setInterval(40);
    w.demoRestTimer()->setInterval(40);

    w.startDemo();
    EXPECT_TRUE(w.isDemoPlaying());
    EXPECT_FALSE(w.isScannerAnimationRunning());
    EXPECT_TRUE(w.isHandAnimationRunning());
    EXPECT_EQ(w.sceneNode(Node::HandPlacement)->getNodeMask(), 1u);
    EXPECT_TRUE(w.refreshThread()->isUpdateEnabled());

    // The demonstration ends: hand hidden, group back, the scanner loop
    // again; the rest starts, then the next demonstration.
    ASSERT_TRUE(nltest::waitUntil([&] { return !w.isDemoPlaying(); }, 3000));
    EXPECT_EQ(w.sceneNode(Node::HandPlacement)->getNodeMask(), 0u);
    EXPECT_TRUE(matrixOf(w, Node::Group).isIdentity());
    EXPECT_FALSE(w.isHandAnimationRunning());
    EXPECT_TRUE(w.isScannerAnimationRunning());
    EXPECT_TRUE(w.demoRestTimer()->isActive());
    ASSERT_TRUE(nltest::waitUntil([&] { return w.isDemoPlaying(); }, 3000));

    // stopDemo ends it at once and starts nothing later.
    w.demoLengthTimer()->setInterval(400);
    w.playDemo();
    w.stopDemo();
    EXPECT_FALSE(w.isDemoEnabled());
    EXPECT_FALSE(w.isDemoPlaying());
    EXPECT_EQ(w.sceneNode(Node::HandPlacement)->getNodeMask(), 0u);
    EXPECT_TRUE(matrixOf(w, Node::Group).isIdentity());
    EXPECT_TRUE(w.isScannerAnimationRunning());
    EXPECT_FALSE(w.demoRestTimer()->isActive());
    QTest::qWait(500);
    EXPECT_FALSE(w.isDemoPlaying());
    EXPECT_FALSE(w.demoRestTimer()->isActive());
}

TEST(PoseViewDemo, ADemonstrationOverAPausedScannerLeavesItPaused)
{
    CalibOsgModelWidget w;
    w.demoLengthTimer()->setInterval(20);
    w.demoRestTimer()->setInterval(60000);
    w.pauseScanner();
    w.startDemo();
    EXPECT_TRUE(w.refreshThread()->isUpdateEnabled());
    ASSERT_TRUE(nltest::waitUntil([&] { return !w.isDemoPlaying(); }, 3000));
    EXPECT_FALSE(w.isScannerAnimationRunning());
    EXPECT_FALSE(w.refreshThread()->isUpdateEnabled());
    w.stopDemo();
}

} // namespace
