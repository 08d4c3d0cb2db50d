/*
 * Emits sigClicked on mouse release, before QLabel handles the event.
 */
#include "ClickLabel.h"

ClickLabel::ClickLabel(QWidget* parent)
    : QLabel(parent)
{
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    emit sigClicked();
    QLabel::mouseReleaseEvent(event);
}
