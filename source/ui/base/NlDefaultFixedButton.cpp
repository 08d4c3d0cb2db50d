/*
 * Forwards three constructor forms to the matching QPushButton constructors; nothing is sized,
 * styled or connected in this code.
 */
#include "NlDefaultFixedButton.h"

NlDefaultFixedButton::NlDefaultFixedButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
}

NlDefaultFixedButton::NlDefaultFixedButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

NlDefaultFixedButton::NlDefaultFixedButton(QWidget* parent)
    : QPushButton(parent)
{
}
