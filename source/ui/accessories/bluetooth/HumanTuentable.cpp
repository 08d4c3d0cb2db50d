/*
 * Drives a turntable with a single turn axis, numbered 0, through "CT+" text commands. Commands
 * take one of two paths: acknowledged waits for the device's "CR+OK;", while sent reports only
 * whether the channel took the text. Speeds pass through a conversion between the values callers
 * use and the device's levels. Both ranges and the current speed are answered locally, the speed
 * from a field guarded by m_mutex.
 */
#include "HumanTuentable.h"

#include "AccessoryChannel.h"
#include "AccessoryResult.h"
#include "AccessoryText.h"
#include "Logger.h"

#include <cmath>

namespace nl {

namespace {
AccessoryChannel::Style peopleStyle()
{
    AccessoryChannel::Style s;
    s.loggerName = "HumanTuentable_LOG";
    s.characteristicGroup = 0xFFE1;
    s.successLineWithAddress = false;
    s.connectErrorLine = "Failed to connect!";
    return s;
}
} // namespace

// Levels 1 to 19 map to 35 to 89 in steps of 3; level 5 gives 3 * 5 + 32 = 47. Level 20 gives 90,
// levels below 1 give 35 and levels above 20 give 92.
int HumanTuentable::speedValueOfLevel(int level)
{
    if (level <= 0) {
        return 35;
    }
    if (level < 20) {
        return 3 * level + 32;
    }
    return level == 20 ? 90 : 92;
}

int HumanTuentable::speedLevelOfValue(float value)
{
    const int v = truncatedInt(value);
    // Undoes 3 * level + 32 and drops the fraction: 48 gives 16 / 3.0 = 5.33, so level 5. The two
    // bounds keep the result within 1 to 20; without the first, 34 would give 2 / 3.0 and level 0.
    if (v <= 34) {
        return 1;
    }
    if (v > 92) {
        return 20;
    }
    return static_cast<int>((v - 32) / 3.0);
}

HumanTuentable::HumanTuentable() : m_channel(AccessoryChannel::create(peopleStyle())) {}

HumanTuentable::~HumanTuentable() = default;

int HumanTuentable::connect(const BluetoothDeviceInfo& device)
{
    const int result = m_channel->connect(device);
    if (result != accessory::Ok) {
        return result;
    }
    const std::string mute = "CT+SPKMUTE(1);";
    m_channel->logger()->info("[HumanTuentable] Send Command = {}", mute);
    // The speaker is muted as part of every successful connect. No reply is awaited, and a failed
    // send is only logged because the link itself is up.
    if (!m_channel->send(mute)) {
        m_channel->logger()->info("Set MUTE failed!");
    }
    return accessory::Ok;
}

int HumanTuentable::disconnect()
{
    m_channel->disconnect(false, false);
    return accessory::Ok;
}

// refusalCode lets a caller tell a refusal from silence: motion and speed pass Refused, while stop
// and reset pass NotAcknowledged and so report both cases alike.
int HumanTuentable::acknowledged(const std::string& text, const char* refusalLine, int refusalCode)
{
    const auto reply = m_channel->exchange(text, m_channel->timings().ackWait);
    if (!reply.received) {
        return accessory::NotAcknowledged;
    }
    if (reply.text != "CR+OK;") {
        m_channel->logger()->info("{} = {}", refusalLine, printable(reply.text));
        m_channel->replyRejected();
        return refusalCode;
    }
    return accessory::Ok;
}

// Ok means only that the text was sent; a later refusal by the device isn't seen by the caller.
int HumanTuentable::sent(const std::string& text)
{
    m_channel->logger()->info("[HumanTuentable] Send Command = {}", text);
    return m_channel->send(text) ? accessory::Ok : accessory::NotAcknowledged;
}

int HumanTuentable::startMotion(int axis, float value)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    std::string text;
    if (value == kContinuousTurn) {
        text = "CT+START(0,0,0,1,0,0);";
    } else if (value == -kContinuousTurn) {
        text = "CT+START(1,0,0,1,0,0);";
    } else {
        text = std::string("CT+TRUNSINGLE(") + (value < 0 ? "1" : "0") + "," + commandNumber(value) + ");";
    }
    return acknowledged(text, "Start Motion Result", accessory::Refused);
}

