#include "NlVolatileButton.h"

namespace {

const char* const kAccentSheet =
    "QPushButton{color: #FFFFFF; font-size: 14px; border: none; border-radius: 4px;"
    " background-color: #FF5557; padding-left: 16px; padding-right: 16px; min-width: 56px; height: 36px;}"
    "QPushButton:hover{background-color: #FF383A;}"
    "QPushButton:pressed{background-color: #ED2325;}"
    "QPushButton:disabled{color: #666666; background-color: #3A3A3A;}";

const char* const kNormalSheet =
    "QPushButton{color: #FFFFFF; font-size: 14px; border: 1px solid #858585; border-radius: 4px;"
    " background-color: transparent; padding-left: 16px; padding-right: 16px; min-width: 56px; min-height: 34px;}"
    "QPushButton:hover{border: 1px solid #FFFFFF;}"
    "QPushButton:pressed{border: 1px solid #FFFFFF;}"
    "QPushButton:disabled{color: #666666; border: 1px solid #666666;}";

const char* const kAccentCompactSheet =
    "QPushButton{color: #FFFFFF; font-size: 14px; border: none; border-radius: 4px;"
    " background-color: #FF5557; padding: 0px 10px;}"
    "QPushButton:hover{background-color: #FF383A;}"
    "QPushButton:pressed{background-color: #ED2325;}"
    "QPushButton:disabled{color: #858585; background-color: #5c5c5c;}";

const char* const kNormalCompactSheet =
    "QPushButton{color: #FFFFFF; font-size: 14px; border: 1px solid #858585; border-radius: 4px;"
    " background-color: #3A3A3A; padding: 0px 10px;}"
    "QPushButton:hover{border: 1px solid #FFFFFF;}"
    "QPushButton:pressed{border: 1px solid #FFFFFF;}"
    "QPushButton:disabled{color: #666666; border: 1px solid #666666;}";

} // namespace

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
    switch (type) {
    case 1:
        return QString::fromLatin1(kNormalSheet);
    case 2:
        return QString::fromLatin1(kAccentCompactSheet);
    case 3:
        return QString::fromLatin1(kNormalCompactSheet);
    default:
        return QString::fromLatin1(kAccentSheet);
    }
}
