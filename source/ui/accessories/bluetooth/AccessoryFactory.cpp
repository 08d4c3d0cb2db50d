// BluetoothManager::createAccessory: a found device becomes a connected driver.
#include "BluetoothManager.h"

#include "AccessoryResult.h"
#include "DualAxisTurntable.h"
#include "HandheldStabilizer.h"
#include "HumanTuentable.h"

namespace {
// Makes a driver and hands it out only if connect() returned Ok. On failure the sole pointer to it
// goes away here, so callers get either a connected driver or null.
template <typename Driver>
std::shared_ptr<nl::IBluetoothAccessories> connected(const BluetoothDeviceInfo& device)
{
    auto driver = std::make_shared<Driver>();
    if (driver->connect(device) != nl::accessory::Ok) {
        return {};
    }
    return driver;
}
} // namespace

std::shared_ptr<nl::IBluetoothAccessories> BluetoothManager::createAccessory(const BluetoothDeviceInfo& device)
{
    if (!isBluetoothEnabled()) {
        return {};
    }
    // The type is worked out from the name again; device.type is not consulted. A name of no known
    // type gives null, just like a failed connect.
    switch (accessoryTypeFromName(device.name)) {
    case HandheldStabilizerType:
        return connected<nl::HandheldStabilizer>(device);
    case HumanTurntableType:
        return connected<nl::HumanTuentable>(device);
    case DualAxisTurntableType:
        return connected<nl::DualAxisTurntable>(device);
    default:
        return {};
    }
}
