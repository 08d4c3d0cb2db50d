/*
 * Paints a horizontal value bar and lets the user drag its handle. The position is kept only as
 * m_value; the partbar helpers turn it into a handle position for painting and hit testing, and
 * turn a mouse position back into a value. A drag emits sigValueChanged as it moves, and the
 * release emits it once more before sigMouseRelease. The setters here store and repaint without a
 * signal, so values set by code do not come back as user input.
 */
#include "PartSetProcessBar.h"

#include "PartSetProcessBarGeometry.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace {

QFont captionFont()
{
    QFont font;
    font.setFamily(QStringLiteral("Source Han Sans CN Medium"));
    font.setPointSize(9);
    font.setWeight(50);
    font.setItalic(false);
    // Replaces the point size set above; a QFont holds one or the other, so the text is 14 pixels
    // high.
    font.setPixelSize(14);
    return font;
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour)
{
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawRoundedRect(rect, radius, radius);
}

} // namespace

PartSetProcessBar::PartSetProcessBar(QString leftText, QString rightText, bool showFill, bool degreeUnit,
                                     QWidget* parent, bool plainNumber)
    : QWidget(parent)
    , m_rightText(std::move(rightText))
    , m_leftText(std::move(leftText))
    , m_showFill(showFill)
    , m_degreeUnit(degreeUnit)
    , m_plainNumber(plainNumber)
{
}

// The left value may be the larger one, as on the speed bar, so the ends must not be sorted.
void PartSetProcessBar::setLeftValue(int value)
{
    m_leftValue = value;
    update();
}

void PartSetProcessBar::setRightValue(int value)
{
    m_rightValue = value;
    update();
}

void PartSetProcessBar::setValue(int value)
{
    m_value = value;
    update();
}

void PartSetProcessBar::setLeftText(const QString& text)
{
    m_leftText = text;
    update();
}

void PartSetProcessBar::setRightText(const QString& text)
{
    m_rightText = text;
    update();
}

// Only a press on the handle begins a drag; moves after a press elsewhere are ignored.
void PartSetProcessBar::mousePressEvent(QMouseEvent* event)
{
    if (partbar::handleHitRect(m_value, width(), height(), m_leftValue, m_rightValue).contains(event->pos())) {
        m_dragging = true;
    }
}

void PartSetProcessBar::mouseMoveEvent(QMouseEvent* event)
{
    const int value = partbar::valueAtX(event->pos().x(), width(), m_leftValue, m_rightValue);
    if (!m_dragging) {
        return;
    }
    m_value = value;
    emit sigValueChanged(value);
    update();
}

// The position is taken even without a drag, so a click on the track moves the handle there. The
// value is stored before the signals, because listeners read it back.
void PartSetProcessBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_value = partbar::valueAtX(event->pos().x(), width(), m_leftValue, m_rightValue);
    emit sigValueChanged(m_value);
    update();
    emit sigMouseRelease();
    m_dragging = false;
}

void PartSetProcessBar::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const double x = partbar::handleX(m_value, w, m_leftValue, m_rightValue);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    fillRoundedRect(painter, QRectF(0, h / 2, w - 10, 4), 1, QColor(QStringLiteral("#CCCCCC")));

    const QFont font = captionFont();
    const int rightWidth = fontMetrics().boundingRect(m_rightText).width();
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#CCCCCC")));
    painter.drawText(QRect(0, h / 2 + 10, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, m_leftText);
    painter.drawText(QRect(w - rightWidth - 5, h / 2 + 10, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, m_rightText);

    if (m_showFill) {
        fillRoundedRect(painter, QRectF(0, h / 2, x, 4), 1, QColor(QStringLiteral("#FF5557")));
    }
    // Drawn after the track and the fill so that it lies on top. At a height of 60 the track spans
    // 30 to 34 and the handle 24 to 40, both centred on 32.
    fillRoundedRect(painter, QRectF(x, h / 2 - 6, 7, 16), 2, QColor(QStringLiteral("#FFFFFF")));

    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QColor(QStringLiteral("#EDEDED")));
    painter.drawText(partbar::valueTextRect(x, w, h), Qt::AlignCenter,
                     partbar::valueText(m_value, m_plainNumber, m_degreeUnit));
}
