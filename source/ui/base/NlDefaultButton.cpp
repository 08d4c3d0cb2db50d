/*
 * Forwards three constructor forms to the matching QPushButton constructors and adds no state or
 * behaviour of its own.
 */
#include "NlDefaultButton.h"

NlDefaultButton::NlDefaultButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
}

NlDefaultButton::NlDefaultButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

NlDefaultButton::NlDefaultButton(QWidget* parent)
    : QPushButton(parent)
{
}
