#pragma once

// The program's access key for the scanners, the scrambling of the
// parameter files that the device layer writes, and the camera library's
// set-up. Process-wide; any thread may call.

#include <cstddef>
#include <cstdint>
#include <string>

namespace nl {

// The access key given to every camera before it connects and with every
// device file command: 16 lower-case hexadecimal characters, by default
// "326c90f57efde026". A key of another form is refused (false) and the key
// in force stays. The key is never logged.
bool setDeviceAccessKey(const std::string& key);
std::string deviceAccessKey();
// True for 16 lower-case hexadecimal characters.
bool isValidDeviceAccessKey(const std::string& key);

// The routine that scrambles (and, applied again, unscrambles) a parameter
// file in place; the device layer passes the scanner's brightness-gain map
// through it before writing the per-user copy. By default the built-in keys
// of the parameter files; the program installs the routine of its settings.
// A null routine restores the default.
using ParamFileScrambler = void (*)(char* data, std::size_t size);
void setParamFileScrambler(ParamFileScrambler scrambler);
void scrambleParamFile(char* data, std::size_t size);

// Hands the camera library its configuration text (the content of the
// program's "/config/sdkConfig_win.ini"). 0, or 0x302ffff when the library
// refuses it.
std::int32_t setSdkConfigData(const std::string& text);
// The camera library's log file, then its logging switch, in that order.
// 0, or 0x302ffff when the library refuses either.
std::int32_t setSdkLogging(const std::string& logFilePath, bool enable);

} // namespace nl
