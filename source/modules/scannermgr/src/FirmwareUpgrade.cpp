/*
 * Chooses the upgrade method for a scanner and drives one firmware transfer at a time through the
 * camera library. upgradeCamera obtains a library handle, getUpgradeProgress polls it and releases
 * it once the transfer has ended either way, and the destructor releases one that is still open.
 * The handle and the failure flag together are the whole state; choosing a method and the recovery
 * calls touch neither.
 */
#include "FirmwareUpgrade.h"

#include "IScannerMgr.h"
#include "ScannerMgrResult.h"

#include "DepthCamera.h"
#include "UtilModel.h"
#include "UtilNumber.h"

#include <cctype>

namespace nl {

namespace {

// 32 hexadecimal digits.
bool isMd5Text(const std::string& text)
{
    // Only the form is checked here; comparing the sum with the package is left to the library.
    if (text.size() != 32) {
        return false;
    }
    for (const char c : text) {
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // can hold.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

IFirmwareUpgrade::~IFirmwareUpgrade() = default;

std::shared_ptr<IFirmwareUpgrade> createFirmwareUpgrade()
{
    return std::make_shared<FirmwareUpgrade>();
}

FirmwareUpgrade::~FirmwareUpgrade()
{
    // A transfer still running is abandoned; the device keeps its firmware.
    if (m_handle) {
        kx::releaseUpgradeCamera(m_handle);
        m_handle = nullptr;
    }
}

// Reverses DeviceMgr::toScannerInfo, which keeps the device's address in uniqueId.
kx::CameraInfo FirmwareUpgrade::toCameraInfo(const ScannerInfo& info)
{
    return kx::makeCameraInfo("", ScannerInfo::text(info.serial), ScannerInfo::text(info.uniqueId),
                              ScannerInfo::text(info.firmware), ScannerInfo::text(info.algo));
}

std::int32_t FirmwareUpgrade::getUpgradeMethod(const std::string& serial, const std::string& firmware,
                                               std::int32_t& method)
{
    // Set before any check, so each failing return leaves kNoMethod in method.
    method = kNoMethod;
    if (serial.empty()) {
        return ScannerMgrResult::UpgradeEmptySerial;
    }
    if (firmware.empty()) {
        return ScannerMgrResult::UpgradeBadFirmware;
    }
    switch (util::modelIndexFromSerial(serial)) {
    case 0:
        method = 0;
        break;
    case 1: {
        // Model index 1 is the one case where the firmware decides. A result other than -1, 0 or 1
        // means the text could not be compared.
        const int order = util::compareVersion(firmware, kMethodOneFirmware, 3);
        if (order == 0 || order == 1) {
            method = 1;
        } else if (order == -1) {
            method = 0;
        } else {
            return ScannerMgrResult::UpgradeBadFirmware;
        }
        break;
    }
    case 2:
    case 14:
        method = 1;
        break;
    case 3:
    case 15:
    case 16:
    case 19:
    case 21:
    case 22:
    case 23:
        method = 2;
        break;
    // Any index not listed, 4 for example, has no method.
    default:
        return ScannerMgrResult::NotAccepted;
    }
    return ScannerMgrResult::Ok;
}

std::int32_t FirmwareUpgrade::upgradeCamera(std::shared_ptr<IScannerMgr> scanner, const ScannerInfo& info,
                                            const std::string& programFolder, const std::string& packagePath,
                                            const std::string& packageMd5)
{
    if (!scanner) {
        return ScannerMgrResult::NoObject;
    }
    // Only a package the caller verified goes to the device: it names its
    // MD5, which the library checks before the transfer.
    if (packagePath.empty() || !isMd5Text(packageMd5)) {
        return ScannerMgrResult::LibraryFailed;
    }
    // Reached only after the argument checks, so a call refused by them leaves an earlier transfer
    // running and its progress readable.
    if (m_handle) {
        kx::releaseUpgradeCamera(m_handle);  // an earlier transfer nobody polled to its end
        m_handle = nullptr;
    }
    m_failed = false;
    m_handle = kx::upgradeCameraPro(scanner->getCameraHandle(), toCameraInfo(info), programFolder.c_str(),
                                    packagePath.c_str(), packageMd5.c_str());
    // Without a handle getUpgradeProgress gives 0, so only this result tells the caller that
    // nothing started.
    return m_handle ? ScannerMgrResult::Ok : ScannerMgrResult::LibraryFailed;
}

std::int32_t FirmwareUpgrade::getUpgradeProgress()
{
    if (m_failed) {
        return kProgressFailed;
    }
    if (!m_handle) {
        return 0;
    }
    // Examples: 99 is returned and the handle stays; 100 is returned and the handle is released,
    // so the next call gives 0; 255 or -1 becomes kProgressFailed, which later calls repeat.
    std::int32_t progress = kx::getUpgradeCameraProgress(m_handle);
    if (progress < 0 || progress > 100) {
        // The transfer failed (the library answers 255): it ends here.
        progress = kProgressFailed;
        m_failed = true;
    }
    // Covers success and failure alike, because kProgressFailed (255) is also at least 100. A
    // failure value below 100 would leave the handle open.
    if (progress >= 100) {
        kx::releaseUpgradeCamera(m_handle);
        m_handle = nullptr;
    }
    return progress;
}

bool FirmwareUpgrade::enterRecoveryMode(const std::string& serial, const std::string& programFolder)
{
    return kx::enterRecoveryMode(serial.c_str(), programFolder.c_str());
}

bool FirmwareUpgrade::leaveRecoveryMode(const ScannerInfo& info, const std::string& programFolder)
{
    return kx::leaveRecoveryMode(toCameraInfo(info), programFolder.c_str());
}

} // namespace nl
