/*
 * Builds a button around a picture and takes its style sheets from NlVolatileButton, so changes
 * there show here too.
 */
#include "NlImageTextButton.h"

#include "NlBaseResources.h"
#include "NlVolatileButton.h"

#include <QPixmap>

NlImageTextButton::NlImageTextButton(const QString& text, const QString& imagePath, QWidget* parent)
    : QPushButton(parent)
{
    nlInitBaseResources();
    setText(text);
    const QPixmap picture(imagePath);
    setIcon(QIcon(picture));
    // Without this a large picture would be scaled down to the style's default icon size.
    setIconSize(picture.rect().size());
    setButtonType(1);
}

void NlImageTextButton::setButtonType(int type)
{
    setStyleSheet(NlVolatileButton::typeStyleSheet(type));
}
