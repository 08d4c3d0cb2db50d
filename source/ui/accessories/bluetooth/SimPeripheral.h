#pragma once

#include "IBleLink.h"
#include "SimAccessory.h"

#include <memory>
#include <mutex>

namespace nl {

class SimRadio;

// A simulated peripheral: its link and, for an accessory, the accessory that
// answers on its write/notify characteristic. Callbacks run on the radio.
class SimPeripheral : public IBleLink, public std::enable_shared_from_this<SimPeripheral>
{
public:
    SimPeripheral(std::shared_ptr<SimRadio> radio, const SimAccessoryDescription& description);
    ~SimPeripheral() override;

    std::string identifier() override;
    std::string address() override;
    int16_t rssi() override;
    void connect() override;
    bool isConnected() override;
    void disconnect() override;
    uint16_t mtu() override;
    std::vector<BleService> services() override;
    void writeCommand(const std::string& service, const std::string& characteristic, const std::string& data) override;
    void notify(const std::string& service, const std::string& characteristic,
                std::function<void(std::string)> handler) override;
    void setCallbackOnConnected(std::function<void()> callback) override;
    void setCallbackOnDisconnected(std::function<void()> callback) override;

    // Test and road hooks.
    SimAccessory* accessory() const { return m_accessory.get(); }
    const SimAccessoryDescription& description() const { return m_description; }
    void dropLink();    // the link is lost (out of range, switched off)
    void restoreLink(); // the link comes back by itself
    void pushNotification(const std::string& payload, std::chrono::milliseconds delay = {});

private:
    void deliver(const std::string& payload);
    void lose(const char* why);

    const std::shared_ptr<SimRadio> m_radio;
    const SimAccessoryDescription m_description;
    const std::unique_ptr<SimAccessory> m_accessory;

    std::mutex m_mutex;
    bool m_connected = false;
    std::string m_notifyCharacteristic;
    std::function<void(std::string)> m_notify;
    std::function<void()> m_onConnected;
    std::function<void()> m_onDisconnected;
};

} // namespace nl
