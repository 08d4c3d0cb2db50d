#include "NlShadowPanel.h"

#include <QPainter>
#include <cmath>

void paintShadowedPanel(QPainter& painter, const QSize& size, int shadow, const QColor& panel,
                        double ringRadius, double panelRadius, int ringGrey)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int m = shadow;
    const int w = size.width();
    const int h = size.height();
    painter.setBrush(Qt::NoBrush);
    QColor ring(ringGrey, ringGrey, ringGrey, 50);
    for (int i = 0; i < m; ++i) {
        ring.setAlpha(static_cast<int>(60 - std::sqrt(static_cast<double>(i)) * 20));
        painter.setPen(ring);
        painter.drawRoundedRect(QRectF(m - i, m - i, w - 2 * m + 2 * i, h - 2 * m + 2 * i), ringRadius, ringRadius,
                                Qt::AbsoluteSize);
    }
    painter.setBrush(panel);
    painter.drawRoundedRect(QRectF(m, m, w - 2 * m, h - 2 * m), panelRadius, panelRadius, Qt::AbsoluteSize);
}
