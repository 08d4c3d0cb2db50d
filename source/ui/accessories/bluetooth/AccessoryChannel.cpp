/*
 * Runs one accessory link: connect() finds the peripheral and its characteristic, send() writes to
 * it, and exchange() pairs a command with its reply. Notifications enter through onNotification(),
 * which hands events to the button callback and queues the rest in m_inbox, where exchange() waits
 * on m_cv. Locks are taken in the order operation, device, state, and user callbacks run with none
 * of them held by the calling method. A failed exchange sets m_settleUntil, which makes the next
 * one wait before it sends.
 */
#include "AccessoryChannel.h"

#include "AccessoryResult.h"
#include "AccessoryText.h"
#include "BluetoothManager.h"
#include "Logger.h"

#include <thread>

namespace nl {

namespace {
constexpr std::size_t kInboxLimit = 64;
constexpr int kSmallestWrite = 20; // the least every BLE link carries
} // namespace

std::shared_ptr<AccessoryChannel> AccessoryChannel::create(const Style& style, EventFilter filter)
{
    return std::shared_ptr<AccessoryChannel>(new AccessoryChannel(style, filter));
}

AccessoryChannel::AccessoryChannel(const Style& style, EventFilter filter)
    : m_style(style), m_filter(filter), m_timings(AccessoryTimings::current()), m_logger(Logger::get(style.loggerName))
{
}

AccessoryChannel::~AccessoryChannel() = default;

int AccessoryChannel::connect(const BluetoothDeviceInfo& device)
{
    // This is a copy, so a scan may change the shared list while the loop runs.
    const auto list = BluetoothManager::peripheralList();
    std::shared_ptr<IBleLink> opened; // a link this call brought up and does not keep
    std::weak_ptr<AccessoryChannel> weak = weak_from_this();
    for (const auto& entry : list) {
        try {
            if (!entry || entry->address() != device.address) {
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_deviceMutex);
                m_link = entry;
            }
            if (m_style.connectProgressLines) {
                m_logger->info("Begin to connect device!");
            }
            entry->connect();
            // Set only once connect() has returned, so the cleanup below does not disconnect a
            // link whose connect() threw.
            opened = entry;
            if (m_style.pauseAfterConnect) {
                std::this_thread::sleep_for(m_timings.connectPause);
            }
            if (!entry->isConnected()) {
                m_logger->info("Failed to connect device!");
                std::lock_guard<std::mutex> lock(m_deviceMutex);
                m_link.reset();
                return accessory::ConnectFailed;
            }
            if (m_style.connectProgressLines) {
                m_logger->info("Success to connect device!");
            }
            // The link stores these handlers and the channel stores the link. A strong pointer
            // here would form a cycle that keeps both alive.
            entry->setCallbackOnDisconnected([weak] {
                if (auto self = weak.lock()) {
                    self->onDisconnected();
                }
            });
            entry->setCallbackOnConnected([weak] {
                if (auto self = weak.lock()) {
                    self->onConnected();
                }
            });
            const int mtu = entry->mtu();
            for (const auto& service : entry->services()) {
                for (const auto& characteristic : service.characteristics) {
                    const auto pieces = splitString(characteristic, "-");
                    if (pieces.empty()) {
                        throw BleError("characteristic without UUID");
                    }
                    // The first UUID group is read as hexadecimal: "0000ffe1-0000-..." gives
                    // 0xffe1. Text that is not a number makes stol throw, which ends in the catch
                    // below and fails the connect.
                    if (std::stol(pieces[0], nullptr, 16) != m_style.characteristicGroup) {
                        continue;
                    }
                    {
                        // send() reads these three under the same mutex. They are filled before
                        // notify() so that the channel is addressed by the time payloads can come
                        // in.
                        std::lock_guard<std::mutex> lock(m_deviceMutex);
                        m_service = service.uuid;
                        m_characteristic = characteristic;
                        m_maxWrite = mtu;
                    }
                    entry->notify(service.uuid, characteristic, [weak](std::string payload) {
                        if (auto self = weak.lock()) {
                            self->onNotification(std::move(payload));
                        }
                    });
                    {
                        std::lock_guard<std::mutex> lock(m_stateMutex);
                        m_device = device;
                    }
                    // Arms onDisconnected(), which reports a drop only while this flag is true.
                    m_linkUp = true;
                    if (m_style.successLineWithAddress) {
                        m_logger->info("Connect success! {}", device.address);
                    } else {
                        m_logger->info("Connect success");
                    }
                    return accessory::Ok;
                }
            }
        } catch (const std::exception& e) {
            m_logger->info(m_style.connectErrorLine);
            m_logger->info("connect error: {}", e.what());
            // An error ends the search; later entries with the same address are not tried.
            break;
        }
    }
    if (opened) {
        // The peripheral came up but has nothing this driver speaks to.
        try {
            opened->disconnect();
        } catch (const std::exception&) {
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_link.reset();
    }
    m_logger->info("Failed to connect!");
    return accessory::ConnectFailed;
}

// Waits for a send() in progress, since both hold the device mutex. Without a link it does
// nothing, so a second call is harmless.
void AccessoryChannel::disconnect(bool testLinkFirst, bool lineWithAddress)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (!m_link) {
        return;
    }
    std::string address;
    {
        // The state mutex is taken inside the device mutex here; no method nests them the other
        // way round, which would risk a deadlock.
        std::lock_guard<std::mutex> state(m_stateMutex);
        m_statusCallback = nullptr;
        m_dropUnreported = false;
        address = m_device.address;
    }
    // Cleared before the link closes, so that onDisconnected() returns at once if the back end
    // reports this closure.
    m_linkUp = false;
    try {
        if (!testLinkFirst || m_link->isConnected()) {
            m_link->disconnect();
        }
    } catch (const std::exception&) {
        m_logger->info("Disconnect device fail! {}", address);
    }
    m_link.reset();
    if (lineWithAddress) {
        m_logger->info("Disconnect device! {}", address);
    } else {
        m_logger->info("Disconnect device!");
    }
}

