/*
 * Paints a grey groove with a red fill by hand, with a percentage label to its right. The setters
 * only store state and request no repaint of the bar; a 20 ms timer, running from show to hide,
 * requests the repaints that pick it up. In loop mode each paint also moves the animation on, so
 * m_value is a percentage in one mode and a pixel offset in the other.
 */
#include "FirmwareUpgradeProcessBar.h"

#include "LogRecord.h"
#include "UpgradeDialogRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {
void drawBarPiece(QPainter& painter, const QColor& colour, int x, int length)
{
    painter.setBrush(colour);
    painter.setPen(QPen(colour, 3));
    painter.drawRoundedRect(QRect(x, 9, length, 6), 2, 2, Qt::AbsoluteSize);
}
} // namespace

FirmwareUpgradeProcessBar::FirmwareUpgradeProcessBar(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_label(new QLabel(this))
{
    setFixedHeight(24);
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setObjectName(QStringLiteral("progressBarLabel"));
    auto* layout = new QHBoxLayout(this);
    // The percent groove ends at 2 + 310 = 312, so a margin of 322 leaves 10 pixels before the
    // number.
    layout->setContentsMargins(322, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addStretch();
    connect(m_timer, &QTimer::timeout, this, QOverload<>::of(&QWidget::update));
}

void FirmwareUpgradeProcessBar::setBounds(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void FirmwareUpgradeProcessBar::setValue(int value)
{
    m_value = value;
    m_label->setText(QString::number(value) + QLatin1Char('%'));
}

void FirmwareUpgradeProcessBar::setLoopMode(bool loop)
{
    m_loop = loop;
    m_width = loop ? 388 : 310;
}

QString FirmwareUpgradeProcessBar::valueText() const
{
    return m_label->text();
}

bool FirmwareUpgradeProcessBar::isRunning() const
{
    return m_timer->isActive();
}

void FirmwareUpgradeProcessBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(QStringLiteral("#FF5557"));
    drawBarPiece(painter, QColor(QStringLiteral("#858585")), 2, m_width);
    if (!m_loop) {
        drawBarPiece(painter, red, 2, otadialogs::percentLength(m_value, m_width, m_upper));
        return;
    }
    // Painting is itself the animation step: the new offset goes back into m_value, so a repaint
    // from another cause moves the segment too.
    const otadialogs::LoopFrame frame = otadialogs::advanceLoop(m_value, m_width, m_segment);
    m_value = frame.offset;
    for (const otadialogs::LoopPiece& piece : frame.pieces) {
        drawBarPiece(painter, red, piece.x, piece.length);
    }
}

void FirmwareUpgradeProcessBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    NL_INFO << "timer start";
    m_timer->start(20);
}

void FirmwareUpgradeProcessBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    NL_INFO << "timer stop";
    // A bar on a hidden page requests no repaints.
    m_timer->stop();
}
