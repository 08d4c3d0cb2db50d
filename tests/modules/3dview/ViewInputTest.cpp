// Input: the manipulator's drag rules, Qt events into the viewer's queue,
// and the dragger pick handler.
#include "ViewFixtures.h"
#include "ViewKeys.h"

#include "ASGLManipulator.h"
#include "EventFilter.h"
#include "PickModelHandler.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/observer_ptr>
#include <osgGA/EventQueue>
#include <osgManipulator/Dragger>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

namespace {

using namespace viewtest;

// What a single drag changed in the manipulator. Pan is tested before Rotate, so a drag that did
// both would count as Pan.
enum class Moved { Nothing, Rotate, Pan };

// One drag step from (0, 0) to (0.2, 0.1) in normalised window coordinates.
Moved dragOnce(unsigned buttons, unsigned mods, bool toolMode)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<nl::ASGLManipulator> m = new nl::ASGLManipulator(root.get());
    // Each call builds its own manipulator, so the mode is set anew here and nothing carries over
    // between rows of the table.
    if (toolMode) {
        m->enterToolMode();
    }
    // Looks from 10 units in front at the origin, with z up. This must come before the centre and
    // rotation are stored, as they are the baseline for the comparison.
    m->setTransformation(osg::Vec3d(0, -10, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    const osg::Vec3d centre0 = m->getCenter();
    const osg::Quat rotation0 = m->getRotation();
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    auto event = [&](osgGA::GUIEventAdapter::EventType type, float x, float y, double t) {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        // With a range of -1 to 1 the x and y passed in are already the normalised coordinates.
        ea->setInputRange(-1, -1, 1, 1);
        ea->setEventType(type);
        ea->setX(x);
        ea->setY(y);
        ea->setTime(t);
        ea->setButtonMask(buttons);
        ea->setModKeyMask(mods);
        if (type == osgGA::GUIEventAdapter::PUSH) {
            ea->setButton(buttons);
        }
        m->handle(*ea, *viewer);
    };
    // The push sets the starting point, and the drag 0.1 s later gives the movement of (0.2, 0.1)
    // from there.
    event(osgGA::GUIEventAdapter::PUSH, 0.0f, 0.0f, 1.0);
    event(osgGA::GUIEventAdapter::DRAG, 0.2f, 0.1f, 1.1);
    // Turning around the centre leaves it in place, so a moved centre means a pan. The tolerance
    // of 1e-9 absorbs rounding.
    if ((m->getCenter() - centre0).length() > 1e-9) {
        return Moved::Pan;
    }
    // A rotation that has become NaN is reported as Nothing instead of passing for a turn.
    if (!m->getRotation().asVec4().isNaN() && (m->getRotation().asVec4() - rotation0.asVec4()).length() > 1e-9) {
        return Moved::Rotate;
    }
    return Moved::Nothing;
}

TEST(ViewInput, DragRules)
{
    // These are OSG's own mask bits for the mouse buttons and for the left Shift, Ctrl and Alt
    // keys. They combine with |, so left and right together are 1 | 4 = 5.
    constexpr unsigned L = 1, M = 2, R = 4, Shift = 0x0001, Ctrl = 0x0004, Alt = 0x0010;
    struct Case
    {
        const char* name;
        unsigned buttons, mods;
        Moved normal, tool;
    };
    // Tool mode differs in two rows, both with Ctrl: Ctrl+Shift pans normally but rotates in tool
    // mode, and Ctrl+Alt does nothing normally but rotates there. In both modes Shift wins over
    // Alt, which on its own blocks the drag.
    const Case cases[] = {
        {"left", L, 0, Moved::Rotate, Moved::Rotate},
        {"left+Shift", L, Shift, Moved::Pan, Moved::Pan},
        {"left+Ctrl", L, Ctrl, Moved::Rotate, Moved::Rotate},
        {"left+Ctrl+Shift", L, Ctrl | Shift, Moved::Pan, Moved::Rotate},
        {"left+Alt", L, Alt, Moved::Nothing, Moved::Nothing},
        {"left+Alt+Shift", L, Alt | Shift, Moved::Pan, Moved::Pan},
        {"left+Ctrl+Alt", L, Ctrl | Alt, Moved::Nothing, Moved::Rotate},
        {"middle", M, 0, Moved::Pan, Moved::Pan},
        {"left+right", L | R, 0, Moved::Pan, Moved::Pan},
        {"right", R, 0, Moved::Nothing, Moved::Nothing},
        {"middle+Alt", M, Alt, Moved::Nothing, Moved::Nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dragOnce(c.buttons, c.mods, false), c.normal) << c.name;
        EXPECT_EQ(dragOnce(c.buttons, c.mods, true), c.tool) << c.name << " in tool mode";
    }
}

TEST(ViewInput, KeyCodes)
{
    struct Case
    {
        int qtKey;
        bool keypad, shift;
        int main, second;
    };
    // The main code ignores Shift and the keypad: A is 0x61 either way and the keypad's 5 is the
    // plain digit 0x35. The second code tells them apart, 0x41 for Shift+A and 0xFFB5 for keypad
    // 5. Where there is no separate code, as for the keypad's period, both are equal. Function
    // keys count up from F1 at 0xFFBE, so F35 is 34 further. A main code of 0 means the key is not
    // passed on.
    const Case cases[] = {
        {Qt::Key_A, false, true, 0x61, 0x41},         {Qt::Key_A, false, false, 0x61, 0x61},
        {Qt::Key_5, true, false, 0x35, 0xFFB5},       {Qt::Key_Period, true, false, 0x2E, 0x2E},
        {Qt::Key_Control, false, false, 0xFFE3, 0xFFE3}, {Qt::Key_F35, false, false, 0xFFBE + 34, 0xFFBE + 34},
        {Qt::Key_Enter, true, false, 0xFF0D, 0xFF8D}, {Qt::Key_Home, true, false, 0xFF50, 0xFF95},
        {Qt::Key_Delete, false, false, 0xFFFF, 0xFFFF}, {Qt::Key_Backtab, false, false, 0, 0},
        {0x00E4, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        const int main = nl::view::mainKeyCode(c.qtKey);
        EXPECT_EQ(main, c.main) << std::hex << c.qtKey;
        // The second code is derived from the main one, so it is not asked for when there is none.
        if (main != 0) {
            EXPECT_EQ(nl::view::secondKeyCode(c.qtKey, main, c.keypad, c.shift), c.second) << std::hex << c.qtKey;
        }
    }
}

// A view together with helpers that send it Qt events and read what arrives in the viewer's event
// queue.
struct QueueView
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();

    // A pixel ratio of 1.0 keeps widget and viewer coordinates equal. The queue is drained
    // afterwards so that tests count their own events and not those from the set-up.
    QueueView() { view->applyViewportSize(400, 300, 1.0); takeEvents(); }

    osgGA::EventQueue* queue()
    {
        auto* gw = dynamic_cast<osgViewer::GraphicsWindow*>(view->viewer()->getCamera()->getGraphicsContext());
        return gw->getEventQueue();
    }
    // Removes what it returns, so a second call yields just the events that came in between.
    osgGA::EventQueue::Events takeEvents()
    {
        osgGA::EventQueue::Events events;
        queue()->takeEvents(events);
        return events;
    }
    // sendEvent delivers before it returns. Events can therefore live on the caller's stack, and
    // the queue can be read straight afterwards.
    void send(QEvent* e) { QCoreApplication::sendEvent(view.get(), e); }
    void wheel(int dy, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The step goes in as the angle delta, where 120 is one notch of an ordinary wheel; the
        // pixel delta stays empty.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        send(&e);
    }
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(type, k, mods);
        send(&e);
    }
};

TEST(ViewInput, KeysReachTheQueueWithMainAndSecondCode)
{
    QueueView q;
    q.key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier);
    q.key(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier);
    // Backtab has no main code, so it must not show up in the queue: three presses are sent, two
    // events are expected.
    q.key(QEvent::KeyPress, Qt::Key_Backtab);
    const auto events = q.takeEvents();
    ASSERT_EQ(events.size(), 2u);
    const auto* a = events.front()->asGUIEventAdapter();
    // getKey carries the main code and getUnmodifiedKey the second one, so Shift+A reads as 0x61
    // and 0x41.
    EXPECT_EQ(a->getKey(), 0x61);
    EXPECT_EQ(a->getUnmodifiedKey(), 0x41);
    const auto* five = events.back()->asGUIEventAdapter();
    EXPECT_EQ(five->getKey(), 0x35);
    EXPECT_EQ(five->getUnmodifiedKey(), 0xFFB5);
}

