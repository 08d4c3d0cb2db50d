#pragma once

#include <QObject>

#include <cstdint>

class QWidget;

namespace nl {

class ASGLWidget;

// Turns the Qt input of a 3-D view into events of its viewer's queue, zooms
// an orthographic view directly, keeps the queue's modifier state in step
// with Qt and pauses repaints briefly after the mouse re-enters while the
// point-painting selector is active. It never consumes an event.
class EventFilter : public QObject
{
    Q_OBJECT

public:
    EventFilter(int devicePixelRatio, QWidget* view);
    ~EventFilter() override;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    double devicePixelRatio() const { return m_devicePixelRatio; }
    bool ctrlDown() const { return m_ctrlDown != 0; }
    bool repaintPaused() const { return m_repaintPaused; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ASGLWidget* view() const;
    void forwardMouse(QEvent* event);
    void forwardKey(QEvent* event);
    void wheelZoom(QEvent* event);
    void pinchZoom(QEvent* event);
    void leave();

    bool m_enabled = true;
    double m_devicePixelRatio = 1.0;
    std::int32_t m_ctrlDown = 0;
    std::uint64_t m_enterTick = 0;
    bool m_repaintPaused = false;
};

} // namespace nl
