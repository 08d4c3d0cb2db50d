#pragma once

#include <QString>

namespace calibwidgets {

// The style rules of the calibration widgets, to be applied on the window
// that holds them.
QString styleSheet();

// Registers the widgets' resources (the style rules); safe to call often.
void ensureResources();

// The text of a resource file (a style sheet of the calibration window);
// empty when it cannot be read. The resource must be registered.
QString resourceText(const QString& path);

} // namespace calibwidgets
