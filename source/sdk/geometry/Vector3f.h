#pragma once

#include "Vector3.h"

namespace DIZ {

// Compact storage of a position or normal: three floats (12 bytes). The
// geometry types keep their per-element data in this form and hand out
// Vector3 (doubles) at their accessors.
struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
    explicit constexpr Vector3f(const Vector3& v)
        : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
    {
    }

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr Vector3 ToVector3() const { return {x, y, z}; }
    constexpr bool operator==(const Vector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3f& o) const { return !(*this == o); }
};

} // namespace DIZ
