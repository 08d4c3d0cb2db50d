#pragma once

// Scanner models as the calibration sees them: the calibration device type
// (camType) of a serial, the device code of a camType (the name of the
// model's folder of algorithm files and, for most models, of its settings
// file) and the configuration class that serves it.
//
// camType is an int 0..16; 17 means not supported. The model code is the
// three characters of the serial after its first 13.

#include "CalibSettingsFile.h"

#include <string>

namespace nl {

constexpr int kCamTypeUnsupported = 17;
constexpr int kCamTypeTracker = 6;
constexpr int kCamTypeLaser = 16;

// A serial that may name calibration folders: 17 to 32 ASCII letters and
// digits, optionally followed by "/Near" or "/Far" (the two cameras of the
// companion scanner).
bool isValidCalibSerial(const std::string& serial);
// The serial as a log line may show it: printable ASCII, other bytes as '?',
// at most 64 characters.
std::string calibSerialForLog(const std::string& serial);

// camType of a serial. Writes hasRGB (the scanner has a colour camera) for
// every serial it accepts: true, except for the model codes "0A6", "0L1" and
// "3L1" whose 17th character is "0". A serial that is not valid
// (isValidCalibSerial; also any serial of 16 characters or fewer) gives 17,
// leaves hasRGB as it was and is logged as refused; so does a model code of
// no known model, without log.
int camTypeFromSerial(const std::string& serial, bool& hasRGB);

// The device code of a camType 0..16 ("0L1" for 16, "0M1N" for 10); empty
// for any other value.
std::string calibDeviceCode(int camType);

// The configuration class of a camType (CustomCfg for 0, 3, 6 and 17).
CalibModelClass calibModelClassOf(int camType);

// The model word of the settings file: the device code, or for the companion
// scanner's cameras the serial's own model code and the code's last letter
// ("1M2N").
std::string calibModelWord(int camType, const std::string& serial);

// The settings file's name: "NaloCalibration_" (high resolution:
// "NaloCalibration_highReso_") + model word + ".ini".
std::string calibIniFileName(int camType, const std::string& serial, bool highResolution);

} // namespace nl