TEST(ViewInput, WheelZoomsWithCtrlReversingAndSmallStepsIgnored)
{
    QueueView q;
    struct Case
    {
        int dy;
        bool ctrl;
        int motion;  // 0: no event
    };
    // The last two rows mark the threshold: a step of 7 is dropped and one of 8 counts, in either
    // direction. Ctrl swaps up and down.
    const Case cases[] = {{120, false, osgGA::GUIEventAdapter::SCROLL_UP},
                          {-120, false, osgGA::GUIEventAdapter::SCROLL_DOWN},
                          {120, true, osgGA::GUIEventAdapter::SCROLL_DOWN},
                          {-120, true, osgGA::GUIEventAdapter::SCROLL_UP},
                          {7, false, 0},
                          {-8, false, osgGA::GUIEventAdapter::SCROLL_DOWN}};
    for (const auto& c : cases) {
        if (c.ctrl) {
            // The wheel events below carry no modifier, so the reversal has to come from the view
            // having seen this key press.
            q.key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        }
        // Drops the event of the Ctrl press, leaving the wheel's own event to be counted.
        q.takeEvents();
        q.wheel(c.dy);
        const auto events = q.takeEvents();
        if (c.motion == 0) {
            EXPECT_TRUE(events.empty()) << c.dy;
        } else {
            ASSERT_EQ(events.size(), 1u) << c.dy;
            EXPECT_EQ(events.front()->asGUIEventAdapter()->getScrollingMotion(), c.motion) << c.dy << " " << c.ctrl;
        }
        if (c.ctrl) {
            // All rows share one view; without the release the following rows would be reversed
            // too.
            q.key(QEvent::KeyRelease, Qt::Key_Control);
        }
    }
}

