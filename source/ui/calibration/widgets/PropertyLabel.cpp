/*
 * Forwards both ways of construction to QLabel, with or without a text.
 */
#include "PropertyLabel.h"

PropertyLabel::PropertyLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

PropertyLabel::PropertyLabel(QWidget* parent)
    : QLabel(parent)
{
}
