/*
 * Forwards the library's free functions to the SimLibrary instance, or to the log for the two log
 * calls. System and camera objects are made anew by each call and hold the library they were
 * given; the tracker pairing is made without it. When there is no instance, each function answers
 * with its own failure value: null, 255 or false.
 */
#include "DepthCamera.h"

#include "KxLog.h"
#include "SimCamera.h"
#include "SimLibrary.h"
#include "SimSystem.h"
#include "SimTrackerScanner.h"

namespace kx {

IFrame::~IFrame() = default;
ICamera::~ICamera() = default;
ISystem::~ISystem() = default;

std::shared_ptr<ISystem> getSystemPtr()
{
    std::shared_ptr<detail::SimLibrary> library = detail::SimLibrary::instance();
    if (!library) {
        return nullptr;
    }
    return std::make_shared<detail::SimSystem>(std::move(library));
}

std::shared_ptr<ICamera> getCameraPtr()
{
    std::shared_ptr<detail::SimLibrary> library = detail::SimLibrary::instance();
    if (!library) {
        return nullptr;
    }
    return std::make_shared<detail::SimCamera>(std::move(library));
}

std::shared_ptr<ITrackerScanner> getTrackerScannerPtr()
{
    return std::make_shared<detail::SimTrackerScanner>();
}

std::int32_t setSdkConfigData(const char* text)
{
    if (!text) {
        return ErrorCode::InvalidArgument;
    }
    // A static call: handing over the settings does not ask for the instance here, so it can come
    // before the library is started.
    return detail::SimLibrary::applySdkConfig(text);
}

std::int32_t setLogSavePath(const char* path)
{
    if (!path) {
        return ErrorCode::InvalidArgument;
    }
    detail::setLogFile(path);
    return ErrorCode::Ok;
}

std::int32_t enableLoging(bool enable)
{
    detail::setLogEnabled(enable);
    return ErrorCode::Ok;
}

void* upgradeCameraPro(std::shared_ptr<ICamera> /*camera*/, CameraInfo info, const char* /*programFolder*/,
                       const char* packagePath, const char* packageMd5)
{
    const std::shared_ptr<detail::SimLibrary> library = detail::SimLibrary::instance();
    // The device is found through info alone; only the two texts handed on as pointers need the
    // null test.
    if (!library || !packagePath || !packageMd5) {
        return nullptr;
    }
    return library->startUpgrade(info, packagePath, packageMd5);
}

std::int32_t getUpgradeCameraProgress(void* handle)
{
    const std::shared_ptr<detail::SimLibrary> library = detail::SimLibrary::instance();
    // Without a library the answer is the one for a failed transfer, so a caller polling for 100
    // or 255 still comes to an end.
    return library ? library->upgradeProgress(handle) : 255;
}

void releaseUpgradeCamera(void* handle)
{
    if (const std::shared_ptr<detail::SimLibrary> library = detail::SimLibrary::instance()) {
        library->releaseUpgrade(handle);
    }
}

bool enterRecoveryMode(const char* serialNumber, const char* /*programFolder*/)
{
    const std::shared_ptr<detail::SimLibrary> library = detail::SimLibrary::instance();
    // The order matters: the serial is tested for null before it is passed on.
    return library && serialNumber && library->enterRecovery(serialNumber);
}

bool leaveRecoveryMode(CameraInfo info, const char* /*programFolder*/)
{
    const std::shared_ptr<detail::SimLibrary> library = detail::SimLibrary::instance();
    // infoText bounds the serial at 32 bytes even when the caller left no zero in the field.
    return library && library->leaveRecovery(infoText(info.serialNumber));
}

} // namespace kx
