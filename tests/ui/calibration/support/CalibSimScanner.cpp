/*
 * Writes a device description, adds it to the simulator, then gives the application a fresh camera
 * manager and waits up to 10 s for index 0 to report the serial. A refused device returns before
 * camera is touched, so the caller's old manager stays.
 */
#include "CalibSimScanner.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "KxError.h"
#include "KxSim.h"

#include "SimDeviceText.h"
#include "TestSupport.h"

namespace calibtest {

std::string companionCameraChange(int switchMs)
{
    // Starts with a comma because it is appended to other members: 50 gives , "nearCamera":
    // {"range": [100, 600], "switchMs": 50}.
    return ", \"nearCamera\": {\"range\": [100, 600], \"switchMs\": " + std::to_string(switchMs) + "}";
}

::testing::AssertionResult connectSimScanner(std::unique_ptr<CameraManager>& camera, const std::string& deviceDir,
                                             const std::string& serial, const std::string& extra,
                                             const std::string& address)
{
    nltest::SimDeviceText device;
    device.serial = serial;
    device.key = kSimKey;
    device.address = address;
    device.extra = extra;
    if (kx::sim::addDevice(device.text(), deviceDir, true) != kx::ErrorCode::Ok) {
        return ::testing::AssertionFailure() << "the simulated scanner " << serial << " was not added";
    }
    camera = std::make_unique<CameraManager>();
    appctx::Managers managers;
    // A raw pointer: the caller's camera keeps ownership and must outlive its use by the
    // application.
    managers.camera = camera.get();
    appctx::setManagers(managers);
    if (!nltest::waitUntil([&] { return camera->getConnectedSerial(0) == serial; }, 10000)) {
        return ::testing::AssertionFailure() << "the simulated scanner " << serial << " did not connect";
    }
    return ::testing::AssertionSuccess();
}

} // namespace calibtest
