#pragma once

#include "CameraInfo.h"

#include <cstdint>
#include <vector>

namespace kx {

// Device notifications. The library calls them on a thread of its own, one
// notification after the other, never while it holds a lock of its own, so a
// handler may call back into the library (and may sleep).
//
// Online handler: the devices that came online and those that went offline
// since the last notification. Registering a handler reports every device
// already online as arrived, so that a program learns of the devices present
// at its start.
using OnlineHandler = void (*)(const std::vector<CameraInfo>& arrived, const std::vector<CameraInfo>& left,
                               void* user);
// Offline handler: device messages. text is a JSON object of length bytes
// (not zero-terminated) with the members "connectMode" ("usb" or "network"),
// "serial", "firmware", "algo", "uniqueId" (the address) and "msgId":
// "offline" when a device went offline, "upgradeAlarm" when a device is
// present in recovery mode (it is then listed nowhere else).
using OfflineHandler = void (*)(const char* text, std::int32_t length, void* user);

// The library's system object (kx::getSystemPtr); one per process.
// Virtual operations in the library's slot order.
class ISystem
{
public:
    virtual ~ISystem();  // slot 0

    // 1: replaces devices by the devices online now (none in recovery mode).
    virtual std::int32_t getDeviceList(std::vector<CameraInfo>& devices) = 0;
    // 2: registers the online handler and its user pointer; null unregisters.
    // Once this returns, the previous handler is no longer called.
    virtual std::int32_t setOnlineHandler(OnlineHandler handler, void* user) = 0;
    // 3: registers the offline (device message) handler; null unregisters.
    // A device waiting in recovery mode announces itself at registration.
    virtual std::int32_t setOfflineHandler(OfflineHandler handler, void* user) = 0;
    // 4: the library's version text, zero-terminated, cut to size.
    virtual std::int32_t getLibraryVersion(char* text, std::int32_t size) = 0;
    // 5: reads the device descriptions again: devices whose description
    // appeared come online, devices whose description is gone go offline.
    virtual std::int32_t rescanDevices() = 0;
};

} // namespace kx
