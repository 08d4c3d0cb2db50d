/*
 * Finds cameras through the library's system object, turns its device records into ScannerInfo,
 * and passes its notifications on to two registered callbacks. The library calls the static relays
 * with the manager as context pointer; these hand over to handleOnline and handleOffline, which
 * wait the relay time before they call out. m_mutex is not held during library calls or callbacks,
 * because a handler takes it itself. A second mutex with its condition lets the destructor cut
 * running waits short.
 */
#include "DeviceMgr.h"

#include "DeviceTimings.h"
#include "ScannerMgrResult.h"

#include "DepthCamera.h"
#include "KxError.h"
#include "Logger.h"
#include "UtilModel.h"

#include <arpa/inet.h>
#include <chrono>

namespace nl {

IDeviceMgr::~IDeviceMgr() = default;

std::shared_ptr<IDeviceMgr> createDeviceMgr()
{
    return std::make_shared<DeviceMgr>();
}

DeviceMgr::DeviceMgr()
    : m_system(kx::getSystemPtr())
    , m_logger(Logger::get("DeviceMgr"))
{
}

// The order matters: waits are cut short first, because unregistering blocks until a running
// notification ends. Only then are the callbacks and the system object dropped, when no relay can
// reach this object any more.
DeviceMgr::~DeviceMgr()
{
    // Relays waiting to pass a notification on give up at once.
    {
        // The flag changes under the mutex the waits use, so a waiter that has just tested it
        // cannot miss the wake-up below.
        std::lock_guard<std::mutex> lock(m_closeMutex);
        m_closing.store(true);
    }
    m_closeCondition.notify_all();
    // m_mutex must stay free here: a running handler needs it to finish, and these calls wait for
    // that handler.
    if (m_system) {
        // Both return only once a notification under way has ended.
        m_system->setOnlineHandler(nullptr, nullptr);
        m_system->setOfflineHandler(nullptr, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceList.clear();
        m_onlineCallback = nullptr;
        m_offlineCallback = nullptr;
        m_user = nullptr;
    }
    m_logger.reset();
    m_system.reset();
}

// Trims spaces and tabs by moving two indexes inwards, since inet_pton itself accepts no
// surrounding blanks.
bool DeviceMgr::isValidAddress(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) {
        ++first;
    }
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) {
        --last;
    }
    // Empty text and text of blanks alone both end here.
    if (first == last) {
        return false;
    }
    // The system's parser: four decimal groups of 0 to 255, no leading zeros.
    in_addr address{};
    return inet_pton(AF_INET, text.substr(first, last - first).c_str(), &address) == 1;
}

// The address doubles as uniqueId, and its form decides the connection: an IPv4 text means
// Network, anything else, an empty text included, means Usb. The name is looked up last, so a
// failure leaves the other fields usable.
std::int32_t DeviceMgr::toScannerInfo(const kx::CameraInfo& camera, ScannerInfo& info)
{
    info = ScannerInfo();
    const std::string serial = kx::infoText(camera.serialNumber);
    const std::string address = kx::infoText(camera.address);
    ScannerInfo::setText(info.serial, serial);
    ScannerInfo::setText(info.uniqueId, address);
    ScannerInfo::setText(info.firmware, kx::infoText(camera.firmwareVersion));
    ScannerInfo::setText(info.algo, kx::infoText(camera.algorithmVersion));
    info.connectMode = isValidAddress(address) ? ConnectMode::Network : ConnectMode::Usb;
    const std::string name = util::modelNameFromSerial(serial);
    if (name.empty()) {
        return ScannerMgrResult::DeviceInfoFailed;
    }
    ScannerInfo::setText(info.name, name);
    return ScannerMgrResult::Ok;
}

std::int32_t DeviceMgr::queryDevices(std::vector<ScannerInfo>& devices)
{
    if (!m_system) {
        return ScannerMgrResult::NoObject;
    }
    m_logger->info("query device begin");
    const DeviceTimings timings = DeviceTimings::current();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timings.queryDeadlineMs);
    std::vector<kx::CameraInfo> list;
    // This request is made whatever the deadline. With the defaults of 1000 ms and 10 ms, at most
    // about 100 more follow.
    std::int32_t code = m_system->getDeviceList(list);
    // Ask again while no device is listed, up to the deadline.
    while (list.empty() && !m_closing.load() && std::chrono::steady_clock::now() < deadline) {
        {
            // Waiting on the condition instead of sleeping lets the destructor end a query that a
            // notification started. A retry time of 0 or less becomes 1 ms, so the loop does not
            // spin.
            std::unique_lock<std::mutex> lock(m_closeMutex);
            m_closeCondition.wait_for(lock, std::chrono::milliseconds(timings.queryRetryMs > 0 ? timings.queryRetryMs : 1),
                                      [this] { return m_closing.load(); });
        }
        code = m_system->getDeviceList(list);
    }
    // Only the last answer counts: an error from an earlier request is forgotten once a later one
    // succeeds.
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("query device failed");
        return ScannerMgrResult::QueryFailed;
    }
    m_logger->info("query device successed");
    for (const kx::CameraInfo& camera : list) {
        ScannerInfo info;
        if (toScannerInfo(camera, info) != ScannerMgrResult::Ok) {
            return ScannerMgrResult::DeviceInfoFailed;
        }
        devices.push_back(info);
    }
    return ScannerMgrResult::Ok;
}

std::int32_t DeviceMgr::getLibraryVersion(std::string& version)
{
    if (!m_system) {
        return ScannerMgrResult::NoObject;
    }
    char text[128] = {};
    if (m_system->getLibraryVersion(text, static_cast<std::int32_t>(sizeof(text))) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::LibraryFailed;
    }
    // The forced terminator limits the text to 127 characters, even if the library fills the whole
    // buffer.
    text[sizeof(text) - 1] = '\0';
    version = text;
    return ScannerMgrResult::Ok;
}

