#pragma once

// The 3-D view with every paint timed, and what the view benchmarks do with
// it: run the event loop until something happened, wait for a paint, send
// the user's mouse events, find the model on the screen.

#include "ASGLWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QRectF>
#include <QThread>

#include <osg/Camera>
#include <osg/Geometry>
#include <osg/Viewport>
#include <osgViewer/Viewer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace benchview {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// How long runUntil waits before it gives up.
inline double& timeoutSeconds()
{
    static double value = 300.0;
    return value;
}

inline double median(std::vector<double> v)
{
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The view with every paint timed: from the start of paintGL to the end of
// the GPU work it queued.
class TimedView : public nl::ASGLWidget
{
public:
    using nl::ASGLWidget::ASGLWidget;

    struct Paint
    {
        Clock::time_point start;
        Clock::time_point end;
    };
    std::vector<Paint> paints;

protected:
    void paintGL() override
    {
        const auto start = Clock::now();
        nl::ASGLWidget::paintGL();
        if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
            context->functions()->glFinish();
        }
        paints.push_back({start, Clock::now()});
    }
};

// Runs the event loop until done() or the timeout; false on the timeout.
inline bool runUntil(const std::function<bool()>& done)
{
    const auto start = Clock::now();
    while (!done()) {
        if (seconds(start, Clock::now()) > timeoutSeconds()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done()) {
            QThread::usleep(200);
        }
    }
    return true;
}

// Waits for the next paint to end; its index, or -1 on the timeout.
inline int waitForPaint(const TimedView& view)
{
    const std::size_t before = view.paints.size();
    return runUntil([&] { return view.paints.size() > before; }) ? static_cast<int>(before) : -1;
}

inline void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The model's extent in widget coordinates (origin top left), from every
// 97th vertex projected through the view's camera.
inline QRectF modelOnScreen(TimedView& view, osg::Geometry& geometry)
{
    const osg::Camera* camera = view.viewer()->getCamera();
    const osg::Matrixd local = geometry.getWorldMatrices().empty() ? osg::Matrixd() : geometry.getWorldMatrices()[0];
    const osg::Matrixd toWindow = local * camera->getViewMatrix() * camera->getProjectionMatrix() *
                                  camera->getViewport()->computeWindowMatrix();
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (std::size_t i = 0; vertices != nullptr && i < vertices->size(); i += 97) {
        const osg::Vec3d w = osg::Vec3d((*vertices)[i]) * toWindow;
        x0 = std::min(x0, w.x());
        x1 = std::max(x1, w.x());
        y0 = std::min(y0, w.y());
        y1 = std::max(y1, w.y());
    }
    const double ratio = view.devicePixelRatioF();
    const double h = camera->getViewport()->height();
    return QRectF(QPointF(x0 / ratio, (h - y1) / ratio), QPointF(x1 / ratio, (h - y0) / ratio));
}

// Runs this program again as "child WHAT" (one model or mode a process),
// passes its output on and returns its RESULT line.
inline QString runChild(const QString& what)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"child", what});
    child.waitForFinished(-1);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QString result = QString("RESULT %1 failed (exit %2)").arg(what).arg(child.exitCode());
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        std::printf("%s\n", qPrintable(line));
        if (line.startsWith("RESULT")) {
            result = line;
        }
    }
    std::fflush(stdout);
    return result;
}

} // namespace benchview
