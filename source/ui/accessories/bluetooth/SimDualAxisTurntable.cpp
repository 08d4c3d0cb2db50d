/*
 * Simulates a turntable that takes text commands ending in ";" and keeps its turn, tilt and speeds
 * as plain numbers. frameEnd() cuts the received text into commands, and answer() matches one
 * command, changes the state and returns the replies, each with its own delay. Turn commands are
 * also passed to the shared scene plate with the time of the command, so that the plate can move
 * over time while the numbers here change at once.
 */
#include "SimDualAxisTurntable.h"

#include "AccessoryText.h"
// The scene plate lives with the scene renderer; it is header only.
#include "../../../sdk/simscene/ScenePlate.h"

#include <cmath>
#include <cstdlib>

namespace nl {

namespace {
const char* kOk = "+OK;";
const char* kError = "+ERR;";

// The integer after `prefix` up to the closing ";", or false.
bool argument(const std::string& command, const std::string& prefix, int& value)
{
    // The prefix is compared first, so back() is not reached with an empty command.
    // "+CT,TURNANGLE=-90;" with the prefix "+CT,TURNANGLE=" leaves "-90".
    if (command.compare(0, prefix.size(), prefix) != 0 || command.back() != ';') {
        return false;
    }
    const std::string digits = command.substr(prefix.size(), command.size() - prefix.size() - 1);
    if (digits.empty() || digits.find_first_not_of("-0123456789") != std::string::npos) {
        return false;
    }
    return readInt(digits, value);
}

std::string number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
} // namespace

SimDualAxisTurntable::SimDualAxisTurntable(const SimAccessoryDescription& description) : SimAccessory(description) {}

SimDualAxisTurntable::~SimDualAxisTurntable()
{
    // The plate was given this object's address as its holder, so it has to be released before the
    // object is gone.
    sim::ScenePlate::release(this);
}

std::vector<BleService> SimDualAxisTurntable::services() const
{
    auto list = SimAccessory::services();
    list.push_back({"0000ffe0-0000-1000-8000-00805f9b34fb", {"0000ffe1-0000-1000-8000-00805f9b34fb"}});
    return list;
}

std::size_t SimDualAxisTurntable::frameEnd(const std::string& buffer) const
{
    const auto end = buffer.find(';');
    // Length of the first whole command including its ";", or 0 while none is complete:
    // "+CT,STOP;+CR" gives 9.
    return end == std::string::npos ? 0 : end + 1;
}

std::vector<SimAccessory::Out> SimDualAxisTurntable::answer(const std::string& c)
{
    using std::chrono::milliseconds;
    const auto data = [](const std::string& payload) { return std::vector<Out>{{milliseconds(0), "+DATA=" + payload + ";"}}; };
    const std::vector<Out> ok{{milliseconds(0), kOk}};
    const auto now = sim::ScenePlate::Clock::now();
    // The plate is taken at the first command, not on construction, so a turntable that is only
    // described leaves it alone.
    if (!m_holdsPlate) {
        sim::ScenePlate::hold(this, m_turn, now);
        m_holdsPlate = true;
    }
    // Turning without end: the speed is taken as degrees a second.
    const auto turnPlate = [&] { sim::ScenePlate::turnAt(this, m_continuous * m_turnSpeed, now); };
    int n = 0;
    if (c == "+QR,VERSION;") {
        return data("DUALAXIS,FWV" + firmware("3.28") + ",1");
    }
    if (c == "+QT,TURNANGLE;") {
        return data("0,360,1");
    }
    if (c == "+QR,TILTANGLE;") {
        return data("-30,30,1");
    }
    if (c == "+QT,TURNSPEED;") {
        return data("5,60,1");
    }
    if (c == "+QR,TILTSPEED;") {
        return data("1,20,1");
    }
    if (c == "+QT,CHANGEANGLE;") {
        return data(number(m_turn));
    }
    if (c == "+QR,TILTVALUE;") {
        return data(number(m_tilt));
    }
    if (c == "+CT,TURNCONTINUE=1;" || c == "+CT,TURNCONTINUE=-1;") {
        m_continuous = c == "+CT,TURNCONTINUE=1;" ? 1 : -1;
        // Runs after m_continuous is set, because the lambda reads the fields when called:
        // direction -1 at speed 30 turns the plate at -30 degrees a second.
        turnPlate();
        return ok;
    }
    if (argument(c, "+CT,TURNANGLE=", n)) {
        // The target angle is stored at once, before the turn would have ended. fmod keeps the
        // sign: 350 plus 20 gives 10, but 0 minus 90 stays -90.
        m_turn = std::fmod(m_turn + static_cast<float>(n), 360.0f);
        // A turn takes as long in either direction: -90 degrees at 10 ms per degree gives 900 ms,
        // which is also the delay of the end report below.
        const auto turnTime = milliseconds(static_cast<long>(std::abs(n)) * description().msPerDegree);
        sim::ScenePlate::turnBy(this, n, now, turnTime);
        std::vector<Out> outs = ok;
        if (versionAtLeast(firmware("3.28"), "3.28")) {
            outs.push_back({turnTime, "+OK,TURNANGLE=" + std::to_string(n) + ";"});
        }
        return outs;
    }
    if (argument(c, "+CR,TILTVALUE=", n)) {
        if (n < -30 || n > 30) {
            return {{milliseconds(0), kError}};
        }
        m_tilt = static_cast<float>(n);
        return ok;
    }
    if (c == "+CT,STOP;") {
        m_continuous = 0;
        turnPlate();
        return ok;
    }
    // Tilts take effect at once, so there is no motion to stop.
    if (c == "+CR,STOP;") {
        return ok;
    }
    if (c == "+CT,TOZERO;") {
        m_turn = 0;
        m_continuous = 0;
        sim::ScenePlate::setAngle(this, 0.0, now);
        return ok;
    }
    if (c == "+CR,TOZERO;") {
        m_tilt = 0;
        return ok;
    }
    if (argument(c, "+CT,TURNSPEED=", n)) {
        m_turnSpeed = n;
        // A new speed reaches the plate only during endless turning; otherwise it is just stored.
        if (m_continuous != 0) {
            turnPlate();
        }
        return ok;
    }
    if (argument(c, "+CR,TILTSPEED=", n)) {
        m_tiltSpeed = n;
        return ok;
    }
    return {{milliseconds(0), kError}};
}

float SimDualAxisTurntable::turnAngle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_turn;
}

float SimDualAxisTurntable::tiltValue() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tilt;
}

int SimDualAxisTurntable::turnSpeed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_turnSpeed;
}

int SimDualAxisTurntable::tiltSpeed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiltSpeed;
}

int SimDualAxisTurntable::continuous() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_continuous;
}

} // namespace nl
