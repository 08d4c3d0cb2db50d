#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct NavCommandNode;

// The value record the navigation accessors read and write: a type number
// and the value of that type. Matrices are 16 doubles in the 3-D view's
// order (row vectors: elements 0-2 the camera's x axis, 4-6 its y axis,
// 8-10 its z axis pointing away from the viewing direction, 12-14 the eye).
struct NavValue
{
    enum Type : int {
        Auto = -2, // not set yet: a read accessor sets the type it fills
        Bool = 1,
        Point = 5,
        Vector = 6,
        Matrix = 7,
        String = 8,
        CommandTree = 9,
        Box = 11,
        Frustum = 12,
        CString = 13, // a string the program writes; length counts the terminating zero
    };

    int type = Auto;
    bool flag = false;
    std::array<double, 3> point{};   // Point, Vector
    std::array<double, 16> matrix{}; // Matrix
    std::array<double, 6> box{};     // Box: lower x, y, z, then upper x, y, z
    std::array<double, 6> frustum{}; // Frustum: left, right, bottom, top, near, far
    const char* text = nullptr;      // String, CString
    std::size_t textLength = 0;
    const NavCommandNode* node = nullptr; // CommandTree
};

// Result codes of the accessors.
namespace navresult {
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kNotPermitted = 0x80040001u;  // no main view; not provided or not accepted
constexpr std::uint32_t kNotSupported = 0x80040028u;  // writing the camera target or the frustum
constexpr std::uint32_t kNoData = 0x80040078u;        // reading the camera target
} // namespace navresult

// An accessor: (cookie, property name, value record) -> result code.
using NavAccessor = std::uint32_t (*)(std::int64_t cookie, const char* property, NavValue* value);

// One property of the table handed to the navigation side: its read and
// write accessors (null: none) and the cookie passed to them.
struct NavAccessorEntry
{
    const char* property = nullptr;
    NavAccessor read = nullptr;
    NavAccessor write = nullptr;
    std::int64_t cookie = 0;
};
