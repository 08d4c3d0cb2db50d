/*
 * Lets QProgressBar paint itself, then lays slanted stripes over the filled part.
 */
#include "StripedProgressBar.h"

#include <QPainter>

namespace {

// Shared by all striped bars; only its value modulo 13 matters.
int s_stripePhase = 1;

} // namespace

StripedProgressBar::StripedProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
}

void StripedProgressBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);

    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF0, 0x8F, 0x8F));
    // 1300 is a multiple of 13, so the wrap causes no jump.
    s_stripePhase = (s_stripePhase + 3) % 1300;
    int x = s_stripePhase % 13 + 4;
    const int filled =
        maximum() > 0 ? static_cast<int>(static_cast<double>(value()) / maximum() * width()) : 0;
    const int h = height();
    // A stripe's right edge x + 5 stays below filled - 2, inside the chunk.
    while (x < filled - 7) {
        const QPoint stripe[4] = {QPoint(x, 0), QPoint(x + 5, 0), QPoint(x + 3, h), QPoint(x - 2, h)};
        painter.drawPolygon(stripe, 4);
        x += 13;
    }
}
