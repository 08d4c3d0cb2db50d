#pragma once

namespace DIZ {

// The three vertex ids of a triangle, in winding order (counter-clockwise
// seen from the side its normal points to).
struct Triangle
{
    int v[3] = {0, 0, 0};

    constexpr Triangle() = default;
    constexpr Triangle(int a, int b, int c) : v{a, b, c} {}

    int& operator[](int corner) { return v[corner]; }
    constexpr int operator[](int corner) const { return v[corner]; }
    constexpr bool operator==(const Triangle& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
    constexpr bool operator!=(const Triangle& o) const { return !(*this == o); }
};

} // namespace DIZ
