/*
 * Answers the push's questions about limits, patterns and devices from its arguments alone,
 * without any state.
 */
#include "ScanPushRules.h"

#include "UtilNumber.h"

namespace scanpush {

namespace {

std::string withoutLeadingV(const std::string& text)
{
    return !text.empty() && (text[0] == 'v' || text[0] == 'V') ? text.substr(1) : text;
}

} // namespace

// Only the result -1, older, fails: v2.6.18.20240101 does not pass 2.6.19.20240904. The minimum
// must come without a leading "v", as it is not stripped there.
bool firmwareAtLeast(const std::string& firmware, const std::string& minimum)
{
    // Four fields: major, minor, patch and date.
    return util::compareVersion(withoutLeadingV(firmware), minimum, 4) != -1;
}

DistanceLimits chooseDistanceLimits(const ScanParamThreshold& entry, bool hasStored, int storedLow, int storedHigh)
{
    DistanceLimits limits{entry.zmin, entry.zmax, false};
    if (!hasStored) {
        return limits;
    }
    // One limit outside drops both: with a range of 200 to 500, stored limits of 250 and 600 give
    // the entry's defaults.
    if (storedLow < entry.zminRange || storedHigh > entry.zmaxRange) {
        limits.fellBack = true;
        return limits;
    }
    limits.low = storedLow;
    limits.high = storedHigh;
    return limits;
}

bool isLaserLinePattern(int pattern)
{
    return pattern == 1 || pattern == 3;
}

bool isLinePattern(int pattern)
{
    return pattern >= 1 && pattern <= 3;
}

bool supportsLightFlash(int deviceType, int deviceSubType, const std::string& firmware)
{
    return deviceType == kKev3Plus || (deviceType == kCompanionFamily && firmwareAtLeast(firmware, kCompanionFlashFirmware)) ||
           deviceSubType == kTosk2SubType;
}

int lightFlashTimeMs(int deviceType, const std::string& firmware)
{
    switch (deviceType) {
    case kTosk2: return 5000;
    // Needs a newer firmware than the flash itself: a companion on 2.6.20 takes the flash but gets
    // 5000 ms.
    case kCompanionFamily: return firmwareAtLeast(firmware, kCompanionNearFarFirmware) ? 2000 : 5000;
    case kKev3Plus: return 1000;
    default: return 0;
    }
}

bool takesRaisedGrayFactor(int deviceType, const std::string& firmware)
{
    return deviceType == kKev3 || deviceType == kKev3Plus ||
           (deviceType == kCompanionFamily && firmwareAtLeast(firmware, kCompanionFlashFirmware));
}

int otherFringePattern(int accuracy, int alignment)
{
    // High speed goes before the alignment, which then has no effect.
    if (accuracy == kHighSpeed) {
        return 6;
    }
    return alignment == kFeatureAlignment ? 3 : 1;
}

} // namespace scanpush
