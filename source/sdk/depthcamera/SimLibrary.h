#pragma once

#include "CameraInfo.h"
#include "ICamera.h"
#include "ISystem.h"
#include "SdkSettings.h"
#include "SimDevice.h"
#include "TaskThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace detail {

class FirmwareTransfer;

// The library's state (internal): the known devices, the registered
// handlers, and the library's own thread, which runs delayed work (device
// restarts) and delivers notifications one after the other.
//
// One instance per process, made by the first instance() call; it lives
// while any system or camera object holds it, and at least until the
// process ends.
class SimLibrary : public std::enable_shared_from_this<SimLibrary>
{
public:
    using Clock = std::chrono::steady_clock;

    static std::shared_ptr<SimLibrary> instance();

    // Settings handed over by kx::setSdkConfigData (before or after start).
    static std::int32_t applySdkConfig(const std::string& text);
    static SdkSettings settings();

    ~SimLibrary();
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    // Devices.
    std::vector<CameraInfo> onlineDevices() const;
    std::shared_ptr<SimDevice> findDevice(const std::string& serial) const;
    std::vector<std::string> knownDevices() const;

    // Handlers.
    std::int32_t setOnlineHandler(OnlineHandler handler, void* user);
    std::int32_t setOfflineHandler(OfflineHandler handler, void* user);

    // Presence changes; each notifies.
    std::int32_t addDevice(const std::string& text, const std::string& baseFolder, bool online);
    std::int32_t plug(const std::string& serial);
    std::int32_t unplug(const std::string& serial);
    std::int32_t remove(const std::string& serial);
    std::int32_t rescan();
    void reset(const std::string& folder);
    // Offline now, online again after the device's restart time.
    void restart(const std::shared_ptr<SimDevice>& device);
    bool enterRecovery(const std::string& serial);
    bool leaveRecovery(const std::string& serial);

    // Firmware transfers.
    void* startUpgrade(const CameraInfo& info, const std::string& packagePath, const std::string& packageMd5);
    std::int32_t upgradeProgress(void* handle);
    void releaseUpgrade(void* handle);
    // Running transfers to the device fail at once (it was unplugged).
    void stopTransfersTo(const std::shared_ptr<SimDevice>& device);

    // Runs task on the library's thread after delayMs. Queued tasks hold the
    // library, so it may end on its own thread once the last one ran.
    void schedule(int delayMs, std::function<void()> task);
    // Drops every task not yet run (the process ends).
    void dropTasks();

private:
    explicit SimLibrary(const SdkSettings& settings);

    void loadFolder(const std::string& folder, bool simulation);
    std::shared_ptr<SimDevice> makeDevice(const std::string& text, const std::string& baseFolder, bool fromFolder,
                                          std::string& why) const;
    void addLocked(const std::shared_ptr<SimDevice>& device);
    // Presence changes that notify (m_mutex not held).
    void bringOnline(const std::shared_ptr<SimDevice>& device);
    void takeOffline(const std::shared_ptr<SimDevice>& device, SimDevice::Presence to);
    void announceRecovery(const std::shared_ptr<SimDevice>& device);
    // Queues a notification for the handler registered now.
    void notifyChange(std::vector<CameraInfo> arrived, std::vector<CameraInfo> left);
    void notifyMessage(const std::shared_ptr<SimDevice>& device, const std::string& messageId);
    bool onLibraryThread() const;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SimDevice>> m_devices;
    std::string m_folder;
    std::uint64_t m_resetCount = 0;
    std::uint64_t m_onlineGeneration = 0;
    std::uint64_t m_offlineGeneration = 0;
    OnlineHandler m_onlineHandler = nullptr;
    void* m_onlineUser = nullptr;
    OfflineHandler m_offlineHandler = nullptr;
    void* m_offlineUser = nullptr;
    std::map<void*, std::shared_ptr<FirmwareTransfer>> m_transfers;

    std::mutex m_callMutex;  // held while a handler runs
    TaskThread m_tasks;      // last member: its thread ends before the rest goes
};

} // namespace detail
} // namespace kx
