/*
 * Simulates the common part of a Bluetooth accessory: reading its JSON description, cutting
 * written bytes into commands, and spoiling answers on request. receive() collects bytes, lets the
 * subclass find the end of a command and answer it, then applies at most one matching fault and
 * returns the notifications to send with their delays. Faults come from the description or from
 * addFault() and are used up as they hit. One mutex guards the record, the pending bytes and the
 * faults, so that other threads can inspect them while commands are handled.
 */
#include "SimAccessory.h"

#include "AccessoryText.h"
#include "SimDualAxisTurntable.h"
#include "SimPeopleTurntable.h"
#include "SimStabilizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nl {

namespace {
// Matches the exact spelling, including case; on an unknown text kind keeps its value.
bool faultKind(const QString& text, SimFault::Kind& kind)
{
    static const std::pair<const char*, SimFault::Kind> kinds[] = {
        {"silence", SimFault::Silence}, {"okCrLf", SimFault::OkCrLf},   {"split", SimFault::Split},
        {"late", SimFault::Late},       {"garbage", SimFault::Garbage}, {"event", SimFault::Event},
        {"short", SimFault::Short},
    };
    for (const auto& k : kinds) {
        if (text == QLatin1String(k.first)) {
            kind = k.second;
            return true;
        }
    }
    return false;
}

// Puts four hex digits into the Bluetooth base UUID: "180a" becomes
// "0000180a-0000-1000-8000-00805f9b34fb". It serves for characteristics as well as services.
std::string serviceUuid(const char* group)
{
    return std::string("0000") + group + "-0000-1000-8000-00805f9b34fb";
}
} // namespace

// Fills a local description and copies it to out at the very end, so a failure leaves out
// untouched. A number or flag that is missing or of the wrong type keeps its default from the
// struct. logFile is not taken from the JSON.
bool readSimAccessoryDescription(const std::string& json, SimAccessoryDescription& out, std::string& error)
{
    QJsonParseError parseError{};
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    if (!doc.isObject()) {
        error = "not a JSON object: " + parseError.errorString().toStdString();
        return false;
    }
    const auto o = doc.object();
    SimAccessoryDescription d;
    d.kind = o.value("kind").toString(QString::fromStdString(d.kind)).toStdString();
    if (d.kind != "dualAxisTurntable" && d.kind != "stabilizer" && d.kind != "peopleTurntable" && d.kind != "plain") {
        error = "unknown kind " + d.kind;
        return false;
    }
    d.name = o.value("name").toString().toStdString();
    d.address = o.value("address").toString().toStdString();
    if (d.address.empty()) {
        error = "no address";
        return false;
    }
    d.rssi = o.value("rssi").toInt(d.rssi);
    d.firmware = o.value("firmware").toString().toStdString();
    d.latencyMs = o.value("latencyMs").toInt(d.latencyMs);
    d.lateMs = o.value("lateMs").toInt(d.lateMs);
    d.msPerDegree = o.value("msPerDegree").toInt(d.msPerDegree);
    d.battery = o.value("battery").toInt(d.battery);
    d.tracking = o.value("tracking").toBool(d.tracking);
    d.mtu = o.value("mtu").toInt(d.mtu);
    d.dropAfter = o.value("dropAfter").toInt(d.dropAfter);
    d.connectable = o.value("connectable").toBool(d.connectable);
    d.reportTwice = o.value("reportTwice").toBool(d.reportTwice);
    // Zero is allowed for the times and for dropAfter, where it means no drop; mtu has to be 1 to
    // 512.
    if (d.latencyMs < 0 || d.lateMs < 0 || d.msPerDegree < 0 || d.mtu < 1 || d.mtu > 512 || d.dropAfter < 0) {
        error = "a number is out of range";
        return false;
    }
    // A missing list gives no faults. An entry that is not an object reads as one without a kind
    // and fails the whole description. The order is kept, because applyFaults() takes the first
    // match.
    for (const auto& f : o.value("faults").toArray()) {
        const auto fo = f.toObject();
        SimFault fault;
        if (!faultKind(fo.value("kind").toString(), fault.kind)) {
            error = "unknown fault " + fo.value("kind").toString().toStdString();
            return false;
        }
        fault.command = fo.value("command").toString().toStdString();
        fault.times = fo.value("times").toInt(1);
        d.faults.push_back(fault);
    }
    out = d;
    return true;
}

// Returns null for "plain", a valid kind that has no accessory behind it, so callers must check
// the result.
std::unique_ptr<SimAccessory> SimAccessory::make(const SimAccessoryDescription& description)
{
    if (description.kind == "dualAxisTurntable") {
        return std::make_unique<SimDualAxisTurntable>(description);
    }
    if (description.kind == "stabilizer") {
        return std::make_unique<SimStabilizer>(description);
    }
    if (description.kind == "peopleTurntable") {
        return std::make_unique<SimPeopleTurntable>(description);
    }
    return nullptr;
}

SimAccessory::SimAccessory(const SimAccessoryDescription& description)
    : m_description(description), m_faults(description.faults)
{
    // Appends to the log. If the file does not open, m_log stays null and logging is off.
    if (!description.logFile.empty()) {
        m_log = std::fopen(description.logFile.c_str(), "a");
    }
}

