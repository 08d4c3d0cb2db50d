/*
 * Drives a hand-held stabiliser with "AT+" text commands sent through an AccessoryChannel. Traffic
 * runs both ways: the driver sends offsets and queries, and the device also sends key and switch
 * messages on its own, which buttonCode separates from replies. Commands built here use
 * SendLock::Try. Tracking status needs two queries in a row, during which a flag on the channel
 * changes how switch messages are read. Interface calls the driver doesn't support return
 * NotAvailable without any traffic.
 */
#include "HandheldStabilizer.h"

#include "AccessoryChannel.h"
#include "AccessoryResult.h"
#include "AccessoryText.h"
#include "Logger.h"

namespace nl {

namespace {
AccessoryChannel::Style stabilizerStyle()
{
    AccessoryChannel::Style s;
    s.loggerName = "HandheldStabilizer_LOG";
    s.characteristicGroup = 0xFFB1;
    s.successLineWithAddress = true;
    s.connectErrorLine = "Failed to connect!";
    return s;
}

// The value of a "<keyword>:<n>" status reply, or false.
bool statusValue(const std::string& reply, const char* keyword, int& value)
{
    // "+BAT:80" splits into "+BAT" and "80". The size test must come before pieces[1] is read, and
    // a reply with another keyword or no readable integer gives false.
    const auto pieces = splitString(reply, ":");
    return pieces.size() >= 2 && pieces[0] == keyword && readInt(pieces[1], value);
}
} // namespace

// Messages are matched whole, line end included. The shutter message is recognised at any time,
// but the two tracking messages look just like the answer to "AT+TRACE_EN?", so while a status
// query runs they yield -1 and count as its reply.
int HandheldStabilizer::buttonCode(const std::string& payload, bool statusQueryRunning)
{
    if (payload == "+KPHOTO_EVENT:1\r\n") {
        return 0;
    }
    if (!statusQueryRunning) {
        if (payload == "+TRACE_EN:1\r\n") {
            return 1;
        }
        if (payload == "+TRACE_EN:0\r\n") {
            return 2;
        }
    }
    return -1;
}

// buttonCode is static, so it can be handed over as a plain function pointer with no driver object
// bound to it.
HandheldStabilizer::HandheldStabilizer() : m_channel(AccessoryChannel::create(stabilizerStyle(), &HandheldStabilizer::buttonCode))
{
}

HandheldStabilizer::~HandheldStabilizer() = default;

int HandheldStabilizer::connect(const BluetoothDeviceInfo& device)
{
    return m_channel->connect(device);
}

int HandheldStabilizer::disconnect()
{
    m_channel->disconnect(true, true);
    return accessory::Ok;
}

int HandheldStabilizer::queryVersion(std::string& version)
{
    return m_channel->queryDataVersion(version);
}

int HandheldStabilizer::startMotion(int axis, float value)
{
    const std::string n = commandNumber(value);
    std::string text;
    // One command carries both offsets, so the axis that isn't addressed is sent as 0.
    if (axis == 0) {
        text = "AT+AGOFSET=" + n + ",0\n";
    } else if (axis == 1) {
        text = "AT+AGOFSET=0," + n + "\n";
    } else {
        return accessory::NotAvailable;
    }
    // One offset per depth frame: a move that meets a write in progress is
    // dropped, the next frame sends a fresh one.
    m_channel->send(text, AccessoryChannel::SendLock::Try);
    // The result of send isn't looked at, so Ok doesn't tell the caller that the offset went out.
    return accessory::Ok;
}

int HandheldStabilizer::setTraceEnable(int axis, int enable)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    const auto reply =
        m_channel->exchange("AT+TRACE_EN=" + std::to_string(enable) + "\n", m_channel->timings().replyWait, {},
                            AccessoryChannel::SendLock::Try);
    if (!reply.received) {
        return accessory::NotAcknowledged;
    }
    if (reply.text != "OK\r\n") {
        m_channel->logger()->info("Reset Position Result = {}", printable(reply.text));
        m_channel->replyRejected();
        return accessory::NotAcknowledged;
    }
    return accessory::Ok;
}

