#pragma once

#include <QPushButton>

// A push button with a text and a picture as its icon, shown at the
// picture's own size, in the normal look (type 1 of NlVolatileButton).
class NlImageTextButton : public QPushButton
{
    Q_OBJECT

public:
    NlImageTextButton(const QString& text, const QString& imagePath, QWidget* parent = nullptr);

    // As NlVolatileButton::setButtonType, with the same four sheets.
    void setButtonType(int type);
};
