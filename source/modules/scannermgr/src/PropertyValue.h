#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace nl {

// The value of a property (IScannerMgr::getProperty, setProperty): 1028
// bytes whose first four hold the main value, a float or an int32 as the
// property type says; further fields follow at fixed offsets. The accessors
// read and write little-endian fields; an access that does not fit inside
// the record reads 0 and writes nothing.
struct PropertyValue
{
    static constexpr std::size_t kSize = 1028;
    std::uint8_t bytes[kSize];

    PropertyValue() { clear(); }
    void clear() { std::memset(bytes, 0, kSize); }

    static PropertyValue fromFloat(float value)
    {
        PropertyValue v;
        v.setFloat(0, value);
        return v;
    }
    static PropertyValue fromInt32(std::int32_t value)
    {
        PropertyValue v;
        v.setInt32(0, value);
        return v;
    }

    float floatValue() const { return floatAt(0); }
    std::int32_t int32Value() const { return int32At(0); }

    std::int32_t int32At(std::size_t offset) const { return read<std::int32_t>(offset); }
    std::int16_t int16At(std::size_t offset) const { return read<std::int16_t>(offset); }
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
    // Text from offset up to a zero byte, at most maxLength bytes and never
    // past the record's end.
    std::string textAt(std::size_t offset, std::size_t maxLength = kSize) const
    {
        std::string text;
        for (std::size_t i = offset; i < kSize && text.size() < maxLength && bytes[i] != 0; ++i) {
            text.push_back(static_cast<char>(bytes[i]));
        }
        return text;
    }
    // Writes text and a zero byte at offset, cut so that both fit.
    void setText(std::size_t offset, const std::string& text)
    {
        if (offset >= kSize) {
            return;
        }
        const std::size_t n = text.size() < kSize - offset - 1 ? text.size() : kSize - offset - 1;
        std::memcpy(bytes + offset, text.data(), n);
        bytes[offset + n] = 0;
    }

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
static_assert(sizeof(PropertyValue) == 1028, "PropertyValue is 1028 bytes");

} // namespace nl
