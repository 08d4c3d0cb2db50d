/*
 * Adds nothing to QPushButton but a class name of its own, which the style sheet needs for
 * matching.
 */
#include "NlNormalFixedButton.h"

NlNormalFixedButton::NlNormalFixedButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
}

NlNormalFixedButton::NlNormalFixedButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

NlNormalFixedButton::NlNormalFixedButton(QWidget* parent)
    : QPushButton(parent)
{
}
