#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nl {
namespace modelio {

// Loads and stores of plain numbers at any address, in little- or
// big-endian byte order, for the binary model formats.
class ByteOrder
{
public:
    static constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

    template <typename T>
    static T load(const void* p, bool littleEndian)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        if (littleEndian != kHostLittleEndian) {
            swapBytes(&v);
        }
        return v;
    }

    template <typename T>
    static void store(void* p, T v, bool littleEndian)
    {
        if (littleEndian != kHostLittleEndian) {
            swapBytes(&v);
        }
        std::memcpy(p, &v, sizeof(T));
    }

    template <typename T>
    static void swapBytes(T* v)
    {
        unsigned char* b = reinterpret_cast<unsigned char*>(v);
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
            const unsigned char t = b[i];
            b[i] = b[sizeof(T) - 1 - i];
            b[sizeof(T) - 1 - i] = t;
        }
    }
};

} // namespace modelio
} // namespace nl
