/*
 * Paints one zone's bars from stored fractions and a stored colour. setData keeps a copy and
 * schedules the repaint, while setColor only stores, so a new colour belongs before the data.
 */
#include "HistogramWidget.h"

#include "LogRecord.h"

#include <QPainter>
#include <QPen>

#include <cmath>

HistogramWidget::HistogramWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFocus();
}

HistogramWidget::~HistogramWidget()
{
    NL_DEBUG << "~HistogramWidget end";
}

void HistogramWidget::setData(const Values& values)
{
    m_values = values;
    update();
}

void HistogramWidget::setColor(const QColor& color)
{
    m_barColor = color;
}

void HistogramWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();

    painter.setBrush(m_backgroundColor);
    // Alpha 0 makes the outline invisible, leaving just the fill.
    painter.setPen(QColor(190, 230, 250, 0));
    painter.drawRoundedRect(QRectF(0, 0, w, h), 0, 0);

    painter.setPen(QPen(QColor(0x8C, 0x8C, 0x8C), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int step = static_cast<int>(std::ceil(h / 5.0));
    if (m_drawFirstTick) {
        painter.drawLine(w - m_firstTickLength, 1, w, 1);
    }
    // At height 0 the step is 0 and y would never grow, so the step test prevents an endless loop.
    // Height 98 gives step 20.
    for (int y = step; step > 0 && y <= h; y += step) {
        painter.drawLine(w - m_tickLength, y + 1, w, y + 1);
    }

    // Drawn last, so long bars cover the ticks.
    for (int i = 0; i < gaugerules::kBins; ++i) {
        painter.fillRect(gaugerules::histogramBar(i, m_values[i], w, h), m_barColor);
    }
}
