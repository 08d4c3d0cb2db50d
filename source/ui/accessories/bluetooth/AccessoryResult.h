#pragma once

// Result codes of the accessories module (0 is success).
namespace nl {
namespace accessory {

constexpr int Ok = 0;
constexpr int Refused = 0x3060000;          // people turntable: motion or speed not acknowledged
constexpr int BluetoothOff = 0x3060001;
constexpr int ConnectFailed = 0x3060004;
constexpr int NotAvailable = 0x3060005;     // no adapter, no such axis or operation
constexpr int NoData = 0x3060006;           // a query got no valid reply
constexpr int NotAcknowledged = 0x3060007;  // a command got no valid acknowledgement

} // namespace accessory
} // namespace nl