SimAccessory::~SimAccessory()
{
    if (m_log) {
        std::fclose(m_log);
    }
}

std::vector<BleService> SimAccessory::deviceInformation()
{
    // A device information service first, so the drivers have to look for
    // their characteristic.
    return {{serviceUuid("180a"), {serviceUuid("2a29"), serviceUuid("2a26")}}};
}

std::string SimAccessory::firmware(const char* own) const
{
    return m_description.firmware.empty() ? std::string(own) : m_description.firmware;
}

// Takes no lock, because receive() calls it while holding the non-recursive m_mutex. The flush
// makes a line readable at once while the program still runs.
void SimAccessory::logLine(const std::string& line)
{
    if (m_log) {
        std::fprintf(m_log, "%s\n", line.c_str());
        std::fflush(m_log);
    }
}

// A write may hold part of a command or several of them. If 6 bytes are pending and frameEnd()
// returns 4, the first 4 are handled as a command and the other 2 go round the loop again; if it
// returns 0, they wait for the next write. frameEnd() and answer() run with m_mutex held and must
// not lock it.
std::vector<SimAccessory::Out> SimAccessory::receive(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written += bytes;
    m_pending += bytes;
    std::vector<Out> outs;
    for (;;) {
        const auto start = m_pending.find_first_not_of(" \r\n");
        if (start == std::string::npos) {
            m_pending.clear();
            break;
        }
        m_pending.erase(0, start);
        const std::size_t end = frameEnd(m_pending);
        if (end == 0) {
            break;
        }
        const std::string command = m_pending.substr(0, end);
        m_pending.erase(0, end);
        m_commands.push_back(command);
        ++m_commandCount;
        logLine("RX " + printable(command));
        auto answers = answer(command);
        // Comes after answer(), so the accessory has acted on the command even when the fault then
        // removes its answer. The log shows the answers as changed by the fault.
        applyFaults(command, answers);
        for (const auto& a : answers) {
            logLine("TX " + printable(a.payload));
        }
        outs.insert(outs.end(), answers.begin(), answers.end());
    }
    return outs;
}

void SimAccessory::applyFaults(const std::string& command, std::vector<Out>& outs)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // A prefix comparison: an empty fault command matches everything, and a command shorter
        // than the prefix does not match.
        if (command.compare(0, it->command.size(), it->command) != 0) {
            continue;
        }
        logLine("FAULT " + std::to_string(it->kind));
        switch (it->kind) {
        case SimFault::Silence:
            outs.clear();
            break;
        case SimFault::OkCrLf:
            if (!outs.empty()) {
                outs.front().payload += "\r\n";
            }
            break;
        case SimFault::Split:
            // A payload of 7 bytes becomes 3 and 4, the second part 5 ms later. A single byte
            // cannot be split and stays whole.
            if (!outs.empty() && outs.front().payload.size() > 1) {
                Out first = outs.front();
                Out rest = first;
                const auto half = first.payload.size() / 2;
                first.payload.resize(half);
                rest.payload.erase(0, half);
                rest.delay += std::chrono::milliseconds(5);
                outs.front() = first;
                outs.insert(outs.begin() + 1, rest);
            }
            break;
        case SimFault::Late:
            for (auto& o : outs) {
                o.delay += std::chrono::milliseconds(m_description.lateMs);
            }
            break;
        case SimFault::Garbage:
            if (!outs.empty()) {
                outs.front().payload = "\x07#%garbage\xff";
            }
            break;
        case SimFault::Event:
            if (!eventMessage().empty()) {
                // Takes the delay of the first answer so that it goes out just ahead of it, or no
                // delay when there is no answer.
                outs.insert(outs.begin(), Out{outs.empty() ? std::chrono::milliseconds(0) : outs.front().delay,
                                              eventMessage()});
            }
            break;
        case SimFault::Short:
            if (!outs.empty() && outs.front().payload.rfind("+DATA=", 0) == 0) {
                auto& p = outs.front().payload;
                const auto comma = p.find(',');
                // "+DATA=1,2,3" becomes "+DATA=1", while "+DATA=5", which has no comma, becomes
                // "+DATA=".
                p = comma == std::string::npos ? std::string("+DATA=") : p.substr(0, comma);
            }
            break;
        }
        // A fault with times 2 hits twice and is then erased; it counts as used even if there was
        // no answer to change. With 0 or less it stays for good and hides later faults that match
        // the same command. The return below is needed because erase invalidates the iterator.
        if (it->times > 0 && --it->times == 0) {
            m_faults.erase(it);
        }
        return;
    }
}

// With dropAfter 3 this is false after two commands, true on the first call once three have come,
// and false from then on.
bool SimAccessory::dropDue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dropped || m_description.dropAfter <= 0 || m_commandCount < m_description.dropAfter) {
        return false;
    }
    m_dropped = true;
    return true;
}

// Added at the end, so an earlier fault that matches the same command is used first.
void SimAccessory::addFault(const SimFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

std::vector<std::string> SimAccessory::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

// Includes separators and the bytes of commands not yet complete, which commands() leaves out.
std::string SimAccessory::written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

// Leaves the pending bytes and the command count alone, so a half-received command can still
// complete and the point at which dropDue() fires does not move.
void SimAccessory::clearRecord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.clear();
    m_commands.clear();
}

} // namespace nl
