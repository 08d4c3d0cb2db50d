#pragma once

// The scrambling of the parameter files that lie beside the program.
//
// Every byte at index i is XOR-ed with byte i mod 8 of the first key and
// byte i mod 9 of the second key. The routine is its own inverse: the build
// tool scrambles the files with it and the program unscrambles them with it.
// The scramble only keeps the files from being read or edited by accident;
// it protects nothing.
//
// Header only and free of Qt, so that the build tool that scrambles the
// installed files uses exactly the routine and the default keys of the
// program.

#include "UtilText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nl {
namespace paramscramble {

constexpr std::size_t kKey1Size = 8;
constexpr std::size_t kKey2Size = 9;

using Key1 = std::array<std::uint8_t, kKey1Size>;
using Key2 = std::array<std::uint8_t, kKey2Size>;

// Built-in values of the two keys. The program reads its keys from the
// settings (group "paramFiles", keys "scrambleKey1" and "scrambleKey2", each
// written as hexadecimal digits) and falls back on these.
constexpr Key1 kDefaultKey1 = {0x6b, 0x2e, 0x91, 0x3d, 0xc4, 0x57, 0xa8, 0x1f};
constexpr Key2 kDefaultKey2 = {0x39, 0xe2, 0x74, 0x0b, 0xd6, 0x85, 0x4a, 0xf3, 0x1c};

// XORs size bytes at data in place.
inline void apply(char* data, std::size_t size, const Key1& key1, const Key2& key2)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto mask = static_cast<std::uint8_t>(key1[i % kKey1Size] ^ key2[i % kKey2Size]);
        data[i] = static_cast<char>(static_cast<std::uint8_t>(data[i]) ^ mask);
    }
}

// Reads a key written as exactly 2 * N hexadecimal digits (either case).
// Returns false and leaves out unchanged for any other text.
template <std::size_t N>
bool parseHexKey(const std::string& text, std::array<std::uint8_t, N>& out)
{
    if (text.size() != 2 * N) {
        return false;
    }
    std::array<std::uint8_t, N> key{};
    for (std::size_t i = 0; i < N; ++i) {
        const int high = util::hexDigitValue(text[2 * i]);
        const int low = util::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    out = key;
    return true;
}

} // namespace paramscramble
} // namespace nl
