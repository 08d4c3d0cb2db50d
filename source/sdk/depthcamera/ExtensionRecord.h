#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kx {

// A property extension record: 1032 bytes whose layout depends on the
// extension number (ICamera::setPropertyExtension, getPropertyExtension).
// The accessors read and write little-endian fields at byte offsets; an
// access that does not fit inside the record reads 0 and writes nothing.
//
// Extensions the simulated scanners give a meaning to (others are stored as
// written and read back; a never written one reads as zeros; numbers that a
// description lists as unsupported answer ErrorCode::NotSupported):
//   0      float at 0: depth scale, millimetres per depth unit
//   1      int32 at 0: frame trigger mode, 2 = frames only on soft trigger, 0 = free run
//   12     int32, int32, byte: colour exposure window (stored)
//   19     int32 at 0: output selector (stored)
//   25     byte at 0: 1 when the device has a gyro (read only)
//   32     int16 at 0: gyro version (read only)
//   1799   int32, int32: depth range in millimetres; depth outside it reads 0
//   2817   int32 x 6: trigger configuration (stored)
//   2819   text at 0: Wi-Fi region code
//   2820   read only: the record carries a TextRequest (buffer address at 0,
//          buffer size at 8); the region list is written into that buffer,
//          zero-terminated and cut to its size
//   2829   int32 at 0: point format 260, 261 or 262 of the point streams
//   2837   int32 at 0: 0 once the device's FPGA is up to date, 1 while the
//          FPGA stage after a firmware transfer is pending (read only)
//   65535  write only: a device command, zero-terminated text at 0; printable
//          characters only
struct ExtensionRecord
{
    static constexpr std::size_t kSize = 1032;
    std::uint8_t bytes[kSize];

    void clear() { std::memset(bytes, 0, kSize); }

    std::int32_t int32At(std::size_t offset) const { return read<std::int32_t>(offset); }
    float floatAt(std::size_t offset) const { return read<float>(offset); }
    std::uint8_t byteAt(std::size_t offset) const { return offset < kSize ? bytes[offset] : 0; }
    void setInt32(std::size_t offset, std::int32_t value) { write(offset, value); }
    void setFloat(std::size_t offset, float value) { write(offset, value); }
    void setByte(std::size_t offset, std::uint8_t value)
    {
        if (offset < kSize) {
            bytes[offset] = value;
        }
    }
    // Text from offset up to a zero byte or the end of the record.
    std::string textAt(std::size_t offset) const;
    // Writes text and a zero byte at offset, cut so that both fit.
    void setText(std::size_t offset, const std::string& text);

private:
    template <typename T>
    T read(std::size_t offset) const
    {
        T value{};
        if (offset <= kSize && sizeof(T) <= kSize - offset) {
            std::memcpy(&value, bytes + offset, sizeof(T));
        }
        return value;
    }
    template <typename T>
    void write(std::size_t offset, T value)
    {
        if (offset <= kSize && sizeof(T) <= kSize - offset) {
            std::memcpy(bytes + offset, &value, sizeof(T));
        }
    }
};
static_assert(sizeof(ExtensionRecord) == 1032, "ExtensionRecord is 1032 bytes");

// Start of the record of an extension that fills a caller's buffer (2820).
struct TextRequest
{
    char* buffer;
    std::int32_t size;
};

} // namespace kx
