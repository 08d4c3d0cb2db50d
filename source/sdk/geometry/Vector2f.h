#pragma once

#include "Vector3.h"

namespace DIZ {

// A texture coordinate (u, v) in two floats. At the accessors it becomes a
// Vector3 with x = u, y = v and z = 0.
struct Vector2f
{
    float u = 0.0f;
    float v = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float cu, float cv) : u(cu), v(cv) {}
    explicit constexpr Vector2f(const Vector3& t)
        : u(static_cast<float>(t.x)), v(static_cast<float>(t.y))
    {
    }

    constexpr Vector3 ToVector3() const { return {u, v, 0.0}; }
    constexpr bool operator==(const Vector2f& o) const { return u == o.u && v == o.v; }
    constexpr bool operator!=(const Vector2f& o) const { return !(*this == o); }
};

} // namespace DIZ
