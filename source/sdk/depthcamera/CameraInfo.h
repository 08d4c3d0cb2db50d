#pragma once

#include <cstddef>
#include <string>

namespace kx {

// Device information, 160 bytes: five texts of 32 bytes. Every text the
// library writes is zero-terminated (at most 31 characters); readers use
// infoText, which also copes with a field that a caller filled to the brim.
struct CameraInfo
{
    char name[32];
    char serialNumber[32];
    char address[32];           // IPv4 text of a networked device, empty for USB
    char firmwareVersion[32];
    char algorithmVersion[32];
};
static_assert(sizeof(CameraInfo) == 160, "CameraInfo is 160 bytes");

constexpr std::size_t kInfoTextSize = 32;

// Copies text into a 32-byte field: at most 31 bytes, the rest zeroed.
void setInfoText(char (&field)[kInfoTextSize], const std::string& text);

// The field's text: up to the first zero byte, at most 32 bytes.
std::string infoText(const char (&field)[kInfoTextSize]);

// A zeroed record with the five texts set by setInfoText.
CameraInfo makeCameraInfo(const std::string& name, const std::string& serialNumber, const std::string& address,
                          const std::string& firmwareVersion, const std::string& algorithmVersion);

} // namespace kx
