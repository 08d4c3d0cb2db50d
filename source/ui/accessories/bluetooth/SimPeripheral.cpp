/*
 * Joins a simulated link to the accessory behind it. A write is checked at once, then handled on
 * the radio thread, where the accessory's replies are posted as delayed notifications to the
 * registered handler. Callers connect, register with notify() and only then write, since a write
 * must name the characteristic that was registered. m_mutex guards the link state and the
 * callbacks, which are copied under it and called without it.
 */
#include "SimPeripheral.h"

#include "SimRadio.h"

namespace nl {

// The accessory may be null: such a peripheral can be found and connected to, but takes no writes
// or notify handler.
SimPeripheral::SimPeripheral(std::shared_ptr<SimRadio> radio, const SimAccessoryDescription& description)
    : m_radio(std::move(radio)), m_description(description), m_accessory(SimAccessory::make(description))
{
}

SimPeripheral::~SimPeripheral() = default;

std::string SimPeripheral::identifier()
{
    return m_description.name;
}

std::string SimPeripheral::address()
{
    return m_description.address;
}

int16_t SimPeripheral::rssi()
{
    return static_cast<int16_t>(m_description.rssi);
}

void SimPeripheral::connect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A refused link does not throw, so the caller has to ask isConnected(). The connected
    // callback is not called here, only after restoreLink().
    if (m_description.connectable) {
        m_connected = true;
    }
    if (m_accessory) {
        m_accessory->logLine(m_connected ? "LINK up" : "LINK refused");
    }
}

bool SimPeripheral::isConnected()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}

void SimPeripheral::disconnect()
{
    lose("LINK closed");
}

void SimPeripheral::lose(const char* why)
{
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected) {
            return;
        }
        m_connected = false;
        // The handler goes with the link, so notify() must be called again after a reconnect for
        // replies to arrive.
        m_notify = nullptr;
        callback = m_onDisconnected;
    }
    if (m_accessory) {
        m_accessory->logLine(why);
    }
    if (callback) {
        // Posted, not called, so that the callback runs on the radio thread whichever thread ended
        // the link.
        m_radio->post({}, callback);
    }
}

void SimPeripheral::dropLink()
{
    lose("LINK lost");
}

void SimPeripheral::restoreLink()
{
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_connected) {
            return;
        }
        m_connected = true;
        callback = m_onConnected;
    }
    if (callback) {
        m_radio->post({}, callback);
    }
}

uint16_t SimPeripheral::mtu()
{
    return static_cast<uint16_t>(m_description.mtu);
}

std::vector<BleService> SimPeripheral::services()
{
    if (!isConnected()) {
        throw BleError("not connected");
    }
    return m_accessory ? m_accessory->services() : SimAccessory::deviceInformation();
}

void SimPeripheral::writeCommand(const std::string& service, const std::string& characteristic,
                                 const std::string& data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected) {
            throw BleError("not connected");
        }
        if (!m_accessory || characteristic != m_notifyCharacteristic || service.empty()) {
            throw BleError("no such characteristic");
        }
        // A write of exactly the mtu passes; with an mtu of 20, the 21st byte makes it throw.
        if (data.size() > static_cast<std::size_t>(m_description.mtu)) {
            throw BleError("write longer than the link carries");
        }
    }
    // A queued task must not keep the peripheral alive. This works only for a peripheral owned by
    // a shared_ptr; otherwise the weak pointer is empty and the task does nothing.
    std::weak_ptr<SimPeripheral> weak = weak_from_this();
    m_radio->post({}, [weak, data] {
        auto self = weak.lock();
        // The link may have gone between the write and this task.
        if (!self || !self->isConnected()) {
            return;
        }
        const auto outs = self->m_accessory->receive(data);
        for (const auto& out : outs) {
            // Link latency adds to the reply's own delay: 20 ms and a turn of 900 ms arrive after
            // 920 ms.
            self->pushNotification(out.payload, std::chrono::milliseconds(self->m_description.latencyMs) + out.delay);
        }
        if (self->m_accessory->dropDue()) {
            self->lose("LINK dropped");
        }
    });
}

void SimPeripheral::notify(const std::string& service, const std::string& characteristic,
                           std::function<void(std::string)> handler)
{
    if (!m_accessory) {
        throw BleError("no such characteristic");
    }
    bool known = false;
    for (const auto& s : m_accessory->services()) {
        for (const auto& c : s.characteristics) {
            // The characteristic has to belong to the named service, not just to some service of
            // the accessory.
            known = known || (s.uuid == service && c == characteristic);
        }
    }
    if (!known) {
        throw BleError("no such characteristic");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifyCharacteristic = characteristic;
    m_notify = std::move(handler);
}

void SimPeripheral::setCallbackOnConnected(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onConnected = std::move(callback);
}

void SimPeripheral::setCallbackOnDisconnected(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onDisconnected = std::move(callback);
}

void SimPeripheral::pushNotification(const std::string& payload, std::chrono::milliseconds delay)
{
    std::weak_ptr<SimPeripheral> weak = weak_from_this();
    m_radio->post(delay, [weak, payload] {
        if (auto self = weak.lock()) {
            self->deliver(payload);
        }
    });
}

void SimPeripheral::deliver(const std::string& payload)
{
    std::function<void(std::string)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected) {
            return;
        }
        // Copied so that the handler can write, register again or disconnect without blocking on
        // m_mutex.
        handler = m_notify;
    }
    if (handler) {
        handler(payload);
    }
}

} // namespace nl
