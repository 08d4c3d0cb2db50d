#pragma once

#include "NavCommandNode.h"
#include "NavValue.h"
#include "SpaceMouseEvent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The navigation side of the 3-D mouse: it holds the application's accessor
// table and turns device events into property reads and writes through it,
// as a navigation library would. Motion moves the camera about the pivot:
// it reads "view.affine", "pivot.position", "coordinateSystem" and
// "model.extents" and writes "view.affine" once per batch of events (whose
// write asks for the one redraw). Buttons 0 and 1 run the commands "201"
// (Undo) and "202" (Redo) through "commands.activeCommand".
//
// Motion is object motion: the model follows the cap. Turning the cap about
// the device's vertical axis turns the model about the world's up axis (the
// coordinate system's y axis in world terms) through the pivot; tilting
// turns it about the camera's horizontal axis, twisting about the view
// axis; pushing moves it in the camera's frame. Full deflection (350) turns
// kTurnPerSecond radians or moves the model's size (the extents' diagonal)
// per second.
//
// Threads: GUI thread (the accessors move the view).
class SpaceMouseNavigator
{
public:
    static constexpr double kFullDeflection = 350.0;
    static constexpr double kTurnPerSecond = 2.0943951023931953; // 120 degrees
    // Motion events without a period count as this long (milliseconds);
    // longer periods (the first event after a pause) are cut to kMaxPeriodMs.
    static constexpr unsigned kDefaultPeriodMs = 16;
    static constexpr unsigned kMaxPeriodMs = 100;

    // The summed motion of a batch: rotation angles (radians) about the
    // device's axes and translation (world units) along them.
    struct Motion
    {
        std::array<double, 3> turn{};
        std::array<double, 3> shift{};
        bool isZero() const;
    };

    SpaceMouseNavigator(std::vector<NavAccessorEntry> table, std::string profileName);

    const std::string& profileName() const { return m_profileName; }
    // What the application writes: "commands.activeSet" (a string) and
    // "commands.tree" (a command tree), kept as copies. Anything else is
    // refused (navresult::kNotPermitted).
    std::uint32_t writeValue(const char* property, const NavValue& value);
    const std::string& activeSet() const { return m_activeSet; }
    const NavCommandNode& commandTree() const { return m_commandTree; }

    // Runs a batch of events in order; consecutive motion is summed and
    // applied with one camera write.
    void apply(const std::vector<SpaceMouseEvent>& events);
    // Runs when the daemon reports that the device went, and when one came.
    void setDeviceHandler(std::function<void(bool present)> handler) { m_onDevice = std::move(handler); }

    // Motion of one event, its translation scaled by size (world units per
    // second at full deflection).
    static Motion motionOf(const SpaceMouseEvent& event, double size);
    // The camera-to-world matrix after the motion: turns through the pivot,
    // then the shift in the camera's frame. Shifts towards the pivot stop
    // at a hundredth of size before it.
    static std::array<double, 16> moveCamera(const std::array<double, 16>& camera,
                                             const std::array<double, 3>& pivot,
                                             const std::array<double, 16>& coordinateSystem, double size,
                                             const Motion& motion);

    // The command id a device button runs; empty for other buttons.
    static std::string commandOfButton(int button);

private:
    const NavAccessorEntry* entry(const char* property) const;
    std::uint32_t read(const char* property, NavValue& value) const;
    std::uint32_t write(const char* property, NavValue& value) const;
    double modelSize(const std::array<double, 16>& camera, const std::array<double, 3>& pivot) const;
    void flush(std::vector<const SpaceMouseEvent*>& pending);
    void runCommand(const std::string& id);

    std::vector<NavAccessorEntry> m_table;
    std::string m_profileName;
    std::string m_activeSet;
    NavCommandNode m_commandTree;
    std::function<void(bool)> m_onDevice;
};
