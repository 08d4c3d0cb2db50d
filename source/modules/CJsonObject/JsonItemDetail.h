#pragma once

// Helpers shared by the item tree, the parser, the printer and the wrapper.

#include "JsonItem.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace neb::detail {

// Blocks from the installed allocator pair.
void* jsonAllocate(std::size_t size);
void jsonRelease(void* block);

// A new item, all zeros; null when memory runs out.
JsonItem* newItem();
// A copy of text from the allocator pair; null when memory runs out.
char* copyText(const char* text);

// A double truncated toward zero to a signed 64-bit integer; magnitudes of
// 2^63 and more (and NaN) give 0x8000000000000000.
inline std::int64_t truncateToInt64(double value)
{
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!(std::fabs(value) < kTwo63)) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(value);
}

// ASCII letter case ignored, as member names are compared.
inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool sameName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) {
            return false;
        }
    }
    return *a == *b;
}

inline int kindOf(const JsonItem* item)
{
    return item->kind & 0xFF;
}

} // namespace neb::detail
