#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nl {

// Raised by a back end when a link call cannot be carried out.
class BleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct BleService
{
    std::string uuid;
    std::vector<std::string> characteristics; // UUID texts, in the peripheral's order
};

// One peripheral as a back end reports it. Copies of the shared pointer share
// the peripheral's state (callbacks, link). Callbacks run on the back end's
// own thread. Calls that fail throw BleError.
class IBleLink
{
public:
    virtual ~IBleLink() = default;

    virtual std::string identifier() = 0; // advertised name, may be empty
    virtual std::string address() = 0;
    virtual int16_t rssi() = 0;

    virtual void connect() = 0;
    virtual bool isConnected() = 0;
    virtual void disconnect() = 0;
    virtual uint16_t mtu() = 0; // largest write, in bytes
    virtual std::vector<BleService> services() = 0;

    // Write without response.
    virtual void writeCommand(const std::string& service, const std::string& characteristic,
                              const std::string& data) = 0;
    virtual void notify(const std::string& service, const std::string& characteristic,
                        std::function<void(std::string payload)> handler) = 0;
    virtual void setCallbackOnConnected(std::function<void()> callback) = 0;
    virtual void setCallbackOnDisconnected(std::function<void()> callback) = 0;
};

} // namespace nl