bool AccessoryChannel::send(const std::string& command, SendLock mode)
{
    std::unique_lock<std::mutex> lock(m_deviceMutex, std::defer_lock);
    // With Try the command is given up rather than waiting behind another write or a disconnect.
    if (mode == SendLock::Try) {
        if (!lock.try_lock()) {
            return false;
        }
    } else {
        lock.lock();
    }
    if (!m_link) {
        return false;
    }
    // Until a write size is known, pieces hold 20 bytes: a command of 45 bytes goes out as 20, 20
    // and 5.
    const std::size_t size = m_maxWrite > 0 ? static_cast<std::size_t>(m_maxWrite) : kSmallestWrite;
    for (std::size_t pos = 0; pos < command.size(); pos += size) {
        try {
            m_link->writeCommand(m_service, m_characteristic, command.substr(pos, size));
        } catch (const std::exception&) {
            m_logger->info("write command failed!");
            return false;
        }
        // The pause follows the last piece too, and the device mutex stays held, so pieces of two
        // commands cannot mix.
        std::this_thread::sleep_for(m_timings.writePause);
    }
    return true;
}

void AccessoryChannel::settleLocked(std::unique_lock<std::mutex>& lock)
{
    // A default time point means that nothing is owed. The predicate is always false, so a
    // notification wakes the wait but does not end it; only the deadline does. The wait releases
    // the lock, which lets late replies enter the inbox to be logged and dropped.
    if (m_settleUntil != std::chrono::steady_clock::time_point{}) {
        m_cv.wait_until(lock, m_settleUntil, [] { return false; });
        for (const auto& late : m_inbox) {
            m_logger->info("Late reply dropped: {}", printable(late));
        }
        m_settleUntil = {};
    }
    m_inbox.clear();
}

AccessoryChannel::Reply AccessoryChannel::exchange(const std::string& command, std::chrono::milliseconds wait,
                                                   const Accept& accept, SendLock mode)
{
    // Held to the end, so that two commands cannot take each other's replies from the one inbox.
    std::lock_guard<std::mutex> op(m_opMutex);
    std::unique_lock<std::mutex> lock(m_stateMutex);
    settleLocked(lock);
    // Sending sleeps between pieces and needs the device mutex, so the state mutex is released. A
    // reply that arrives during the write can then be queued, and it counts because the inbox was
    // emptied beforehand.
    lock.unlock();
    send(command, mode);
    lock.lock();
    Reply reply;
    // Remembers how far the inbox was searched, so that a wake-up does not offer a payload to
    // accept() again. accept() runs with the state mutex held and must not call methods that lock
    // it, such as device().
    std::size_t scanned = 0;
    const auto found = [&] {
        for (; scanned < m_inbox.size(); ++scanned) {
            if (!accept || accept(m_inbox[scanned])) {
                reply.text = m_inbox[scanned];
                return true;
            }
        }
        return false;
    };
    // The time starts after the last piece was written. The inbox is checked before any waiting,
    // so a reply that is already there returns at once.
    reply.received = m_cv.wait_until(lock, std::chrono::steady_clock::now() + wait, found);
    if (!reply.received) {
        // With a grace of 1000 ms, a command that follows 300 ms after this timeout waits the
        // remaining 700 ms before it is sent.
        m_settleUntil = std::chrono::steady_clock::now() + m_timings.lateReplyGrace;
    }
    m_inbox.clear();
    return reply;
}

