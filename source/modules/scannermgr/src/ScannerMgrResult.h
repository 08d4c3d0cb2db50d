#pragma once

#include <cstdint>

namespace nl {

// Result codes of the scanner-manager module: 0 success, the high part
// 0x302 names the module.
namespace ScannerMgrResult {
constexpr std::int32_t Ok = 0;
constexpr std::int32_t NoObject = 0x3020000;            // no camera or system object
constexpr std::int32_t QueryFailed = 0x3020001;         // device query failed
constexpr std::int32_t Failed = 0x3020002;              // connect, pause, resume failed; stop without device; device lost on a pair
constexpr std::int32_t DisconnectFailed = 0x3020003;
constexpr std::int32_t RestartFailed = 0x3020005;
constexpr std::int32_t StreamStartFailed = 0x3020007;
constexpr std::int32_t FrameFailed = 0x3020008;         // frame fetch or software trigger failed
constexpr std::int32_t PropertyReadFailed = 0x3020009;  // read failed or type refused
constexpr std::int32_t PropertyWriteFailed = 0x302000A; // write failed or type refused
constexpr std::int32_t AccessKeyRefused = 0x302000B;
constexpr std::int32_t DeviceInfoFailed = 0x302000C;    // device information after connect; serial without model name
constexpr std::int32_t EmptySerial = 0x302000E;
constexpr std::int32_t CallbackRefused = 0x3020010;
constexpr std::int32_t WifiSupportUnknown = 0x3020011;
constexpr std::int32_t WifiModeFailed = 0x3020012;
constexpr std::int32_t WifiReadFailed = 0x3020013;
constexpr std::int32_t WifiWriteFailed = 0x3020014;
constexpr std::int32_t WifiHostUnsupported = 0x3020015;
constexpr std::int32_t PropertyUnsupported = 0x3020016;
constexpr std::int32_t PauseAfterStartFailed = 0x3020017;
constexpr std::int32_t NotAccepted = 0x3020018;         // stream type or index not accepted; no upgrade method
constexpr std::int32_t UpgradeEmptySerial = 0x3020019;
constexpr std::int32_t UpgradeBadFirmware = 0x302001A;
constexpr std::int32_t DepthStopFailed = 0x302001B;
constexpr std::int32_t DeviceFileReadFailed = 0x3020022;
constexpr std::int32_t DeviceFileWriteFailed = 0x3020023;
constexpr std::int32_t LibraryFailed = 0x302ffff;       // any other library failure
} // namespace ScannerMgrResult

} // namespace nl
