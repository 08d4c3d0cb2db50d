#pragma once

#include <QString>

class QApplication;

// The application's look: the dark style sheet ":/naloscan5/res/skin/black.qss"
// with its pictures, and the font families the sheet and the painted texts
// name.
namespace NlSkin {

// Resource path of the application style sheet.
inline constexpr const char* kStyleSheetPath = ":/naloscan5/res/skin/black.qss";
// The families the kit asks for and the installed family that draws them.
inline constexpr const char* kFamily = "Source Han Sans CN";
inline constexpr const char* kMediumFamily = "Source Han Sans CN Medium";
inline constexpr const char* kInstalledFamily = "Noto Sans CJK SC";

// The style sheet's text: its bytes up to the first zero byte, decoded as
// Latin-1. Empty when the resource cannot be read.
QString styleSheetText();

// Maps both kit families to the installed CJK family. Painted text and the
// style sheet's font-family rules both go through the substitution. No font
// file is copied or registered.
void installFontSubstitutes();

// Registers the kit's resources, maps the fonts and applies the style sheet
// to the application. Returns the applied text for the caller to keep
// (NaloUtil::setAppStyleSheet).
QString apply(QApplication& app);

} // namespace NlSkin