int HumanTuentable::doMotionTurn(int axis, float angle)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    // The first argument carries the direction and the second the size, hence fabs: -90 is sent as
    // direction 1 with 90. An angle of 0 also gets direction 1.
    const std::string text =
        std::string("CT+TRUNSINGLE(") + (angle <= 0 ? "1" : "0") + "," + commandNumber(std::fabs(angle)) + ");";
    return sent(text);
}

int HumanTuentable::stopAll()
{
    return acknowledged("CT+SETSTOP();", "Stop X Result", accessory::NotAcknowledged);
}

int HumanTuentable::stopMotion(int axis)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    return acknowledged("CT+SETSTOP();", "Stop Motion Result", accessory::NotAcknowledged);
}

int HumanTuentable::resetPosition(int axis)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    return acknowledged("CT+TOZERO();", "Reset Position Result", accessory::NotAcknowledged);
}

int HumanTuentable::setMotionSpeed(int axis, float speed)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    const std::string text = "CT+SETSPEED(" + std::to_string(speedLevelOfValue(speed)) + ");";
    m_channel->logger()->info("[HumanTuentable] Send Command = {}", text);
    const int result = acknowledged(text, "Set Motion Speed Result", accessory::Refused);
    // The caller's value is stored, not the level it was rounded to: after an accepted 48, sent as
    // level 5, getMotionSpeed returns 48.
    if (result == accessory::Ok) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_speed = speed;
    }
    return result;
}

int HumanTuentable::getMotionSpeed(int axis, float& speed)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    speed = m_speed;
    return accessory::Ok;
}

int HumanTuentable::setDirection(int direction)
{
    // Only the lowest bit counts, and it is inverted: 0 sends 1, 1 sends 0, and 2 sends 1 again.
    const int digit = (static_cast<unsigned char>(direction) & 1) ^ 1;
    return sent("CT+SETDIR(" + std::to_string(digit) + ");");
}

int HumanTuentable::setMute(char mute)
{
    // The cast makes to_string print the byte as a number from 0 to 255: the value 1 gives "1",
    // but the character '1' would give "49".
    const int result = sent("CT+SPKMUTE(" + std::to_string(static_cast<unsigned char>(mute)) + "); ");
    if (result != accessory::Ok) {
        m_channel->logger()->info("Set MUTE failed!");
    }
    return result;
}

int HumanTuentable::getMotionRange(int axis, float& lower, float& upper, float& third)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    // Fixed values, so this works without a connection.
    lower = 0.0f;
    upper = 360.0f;
    third = 1.0f;
    return accessory::Ok;
}

int HumanTuentable::getMotionSpeedRange(int axis, float& lower, float& upper, float& third)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    // The limits come from the level conversion, 35 and 90, so they follow any change made there.
    // The third value equals the distance between neighbouring levels from 1 to 19.
    lower = static_cast<float>(speedValueOfLevel(1));
    upper = static_cast<float>(speedValueOfLevel(20));
    third = 3.0f;
    return accessory::Ok;
}

int HumanTuentable::queryVersion(std::string& version)
{
    return m_channel->queryDataVersion(version);
}

bool HumanTuentable::isAxisSupported(int axis)
{
    return axis == 0;
}

int HumanTuentable::getCurrentPos(int, float&)
{
    return accessory::NotAvailable;
}

int HumanTuentable::setTraceEnable(int, int)
{
    return accessory::NotAvailable;
}

int HumanTuentable::queryStatus(int, int&)
{
    return accessory::NotAvailable;
}

int HumanTuentable::setDeviceStatusCallback(BluetoothStatusCallback callback)
{
    m_channel->setStatusCallback(callback);
    return accessory::Ok;
}

int HumanTuentable::setButtonStatusCallback(BluetoothStatusCallback)
{
    return accessory::Ok;
}

} // namespace nl
