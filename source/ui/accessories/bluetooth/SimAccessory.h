#pragma once

#include "IBleLink.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nl {

// A fault an accessory shows in its answer to a command.
struct SimFault
{
    enum Kind {
        Silence, // no answer
        OkCrLf,  // the answer followed by "\r\n"
        Split,   // the answer in two notifications
        Late,    // the answer after lateMs more
        Garbage, // bytes that are no answer
        Event,   // an unsolicited message right before the answer
        Short,   // a "+DATA=" answer cut after its first field
    };
    Kind kind = Silence;
    std::string command; // the command it hits (prefix); empty: any
    int times = 1;       // how many answers; 0 or less: every one
};

// How a simulated accessory appears and behaves (one JSON file each, see
// data/accessories/README.md).
struct SimAccessoryDescription
{
    std::string kind = "plain"; // dualAxisTurntable, stabilizer, peopleTurntable, plain
    std::string name;
    std::string address;
    int rssi = -60;
    std::string firmware;  // empty: the kind's own
    int latencyMs = 20;    // before each answer
    int lateMs = 1500;     // extra delay of a late answer
    int msPerDegree = 2;   // dual-axis turntable: how long a turn takes
    int battery = 87;      // stabiliser
    bool tracking = true;  // stabiliser: smart tracking available
    int mtu = 244;         // largest write the link takes
    int dropAfter = 0;     // the link drops once, after this many commands (0: never)
    bool connectable = true;
    bool reportTwice = false; // a scan reports the peripheral twice
    std::vector<SimFault> faults;
    std::string logFile; // commands and answers, one line each
};

// Reads a description; false with a reason when it does not read.
bool readSimAccessoryDescription(const std::string& json, SimAccessoryDescription& out, std::string& error);

// The accessory behind a simulated peripheral: it frames the bytes written to
// it into commands, keeps its state and answers. Called on the radio thread,
// inspected from any thread.
class SimAccessory
{
public:
    struct Out
    {
        std::chrono::milliseconds delay{0}; // after the accessory's latency
        std::string payload;
    };

    explicit SimAccessory(const SimAccessoryDescription& description);
    virtual ~SimAccessory();

    static std::unique_ptr<SimAccessory> make(const SimAccessoryDescription& description);

    // Bytes of one write; the notifications to send, in order.
    std::vector<Out> receive(const std::string& bytes);
    // Whether the link is due to drop after the commands so far: true once,
    // so that the link stays up after it is connected again.
    bool dropDue();

    void addFault(const SimFault& fault);
    std::vector<std::string> commands() const; // every framed command, in order
    std::string written() const;               // every byte written, in order
    void clearRecord();
    void logLine(const std::string& line);

    virtual std::vector<BleService> services() const { return deviceInformation(); }
    // The device information service every simulated peripheral carries.
    static std::vector<BleService> deviceInformation();
    const SimAccessoryDescription& description() const { return m_description; }

protected:
    // The end of the first command in buffer (one past its last byte), or 0.
    virtual std::size_t frameEnd(const std::string& buffer) const = 0;
    virtual std::vector<Out> answer(const std::string& command) = 0;
    virtual std::string eventMessage() const { return {}; }
    std::string firmware(const char* own) const;

    mutable std::mutex m_mutex; // state of the subclasses too

private:
    void applyFaults(const std::string& command, std::vector<Out>& outs);

    const SimAccessoryDescription m_description;
    std::vector<SimFault> m_faults;
    std::string m_pending;
    std::string m_written;
    std::vector<std::string> m_commands;
    int m_commandCount = 0;
    bool m_dropped = false;
    std::FILE* m_log = nullptr;
};

} // namespace nl