// Asks first whether tracking is available and only then whether it is on. The value 2 covers both
// "not available" and "no answer", and is returned with Ok; a malformed reply gives NoData and
// leaves value alone. For example, "+TRACE:1" followed by "+TRACE_EN:0" sets value to 0, while
// "+TRACE:0" sets 2 without a second query.
int HandheldStabilizer::trackingStatus(int& value)
{
    const auto wait = m_channel->timings().statusWait;
    const auto first = m_channel->exchange("AT+TRACE?\n", wait, {}, AccessoryChannel::SendLock::Try);
    if (!first.received) {
        value = 2;
        return accessory::Ok;
    }
    int available = 0;
    if (!statusValue(first.text, "+TRACE", available)) {
        m_channel->logger()->info("Get Motion Range Result = {}", printable(first.text));
        m_channel->replyRejected();
        return accessory::NoData;
    }
    if (available != 1) {
        value = 2;
        return accessory::Ok;
    }
    const auto second = m_channel->exchange("AT+TRACE_EN?\n", wait, {}, AccessoryChannel::SendLock::Try);
    if (!second.received) {
        value = 2;
        return accessory::Ok;
    }
    int enabled = 0;
    if (!statusValue(second.text, "+TRACE_EN", enabled)) {
        m_channel->logger()->info("Get Motion Range Result = {}", printable(second.text));
        m_channel->replyRejected();
        return accessory::NoData;
    }
    value = enabled;
    return accessory::Ok;
}

int HandheldStabilizer::queryStatus(int item, int& value)
{
    if (item == 1) {
        // Item 1 is the battery level. Unlike the tracking state, a missing reply is an error here
        // and value stays unchanged.
        const auto reply = m_channel->exchange("AT+BAT?\n", m_channel->timings().replyWait, {},
                                               AccessoryChannel::SendLock::Try);
        if (!reply.received) {
            return accessory::NotAcknowledged;
        }
        int level = 0;
        if (!statusValue(reply.text, "+BAT", level)) {
            m_channel->logger()->info("Get Motion Range Result = {}", printable(reply.text));
            m_channel->replyRejected();
            return accessory::NoData;
        }
        value = level;
        return accessory::Ok;
    }
    if (item != 0) {
        return accessory::NotAvailable;
    }
    // The flag must be up before the query goes out, or its reply could be taken for a switch
    // event, and down afterwards, or real switch events would be taken for replies. With the
    // queries in a separate function, each of its early returns still reaches the clearing line.
    m_channel->setStatusQueryRunning(true);
    const int result = trackingStatus(value);
    m_channel->setStatusQueryRunning(false);
    return result;
}

int HandheldStabilizer::setDeviceStatusCallback(BluetoothStatusCallback callback)
{
    m_channel->setStatusCallback(callback);
    return accessory::Ok;
}

int HandheldStabilizer::setButtonStatusCallback(BluetoothStatusCallback callback)
{
    m_channel->setButtonCallback(callback);
    return accessory::Ok;
}

bool HandheldStabilizer::isAxisSupported(int)
{
    return false;
}

// The calls from here on send nothing and leave their output parameters untouched.
int HandheldStabilizer::getMotionRange(int, float&, float&, float&)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::stopAll()
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::stopMotion(int)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::getCurrentPos(int, float&)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::resetPosition(int)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::getMotionSpeedRange(int, float&, float&, float&)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::setMotionSpeed(int, float)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::doMotionTurn(int, float)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::setDirection(int)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::setMute(char)
{
    return accessory::NotAvailable;
}
int HandheldStabilizer::getMotionSpeed(int, float&)
{
    return accessory::NotAvailable;
}

} // namespace nl
