#pragma once

#include "AccessoryTimings.h"
#include "BluetoothDeviceInfo.h"
#include "IBleLink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace nl {

class Logger;

// The mechanics every accessory driver shares: finding the peripheral and its
// write/notify characteristic, writing commands in pieces, and waiting for the
// reply that belongs to a command.
//
// The back end's handlers hold only a weak pointer to the channel, so a
// notification or link change that comes after the driver is gone reaches
// nothing. Each exchange takes only what arrives after its command: a reply
// that comes after its command gave up is waited out before the next command
// goes out, so it answers nothing.
class AccessoryChannel : public std::enable_shared_from_this<AccessoryChannel>
{
public:
    struct Style
    {
        const char* loggerName = "";
        long characteristicGroup = 0;      // first UUID group of the write/notify characteristic
        bool pauseAfterConnect = false;    // wait AccessoryTimings::connectPause before the link test
        bool connectProgressLines = false; // "Begin to connect device!" / "Success to connect device!"
        bool successLineWithAddress = true;
        const char* connectErrorLine = "Failed to connect!";
    };
    // A payload that is an event rather than a reply: its button code, or -1.
    using EventFilter = int (*)(const std::string& payload, bool statusQueryRunning);
    using Accept = std::function<bool(const std::string& payload)>;
    enum class SendLock { Wait, Try };

    struct Reply
    {
        bool received = false;
        std::string text;
    };

    static std::shared_ptr<AccessoryChannel> create(const Style& style, EventFilter filter = nullptr);
    ~AccessoryChannel();

    int connect(const BluetoothDeviceInfo& device);
    // Closes the link and releases the peripheral; the status callback is
    // cleared first, so the owner's own disconnect is never reported.
    void disconnect(bool testLinkFirst, bool lineWithAddress);

    // Writes the command in pieces of at most the link's write size. False
    // when nothing is connected, the device lock was busy (SendLock::Try) or
    // a piece failed.
    bool send(const std::string& command, SendLock lock = SendLock::Wait);
    // Sends the command and waits up to `wait` for the first notification
    // that `accept` takes (any, when empty). Exchanges of one channel run one
    // at a time.
    Reply exchange(const std::string& command, std::chrono::milliseconds wait, const Accept& accept = {},
                   SendLock lock = SendLock::Wait);
    // The reply that came did not read: whatever rest of it follows is waited
    // out before the next command.
    void replyRejected();
    // "+QR,VERSION;" answered by "+DATA=" and the version: the version
    // (written only on success) and 0, or the code of the failure.
    int queryDataVersion(std::string& version);

    // A drop that came before any status callback was set (during the
    // owner's first queries) is reported to the callback set next.
    void setStatusCallback(BluetoothStatusCallback callback);
    void setButtonCallback(BluetoothStatusCallback callback);
    void setStatusQueryRunning(bool running) { m_statusQuery = running; }

    bool hasLink() const;
    BluetoothDeviceInfo device() const;
    const AccessoryTimings& timings() const { return m_timings; }
    const std::shared_ptr<Logger>& logger() const { return m_logger; }

private:
    AccessoryChannel(const Style& style, EventFilter filter);
    void onNotification(std::string payload);
    void onConnected();
    void onDisconnected();
    void settleLocked(std::unique_lock<std::mutex>& lock);

    const Style m_style;
    const EventFilter m_filter;
    const AccessoryTimings m_timings;
    std::shared_ptr<Logger> m_logger;

    std::mutex m_opMutex;             // one exchange at a time
    mutable std::mutex m_deviceMutex; // link, writes, disconnect
    std::shared_ptr<IBleLink> m_link;
    std::string m_service;
    std::string m_characteristic;
    int m_maxWrite = 0;

    mutable std::mutex m_stateMutex; // everything below
    std::condition_variable m_cv;
    std::deque<std::string> m_inbox; // notifications since the current exchange began
    std::chrono::steady_clock::time_point m_settleUntil{};
    BluetoothDeviceInfo m_device;
    BluetoothStatusCallback m_statusCallback = nullptr;
    BluetoothStatusCallback m_buttonCallback = nullptr;
    bool m_dropUnreported = false; // the link dropped while no status callback was set

    std::atomic<bool> m_linkUp{false};
    std::atomic<bool> m_statusQuery{false};
};

} // namespace nl
