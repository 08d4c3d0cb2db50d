#pragma once

#include <QString>

namespace scanpanel {

// The dark look of the scan panel and of the compact scan strip beside it:
// style rules for their object names and the properties "type", "choose"
// and "connectMode". The application adds them to its style sheet.
QString styleSheetFragment();

} // namespace scanpanel
