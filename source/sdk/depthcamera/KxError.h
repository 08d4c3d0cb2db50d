#pragma once

#include <cstdint>

namespace kx {

// Results of the camera library's operations (int32): 0 is success, every
// other value a failure. The values are stable; the scanner-manager module
// maps them to its own codes (code 3 on a frame fetch means that the device
// is gone, code 8 on a property extension that the device lacks it).
namespace ErrorCode {
constexpr std::int32_t Ok = 0;
constexpr std::int32_t Failed = 1;           // any failure without a code of its own
constexpr std::int32_t InvalidArgument = 2;  // null pointer, bad stream, malformed text, value out of range
constexpr std::int32_t DeviceLost = 3;       // the device went away (unplugged, restarted, recovery mode)
constexpr std::int32_t Timeout = 4;          // no frame (or first frame) within the time-out
constexpr std::int32_t NotConnected = 5;     // the camera object has no device
constexpr std::int32_t AccessDenied = 6;     // access key missing or not the device's
constexpr std::int32_t Busy = 7;             // the device is connected through another camera object
constexpr std::int32_t NotSupported = 8;     // the device lacks the stream, property or extension
constexpr std::int32_t NotFound = 9;         // no such device, or no such device file
constexpr std::int32_t StreamState = 10;     // the stream is not in a state for the operation
constexpr std::int32_t IoError = 11;         // a device file or a local file could not be written or read
constexpr std::int32_t BufferTooSmall = 12;  // the caller's buffer cannot hold the result
constexpr std::int32_t ConnectRefused = 13;  // the device refused the connection
constexpr std::int32_t RecoveryMode = 14;    // the device is in recovery mode and only takes firmware
constexpr std::int32_t StreamError = 15;     // the stream reported a transfer error for this fetch
} // namespace ErrorCode

// Short English text for a code ("unknown error" for others); never null.
const char* errorText(std::int32_t code);

} // namespace kx
