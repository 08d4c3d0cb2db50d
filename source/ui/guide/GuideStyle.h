#pragma once

#include <QString>

// The look of the feedback form and the rating prompt: rules by object name
// over the application's dark sheet, with the pictures they use.
namespace guidestyle {

QString styleSheet();

} // namespace guidestyle
