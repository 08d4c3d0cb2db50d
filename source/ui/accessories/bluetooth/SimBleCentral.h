#pragma once

#include "IBleCentral.h"
#include "SimAccessory.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nl {

class SimPeripheral;
class SimRadio;

// The simulated back end: one adapter, switched on, with the described
// peripherals in range. A running scan reports each advertising peripheral
// on the radio thread a few milliseconds apart.
class SimBleCentral : public IBleCentral
{
public:
    SimBleCentral();
    ~SimBleCentral() override;

    // Every readable *.json description of the folder, in file-name order;
    // with a log folder, each accessory logs to "<log folder>/accessory-<address>.log"
    // unless its description names a file. Null when the folder does not exist.
    static std::shared_ptr<SimBleCentral> fromFolder(const std::string& folder, const std::string& logFolder);

    std::shared_ptr<SimPeripheral> addPeripheral(const SimAccessoryDescription& description);
    std::shared_ptr<SimPeripheral> peripheral(const std::string& address) const;
    std::size_t accessoryCount() const;
    void setAdapterPresent(bool present);
    void setBluetoothEnabled(bool enabled);
    int scanForCalls() const; // how many timed scans ran, and the last one's length
    int lastScanForMilliseconds() const;

    std::vector<std::string> adapters() override;
    bool bluetoothEnabled() override;
    void scanStart() override;
    void scanStop() override;
    bool scanIsActive() override;
    void scanFor(int milliseconds) override;
    std::vector<std::shared_ptr<IBleLink>> scanGetResults() override;
    void setCallbackOnScanFound(std::function<void(std::shared_ptr<IBleLink>)> callback) override;

private:
    void report(std::shared_ptr<IBleLink> peripheral, unsigned generation);

    std::shared_ptr<SimRadio> m_radio;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SimPeripheral>> m_peripherals;
    std::function<void(std::shared_ptr<IBleLink>)> m_onFound;
    bool m_adapter = true;
    bool m_enabled = true;
    bool m_scanning = false;
    unsigned m_generation = 0; // reports of an earlier scan are dropped
    int m_scanForCalls = 0;
    int m_lastScanFor = 0;
};

} // namespace nl
