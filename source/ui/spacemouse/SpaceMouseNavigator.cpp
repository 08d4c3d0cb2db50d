/*
 * Turns a batch of device events into camera moves and commands, reaching the view only through
 * the accessor table. apply gathers runs of motion events; flush reads the camera, pivot and
 * coordinate system, sums the run's motion scaled by the model's size, and writes one new camera
 * worked out by moveCamera. A button or device event flushes the motion before it first, so a
 * command meets the camera where that motion left it. No camera is kept between batches, so a move
 * made elsewhere is picked up by the next read.
 */
#include "SpaceMouseNavigator.h"

#include "LogRecord.h"

#include <QString>

#include <osg/Matrixd>
#include <osg/Vec3d>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both sides keep row vectors with the translation in elements 12-14, so the numbers are copied
// without transposing.
osg::Matrixd toOsg(const std::array<double, 16>& m)
{
    return osg::Matrixd(m.data());
}

std::array<double, 16> fromOsg(const osg::Matrixd& m)
{
    std::array<double, 16> out{};
    std::copy(m.ptr(), m.ptr() + 16, out.begin());
    return out;
}

osg::Vec3d row(const osg::Matrixd& m, int r)
{
    return osg::Vec3d(m(r, 0), m(r, 1), m(r, 2));
}