TEST(ViewInput, OrthographicWheelZoomStopsAtTheSmallestBox)
{
    QueueView q;
    q.view->setProjectionMode(true);
    osg::Camera* camera = q.view->viewer()->getCamera();
    double l, r, b, t, n, f;
    camera->getProjectionMatrixAsOrtho(l, r, b, t, n, f);
    // Width over height. Zooming has to change both by the same factor, or the picture would be
    // distorted.
    const double aspect = (r - l) / (t - b);
    q.wheel(120);  // away from the user: 3 % wider on each side
    double l2, r2, b2, t2;
    camera->getProjectionMatrixAsOrtho(l2, r2, b2, t2, n, f);
    EXPECT_NEAR(r2, r * 1.03, 1e-6);
    EXPECT_NEAR((r2 - l2) / (t2 - b2), aspect, 1e-9);
    // Far more steps than are needed to reach the limit, so that the zoom is certain to be resting
    // on it.
    for (int i = 0; i < 2000; ++i) {
        q.wheel(-120);
    }
    camera->getProjectionMatrixAsOrtho(l2, r2, b2, t2, n, f);
    // The right edge must not fall below 0.1. The margin up to 0.11 is there because the last
    // permitted step need not land exactly on the limit.
    EXPECT_GE(r2, 0.1);
    EXPECT_LT(r2, 0.11);
    EXPECT_TRUE(q.takeEvents().empty());  // the orthographic zoom bypasses the queue
}

TEST(ViewInput, DisabledFilterForwardsNothing)
{
    QueueView q;
    q.view->setEventFilterMode(false);
    q.wheel(120);
    q.key(QEvent::KeyPress, Qt::Key_A);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    q.send(&press);
    EXPECT_TRUE(q.takeEvents().empty());
    // Exactly one event after switching back on shows two things: forwarding works again, and the
    // events sent while it was off were not kept for later.
    q.view->setEventFilterMode(true);
    q.send(&press);
    EXPECT_EQ(q.takeEvents().size(), 1u);
}

