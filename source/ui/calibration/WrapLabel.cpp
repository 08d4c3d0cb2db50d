/*
 * Holds a word-wrapping label outside any layout and gives it each new size.
 */
#include "WrapLabel.h"

#include <QLabel>
#include <QResizeEvent>

WrapLabel::WrapLabel(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    m_label->setWordWrap(true);
}

void WrapLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_label->resize(event->size());
}