bool finite(const std::array<double, 16>& m)
{
    return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

bool SpaceMouseNavigator::Motion::isZero() const
{
    const auto zero = [](double v) { return v == 0.0; };
    return std::all_of(turn.begin(), turn.end(), zero) && std::all_of(shift.begin(), shift.end(), zero);
}

SpaceMouseNavigator::SpaceMouseNavigator(std::vector<NavAccessorEntry> table, std::string profileName)
    : m_table(std::move(table))
    , m_profileName(std::move(profileName))
{
}

std::uint32_t SpaceMouseNavigator::writeValue(const char* property, const NavValue& value)
{
    if (property == nullptr) {
        return navresult::kNotPermitted;
    }
    if (std::strcmp(property, "commands.activeSet") == 0
        && (value.type == NavValue::String || value.type == NavValue::CString) && value.text != nullptr) {
        m_activeSet.assign(value.text, strnlen(value.text, value.textLength));
        return navresult::kOk;
    }
    if (std::strcmp(property, "commands.tree") == 0 && value.type == NavValue::CommandTree && value.node != nullptr) {
        // Copies the children too, as they are held by value, so the caller's tree may go after
        // the call.
        m_commandTree = *value.node;
        return navresult::kOk;
    }
    return navresult::kNotPermitted;
}

// property must not be null, since strcmp reads it. With a name listed twice the first entry wins.
const NavAccessorEntry* SpaceMouseNavigator::entry(const char* property) const
{
    for (const NavAccessorEntry& e : m_table) {
        if (e.property != nullptr && std::strcmp(e.property, property) == 0) {
            return &e;
        }
    }
    return nullptr;
}

std::uint32_t SpaceMouseNavigator::read(const char* property, NavValue& value) const
{
    const NavAccessorEntry* e = entry(property);
    // The reset puts the type back to Auto, so nothing left from an earlier read can pass for an
    // answer. Callers test the type as well as the code.
    value = NavValue();
    return e != nullptr && e->read != nullptr ? e->read(e->cookie, property, &value) : navresult::kNotPermitted;
}

std::uint32_t SpaceMouseNavigator::write(const char* property, NavValue& value) const
{
    const NavAccessorEntry* e = entry(property);
    return e != nullptr && e->write != nullptr ? e->write(e->cookie, property, &value) : navresult::kNotPermitted;
}

std::string SpaceMouseNavigator::commandOfButton(int button)
{
    switch (button) {
    case 0:
        return "201"; // Undo
    case 1:
        return "202"; // Redo
    default:
        return {};
    }
}

// An event of 16 ms at full deflection turns 120 * 0.016 = 1.92 degrees (0.0335 radians) and, with
// a size of 200, shifts 3.2 units. An event of another kind gives zero motion.
SpaceMouseNavigator::Motion SpaceMouseNavigator::motionOf(const SpaceMouseEvent& event, double size)
{
    Motion motion;
    if (event.kind != SpaceMouseEvent::Kind::Motion) {
        return motion;
    }
    // A period of 2500 ms after a pause counts as 100, so that event turns 12 degrees at full
    // deflection instead of 300.
    const unsigned periodMs = event.period == 0 ? kDefaultPeriodMs : std::min(event.period, kMaxPeriodMs);
    const double seconds = periodMs / 1000.0;
    for (int i = 0; i < 3; ++i) {
        motion.turn[i] = event.rotation[i] / kFullDeflection * kTurnPerSecond * seconds;
        motion.shift[i] = event.translation[i] / kFullDeflection * size * seconds;
    }
    return motion;
}

std::array<double, 16> SpaceMouseNavigator::moveCamera(const std::array<double, 16>& camera,
                                                       const std::array<double, 3>& pivotPoint,
                                                       const std::array<double, 16>& coordinateSystem, double size,
                                                       const Motion& motion)
{
    const osg::Matrixd start = toOsg(camera);
    const osg::Vec3d pivot(pivotPoint[0], pivotPoint[1], pivotPoint[2]);
    // The device's vertical axis in world terms: the world point that the
    // coordinate system maps onto the device's y axis (its transpose's row).
    osg::Vec3d up(coordinateSystem[1], coordinateSystem[5], coordinateSystem[9]);
    // normalize returns the former length; a zero vector gives no axis to turn about, so world z
    // stands in.
    if (up.normalize() == 0.0) {
        up.set(0.0, 0.0, 1.0);
    }
    osg::Vec3d right = row(start, 0);
    osg::Vec3d back = row(start, 2);
    right.normalize();
    back.normalize();

    // The model turns by +angle; the camera therefore by -angle about the
    // same axis through the pivot.
    osg::Matrixd turn = osg::Matrixd::rotate(-motion.turn[1], up) * osg::Matrixd::rotate(-motion.turn[0], right)
                        * osg::Matrixd::rotate(-motion.turn[2], back);
    // Row vectors meet the factors from left to right: camera to world, pivot to the origin, the
    // turns about up, right and back, then the origin back to the pivot. The pivot therefore keeps
    // its place in the camera's frame.
    osg::Matrixd moved = start * osg::Matrixd::translate(-pivot) * turn * osg::Matrixd::translate(pivot);

    // The model moves along the camera's axes; the eye the other way.
    const osg::Vec3d x = row(moved, 0), y = row(moved, 1);
    osg::Vec3d z = row(moved, 2);
    osg::Vec3d eye = moved.getTrans();
    double towards = motion.shift[2]; // positive: the model comes closer
    const double depth = (eye - pivot) * z; // the pivot's distance in front of the eye
    const double nearest = 0.01 * size;
    // With size 100 the limit is 1: at depth 5 a shift of 7 is cut to 4. A camera already within
    // the limit or past the pivot is not held, nor is a shift away from it.
    if (towards > 0.0 && depth > nearest && depth - towards < nearest) {
        towards = depth - nearest;
    }
    eye -= x * motion.shift[0] + y * motion.shift[1] + z * towards;
    moved.setTrans(eye);
    std::array<double, 16> out = fromOsg(moved);
    // A NaN or infinity written to the view could come back with the next read, so the old camera
    // is returned instead.
    return finite(out) ? out : camera;
}

// The result is always positive and finite: a box of 30 by 40 by 0 gives 50, and with no usable
// box and the eye on the pivot it is 1.
double SpaceMouseNavigator::modelSize(const std::array<double, 16>& camera, const std::array<double, 3>& pivot) const
{
    NavValue extents;
    if (read("model.extents", extents) == navresult::kOk && extents.type == NavValue::Box) {
        const auto& b = extents.box;
        if (b[0] <= b[3] && b[1] <= b[4] && b[2] <= b[5]) {
            const double diagonal = std::sqrt((b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1])
                                              + (b[5] - b[2]) * (b[5] - b[2]));
            // A single point has diagonal 0 and would stop all shifts, so it falls through to the
            // distance.
            if (diagonal > 0.0 && std::isfinite(diagonal)) {
                return diagonal;
            }
        }
    }
    // No models: the eye's distance to the pivot sets the pace.
    const double dx = camera[12] - pivot[0], dy = camera[13] - pivot[1], dz = camera[14] - pivot[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return distance > 0.0 && std::isfinite(distance) ? distance : 1.0;
}

// pending points into apply's events and is empty on return, whichever path is taken.
void SpaceMouseNavigator::flush(std::vector<const SpaceMouseEvent*>& pending)
{
    if (pending.empty()) {
        return;
    }
    bool moving = false;
    for (const SpaceMouseEvent* e : pending) {
        moving = moving || e->translation != std::array<int, 3>{} || e->rotation != std::array<int, 3>{};
    }
    if (!moving) {
        pending.clear();
        return; // the cap at rest: the camera stays
    }
    NavValue camera, pivot, coordinates;
    if (read("view.affine", camera) != navresult::kOk || camera.type != NavValue::Matrix
        || read("pivot.position", pivot) != navresult::kOk || pivot.type != NavValue::Point
        || read("coordinateSystem", coordinates) != navresult::kOk || coordinates.type != NavValue::Matrix) {
        pending.clear();
        return; // no main view yet
    }
    const double size = modelSize(camera.matrix, pivot.point);
    Motion total;
    for (const SpaceMouseEvent* e : pending) {
        const Motion m = motionOf(*e, size);
        for (int i = 0; i < 3; ++i) {
            total.turn[i] += m.turn[i];
            total.shift[i] += m.shift[i];
        }
    }
    pending.clear();
    NavValue next;
    next.type = NavValue::Matrix;
    next.matrix = moveCamera(camera.matrix, pivot.point, coordinates.matrix, size, total);
    write("view.affine", next);
}

void SpaceMouseNavigator::runCommand(const std::string& id)
{
    NavValue command;
    command.type = NavValue::CString;
    command.text = id.c_str();
    command.textLength = id.size() + 1;
    const std::uint32_t result = write("commands.activeCommand", command);
    if (result != navresult::kOk) {
        NL_INFO << "3-D mouse: command " << id << " not run (0x" << QString::number(result, 16) << ")";
    }
}

void SpaceMouseNavigator::apply(const std::vector<SpaceMouseEvent>& events)
{
    std::vector<const SpaceMouseEvent*> pending;
    pending.reserve(events.size());
    for (const SpaceMouseEvent& e : events) {
        switch (e.kind) {
        case SpaceMouseEvent::Kind::Motion:
            pending.push_back(&e);
            break;
        case SpaceMouseEvent::Kind::Button: {
            // Comes before the press test, so a release also ends the run of motion.
            flush(pending);
            const std::string id = commandOfButton(e.button);
            if (e.pressed && !id.empty()) {
                runCommand(id);
            }
            break;
        }
        case SpaceMouseEvent::Kind::DeviceAdded:
        case SpaceMouseEvent::Kind::DeviceRemoved:
            flush(pending);
            if (m_onDevice) {
                m_onDevice(e.kind == SpaceMouseEvent::Kind::DeviceAdded);
            }
            break;
        }
    }
    // Motion at the end of the batch has no later event to flush it.
    flush(pending);
}
