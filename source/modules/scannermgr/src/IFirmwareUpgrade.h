#pragma once

#include "ScannerInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace nl {

class IScannerMgr;

// Firmware transfer to a scanner in recovery mode, over the camera
// library's upgrade functions. Results are module codes (0 success; 0x3020000
// empty scanner handle, 0x3020018 no method for the model, 0x3020019 empty
// serial, 0x302001A empty or incomparable firmware text, 0x302ffff the
// transfer did not start). The class keeps no lock: one thread drives it.
class IFirmwareUpgrade
{
public:
    // getUpgradeProgress after a failed transfer.
    static constexpr std::int32_t kProgressFailed = 255;
    // Method out of getUpgradeMethod when none was chosen.
    static constexpr std::int32_t kNoMethod = 3;

    virtual ~IFirmwareUpgrade();

    // Upgrade method (0, 1 or 2) for the scanner's model and firmware: a
    // rule of its arguments alone, safe to ask from any thread, also while
    // another thread drives a transfer.
    virtual std::int32_t getUpgradeMethod(const std::string& serial, const std::string& firmware,
                                          std::int32_t& method) = 0;
    // Starts the transfer of the package at packagePath to the device that
    // info names. packageMd5 is the package's MD5 (32 hexadecimal digits)
    // that the caller verified after download; the library checks the
    // package against it and refuses a mismatch (0x302ffff), as it refuses an
    // unreadable package, one that does not fit the model, or a device that
    // is not there. programFolder is handed to the library as it is.
    virtual std::int32_t upgradeCamera(std::shared_ptr<IScannerMgr> scanner, const ScannerInfo& info,
                                       const std::string& programFolder, const std::string& packagePath,
                                       const std::string& packageMd5) = 0;
    // Percent of the transfer running: 0 without one; 100 once the device
    // took the firmware (the transfer then ends: later calls give 0 again);
    // kProgressFailed when it failed (the transfer ends, and every later call
    // gives kProgressFailed until the next upgradeCamera). A poll that waits
    // for 100 or more always ends.
    virtual std::int32_t getUpgradeProgress() = 0;
    // The library's recovery-mode functions, results passed through.
    virtual bool enterRecoveryMode(const std::string& serial, const std::string& programFolder) = 0;
    virtual bool leaveRecoveryMode(const ScannerInfo& info, const std::string& programFolder) = 0;
};

// A new firmware upgrade with no transfer.
std::shared_ptr<IFirmwareUpgrade> createFirmwareUpgrade();

} // namespace nl
