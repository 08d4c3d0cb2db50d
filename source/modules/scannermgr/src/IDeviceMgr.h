#pragma once

#include "ScannerInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nl {

// Devices that came online and those that went offline. Called on the
// camera library's thread.
using OnlineCallback = void (*)(const std::vector<ScannerInfo>& online, const std::vector<ScannerInfo>& offline,
                                void* user);
// A device message (JSON text with "connectMode", "serial", "firmware",
// "algo", "uniqueId" and "msgId"). Called on the camera library's thread.
using OfflineCallback = void (*)(const std::string& message, void* user);

// Device discovery and notifications over the camera library's system object.
class IDeviceMgr
{
public:
    virtual ~IDeviceMgr();

    // Appends the devices online to devices. Waits for a first device up to
    // the query deadline (DeviceTimings) and returns 0 with nothing added
    // when none came. QueryFailed, or DeviceInfoFailed for a serial number
    // without model name (records before it stay).
    virtual std::int32_t queryDevices(std::vector<ScannerInfo>& devices) = 0;
    // The camera library's version text.
    virtual std::int32_t getLibraryVersion(std::string& version) = 0;
    // The camera library looks for devices again.
    virtual std::int32_t rescanDevices() = 0;
    // Registers the handler of device changes and of device messages; null
    // unregisters. The user pointer is one field shared by both. Once the
    // call returns, the previous handler is no longer called.
    // CallbackRefused, handler unchanged, when the library refuses.
    virtual std::int32_t setOnlineCallback(OnlineCallback callback, void* user) = 0;
    virtual std::int32_t setOfflineCallback(OfflineCallback callback, void* user) = 0;
};

// A new device manager over the library's system object.
std::shared_ptr<IDeviceMgr> createDeviceMgr();

} // namespace nl
