/*
 * Sweeps a band of light down the widget by animating the y property, whose setter setY stores the
 * band's top and asks for a repaint. resizeEvent sets length and end of the sweep from the height
 * and starts it; each finished run comes back through restartAnimation, which makes the loop
 * endless.
 */
#include "AnimatedTrapezoid.h"

#include "CalibWidgetRules.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>

AnimatedTrapezoid::AnimatedTrapezoid(QWidget* parent)
    : QWidget(parent)
    , m_animation(std::make_unique<QPropertyAnimation>(this, QByteArrayLiteral("y")))
    , m_lightPixmap(QStringLiteral(":/res/calib/img_scan_light.png"))
{
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setStartValue(0);
    m_animation->setEndValue(0);
    connect(m_animation.get(), &QPropertyAnimation::finished, this, &AnimatedTrapezoid::restartAnimation);
    // The sweep waits for the first resize that gives the overlay a height:
    // an animation of no length would end and restart at once, for ever.
}

AnimatedTrapezoid::~AnimatedTrapezoid()
{
    // Disconnecting comes first, so that a finished signal cannot start the animation again while
    // the widget is being destroyed.
    m_animation->disconnect(this);
    m_animation->stop();
}

void AnimatedTrapezoid::setY(int y)
{
    m_y = y;
    update();
}

void AnimatedTrapezoid::restartAnimation()
{
    m_animation->stop();
    if (m_animation->duration() > 0) {
        m_animation->start();
    }
    update();
}

void AnimatedTrapezoid::resizeEvent(QResizeEvent* event)
{
    const int h = event->size().height();
    m_lightHeight = calibwidgets::lightBandHeight(h);
    const int duration = calibwidgets::lightSweepMs(h, m_speed);
    if (duration <= 0) {
        m_animation->stop();
    } else {
        m_animation->setDuration(duration);
        m_animation->setStartValue(0);
        // The band's top stops one band height above the bottom, so its lower edge just reaches
        // the widget's edge.
        m_animation->setEndValue(h - m_lightHeight);
        // A running sweep takes the new values and goes on.
        if (m_animation->state() == QAbstractAnimation::Stopped) {
            m_animation->start();
        }
    }
    QWidget::resizeEvent(event);
}

void AnimatedTrapezoid::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    const QRect band(0, m_y, width(), m_lightHeight);
    if (m_lightPixmap.isNull()) {
        // Without the picture, a plain soft band.
        painter.fillRect(band, QColor(249, 126, 44, 60));
        return;
    }
    painter.drawPixmap(band, m_lightPixmap);
}
