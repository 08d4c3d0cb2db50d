/*
 * Stores the step texts, order, colours and fonts, and paints them as a row of polygons. The
 * setters request a repaint when a value really differs, so repeating a call costs nothing;
 * setStepOrder is the exception. paintEvent takes each segment's shape from
 * calibbars::stepSegments and its look from calibbars::stepLook, so the layout follows the
 * widget's current size at each paint.
 */
#include "CalibStepBar.h"

#include "CalibBarRules.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

CalibStepBar::CalibStepBar(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

CalibStepBar::~CalibStepBar() = default;

void CalibStepBar::setStepCount(int count)
{
    if (count != m_stepCount) {
        m_stepCount = count;
        update();
    }
}

void CalibStepBar::setGap(int gap)
{
    if (gap != m_gap) {
        m_gap = gap;
        update();
    }
}

void CalibStepBar::setCurrentStep(int key)
{
    if (key != m_currentStep) {
        m_currentStep = key;
        update();
    }
}

void CalibStepBar::setStepText(int key, const QString& text)
{
    // Setting an empty text for a new key still adds an entry, although stepText returns the same
    // empty string for an absent key.
    const auto it = m_stepTexts.find(key);
    if (it != m_stepTexts.end() && it->second == text) {
        return;
    }
    m_stepTexts[key] = text;
    update();
}

QString CalibStepBar::stepText(int key) const
{
    const auto it = m_stepTexts.find(key);
    return it == m_stepTexts.end() ? QString() : it->second;
}

void CalibStepBar::setStepOrder(std::vector<int> order)
{
    // The next paintEvent picks up the new order; a caller that changes nothing else has to call
    // update() itself.
    m_stepOrder = std::move(order);
}

void CalibStepBar::storeColor(QColor& member, const QColor& color)
{
    if (member != color) {
        member = color;
        update();
    }
}

void CalibStepBar::storeFont(QFont& member, const QFont& font)
{
    if (member != font) {
        member = font;
        update();
    }
}

void CalibStepBar::setFutureColor(const QColor& color)
{
    storeColor(m_futureColor, color);
}

void CalibStepBar::setDoneColor(const QColor& color)
{
    storeColor(m_doneColor, color);
}

void CalibStepBar::setCurrentColor(const QColor& color)
{
    storeColor(m_currentColor, color);
}

void CalibStepBar::setFutureTextColor(const QColor& color)
{
    storeColor(m_futureTextColor, color);
}

void CalibStepBar::setCurrentTextColor(const QColor& color)
{
    storeColor(m_currentTextColor, color);
}

void CalibStepBar::setFutureFont(const QFont& font)
{
    storeFont(m_futureFont, font);
}

void CalibStepBar::setCurrentFont(const QFont& font)
{
    storeFont(m_currentFont, font);
}

void CalibStepBar::paintEvent(QPaintEvent* /*event*/)
{
    const std::vector<calibbars::StepSegment> segments =
        calibbars::stepSegments(m_stepOrder, m_stepTexts, m_stepCount, m_gap, size());
    if (segments.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // If the icon cannot be loaded, the pixmap is null and done steps show just their fill.
    const QPixmap doneIcon(QStringLiteral(":/res/calib/stepOk.png"));
    for (const calibbars::StepSegment& segment : segments) {
        const calibbars::StepLook look = calibbars::stepLook(segment.key, m_currentStep);
        QColor fill = m_futureColor;
        if (look == calibbars::StepLook::Done) {
            fill = m_doneColor;
        } else if (look == calibbars::StepLook::Current) {
            fill = m_currentColor;
        }
        // Reset for each segment: the text pen left by the previous one would otherwise outline
        // this polygon.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(segment.shape, Qt::OddEvenFill);

        if (look == calibbars::StepLook::Done) {
            if (!doneIcon.isNull()) {
                // The pixmap's size is in device pixels, while the painter works in logical ones:
                // 48 pixels at ratio 2 are 24 wide, so the corner lies 12 left of the centre.
                const QSize iconSize = doneIcon.size() / doneIcon.devicePixelRatio();
                const QPoint corner =
                    segment.content.center() - QPoint(iconSize.width() / 2, iconSize.height() / 2);
                painter.drawPixmap(corner, doneIcon);
            }
            continue;
        }
        const bool current = look == calibbars::StepLook::Current;
        painter.setFont(current ? m_currentFont : m_futureFont);
        painter.setPen(current ? m_currentTextColor : m_futureTextColor);
        // at() throws for a missing key, so each segment's key must have an entry in m_stepTexts.
        painter.drawText(segment.content, Qt::AlignCenter, m_stepTexts.at(segment.key));
    }
}
