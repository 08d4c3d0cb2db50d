#pragma once

#include "Vector3.h"

#include <cstdint>

namespace DIZ {

// An RGBA colour of four bytes, red first. Default: opaque black.
struct Color4
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    constexpr Color4() = default;
    constexpr Color4(std::uint8_t cr, std::uint8_t cg, std::uint8_t cb, std::uint8_t ca = 255)
        : r(cr), g(cg), b(cb), a(ca)
    {
    }

    // Index 0 red, 1 green, 2 blue, anything else alpha.
    std::uint8_t& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    constexpr std::uint8_t operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

    constexpr bool operator==(const Color4& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4& o) const { return !(*this == o); }

    // Colour from red, green and blue fractions in x, y and z: each is
    // clamped to [0, 1] (NaN counts as 0), scaled by 255 and rounded; alpha
    // is 255.
    static Color4 Vector3ToColor4(const Vector3& rgb);

    // Red, green and blue as fractions 0 to 1 (alpha is dropped).
    Vector3 ToVector3() const;
};

} // namespace DIZ
