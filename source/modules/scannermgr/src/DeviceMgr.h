#pragma once

#include "IDeviceMgr.h"

#include "CameraInfo.h"
#include "ISystem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nl {

class Logger;

// Device discovery over the camera library's system object, and the relays
// of its notifications.
class DeviceMgr : public IDeviceMgr
{
public:
    DeviceMgr();
    ~DeviceMgr() override;

    DeviceMgr(const DeviceMgr&) = delete;
    DeviceMgr& operator=(const DeviceMgr&) = delete;

    std::int32_t queryDevices(std::vector<ScannerInfo>& devices) override;
    std::int32_t getLibraryVersion(std::string& version) override;
    std::int32_t rescanDevices() override;
    std::int32_t setOnlineCallback(OnlineCallback callback, void* user) override;
    std::int32_t setOfflineCallback(OfflineCallback callback, void* user) override;

    // The devices the last query listed (refreshed by notifications).
    std::vector<ScannerInfo> deviceList() const;

    // True for a dotted IPv4 text (blanks around it allowed): four groups of
    // decimal digits, each 0-255 without a leading zero.
    static bool isValidAddress(const std::string& text);
    // The record of a library device: 0, or DeviceInfoFailed (record still
    // filled, name empty) when the serial number gives no model name.
    static std::int32_t toScannerInfo(const kx::CameraInfo& camera, ScannerInfo& info);

private:
    static void relayOnline(const std::vector<kx::CameraInfo>& arrived, const std::vector<kx::CameraInfo>& left,
                            void* self);
    static void relayOffline(const char* text, std::int32_t length, void* self);
    void handleOnline(const std::vector<kx::CameraInfo>& arrived, const std::vector<kx::CameraInfo>& left);
    void handleOffline(const std::string& message);
    // Waits the relay time; false when the manager is closing meanwhile.
    bool waitRelay();
    // Converts a list; false when a serial gives no model name.
    bool convert(const std::vector<kx::CameraInfo>& devices, std::vector<ScannerInfo>& out, bool logArrivals);

    std::shared_ptr<kx::ISystem> m_system;
    std::shared_ptr<Logger> m_logger;

    mutable std::mutex m_mutex;  // guards the handlers, the user pointer and the device list
    OnlineCallback m_onlineCallback = nullptr;
    OfflineCallback m_offlineCallback = nullptr;
    void* m_user = nullptr;
    std::vector<ScannerInfo> m_deviceList;
    bool m_firstNotification = true;

    std::mutex m_closeMutex;
    std::condition_variable m_closeCondition;
    std::atomic<bool> m_closing{false};
};

} // namespace nl
