#pragma once

#include <QString>

namespace calibwidgets {

// The style rules of the calibration widgets, to be applied on the window
// that holds them.
QString styleSheet();

// Registers the widgets' resources (the style rules); safe to call often.
void ensureResources();

} // namespace calibwidgets
