#include "CalibConnectSetRules.h"

#include "CalibSharedTables.h"
#include "UtilNumber.h"

namespace calibmode {

namespace {

// Answer of util::compareVersion when the two versions cannot be compared.
constexpr int kNotComparable = 255;

bool isCompanionCamera(int deviceType)
{
    return deviceType == CalibSharedTables::kCompanionNearType || deviceType == CalibSharedTables::kCompanionFarType;
}

} // namespace

int nextProgressValue(int value)
{
    const int step = value < 60 ? 5 : (value < 90 ? 2 : 1);
    const int next = value + step;
    return next > kProgressLimit ? kProgressLimit : next;
}

bool progressFinished(int value)
{
    return value >= kProgressLimit;
}

ExitTip exitTip(int deviceType, bool restartOnExit, const std::string& firmwareVersion)
{
    if (isCompanionCamera(deviceType)) {
        const int c = util::compareVersion(firmwareVersion, kReferenceFirmware, 3);
        // A version that cannot be compared is not known to come back by
        // itself: the user is told to restart rather than left waiting.
        if (c <= 0 || c == kNotComparable) {
            return ExitTip::RestartDevice;
        }
    }
    return restartOnExit ? ExitTip::ReplugAfterWait : ExitTip::Plain;
}

EntryOutcome entryOutcome(int resultType)
{
    switch (resultType) {
    case 0:
        return EntryOutcome::Entered;
    case 2:
        return EntryOutcome::NotSupported;
    case 4:
        return EntryOutcome::Stopped;
    default:
        return EntryOutcome::CameraSettingFailed;
    }
}

} // namespace calibmode
