/*
 * Draws a slider bar with a movable handle and keeps it in step with a spin box. The value lives
 * in m_raw, in tenths of a shown unit: mouse input sets it through jumpTo, while the spin box and
 * the wheel go through setValue. Both paths write the spin box with its signals blocked, then ask
 * for a repaint, and paintEvent places the handle. setValue itself is silent, so its callers emit
 * valueChanged where it is wanted.
 */
#include "ExposureSlider.h"

#include "NlBaseResources.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

ExposureSlider::ExposureSlider(int, QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();
    setObjectName(QStringLiteral("ExposureSlider"));
    setMinimumWidth(100);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 0, 12);
    layout->setSpacing(16);
    m_track = new QWidget(this);
    m_track->setStyleSheet(QStringLiteral("background: transparent;"));
    // The track is an invisible placeholder that gives the bar its geometry. Presses on it must
    // fall through to the slider, which does the hit testing.
    m_track->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_track, 1);
    m_spin = new QDoubleSpinBox(this);
    m_spin->setFixedSize(56, 24);
    m_spin->setDecimals(0);
    m_spin->setContextMenuPolicy(Qt::NoContextMenu);
    m_spin->setSingleStep(m_singleStep);
    layout->addWidget(m_spin);
    m_handle = new QLabel(this);
    m_handle->setObjectName(QStringLiteral("ExposureSliderHandle"));
    m_handle->setFixedSize(24, 24);
    m_handle->setScaledContents(true);
    m_handle->installEventFilter(this);
    showHandleIcon();
    // Done before the connect below, so setting up the range emits no valueChanged.
    setRange(0, 100);
    connect(m_spin, SIGNAL(valueChanged(double)), this, SLOT(slotDoubleSpinBoxValChanged(double)));
}

void ExposureSlider::setRange(int lo, int hi)
{
    m_spin->setRange(lo, hi);
    // Shown limits become raw ones, 0 to 100 giving 0 to 1000. Both must be set before setValue,
    // which clamps against them.
    m_rawMin = lo * m_scale;
    m_rawMax = hi * m_scale;
    setValue(lo);
}

// Goes through setRange, so the current value is lost and becomes lo. setMaximum resets it to the
// minimum in the same way.
void ExposureSlider::setMinimum(int lo)
{
    setRange(lo, maximum());
}

void ExposureSlider::setMaximum(int hi)
{
    setRange(minimum(), hi);
}

int ExposureSlider::setValue(int value)
{
    // std::clamp needs an upper bound that is not below the lower one. With raw limits 50 and 30
    // the inner max makes both bounds 50.
    m_raw = std::clamp(value * m_scale, m_rawMin, std::max(m_rawMin, m_rawMax));
    {
        // Without the blocker the spin box would call slotDoubleSpinBoxValChanged, which calls
        // setValue again and emits valueChanged.
        const QSignalBlocker block(m_spin);
        m_spin->setValue(m_raw / m_scale);
    }
    update();
    return m_raw / m_scale;
}

int ExposureSlider::value() const
{
    return m_raw / m_scale;
}

int ExposureSlider::minimum() const
{
    return m_rawMin / m_scale;
}

int ExposureSlider::maximum() const
{
    return m_rawMax / m_scale;
}

void ExposureSlider::setEnable(bool enabled)
{
    m_enabled = enabled;
    showHandleIcon();
    m_spin->setEnabled(enabled);
}

void ExposureSlider::showHandleIcon()
{
    m_handle->setPixmap(QPixmap(m_enabled ? QStringLiteral(":/res/icon/button/icon_camera_exposure_normal@2x.png")
                                          : QStringLiteral(":/res/icon/button/icon_camera_exposure_disable@2x.png")));
}

void ExposureSlider::slotDoubleSpinBoxValChanged(double value)
{
    const int v = setValue(static_cast<int>(value));
    emit valueChanged(v);
}

int ExposureSlider::rawAt(double x, int trackWidth, int rawMin, int rawMax)
{
    if (trackWidth <= 0 || rawMax <= rawMin) {
        return rawMin;
    }
    x = std::clamp(x, 0.0, static_cast<double>(trackWidth));
    // On a 200 pixel track with raw limits 0 and 1000, x = 55 gives 275, shown as 27 after the
    // integer division by m_scale.
    return static_cast<int>((rawMax - rawMin) * (x / trackWidth) + rawMin);
}

void ExposureSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int t = m_thickness;
    const double W = m_track->width();
    const double X = m_track->x();
    // Length of the filled part: raw 275 of 0 to 1000 on a 200 pixel track gives 55. An empty
    // range gives 0 instead of dividing by zero.
    const double f = m_rawMax > m_rawMin ? double(m_raw - m_rawMin) / double(m_rawMax - m_rawMin) * W : 0.0;
    const int y0 = (height() - t) / 2;
    painter.setBrush(m_enabled ? QColor(255, 255, 255, 255) : QColor(122, 122, 122, 255));
    painter.drawRoundedRect(QRectF(X, y0, f, t), 5, 5);
    painter.setBrush(QColor(255, 255, 255, 51));
    painter.drawRoundedRect(QRectF(X + f, y0, W - f, t), 5, 5);
    // The handle's left edge is f without X: the layout's left margin of 12 is half the handle's
    // width, so its centre falls on X + f, the end of the filled part. As it moves here, a changed
    // value shows after the next paint.
    m_handle->move(static_cast<int>(f), static_cast<int>(y0 - (m_handle->width() - t) / 2.0));
}

// Keeps the tenths that setValue would drop, so the handle follows the mouse smoothly. The signal
// goes out for each call, even when the shown value is the same.
void ExposureSlider::jumpTo(int x)
{
    m_raw = rawAt(x, m_track->width(), m_rawMin, m_rawMax);
    {
        const QSignalBlocker block(m_spin);
        m_spin->setValue(m_raw / m_scale);
    }
    update();
    emit valueChanged(m_raw / m_scale);
}

void ExposureSlider::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled) {
        return;
    }
    // A press on the handle starts a drag and leaves the value alone; a press elsewhere on the
    // track jumps there without starting one.
    if (m_hovering) {
        m_dragging = true;
    } else if (m_track->geometry().contains(event->pos())) {
        jumpTo(event->pos().x() - m_track->x());
    }
}

void ExposureSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_enabled && m_hovering && m_dragging) {
        jumpTo(event->pos().x() - m_track->x());
    }
}

void ExposureSlider::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void ExposureSlider::wheelEvent(QWheelEvent* event)
{
    if (!m_enabled || !m_track->geometry().contains(event->position().toPoint())) {
        return;
    }
    // Steps from the shown value, so raw 275 goes up to 280. At the ends setValue clamps, and the
    // unchanged value is still emitted.
    const int v = setValue(event->angleDelta().y() < 0 ? value() - 1 : value() + 1);
    emit valueChanged(v);
}

// Tracks the pointer over the handle: m_hovering decides whether a press can start a drag, and the
// bar grows from 8 to 10 pixels meanwhile.
bool ExposureSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_handle && m_enabled) {
        if (event->type() == QEvent::Enter) {
            m_thickness = 10;
            m_hovering = true;
            update();
        } else if (event->type() == QEvent::Leave) {
            m_thickness = 8;
            m_hovering = false;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}
