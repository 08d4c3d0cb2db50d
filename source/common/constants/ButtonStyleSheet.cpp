/*
 * Holds four fixed style sheets for push buttons and picks one by type number. Each sheet sits in
 * a function-local static, built on first use and kept until the program ends, so the selector can
 * hand out references instead of copies.
 */
#include "ButtonStyleSheet.h"

#include <QString>

namespace {

const QString& filledLarge()
{
    // A pressed button is normally hovered too, and between equally specific rules the later one
    // wins, so pressed must stay after hover.
    static const QString sheet = QStringLiteral(
        "QPushButton{color:#FFFFFF; font-size:14px; border-radius: 4px; background: #FF5557; "
        "padding-left: 16px; padding-right: 16px; min-width: 56px; height: 36px;}"
        "QPushButton:hover{background: #FF383A;}"
        "QPushButton:pressed{background: #ED2325;}"
        "QPushButton:disabled{color:#666666; background: #3A3A3A;}");
    return sheet;
}

const QString& outlinedLarge()
{
    // The minimum height excludes the border: 34px plus 1px above and below gives the 36px of the
    // filled large sheet.
    static const QString sheet = QStringLiteral(
        "QPushButton{color:#FFFFFF; font-size:14px; border: 1px solid #858585; border-radius: 4px; "
        "background-color: transparent; padding-left: 16px; padding-right: 16px; min-width: 56px; "
        "min-height: 34px;}"
        "QPushButton:hover{border: 1px solid #FFFFFF;}"
        "QPushButton:pressed{border: 1px solid #FFFFFF;}"
        "QPushButton:disabled{color:#666666; border: 1px solid #666666;}");
    return sheet;
}

const QString& filledCompact()
{
    // Compact sheets set no height or minimum width, leaving the size to the widget and its
    // layout.
    static const QString sheet = QStringLiteral(
        "QPushButton{color:#FFFFFF; font-size:14px; border-radius: 4px; background: #FF5557; "
        "padding: 0px 10px;}"
        "QPushButton:hover{background: #FF383A;}"
        "QPushButton:pressed{background: #ED2325;}"
        "QPushButton:disabled{color:#858585; background: #5c5c5c;}");
    return sheet;
}

const QString& outlinedCompact()
{
    static const QString sheet = QStringLiteral(
        "QPushButton{color:#FFFFFF; font-size:14px; border: 1px solid #858585; border-radius: 4px; "
        "background-color: #3A3A3A; padding: 0px 10px;}"
        "QPushButton:hover{border: 1px solid #FFFFFF;}"
        "QPushButton:pressed{border: 1px solid #FFFFFF;}"
        "QPushButton:disabled{color:#666666; border: 1px solid #666666;}");
    return sheet;
}

} // namespace

const QString& typedButtonStyleSheet(int type)
{
    switch (type) {
    case 1:
        return outlinedLarge();
    case 2:
        return filledCompact();
    case 3:
        return outlinedCompact();
    // Type 0 and unknown numbers, such as -1 or 7, end here.
    default:
        return filledLarge();
    }
}
