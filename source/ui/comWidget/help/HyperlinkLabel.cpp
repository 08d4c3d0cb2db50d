/*
 * Swaps two style sheets as the mouse enters and leaves a label and turns a left release into a
 * signal, both only while the clickable flag is set.
 */
#include "HyperlinkLabel.h"

#include <QMouseEvent>

namespace {
const char* const kNormalStyle =
    "QLabel{border:null; background-color: transparent; color: #FFFFFF; font-size:14px; font-weight: 400;}";
const char* const kHoverStyle =
    "QLabel{border:null;background-color: transparent; color: #CCCCCC; font-size:14px; font-weight: 400;}";
} // namespace

HyperlinkLabel::HyperlinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(QLatin1String(kNormalStyle));
}

void HyperlinkLabel::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HyperlinkLabel::enterEvent(QEvent* event)
{
    if (m_clickable) {
        setStyleSheet(QLatin1String(kHoverStyle));
    }
    QLabel::enterEvent(event);
}

void HyperlinkLabel::leaveEvent(QEvent* event)
{
    if (m_clickable) {
        setStyleSheet(QLatin1String(kNormalStyle));
    }
    QLabel::leaveEvent(event);
}

// The base handler is not called, so the release stays accepted and does not travel on to the
// parent widget.
void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_clickable && event->button() == Qt::LeftButton) {
        emit clicked();
    }
}
