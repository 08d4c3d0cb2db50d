#pragma once

#include "IFirmwareUpgrade.h"

#include "CameraInfo.h"

#include <cstdint>
#include <string>

namespace nl {

// Firmware transfer over the camera library's upgrade functions
// (IFirmwareUpgrade.h).
class FirmwareUpgrade : public IFirmwareUpgrade
{
public:
    // Model index 1: firmware of this version or newer takes method 1.
    static constexpr const char* kMethodOneFirmware = "v2.7.42.20220901";

    FirmwareUpgrade() = default;
    ~FirmwareUpgrade() override;

    FirmwareUpgrade(const FirmwareUpgrade&) = delete;
    FirmwareUpgrade& operator=(const FirmwareUpgrade&) = delete;

    std::int32_t getUpgradeMethod(const std::string& serial, const std::string& firmware,
                                  std::int32_t& method) override;
    std::int32_t upgradeCamera(std::shared_ptr<IScannerMgr> scanner, const ScannerInfo& info,
                               const std::string& programFolder, const std::string& packagePath,
                               const std::string& packageMd5) override;
    std::int32_t getUpgradeProgress() override;
    bool enterRecoveryMode(const std::string& serial, const std::string& programFolder) override;
    bool leaveRecoveryMode(const ScannerInfo& info, const std::string& programFolder) override;

    // The library's device information for a device record: no name, the
    // serial number, the address, the firmware and algorithm versions.
    static kx::CameraInfo toCameraInfo(const ScannerInfo& info);

private:
    void* m_handle = nullptr;
    bool m_failed = false;
};

} // namespace nl
