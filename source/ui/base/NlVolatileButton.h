#pragma once

#include <QPushButton>

// A push button whose look is one of four typed style sheets and can be
// switched at any time (detect-and-apply pages swap the looks of a pair):
//   0 accent, 1 normal, 2 accent compact, 3 normal compact.
class NlVolatileButton : public QPushButton
{
    Q_OBJECT

public:
    NlVolatileButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    NlVolatileButton(const QString& text, QWidget* parent = nullptr);
    explicit NlVolatileButton(QWidget* parent = nullptr);

    // Replaces the button's whole style sheet by the sheet of the type;
    // 1, 2 and 3 select their own sheets, every other value type 0.
    void setButtonType(int type);

    // The sheet that setButtonType applies for the type (shared with
    // NlImageTextButton).
    static QString typeStyleSheet(int type);
};