std::int32_t DeviceMgr::rescanDevices()
{
    if (!m_system) {
        return ScannerMgrResult::NoObject;
    }
    return m_system->rescanDevices() == kx::ErrorCode::Ok ? ScannerMgrResult::Ok : ScannerMgrResult::LibraryFailed;
}

// The user pointer stored here replaces the offline callback's too: after setOnlineCallback(f, a)
// and setOfflineCallback(g, b), f is called with b.
std::int32_t DeviceMgr::setOnlineCallback(OnlineCallback callback, void* user)
{
    if (!m_system) {
        return ScannerMgrResult::NoObject;
    }
    OnlineCallback previous = nullptr;
    void* previousUser = nullptr;
    {
        // Stored first: registering reports the devices present at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = m_onlineCallback;
        previousUser = m_user;
        m_onlineCallback = callback;
        m_user = user;
    }
    // m_mutex is free again at this point, since a notification raised by the registration takes
    // it in handleOnline. On refusal both fields go back to their earlier values.
    if (m_system->setOnlineHandler(callback ? &DeviceMgr::relayOnline : nullptr, this) != kx::ErrorCode::Ok) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onlineCallback = previous;
        m_user = previousUser;
        return ScannerMgrResult::CallbackRefused;
    }
    return ScannerMgrResult::Ok;
}

// Takes the same steps as setOnlineCallback: store, register, roll back on refusal. Unregistering
// with a null user also changes what the online callback receives.
std::int32_t DeviceMgr::setOfflineCallback(OfflineCallback callback, void* user)
{
    if (!m_system) {
        return ScannerMgrResult::NoObject;
    }
    OfflineCallback previous = nullptr;
    void* previousUser = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = m_offlineCallback;
        previousUser = m_user;
        m_offlineCallback = callback;
        m_user = user;
    }
    if (m_system->setOfflineHandler(callback ? &DeviceMgr::relayOffline : nullptr, this) != kx::ErrorCode::Ok) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_offlineCallback = previous;
        m_user = previousUser;
        return ScannerMgrResult::CallbackRefused;
    }
    return ScannerMgrResult::Ok;
}

// The copy is made under the lock, so a caller can walk it while a notification replaces the list.
std::vector<ScannerInfo> DeviceMgr::deviceList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceList;
}

void DeviceMgr::relayOnline(const std::vector<kx::CameraInfo>& arrived, const std::vector<kx::CameraInfo>& left,
                            void* self)
{
    if (self) {
        static_cast<DeviceMgr*>(self)->handleOnline(arrived, left);
    }
}

// The length bounds the text, so it needs no terminator. A null text or a length of 0 or less is
// still passed on, as an empty message.
void DeviceMgr::relayOffline(const char* text, std::int32_t length, void* self)
{
    if (self) {
        const std::string message = text && length > 0 ? std::string(text, static_cast<std::size_t>(length))
                                                        : std::string();
        static_cast<DeviceMgr*>(self)->handleOffline(message);
    }
}

// A relay time of 0 or less skips the wait but not the closing test.
bool DeviceMgr::waitRelay()
{
    const std::int32_t ms = DeviceTimings::current().notificationRelayMs;
    std::unique_lock<std::mutex> lock(m_closeMutex);
    if (ms > 0) {
        m_closeCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_closing.load(); });
    }
    return !m_closing.load();
}

// Stops at the first record without a model name. out then holds the records before it, and
// handleOnline drops the whole notification.
bool DeviceMgr::convert(const std::vector<kx::CameraInfo>& devices, std::vector<ScannerInfo>& out, bool logArrivals)
{
    for (const kx::CameraInfo& camera : devices) {
        ScannerInfo info;
        if (toScannerInfo(camera, info) != ScannerMgrResult::Ok) {
            return false;
        }
        if (logArrivals) {
            m_logger->info("connect device name {}", ScannerInfo::text(info.name));
        }
        out.push_back(info);
    }
    return true;
}

void DeviceMgr::handleOnline(const std::vector<kx::CameraInfo>& arrived, const std::vector<kx::CameraInfo>& left)
{
    if (!waitRelay()) {
        return;
    }
    std::vector<ScannerInfo> online;
    std::vector<ScannerInfo> offline;
    if (!convert(arrived, online, true) || !convert(left, offline, false)) {
        return;
    }

    // The stored list is queried afresh on the first notification, whatever that reports, and
    // afterwards only when devices arrive while the list is not empty.
    bool refresh = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_firstNotification) {
            m_firstNotification = false;
            refresh = true;
        } else if (!online.empty() && !m_deviceList.empty()) {
            refresh = true;
        }
        if (refresh) {
            m_deviceList.clear();
        }
    }
    // The query can last until its deadline, so it runs without m_mutex. Meanwhile deviceList()
    // returns an empty list.
    if (refresh) {
        std::vector<ScannerInfo> listed;
        queryDevices(listed);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceList = std::move(listed);
    }

    // Read only now, so a callback changed during the wait or the query is the one used. It is
    // called without the lock, so it may itself call deviceList().
    OnlineCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_onlineCallback;
        user = m_user;
    }
    if (callback && !m_closing.load()) {
        callback(online, offline, user);
    }
}

void DeviceMgr::handleOffline(const std::string& message)
{
    if (!waitRelay()) {
        return;
    }
    OfflineCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_offlineCallback;
        user = m_user;
    }
    if (callback && !m_closing.load()) {
        callback(message, user);
    }
}

} // namespace nl
