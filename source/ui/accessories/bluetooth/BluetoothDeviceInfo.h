#pragma once

#include <string>

// What kind of accessory an advertised name stands for.
enum AccessoriesType : int {
    DualAxisTurntableType = 0,
    HandheldStabilizerType = 1,
    HumanTurntableType = 2,
    UnknownAccessoryType = 3,
};

// A peripheral found by a scan, as it crosses to the drivers and the
// accessory manager.
struct BluetoothDeviceInfo
{
    std::string name;    // advertised name
    std::string address; // the key by which a driver finds the peripheral again
    int rssi = 0;
    int type = UnknownAccessoryType; // AccessoriesType of the name
};

using ScanFoundCallback = void (*)(const BluetoothDeviceInfo& device);
// Link changes (1 up, 0 down) and the stabiliser's button codes.
using BluetoothStatusCallback = void (*)(const BluetoothDeviceInfo& device, const char state);
