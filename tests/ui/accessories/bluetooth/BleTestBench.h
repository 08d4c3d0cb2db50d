#pragma once

#include "AccessoryTimings.h"
#include "BluetoothManager.h"
#include "IBluetoothAccessories.h"
#include "SimBleCentral.h"
#include "SimPeripheral.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bletest {

inline nl::SimAccessoryDescription described(const std::string& kind, const std::string& name,
                                             const std::string& address)
{
    nl::SimAccessoryDescription d;
    d.kind = kind;
    d.name = name;
    d.address = address;
    d.latencyMs = 2;
    d.lateMs = 900;
    d.msPerDegree = 1;
    return d;
}

// A simulated central with short waits (long enough for a machine busy
// with other tests: a reply after 2 ms must never miss them), installed as
// the layer's back end; a late reply comes after the reply wait and within
// the grace that follows it.
class Bench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nl::AccessoryTimings t;
        t.replyWait = std::chrono::milliseconds(600);
        t.statusWait = std::chrono::milliseconds(600);
        t.turnDoneWait = std::chrono::milliseconds(1000);
        t.ackWait = std::chrono::milliseconds(600);
        t.lateReplyGrace = std::chrono::milliseconds(1200);
        t.writePause = std::chrono::milliseconds(1);
        t.connectPause = std::chrono::milliseconds(1);
        nl::AccessoryTimings::setCurrent(t);
        central = std::make_shared<nl::SimBleCentral>();
        BluetoothManager::setCentral(central);
        ASSERT_EQ(BluetoothManager::init(), 0);
    }
    void TearDown() override
    {
        BluetoothManager::setCentral(nullptr);
        nl::AccessoryTimings::setCurrent(nl::AccessoryTimings());
    }

    // Adds the peripheral, lists it by a timed scan and connects a driver.
    std::shared_ptr<nl::IBluetoothAccessories> connect(const nl::SimAccessoryDescription& d,
                                                       std::shared_ptr<nl::SimPeripheral>* peripheral = nullptr)
    {
        auto p = central->addPeripheral(d);
        if (peripheral) {
            *peripheral = p;
        }
        std::vector<BluetoothDeviceInfo> found;
        BluetoothManager::scanFor(0, found);
        BluetoothDeviceInfo info{d.name, d.address, d.rssi, BluetoothManager::accessoryTypeFromName(d.name)};
        auto driver = BluetoothManager::createAccessory(info);
        if (driver && p->accessory()) {
            p->accessory()->clearRecord();
        }
        return driver;
    }

    std::shared_ptr<nl::SimBleCentral> central;
};

// Records what the status and button callbacks got (plain function pointers).
struct Calls
{
    static std::mutex mutex;
    static std::vector<std::pair<std::string, int>> list;
    static void status(const BluetoothDeviceInfo& d, const char state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list.emplace_back("status " + d.address, state);
    }
    static void button(const BluetoothDeviceInfo& d, const char code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list.emplace_back("button " + d.address, code);
    }
    static std::vector<std::pair<std::string, int>> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto out = list;
        list.clear();
        return out;
    }
};

inline void settle(int ms = 60)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits, at most timeoutMs, until done() holds (a write reaches the
// simulated accessory on its own thread, later on a loaded machine).
template <typename Done>
bool settleUntil(Done done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace bletest
