#pragma once

#include <QString>

class QWidget;

namespace scanpanel {

// The dark look of the scan panel and of the compact scan strip beside it:
// style rules for their object names and the properties "type", "choose"
// and "connectMode". The application adds them to its style sheet.
QString styleSheetFragment();

// Applies the style sheet again after a property the rules select on
// ("type", "choose", "connectMode") changed.
void repolish(QWidget* widget);

} // namespace scanpanel