// The child half of the test below: runs only in the child process that the
// test starts with a screen scale of 1.5.
TEST(ViewInputScaledScreen, MouseCoordinatesTakeTheScreenRatio)
{
    // In an ordinary run the variable is not set and the test skips itself, as the screen there
    // does not have the ratio of 1.5 that it needs.
    if (qEnvironmentVariableIsEmpty("NALOSCAN_VIEW_SCALED_CHILD")) {
        GTEST_SKIP() << "started by ViewInput.MouseCoordinatesTakeTheScreenRatio";
    }
    QueueView q;
    nl::EventFilter* filter = q.view->setEventFilterMode(true);
    // The filter starts with the ratio of 1.0 given by QueueView, so the 1.5 at the end must have
    // been picked up since.
    EXPECT_DOUBLE_EQ(filter->devicePixelRatio(), 1.0);
    q.view->winId();  // the widget's window, which carries the screen's ratio
    // Stops here if the scale did not take effect, since the coordinates below depend on it: 10 *
    // 1.5 = 15 and 20 * 1.5 = 30.
    ASSERT_DOUBLE_EQ(q.view->devicePixelRatioF(), 1.5);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    q.send(&move);
    const auto events = q.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events.front()->asGUIEventAdapter()->getX(), 15.0f);
    EXPECT_FLOAT_EQ(events.front()->asGUIEventAdapter()->getY(), 30.0f);
    EXPECT_DOUBLE_EQ(filter->devicePixelRatio(), 1.5);
}

