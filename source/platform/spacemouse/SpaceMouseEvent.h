#pragma once

#include <array>

// One event of a 3-D mouse as the daemon reports it. Device frame: x to the
// right, y up, z towards the user; rotations about those axes, right-handed.
struct SpaceMouseEvent
{
    enum class Kind {
        Motion,        // translation, rotation and period hold the values
        Button,        // button and pressed hold the values
        DeviceAdded,   // a device came (back) to the daemon
        DeviceRemoved, // the daemon lost its device
    };

    Kind kind = Kind::Motion;
    std::array<int, 3> translation{}; // tx, ty, tz
    std::array<int, 3> rotation{};    // rx, ry, rz
    unsigned period = 0;              // milliseconds since the previous motion event; 0 unknown
    int button = -1;
    bool pressed = false;

    static SpaceMouseEvent motion(std::array<int, 3> t, std::array<int, 3> r, unsigned periodMs)
    {
        SpaceMouseEvent e;
        e.translation = t;
        e.rotation = r;
        e.period = periodMs;
        return e;
    }
    static SpaceMouseEvent buttonEvent(int number, bool press)
    {
        SpaceMouseEvent e;
        e.kind = Kind::Button;
        e.button = number;
        e.pressed = press;
        return e;
    }
};
