// The pose view's mouse and wheel rules, driven by Qt events sent to the
// shown view: they reach the viewer's event queue and the select handler in
// the next paint, which picks the scanner under the pointer.
#include "PoseViewFixture.h"

#include "ASGLManipulator.h"
#include "ASGLWidget.h"
#include "WheelEventFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osgViewer/Viewer>

namespace {

using namespace posetest;

// One paint: the viewer handles the queued events, then animates and draws.
void paint(CalibOsgModelWidget& w)
{
    // grabFramebuffer() renders at once and returns when the frame is done, so a test need not
    // wait for the event loop; the image itself is not used.
    w.view()->grabFramebuffer();
}

void mouse(CalibOsgModelWidget& w, QEvent::Type type, QPoint at)
{
    // Follows Qt's convention: a move names no button but lists the held one, a release names the
    // button but no longer lists it as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w.view()->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w.view(), &event);
}

void wheel(QObject* target, int dy)
{
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() delivers at once and goes through the target's event filters first, so a filter
    // on the view can swallow the step.
    QCoreApplication::sendEvent(target, &event);
}

// Widget pixel of the middle of the scanner's optical head as drawn now.
QPoint scannerHeadPixel(CalibOsgModelWidget& w)
{
    osg::MatrixTransform* motion = w.sceneNode(Node::ScannerMotion);
    osg::ComputeBoundsVisitor visitor;
    // Visiting the child leaves motion's own matrix out of the box. That matrix comes in through
    // toWorld, whose node path ends with motion itself.
    motion->getChild(0)->accept(visitor);
    const osg::BoundingBox& box = visitor.getBoundingBox();
    const osg::Vec3d head(box.center().x(), box.center().y(), box.zMin() + 15.0);
    const osg::Matrixd toWorld = osg::computeLocalToWorld(motion->getParentalNodePaths().front());
    osg::Camera* camera = w.view()->viewer()->getCamera();
    // OSG multiplies row vectors from the left, so the point passes through the matrices in
    // reading order: world, view, projection, window.
    const osg::Vec3d p = head * toWorld * camera->getViewMatrix() * camera->getProjectionMatrix() *
                         camera->getViewport()->computeWindowMatrix();
    // OSG counts window rows from the bottom, Qt from the top: in a view 360 high, a p.y() of 100
    // becomes row 360 - 1 - 100 = 259.
    return {static_cast<int>(p.x()), static_cast<int>(camera->getViewport()->height()) - 1 - static_cast<int>(p.y())};
}

TEST(PoseViewInput, ClickOnTheScannerTogglesItsLoopUnlessThePointerMoved)
{
    auto w = shownPoseView();
    struct Case
    {
        const char* name;
        QPoint releaseShift;
        bool dragBetween;
        bool toggles;
    };
    const Case cases[] = {
        {"click", {0, 0}, false, true},
        {"release 8 px away", {8, 0}, false, true},
        {"release 15 px away", {15, 0}, false, false},
        {"release 15 px lower", {0, 15}, false, false},
        {"drag between", {0, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts paused, so a running loop afterwards means the click toggled it.
        // Standing still also keeps the head at the computed pixel until the click is handled.
        w->pauseScanner();
        paint(*w);
        const QPoint head = scannerHeadPixel(*w);
        ASSERT_TRUE(w->view()->rect().contains(head)) << head.x() << "," << head.y();
        mouse(*w, QEvent::MouseButtonPress, head);
        if (c.dragBetween) {
            // Two pixels are enough: a move with the button held rules out the toggle, although a
            // release 8 px away without a move does not.
            mouse(*w, QEvent::MouseMove, head + QPoint(2, 0));
        }
        mouse(*w, QEvent::MouseButtonRelease, head + c.releaseShift);
        paint(*w);
        EXPECT_EQ(w->isScannerAnimationRunning(), c.toggles);
    }
    // A click on the running scanner pauses it.
    w->playScanner();
    // The motion stops for this paint so that the head's pixel can be worked out, then starts
    // again with no further paint before the click.
    w->pauseScannerAnimation();
    paint(*w);
    w->startScannerAnimation();
    const QPoint head = scannerHeadPixel(*w);
    mouse(*w, QEvent::MouseButtonPress, head);
    mouse(*w, QEvent::MouseButtonRelease, head);
    paint(*w);
    EXPECT_FALSE(w->isScannerAnimationRunning());
    EXPECT_FALSE(w->isScannerAnimating());
}

TEST(PoseViewInput, DragEndsTheDemonstrationDoubleClickRestarts)
{
    auto w = shownPoseView();
    // A minute is far longer than the test, so the timer cannot end the demonstration in place of
    // the drag.
    w->demoLengthTimer()->setInterval(60000);
    w->startDemo();
    ASSERT_TRUE(w->isDemoPlaying());
    const QPoint corner(4, 4);
    mouse(*w, QEvent::MouseButtonPress, corner);
    mouse(*w, QEvent::MouseMove, corner + QPoint(30, 20));
    mouse(*w, QEvent::MouseButtonRelease, corner + QPoint(30, 20));
    paint(*w);
    EXPECT_FALSE(w->isDemoEnabled());
    EXPECT_FALSE(w->isDemoPlaying());
    EXPECT_TRUE(w->isScannerAnimationRunning());

    // A double click restarts the loop and re-frames: the wheel's count
    // starts again.
    w->pauseScanner();
    // A paused loop and a count of 3 are both states the double click has to change.
    w->wheelFilter()->setStepCount(3);
    mouse(*w, QEvent::MouseButtonDblClick, corner);
    mouse(*w, QEvent::MouseButtonRelease, corner);
    paint(*w);
    EXPECT_EQ(w->wheelFilter()->stepCount(), 0);
    EXPECT_TRUE(w->isScannerAnimationRunning());
}

TEST(PoseViewInput, WheelTurnsBackOnlyAsFarAsItTurnedForward)
{
    WheelEventFilter filter;
    QObject target;
    struct Step
    {
        int dy;
        bool swallowed;
        int count;
    };
    // Deltas of -5 and 7 pass without counting, while 8 counts as one step just like 120. So 120
    // and 8 bring the count to 2, -120 and -8 take it back to 0, and the next -120 is swallowed.
    const Step steps[] = {{-120, true, 0}, {-5, false, 0}, {7, false, 0},  {120, false, 1}, {8, false, 2},
                          {-120, false, 1}, {-8, false, 0}, {-120, true, 0}, {-240, true, 0}};
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        QWheelEvent event(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, s.dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        EXPECT_EQ(filter.eventFilter(&target, &event), s.swallowed);
        EXPECT_EQ(filter.stepCount(), s.count);
    }

    // On the view: after a re-framing the first backward step leaves the
    // camera, a forward one moves it.
    auto w = shownPoseView();
    w->resetAnimation();
    w->pauseScanner();
    paint(*w);
    // Taken after a paint with the scanner paused, so a later difference comes from the wheel
    // alone.
    const osg::Matrixd home = w->view()->cameraMatrix();
    wheel(w->view(), -120);
    paint(*w);
    EXPECT_EQ(w->view()->cameraMatrix(), home);
    wheel(w->view(), 120);
    paint(*w);
    EXPECT_NE(w->view()->cameraMatrix(), home);
    EXPECT_EQ(w->wheelFilter()->stepCount(), 1);
}

} // namespace