void AccessoryChannel::replyRejected()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_settleUntil = std::chrono::steady_clock::now() + m_timings.lateReplyGrace;
}

void AccessoryChannel::onNotification(std::string payload)
{
    // A code of 0 or more marks an event. It goes to the button callback, or is dropped without
    // one, and never reaches the inbox, so it cannot pass for a reply.
    const int code = m_filter ? m_filter(payload, m_statusQuery) : -1;
    if (code >= 0) {
        BluetoothStatusCallback button = nullptr;
        BluetoothDeviceInfo device;
        {
            // Copied under the lock and called outside it, so that the callback may use methods
            // that take the state mutex.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            button = m_buttonCallback;
            device = m_device;
        }
        if (button) {
            button(device, static_cast<char>(code));
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_inbox.push_back(std::move(payload));
        if (m_inbox.size() > kInboxLimit) {
            // The oldest payload goes first, which bounds memory when notifications come in with
            // no exchange to empty the inbox.
            m_inbox.pop_front();
        }
    }
    m_cv.notify_all();
}

void AccessoryChannel::onConnected()
{
    m_linkUp = true;
    BluetoothStatusCallback callback = nullptr;
    BluetoothDeviceInfo device;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The link is up again, so an earlier drop that nobody heard of is out of date.
        m_dropUnreported = false;
        callback = m_statusCallback;
        device = m_device;
    }
    if (callback) {
        callback(device, 1);
    }
}

void AccessoryChannel::onDisconnected()
{
    // Reading and clearing in one atomic step lets just one of several reports of the same drop
    // through.
    if (!m_linkUp.exchange(false)) {
        return; // already reported, or the owner closed the link
    }
    BluetoothStatusCallback callback = nullptr;
    BluetoothDeviceInfo device;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        callback = m_statusCallback;
        device = m_device;
        // Nobody to tell yet: the callback set next hears of it.
        m_dropUnreported = callback == nullptr;
    }
    if (callback) {
        callback(device, 0);
    }
}

void AccessoryChannel::setStatusCallback(BluetoothStatusCallback callback)
{
    BluetoothDeviceInfo device;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_statusCallback = callback;
        if (callback != nullptr && m_dropUnreported) {
            m_dropUnreported = false;
            // Only noted here; the call comes after the lock is released. The flag is cleared in
            // the same locked step, so the drop is told once.
            dropped = true;
            device = m_device;
        }
    }
    if (dropped) {
        callback(device, 0);
    }
}

void AccessoryChannel::setButtonCallback(BluetoothStatusCallback callback)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_buttonCallback = callback;
}

bool AccessoryChannel::hasLink() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return static_cast<bool>(m_link);
}

BluetoothDeviceInfo AccessoryChannel::device() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_device;
}

int AccessoryChannel::queryDataVersion(std::string& version)
{
    // No accept function is given, so the first notification that is not an event counts as the
    // reply, whatever it holds.
    const auto reply = exchange("+QR,VERSION;", timings().replyWait);
    if (!reply.received) {
        return accessory::NoData;
    }
    // "+DATA=A,FWV3.28a" splits into "+DATA" and "A,FWV3.28a", which gives version "3.28". A bare
    // "+DATA=" yields one piece and is rejected below. A second field without a "V" still
    // succeeds, with an empty version.
    const auto pieces = splitString(reply.text, "=");
    std::string found;
    if (pieces.empty() || pieces[0] != "+DATA") {
        logger()->info("Get Motion Range Result = {}", printable(reply.text));
        replyRejected();
        return accessory::NoData;
    }
    if (pieces.size() < 2 || !versionFromPayload(pieces[1], found)) {
        replyRejected();
        return accessory::NoData;
    }
    version = found;
    return accessory::Ok;
}

} // namespace nl
