#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace nl {

// How a device is reached (ScannerInfo::connectMode).
namespace ConnectMode {
constexpr std::int32_t Usb = 0;
constexpr std::int32_t Network = 1;
} // namespace ConnectMode

// One device as the device layer lists it: five texts of 32 bytes and the
// connect mode, 164 bytes, copied by value. Texts are zero-terminated with
// at most 31 characters when written through setText; text() also copes
// with a field filled to the brim.
struct ScannerInfo
{
    static constexpr std::size_t kTextSize = 32;

    char name[kTextSize];      // model name for the serial number
    char serial[kTextSize];    // serial number: characters 13 to 15 the model code, 16 the colour-camera digit
    std::int32_t connectMode;  // ConnectMode: 1 network, 0 USB
    char firmware[kTextSize];  // firmware version
    char algo[kTextSize];      // algorithm version
    char uniqueId[kTextSize];  // the device's address (IPv4 text when networked)

    // A zeroed record.
    ScannerInfo() { std::memset(this, 0, sizeof(ScannerInfo)); }

    // Copies at most 31 bytes of text into field and zeroes the rest.
    static void setText(char (&field)[kTextSize], const std::string& value)
    {
        std::memset(field, 0, kTextSize);
        std::memcpy(field, value.data(), value.size() < kTextSize ? value.size() : kTextSize - 1);
    }
    // The field's text, up to the first zero byte and at most 32 bytes.
    static std::string text(const char (&field)[kTextSize])
    {
        std::size_t n = 0;
        while (n < kTextSize && field[n] != '\0') {
            ++n;
        }
        return std::string(field, n);
    }
};
static_assert(sizeof(ScannerInfo) == 164, "ScannerInfo is 164 bytes");

} // namespace nl
