#pragma once

#include "BluetoothDeviceInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace nl {
class IBleCentral;
class IBleLink;
class IBluetoothAccessories;
} // namespace nl

// The process-wide Bluetooth Low Energy layer: the adapter, the peripherals
// the scans found, the scan-found handler, and the factory of drivers.
// Results are the codes of AccessoryResult.h.
class BluetoothManager
{
public:
    // Back end. setCentral installs one and forgets the adapter, the list and
    // the handler (tests install a simulated central this way). Without one,
    // init() installs the default: Qt Bluetooth, or, when it lists no adapter
    // and accessory descriptions lie in <program>/accessories, the simulated
    // accessories described there.
    static void setCentral(std::shared_ptr<nl::IBleCentral> central);
    static std::shared_ptr<nl::IBleCentral> central();
    static std::shared_ptr<nl::IBleCentral> makeDefaultCentral(const std::string& descriptionFolder,
                                                               const std::string& logFolder);

    static int init();
    static bool isBluetoothEnabled();
    static int startScan();
    static int stopScan();
    static int scanFor(int seconds, std::vector<BluetoothDeviceInfo>& found);
    static void setScanFoundCallback(ScanFoundCallback callback);
    static int accessoryTypeFromName(std::string name);

    // A connected driver for the device, or an empty pointer.
    static std::shared_ptr<nl::IBluetoothAccessories> createAccessory(const BluetoothDeviceInfo& device);

    // A copy of the peripheral list, for the drivers' connect.
    static std::vector<std::shared_ptr<nl::IBleLink>> peripheralList();
};
