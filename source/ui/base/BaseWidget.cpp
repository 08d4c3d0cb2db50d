/*
 * Has the style draw PE_Widget, because Qt does not paint style-sheet backgrounds for QWidget
 * subclasses by itself.
 */
#include "BaseWidget.h"

#include <QPainter>
#include <QStyleOption>

BaseWidget::BaseWidget(QWidget* parent)
    : QWidget(parent)
{
}

void BaseWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
