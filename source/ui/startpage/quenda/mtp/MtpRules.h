#pragma once

#include <cstdint>
#include <string>

// Plain rules of the companion transfer: device dates, names, serials,
// battery, numbers, the preview's skip rules and the progress figures.
namespace mtp {

// The companion device's name, as its friendly name (or, when that is
// empty, its model name) must read exactly.
extern const char* const kCompanionName; // "QUENDA"

// The companion device keeps its wall-clock times in this zone (UTC+8).
constexpr std::int64_t kDeviceZoneSeconds = 28800;

// A device date "YYYYMMDDThhmmss" (optionally with tenths ".s" and a zone
// "Z" or "+hhmm"/"-hhmm") as seconds since 1970-01-01 00:00 UTC. Without a
// zone the text is wall-clock time of UTC+8. False for an empty or
// malformed text (a missing date).
bool deviceTimeToUtc(const std::string& text, std::int64_t& utcSeconds);

// The device date text of a UTC instant, as the companion device writes it
// (wall-clock time of UTC+8, no zone).
std::string utcToDeviceTime(std::int64_t utcSeconds);

// Whether a device with this friendly name and model name is the companion
// device: the friendly name, or the model name when the device reports no
// friendly name, equals kCompanionName exactly (letter case included).
bool isCompanionDevice(const std::string& friendlyName, const std::string& modelName);

// The USB serial number from what the system reports for the device: every
// occurrence of the instance prefix "USB\VID_2207&PID_0017\" removed.
std::string serialFromUsbProperty(const std::string& value);

// Battery percent from the device's current and maximum level; 0 when the
// maximum is 0. Devices that report percent have a maximum of 100.
int batteryPercent(unsigned current, unsigned maximum);

// A whole decimal number: digits only (no sign, no blanks), fitting a
// signed 64-bit value. For numbers read from files that came from outside.
bool parseDecimal(const std::string& text, std::int64_t& value);

// Whether the preview listing leaves a device object out: folders named
// "cache" or "dump" or containing "param"; other objects whose names end
// in "ply", "log" or "jpg" (case-sensitive).
bool isPreviewSkipped(const std::string& name, bool folder);

// Whether a name from the device can be used as one local path component.
bool isPlainDeviceName(const std::string& name);

// Progress of an import after the k-th of total files: 20 to 100 percent.
int transferPercent(int k, int total);

// Remaining seconds of an import batch: elapsed * total / transferred -
// elapsed, not below 0, truncated; 0 when nothing was transferred.
std::int64_t remainingSeconds(std::int64_t elapsed, std::uint64_t totalBytes, std::uint64_t transferredBytes);

} // namespace mtp
