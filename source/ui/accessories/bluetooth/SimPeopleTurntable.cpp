/*
 * Simulates a turntable whose commands look like calls, a keyword with integers in brackets,
 * closed by ";". answer() tries the keywords in turn, checks the number and range of the
 * arguments, then updates the level, direction, mute or turning flag. What matches no branch,
 * including a known keyword with unfit arguments, ends at the common error reply.
 */
#include "SimPeopleTurntable.h"

#include "AccessoryText.h"

namespace nl {

namespace {
// The arguments between "<keyword>(" and ");", split at ",", or false.
bool arguments(const std::string& command, const std::string& keyword, std::vector<int>& values)
{
    const std::string open = keyword + "(";
    // The length test keeps the subtraction below from wrapping and the closing ");" from
    // overlapping the opening part. "CT+SETSPEED(12);" leaves "12", so values becomes {12}.
    if (command.compare(0, open.size(), open) != 0 || command.size() < open.size() + 2 ||
        command.compare(command.size() - 2, 2, ");") != 0) {
        return false;
    }
    const std::string inner = command.substr(open.size(), command.size() - open.size() - 2);
    values.clear();
    for (const auto& piece : splitString(inner, ",")) {
        int v = 0;
        // One bad piece rejects the whole command; values may then hold the pieces before it, so
        // callers read it only after true.
        if (piece.empty() || piece.find_first_not_of("-0123456789") != std::string::npos || !readInt(piece, v)) {
            return false;
        }
        values.push_back(v);
    }
    return true;
}
} // namespace

SimPeopleTurntable::SimPeopleTurntable(const SimAccessoryDescription& description) : SimAccessory(description) {}

std::vector<BleService> SimPeopleTurntable::services() const
{
    auto list = SimAccessory::services();
    list.push_back({"0000ffe0-0000-1000-8000-00805f9b34fb", {"0000ffe1-0000-1000-8000-00805f9b34fb"}});
    return list;
}

std::size_t SimPeopleTurntable::frameEnd(const std::string& buffer) const
{
    const auto end = buffer.find(';');
    return end == std::string::npos ? 0 : end + 1;
}

std::vector<SimAccessory::Out> SimPeopleTurntable::answer(const std::string& c)
{
    using std::chrono::milliseconds;
    const std::vector<Out> ok{{milliseconds(0), "CR+OK;"}};
    const std::vector<Out> error{{milliseconds(0), "CR+ERR;"}};
    std::vector<int> v;
    if (c == "+QR,VERSION;") {
        return {{milliseconds(0), "+DATA=QM862,V" + firmware("1.02") + ";"}};
    }
    // Six integers are required, but only the first, the direction, is used; the speed level stays
    // as it was.
    if (arguments(c, "CT+START", v) && v.size() == 6 && (v[0] == 0 || v[0] == 1)) {
        m_direction = v[0];
        m_turning = true;
        return ok;
    }
    if (arguments(c, "CT+TRUNSINGLE", v) && v.size() == 2 && (v[0] == 0 || v[0] == 1)) {
        // Takes over the direction only; m_turning is not touched, so turning() does not show a
        // single turn.
        m_direction = v[0];
        return ok;
    }
    if (arguments(c, "CT+SETSTOP", v) && v.empty()) {
        m_turning = false;
        return ok;
    }
    if (arguments(c, "CT+TOZERO", v) && v.empty()) {
        m_turning = false;
        return ok;
    }
    if (arguments(c, "CT+SETSPEED", v) && v.size() == 1) {
        if (v[0] < 1 || v[0] > 20) {
            return error;
        }
        m_level = v[0];
        return ok;
    }
    if (arguments(c, "CT+SETDIR", v) && v.size() == 1 && (v[0] == 0 || v[0] == 1)) {
        m_direction = v[0];
        // An accepted direction or mute command gets no reply at all, while SETDIR(2) falls
        // through to the error reply.
        return {};
    }
    if (arguments(c, "CT+SPKMUTE", v) && v.size() == 1 && (v[0] == 0 || v[0] == 1)) {
        m_mute = v[0];
        return {};
    }
    return error;
}

int SimPeopleTurntable::speedLevel() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_level;
}

int SimPeopleTurntable::direction() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_direction;
}

int SimPeopleTurntable::mute() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mute;
}

bool SimPeopleTurntable::turning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_turning;
}

} // namespace nl
