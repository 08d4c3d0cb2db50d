/*
 * Reads and writes zero-terminated text within the bounds of the fixed-size record.
 */
#include "ExtensionRecord.h"

namespace kx {

std::string ExtensionRecord::textAt(std::size_t offset) const
{
    if (offset >= kSize) {
        return std::string();
    }
    std::size_t end = offset;
    while (end < kSize && bytes[end] != 0) {
        ++end;
    }
    return std::string(reinterpret_cast<const char*>(bytes + offset), end - offset);
}

void ExtensionRecord::setText(std::size_t offset, const std::string& text)
{
    if (offset >= kSize) {
        return;
    }
    // One byte stays free for the zero: at offset 1030 room is 1, so "CN" is stored as "C".
    const std::size_t room = kSize - offset - 1;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(bytes + offset, text.data(), n);
    bytes[offset + n] = 0;
}

} // namespace kx
