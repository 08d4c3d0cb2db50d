// Precompiled for the targets that link Qt's widget module (see
// naloscan_precompile in cmake/NaloScanTargets.cmake): parsing Qt's headers
// took about a quarter of such a translation unit's compile time. Only
// headers from outside the project belong here, never logic.
#pragma once

#include <QtWidgets/QtWidgets>
