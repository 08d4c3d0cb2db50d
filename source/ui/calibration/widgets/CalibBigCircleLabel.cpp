/*
 * Paints a pattern of round dots on a translucent background, in one colour that shows the state.
 * The incoming points are turned into a grid when they are set, while dot centres and radius are
 * worked out anew on each paint from that grid and the current size.
 */
#include "CalibBigCircleLabel.h"

#include <QPainter>
#include <QPen>

CalibBigCircleLabel::CalibBigCircleLabel(QWidget* parent)
    : QLabel(parent)
{
    setFrameShape(QFrame::Box);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CalibBigCircleLabel::setCirclePositions(const std::vector<QPoint>& positions)
{
    m_grid = calibwidgets::normaliseGrid(positions);
    update();
}

void CalibBigCircleLabel::setPassed(bool passed)
{
    if (passed == m_passed) {
        return;
    }
    m_passed = passed;
    update();
}

void CalibBigCircleLabel::setError(bool error)
{
    if (error == m_error) {
        return;
    }
    m_error = error;
    update();
}

void CalibBigCircleLabel::paintEvent(QPaintEvent* event)
{
    // Without a usable grid the label paints as a plain QLabel, frame included.
    if (m_grid.rows == -1 || m_grid.columns == -1) {
        QLabel::paintEvent(event);
        return;
    }
    const std::vector<QPoint> centres = calibwidgets::dotCentres(m_grid, size());
    if (centres.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Passed wins over error: with both flags set the dots are green.
    const QColor c(m_passed ? QStringLiteral("#73c900")
                            : (m_error ? QStringLiteral("#EE5657") : QStringLiteral("#FFFFFF")));
    painter.setPen(QPen(c, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QColor fill = c;
    fill.setAlpha(153);
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    const int r = calibwidgets::dotRadius(size(), m_grid.rows, m_grid.columns);
    for (const QPoint& centre : centres) {
        // The 2-pixel pen straddles the outline, so with r = 10 the ellipse has radius 9 and its
        // stroke ends at 10.
        painter.drawEllipse(centre, r - 1, r - 1);
    }
}
