/*
 * Turns each call into a text command, sends it through an AccessoryChannel and judges the text
 * that comes back. Motion and setting calls mostly go through command, which accepts only "+OK;",
 * while queries expect a "+DATA=" reply and parse its payload. Unsupported axes are turned away
 * before anything is sent. The version stored by queryVersion decides how doMotionTurn waits, so
 * query it after connecting if the end of a turn matters. Speeds and version are guarded by
 * m_mutex, which isn't held during an exchange.
 */
#include "DualAxisTurntable.h"

#include "AccessoryChannel.h"
#include "AccessoryResult.h"
#include "AccessoryText.h"
#include "Logger.h"

namespace nl {

namespace {
AccessoryChannel::Style dualAxisStyle()
{
    AccessoryChannel::Style s;
    s.loggerName = "DualAxisTurntable_LOG";
    s.characteristicGroup = 0xFFE1;
    s.pauseAfterConnect = true;
    s.connectProgressLines = true;
    s.successLineWithAddress = true;
    s.connectErrorLine = "Failed to connect device!";
    return s;
}

// The payload of a "+DATA=" reply, or false.
bool dataPayload(const std::string& reply, std::string& payload)
{
    // "+DATA=1,2,3" splits into "+DATA" and "1,2,3". A bare "+DATA" still counts as a data reply
    // but yields an empty payload, which the caller's number or version parsing has to judge.
    const auto pieces = splitString(reply, "=");
    if (pieces.empty() || pieces[0] != "+DATA") {
        return false;
    }
    payload = pieces.size() > 1 ? pieces[1] : std::string();
    return true;
}
} // namespace

DualAxisTurntable::DualAxisTurntable() : m_channel(AccessoryChannel::create(dualAxisStyle())) {}

DualAxisTurntable::~DualAxisTurntable() = default;

int DualAxisTurntable::connect(const BluetoothDeviceInfo& device)
{
    return m_channel->connect(device);
}

int DualAxisTurntable::disconnect()
{
    // Without a link there is nothing to close and the result is still Ok. With one, the version
    // goes back to "0" so that a different turntable connected next isn't assumed to report the
    // end of its turns; the stored speeds are kept.
    if (m_channel->hasLink()) {
        m_channel->disconnect(true, true);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_version = "0";
    }
    return accessory::Ok;
}

// Silence and a refusal both return NotAcknowledged, but only a refusal is logged and passed to
// replyRejected. The comparison is exact, so a longer reply such as "+OK,TURNANGLE=..." doesn't
// pass here.
int DualAxisTurntable::command(const std::string& text, const char* refusalLine)
{
    const auto reply = m_channel->exchange(text, m_channel->timings().replyWait);
    if (!reply.received) {
        return accessory::NotAcknowledged;
    }
    if (reply.text != "+OK;") {
        m_channel->logger()->info("{} = {}", refusalLine, printable(reply.text));
        m_channel->replyRejected();
        return accessory::NotAcknowledged;
    }
    return accessory::Ok;
}

int DualAxisTurntable::queryVersion(std::string& version)
{
    const auto reply = m_channel->exchange("+QR,VERSION;", m_channel->timings().replyWait);
    if (!reply.received) {
        return accessory::NoData;
    }
    std::string payload;
    // Parsing goes into a local first, so the caller's string and m_version change only when a
    // version was recognised.
    std::string found;
    if (!dataPayload(reply.text, payload)) {
        m_channel->logger()->info("Get Motion Range Result = {}", printable(reply.text));
        m_channel->replyRejected();
        return accessory::NoData;
    }
    if (!versionFromPayload(payload, found)) {
        m_channel->replyRejected();
        return accessory::NoData;
    }
    version = found;
    m_channel->logger()->info("DualAxisTable Version = {}", found);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = found;
    return accessory::Ok;
}

// Shared by the two range getters. The payload must hold at least three comma-separated numbers;
// further fields are ignored. Results are written only after all three have parsed, so on failure
// the caller's variables keep their values.
int DualAxisTurntable::rangeQuery(const std::string& text, const char* refusalLine, float& lower, float& upper,
                                  float& third)
{
    const auto reply = m_channel->exchange(text, m_channel->timings().replyWait);
    if (!reply.received) {
        return accessory::NoData;
    }
    std::string payload;
    if (!dataPayload(reply.text, payload)) {
        m_channel->logger()->info("{} = {}", refusalLine, printable(reply.text));
        m_channel->replyRejected();
        return accessory::NoData;
    }
    const auto fields = splitString(payload, ",");
    float v[3];
    // The size test has to come first: || stops there on a short reply, before a missing field is
    // read.
    if (fields.size() < 3 || !readFloat(fields[0], v[0]) || !readFloat(fields[1], v[1]) || !readFloat(fields[2], v[2])) {
        m_channel->replyRejected();
        return accessory::NoData;
    }
    lower = v[0];
    upper = v[1];
    third = v[2];
    return accessory::Ok;
}

int DualAxisTurntable::getMotionRange(int axis, float& lower, float& upper, float& third)
{
    if (axis != 0 && axis != 1) {
        return accessory::NotAvailable;
    }
    return rangeQuery(axis == 0 ? "+QT,TURNANGLE;" : "+QR,TILTANGLE;", "Get Motion Range Result", lower, upper,
                      third);
}

int DualAxisTurntable::getMotionSpeedRange(int axis, float& lower, float& upper, float& third)
{
    if (axis != 0 && axis != 1) {
        return accessory::NotAvailable;
    }
    return rangeQuery(axis == 0 ? "+QT,TURNSPEED;" : "+QR,TILTSPEED;", "Get Motion Speed Range Result", lower,
                      upper, third);
}

// The payload is read as one number, not a list, and value stays unchanged on failure.
int DualAxisTurntable::getCurrentPos(int axis, float& value)
{
    if (axis != 0 && axis != 1) {
        return accessory::NotAvailable;
    }
    const auto reply =
        m_channel->exchange(axis == 0 ? "+QT,CHANGEANGLE;" : "+QR,TILTVALUE;", m_channel->timings().replyWait);
    if (!reply.received) {
        return accessory::NoData;
    }
    std::string payload;
    float v = 0;
    if (!dataPayload(reply.text, payload)) {
        m_channel->logger()->info("Get CurrentPos Result = {}", printable(reply.text));
        m_channel->replyRejected();
        return accessory::NoData;
    }
    if (!readFloat(payload, v)) {
        m_channel->replyRejected();
        return accessory::NoData;
    }
    value = v;
    return accessory::Ok;
}

int DualAxisTurntable::startMotion(int axis, float value)
{
    std::string text;
    if (axis == 1) {
        text = "+CR,TILTVALUE=" + commandNumber(value) + ";";
    } else if (axis == 0) {
        // Exact comparison works because 2^28 is a power of two, which a float holds exactly. Its
        // sign picks one of the two endless turn commands; other values become a finite TURNANGLE
        // command.
        if (value == kContinuousTurn) {
            text = "+CT,TURNCONTINUE=1;";
        } else if (value == -kContinuousTurn) {
            text = "+CT,TURNCONTINUE=-1;";
        } else {
            text = "+CT,TURNANGLE=" + commandNumber(value) + ";";
        }
    } else {
        return accessory::NotAvailable;
    }
    m_channel->logger()->info("Start Motion sendCommand = {}", text);
    return command(text, "Start Motion Result");
}

int DualAxisTurntable::stopAll()
{
    // Each axis has its own stop command. The tilt stop is sent only after the turn stop was
    // acknowledged; otherwise the first result is returned.
    const int x = command("+CT,STOP;", "Stop X Result");
    if (x != accessory::Ok) {
        return x;
    }
    return command("+CR,STOP;", "Stop Y Result");
}

int DualAxisTurntable::stopMotion(int axis)
{
    if (axis != 0 && axis != 1) {
        return accessory::NotAvailable;
    }
    return command(axis == 0 ? "+CT,STOP;" : "+CR,STOP;", "Stop Motion Result");
}

int DualAxisTurntable::resetPosition(int axis)
{
    if (axis != 0 && axis != 1) {
        return accessory::NotAvailable;
    }
    return command(axis == 0 ? "+CT,TOZERO;" : "+CR,TOZERO;", "Reset Position Result");
}

int DualAxisTurntable::setMotionSpeed(int axis, float speed)
{
    if (axis != 0 && axis != 1) {
        return accessory::NotAvailable;
    }
    const std::string text = (axis == 0 ? "+CT,TURNSPEED=" : "+CR,TILTSPEED=") + commandNumber(speed) + ";";
    m_channel->logger()->info("[DualAxisTurntable]Send Command = {}", text);
    const int result = command(text, "Set Motion Speed Result");
    // Only an acknowledged speed is remembered, so a refused one never shows up in getMotionSpeed.
    // The lock is taken after the exchange, so readers don't wait for the device's reply.
    if (result == accessory::Ok) {
        std::lock_guard<std::mutex> lock(m_mutex);
        (axis == 0 ? m_turnSpeed : m_tiltSpeed) = speed;
    }
    return result;
}

// Answers from memory without asking the device: the last acknowledged speed of the axis, or 0 if
// none was set through this object.
int DualAxisTurntable::getMotionSpeed(int axis, float& speed)
{
    if (axis != 0 && axis != 1) {
        return accessory::NotAvailable;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    speed = axis == 0 ? m_turnSpeed : m_tiltSpeed;
    return accessory::Ok;
}

int DualAxisTurntable::doMotionTurn(int axis, float angle)
{
    if (axis != 0) {
        return accessory::NotAvailable;
    }
    const std::string text = "+CT,TURNANGLE=" + commandNumber(angle) + ";";
    m_channel->logger()->info("[DualAxisTurntable]Send Command = {}", text);
    bool reportsEnd = false;
    {
        // The version check has its own scope so that the mutex is free again during the possibly
        // long wait for the turn. Until queryVersion has succeeded, m_version is "0" and the call
        // waits only for the plain "+OK;".
        std::lock_guard<std::mutex> lock(m_mutex);
        reportsEnd = versionAtLeast(m_version, kTurnReportVersion);
    }
    if (!reportsEnd) {
        return command(text, "doMotionTurn Result");
    }
    // Newer firmware acknowledges at once and reports "+OK,TURNANGLE=..." when
    // the turn is done; only that report counts.
    const auto reply = m_channel->exchange(text, m_channel->timings().turnDoneWait, [](const std::string& payload) {
        // "+OK,TURNANGLE=90" has the first piece "+OK,TURNANGLE" and matches; the early "+OK;"
        // contains no "=", so its first piece differs and it isn't taken for the end of the turn.
        const auto pieces = splitString(payload, "=");
        return !pieces.empty() && pieces[0] == "+OK,TURNANGLE";
    });
    if (!reply.received) {
        m_channel->logger()->info("TIMEOUT !");
        return accessory::NotAcknowledged;
    }
    m_channel->logger()->info("doMotionTurn Result = {}", printable(reply.text));
    return accessory::Ok;
}

bool DualAxisTurntable::isAxisSupported(int axis)
{
    return axis == 0 || axis == 1;
}

int DualAxisTurntable::setDirection(int)
{
    return accessory::NotAvailable;
}

int DualAxisTurntable::setMute(char)
{
    return accessory::NotAvailable;
}

int DualAxisTurntable::setTraceEnable(int, int)
{
    return accessory::NotAvailable;
}

int DualAxisTurntable::queryStatus(int, int&)
{
    return accessory::NotAvailable;
}

int DualAxisTurntable::setDeviceStatusCallback(BluetoothStatusCallback callback)
{
    m_channel->setStatusCallback(callback);
    return accessory::Ok;
}

int DualAxisTurntable::setButtonStatusCallback(BluetoothStatusCallback)
{
    return accessory::NotAvailable;
}

} // namespace nl
