#pragma once

#include <QString>

// The look of the scanner settings and gyro calibration dialogs: their
// images and style sheets, which come with this module's resources.
namespace devicesettinglook {

// Registers the module's resources (once).
void ensureResources();
// The rules of the settings dialog (dark) and of the gyro window (white).
QString deviceSettingStyleSheet();
QString gyroStyleSheet();

} // namespace devicesettinglook
