/*
 * Gives a push button a look chosen by type number; all constructors start with type 0.
 */
#include "NlVolatileButton.h"

#include "ButtonStyleSheet.h"

NlVolatileButton::NlVolatileButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
    setButtonType(0);
}

NlVolatileButton::NlVolatileButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setButtonType(0);
}

NlVolatileButton::NlVolatileButton(QWidget* parent)
    : QPushButton(parent)
{
    setButtonType(0);
}

void NlVolatileButton::setButtonType(int type)
{
    setStyleSheet(typeStyleSheet(type));
}

QString NlVolatileButton::typeStyleSheet(int type)
{
    // Needs no button, so other classes can fetch the same sheet.
    return typedButtonStyleSheet(type);
}
