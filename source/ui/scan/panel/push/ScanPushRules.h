#pragma once

#include "ScanParamThreshold.h"

#include <string>

// Rules of the settings push that need no device: the distance limits, the
// firmware gates and the light and gray-factor choices by device.
namespace scanpush {

// Device types (NaloScanGlobal::deviceTypeFromSerial) the push tells apart.
constexpr int kOwnScanner = 0x200000;
constexpr int kCompanionFamily = 0xE0000;
constexpr int kKev3 = 0x90000;
constexpr int kKev3Plus = 0x100000;
constexpr int kTosk2 = 0xD0000;
constexpr int kTosk2SubType = 0xD0002;

// Ids of the settings: alignment 0 feature, 1 marker, 2 framework points;
// accuracy 2 is high speed; pattern 4 the automatic turntable.
constexpr int kFeatureAlignment = 0;
constexpr int kFrameworkAlignment = 2;
constexpr int kHighSpeed = 2;
constexpr int kTurntablePattern = 4;

// Firmware gates.
constexpr const char* kOwnFlashFirmware = "2.1.81.20250303";
constexpr const char* kCompanionFlashFirmware = "2.6.19.20240904";
constexpr const char* kCompanionNearFarFirmware = "2.6.32.20241014";

// True when firmware is the same as or newer than minimum, and also when
// the two cannot be compared (an empty or differently shaped text). A
// leading "v" of firmware is ignored.
bool firmwareAtLeast(const std::string& firmware, const std::string& minimum);

// The near and far limits a push uses: the scene's stored limits when a
// project gives them and both lie inside the entry's allowed range, else
// the entry's defaults.
struct DistanceLimits
{
    int low = 0;
    int high = 0;
    bool fellBack = false;  // stored limits given but outside the range
};
DistanceLimits chooseDistanceLimits(const ScanParamThreshold& entry, bool hasStored, int storedLow, int storedHigh);

// Patterns 1 and 3 (the line patterns with a laser) on the own scanner.
bool isLaserLinePattern(int pattern);
// Patterns 1 to 3.
bool isLinePattern(int pattern);

// Whether a scanner other than the own one takes the light flash, and its
// flash time (ms).
bool supportsLightFlash(int deviceType, int deviceSubType, const std::string& firmware);
int lightFlashTimeMs(int deviceType, const std::string& firmware);
// Gray factor after marker or framework alignment on such a scanner.
bool takesRaisedGrayFactor(int deviceType, const std::string& firmware);

// The fringe pattern (2, 9) of a scanner other than the own one.
int otherFringePattern(int accuracy, int alignment);

} // namespace scanpush
