/*
 * Feeds the mouse, key, wheel and pinch input of a Qt widget into the event queue of its OSG
 * viewer. eventFilter() sorts events by kind, and the input handlers find the queue through
 * queueOf() and ask for a repaint. Orthographic zoom goes past the queue and changes the camera's
 * projection itself. Two states link the handlers: m_ctrlDown, kept by the key handler, reverses
 * the wheel, and m_repaintPaused, set by leave() and timed from the next Enter, holds back mouse
 * repaints.
 */
#include "EventFilter.h"

#include "ASGLWidget.h"
#include "ViewKeys.h"
#include "ViewRules.h"

#include "LogRecord.h"

#include <QApplication>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <osg/Camera>
#include <osg/Timer>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <cmath>

namespace nl {

namespace {

osgGA::EventQueue* queueOf(ASGLWidget* view)
{
    if (view == nullptr || view->viewer() == nullptr) {
        return nullptr;
    }
    auto* camera = view->viewer()->getCamera();
    // The window's own queue is preferred and the viewer's is the fallback. A queue that is not
    // null also tells the callers that the view and its viewer exist, which they then use without
    // a further check.
    auto* gw = camera != nullptr ? dynamic_cast<osgViewer::GraphicsWindow*>(camera->getGraphicsContext()) : nullptr;
    return gw != nullptr ? gw->getEventQueue() : view->viewer()->getEventQueue();
}

// Sets the main camera's orthographic box one zoom step wider or narrower;
// false when the box would become too small.
bool zoomOrtho(ASGLWidget* view, bool widen)
{
    osg::Camera* camera = view->viewer()->getCamera();
    double l, r, b, t, n, f;
    // Fails for a projection that is not orthographic. Near and far go back unchanged.
    if (!camera->getProjectionMatrixAsOrtho(l, r, b, t, n, f)) {
        return false;
    }
    view::OrthoBox box;
    if (!view::orthoZoomStep({l, r, b, t}, widen, box)) {
        return false;
    }
    camera->setProjectionMatrixAsOrtho(box.left, box.right, box.bottom, box.top, n, f);
    return true;
}

} // namespace

EventFilter::EventFilter(int devicePixelRatio, QWidget* view)
    : QObject(view), m_devicePixelRatio(devicePixelRatio < 1 ? 1.0 : static_cast<double>(devicePixelRatio))
{
    if (view != nullptr) {
        view->installEventFilter(this);
        // Qt delivers pinch gestures only to a widget that has grabbed them. The focus policy
        // below lets a click or a wheel turn bring the keys here.
        view->grabGesture(Qt::PinchGesture);
        view->setFocusPolicy(Qt::WheelFocus);
    }
}

EventFilter::~EventFilter()
{
    if (parent() != nullptr) {
        parent()->removeEventFilter(this);
    }
}

ASGLWidget* EventFilter::view() const
{
    // Null when the parent is no ASGLWidget, also while it is being destroyed and only its base
    // parts remain; queueOf() then gives null and the input is dropped.
    return qobject_cast<ASGLWidget*>(parent());
}

bool EventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (m_enabled && event != nullptr) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            forwardMouse(event);
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            forwardKey(event);
            break;
        case QEvent::Enter:
            if (m_repaintPaused) {
                m_enterTick = osg::Timer::instance()->tick();
            }
            break;
        case QEvent::Leave:
            leave();
            break;
        case QEvent::Show:
            if (auto* w = qobject_cast<QWidget*>(parent())) {
                w->setFocus(Qt::OtherFocusReason);
            }
            break;
        case QEvent::Wheel:
            wheelZoom(event);
            break;
        case QEvent::Gesture:
            pinchZoom(event);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void EventFilter::forwardMouse(QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(parent());
    ASGLWidget* v = view();
    osgGA::EventQueue* queue = queueOf(v);
    if (w == nullptr || queue == nullptr) {
        return;
    }
    auto* me = static_cast<QMouseEvent*>(event);
    // Read anew for each event, as the window may move to another screen. Qt gives logical pixels
    // and the queue gets device pixels: at a ratio of 1.5, (100, 40) becomes (150, 60).
    m_devicePixelRatio = w->devicePixelRatioF();
    const float x = static_cast<float>(me->x() * m_devicePixelRatio);
    const float y = static_cast<float>(me->y() * m_devicePixelRatio);
    if (m_repaintPaused) {
        const osg::Timer* timer = osg::Timer::instance();
        const double elapsed = timer->delta_s(m_enterTick, timer->tick());
        // The pause ends with the first mouse event more than 0.15 s after Enter: one at 0.10 s is
        // queued without a repaint, one at 0.16 s repaints.
        if (std::fabs(elapsed) > 0.15) {
            m_repaintPaused = false;
        }
    }
    if (osgGA::GUIEventAdapter* state = queue->getCurrentEventState()) {
        // A modifier released while another window had the keyboard does not reach the queue and
        // would still seem held. Each mask covers the left and right key of one modifier; bits are
        // only cleared here, and setting them is left to key events.
        unsigned mask = state->getModKeyMask();
        const Qt::KeyboardModifiers mods = me->modifiers();
        if ((mask & 0x0030u) != 0 && !(mods & Qt::AltModifier)) {
            mask &= ~0x0030u;
        }
        if ((mask & 0x000Cu) != 0 && !(mods & Qt::ControlModifier)) {
            mask &= ~0x000Cu;
        }
        if ((mask & 0x0003u) != 0 && !(mods & Qt::ShiftModifier)) {
            mask &= ~0x0003u;
        }
        state->setModKeyMask(mask);
    }
    unsigned button = 0;
    switch (me->button()) {
    // The queue numbers left, middle and right 1, 2 and 3. A move has no button, and mouseMotion()
    // takes none.
    case Qt::LeftButton: button = 1; break;
    case Qt::MiddleButton: button = 2; break;
    case Qt::RightButton: button = 3; break;
    default: button = 0; break;
    }
    const double t = queue->getTime();
    switch (event->type()) {
    case QEvent::MouseButtonPress: queue->mouseButtonPress(x, y, button, t); break;
    case QEvent::MouseButtonRelease: queue->mouseButtonRelease(x, y, button, t); break;
    case QEvent::MouseButtonDblClick: queue->mouseDoubleButtonPress(x, y, button, t); break;
    default: queue->mouseMotion(x, y, t); break;
    }
    if (!m_repaintPaused) {
        w->update();
    }
}

void EventFilter::forwardKey(QEvent* event)
{
    auto* ke = static_cast<QKeyEvent*>(event);
    const int main = view::mainKeyCode(ke->key());
    if (main == 0) {
        return;
    }
    ASGLWidget* v = view();
    osgGA::EventQueue* queue = queueOf(v);
    if (queue == nullptr) {
        return;
    }
    const Qt::KeyboardModifiers mods = ke->modifiers();
    const int second = view::secondKeyCode(ke->key(), main, mods & Qt::KeypadModifier, mods & Qt::ShiftModifier);
    const bool press = event->type() == QEvent::KeyPress;
    // Press and release of this code set and reset m_ctrlDown, which wheelZoom() reads.
    if (second == 0xFFE3) {
        m_ctrlDown = press ? 1 : 0;
    }
    if (press) {
        queue->keyPress(main, queue->getTime(), second);
    } else {
        queue->keyRelease(main, queue->getTime(), second);
    }
    v->update();
    NL_INFO << "EventFilter" << " " << "KeyPress KeyRelease";
}

void EventFilter::wheelZoom(QEvent* event)
{
    ASGLWidget* v = view();
    osgGA::EventQueue* queue = queueOf(v);
    if (queue == nullptr) {
        return;
    }
    const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // Qt counts in eighths of a degree, so less than one degree is ignored, as is a purely
    // sideways scroll. A usual wheel notch is 120.
    if (std::abs(dy) < 8) {
        return;
    }
    if (v->isOrthographic()) {
        // Up widens and Ctrl reverses it: dy = 120 gives true, with Ctrl false; dy = -120 gives
        // false, with Ctrl true. The amount of dy does not change the step.
        const bool widen = (m_ctrlDown == 0) == (dy > 0);
        if (!zoomOrtho(v, widen)) {
            return;
        }
    } else {
        const bool up = m_ctrlDown == 0 ? dy > 0 : dy < 0;
        queue->mouseScroll(up ? osgGA::GUIEventAdapter::SCROLL_UP : osgGA::GUIEventAdapter::SCROLL_DOWN,
                           queue->getTime());
    }
    v->update();
    v->invalidateEye2DestDistance();
}

void EventFilter::pinchZoom(QEvent* event)
{
    NL_INFO << "gesture";
    ASGLWidget* v = view();
    osgGA::EventQueue* queue = queueOf(v);
    auto* ge = static_cast<QGestureEvent*>(event);
    auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture));
    if (pinch == nullptr || queue == nullptr) {
        return;
    }
    // A pinch event may report only a turn or a shift, which does not zoom.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        if (v->isOrthographic()) {
            // Fingers moving apart, say a factor of 1.2, narrow the box and so enlarge the
            // picture; 0.8 widens it. Each event makes one step, however large its factor.
            if (!zoomOrtho(v, !(pinch->scaleFactor() > 1.0))) {
                return;
            }
        } else {
            queue->mouseScroll(pinch->scaleFactor() < 1.0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                                          : osgGA::GUIEventAdapter::SCROLL_DOWN,
                               queue->getTime());
        }
    }
    v->update();
}

void EventFilter::leave()
{
    ASGLWidget* v = view();
    if (v == nullptr) {
        return;
    }
    // A modal window opening over the view sends it a Leave too (before it
    // counts as modal), though the mouse has not moved: then the picture
    // stays as it is (a repaint of a large model would hold the GUI thread
    // while the window waits on its dialog).
    QPointer<ASGLWidget> guarded(v);
    // Queued to run after the current event, when a dialog that caused the Leave can be recognised
    // as modal.
    QMetaObject::invokeMethod(
        v,
        [guarded] {
            if (guarded.isNull()) {
                return;
            }
            const QWidget* modal = QApplication::activeModalWidget();
            // A modal window that is or holds the view's own window is no reason to skip the
            // repaint.
            if (modal == nullptr || modal == guarded->window() || modal->isAncestorOf(guarded)) {
                guarded->update();
            }
        },
        Qt::QueuedConnection);
    // The pause is set at once, not in the queued call, so it is already in force if the mouse
    // comes straight back.
    if (auto holder = v->selectorHolder(); holder && holder->selectorType() == kSelectorPaintPoint) {
        m_repaintPaused = true;
    }
}

} // namespace nl
