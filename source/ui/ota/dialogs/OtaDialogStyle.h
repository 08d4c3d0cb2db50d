#pragma once

#include <QString>

// The style rules of the firmware dialogs and the device progress bar, with
// the pictures they name; each of those widgets sets them on itself.
namespace otadialogs {
QString styleSheet();
} // namespace otadialogs
