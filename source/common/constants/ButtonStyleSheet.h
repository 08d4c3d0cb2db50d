#pragma once

class QString;

// The style sheets of the typed push buttons (NlVolatileButton::setButtonType,
// NlImageTextButton):
//   0  filled red, large      1  outlined on transparent, large
//   2  filled red, compact    3  outlined on dark grey, compact
// Any type other than 1, 2 and 3 gets the sheet of type 0.
const QString& typedButtonStyleSheet(int type);