// Qt reads its scale factor when the application starts, so another ratio cannot be tried in this
// process. The test starts its own program again with a changed environment and runs just the
// child half.
TEST(ViewInput, MouseCoordinatesTakeTheScreenRatio)
{
    QProcess child;
    // Starts from a copy of the present environment, so the child still finds its libraries; the
    // three values are added on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NALOSCAN_VIEW_SCALED_CHILD", "1");
    env.insert("QT_SCALE_FACTOR", "1.5");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ViewInputScaledScreen.MouseCoordinatesTakeTheScreenRatio"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is not enough: it is 0 as well when the child test is skipped or the filter
    // matches nothing. This line appears only when one test really ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// A dragger that counts the events handed to it.
class CountingDragger : public osgManipulator::Dragger
{
public:
    int events = 0;
    bool handle(const osgManipulator::PointerInfo&, const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&) override
    {
        ++events;
        return true;
    }
};

TEST(ViewInput, PressesReachTheOutermostDragger)
{
    QueueView q;
    osg::Camera* camera = q.view->viewer()->getCamera();
    // At a distance of 10 with a 30 degree view, half the window height of 150 pixels spans about
    // 2.68 units, so the quad reaches some 56 pixels to each side of the centre. A press at (200,
    // 150) hits it, (210, 150) is still on it and (10, 10) misses.
    camera->setProjectionMatrixAsPerspective(30.0, 400.0 / 300.0, 1.0, 100.0);
    camera->setViewMatrixAsLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    osg::ref_ptr<CountingDragger> outer = new CountingDragger;
    osg::ref_ptr<CountingDragger> inner = new CountingDragger;
    osg::ref_ptr<osg::Geode> quad = new osg::Geode;
    quad->addDrawable(osg::createTexturedQuadGeometry({-1, -1, 0}, {2, 0, 0}, {0, 2, 0}));
    // The quad lies below both draggers, so a hit has two candidates on its path and the handler
    // must pick the outer one.
    inner->addChild(quad.get());
    outer->addChild(inner.get());
    q.view->rootNode()->addChild(outer.get());

    osg::ref_ptr<nl::PickModelHandler> handler = new nl::PickModelHandler;
    q.view->viewer()->addEventHandler(handler.get());
    // Events go the way the event filter sends them (Qt orientation, y
    // growing downwards) and reach the handler in the viewer's traversal.
    auto run = [&](auto post) {
        post(q.queue());
        q.view->viewer()->advance();  // events up to the new frame's time are dispatched
        q.view->viewer()->eventTraversal();
        return handler->activeDragger();
    };
    using Queue = osgGA::EventQueue;
    EXPECT_EQ(run([](Queue* e) { e->mouseButtonPress(10, 10, 1); }), nullptr);  // empty corner
    run([](Queue* e) { e->mouseButtonRelease(10, 10, 1); });
    // The modifier is part of the queue's current state and goes with the events that follow until
    // it is set back to 0.
    q.queue()->getCurrentEventState()->setModKeyMask(osgGA::GUIEventAdapter::MODKEY_LEFT_SHIFT);
    EXPECT_EQ(run([](Queue* e) { e->mouseButtonPress(200, 150, 1); }), nullptr);  // Shift+left pans
    run([](Queue* e) { e->mouseButtonRelease(200, 150, 1); });
    q.queue()->getCurrentEventState()->setModKeyMask(0);
    EXPECT_EQ(run([](Queue* e) { e->mouseButtonPress(200, 150, 3); }), nullptr);  // right press
    run([](Queue* e) { e->mouseButtonRelease(200, 150, 3); });
    // None of the three presses so far, on empty space, with Shift or with the right button, may
    // have reached a dragger.
    EXPECT_EQ(outer->events + inner->events, 0);

    EXPECT_EQ(run([](Queue* e) { e->mouseButtonPress(200, 150, 1); }), outer.get());
    EXPECT_EQ(run([](Queue* e) { e->mouseMotion(210, 150); }), outer.get());
    EXPECT_EQ(run([](Queue* e) { e->mouseButtonRelease(210, 150, 3); }), nullptr);  // any button ends it
    // Press, motion and release make three, so the dragger also gets the release that ends the
    // drag.
    EXPECT_EQ(outer->events, 3);
    EXPECT_EQ(inner->events, 0);
}

// A dragger taken out of the scene, or ended, in the middle of a drag ends
// the drag: the motion and release that follow reach nothing.
TEST(ViewInput, DraggerGoneMidDragEndsTheDrag)
{
    // In the first round the test's own reference keeps the dragger alive after it leaves the
    // scene; in the second it is destroyed while the drag is on.
    for (bool keepAlive : {true, false}) {
        SCOPED_TRACE(keepAlive ? "taken out of the scene" : "ended");
        QueueView q;
        osg::Camera* camera = q.view->viewer()->getCamera();
        camera->setProjectionMatrixAsPerspective(30.0, 400.0 / 300.0, 1.0, 100.0);
        camera->setViewMatrixAsLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
        osg::ref_ptr<CountingDragger> dragger = new CountingDragger;
        osg::ref_ptr<osg::Geode> quad = new osg::Geode;
        quad->addDrawable(osg::createTexturedQuadGeometry({-1, -1, 0}, {2, 0, 0}, {0, 2, 0}));
        dragger->addChild(quad.get());
        q.view->rootNode()->addChild(dragger.get());
        osg::ref_ptr<nl::PickModelHandler> handler = new nl::PickModelHandler;
        q.view->viewer()->addEventHandler(handler.get());
        auto run = [&](auto post) {
            post(q.queue());
            q.view->viewer()->advance();
            q.view->viewer()->eventTraversal();
            return handler->activeDragger();
        };
        using Queue = osgGA::EventQueue;
        ASSERT_EQ(run([](Queue* e) { e->mouseButtonPress(200, 150, 1); }), dragger.get());
        ASSERT_EQ(dragger->events, 1);
        // Observes without owning, so it does not keep the dragger alive itself.
        osg::observer_ptr<CountingDragger> watch = dragger.get();
        q.view->rootNode()->removeChild(dragger.get());
        if (!keepAlive) {
            dragger = nullptr;
            // Holds only if the handler has no owning reference either: one kept for the drag
            // would prolong the dragger's life.
            ASSERT_FALSE(watch.valid());
        }
        // The handler has to notice the loss by itself here, as nothing tells it; in the second
        // round the old dragger no longer exists to be called.
        EXPECT_EQ(run([](Queue* e) { e->mouseMotion(210, 150); }), nullptr);
        EXPECT_EQ(run([](Queue* e) { e->mouseButtonRelease(210, 150, 1); }), nullptr);
        if (keepAlive) {
            // Just the press from before the removal was counted. After the second round there is
            // no object left to ask.
            EXPECT_EQ(dragger->events, 1);
        }
        // The next press starts afresh.
        EXPECT_EQ(run([](Queue* e) { e->mouseButtonPress(200, 150, 1); }), nullptr);
    }
}

} // namespace
