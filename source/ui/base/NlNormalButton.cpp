/*
 * Passes its arguments to QPushButton unchanged; renaming the class would detach it from its style
 * sheet rule.
 */
#include "NlNormalButton.h"

NlNormalButton::NlNormalButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
}

NlNormalButton::NlNormalButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

NlNormalButton::NlNormalButton(QWidget* parent)
    : QPushButton(parent)
{
}
