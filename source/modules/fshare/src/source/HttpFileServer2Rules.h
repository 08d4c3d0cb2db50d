#pragma once

#include "NaloTransNotice.h"

#include <cstdint>
#include <string>
#include <vector>

// How the version 2 server turns the peer's progress reports into
// transfer notices, without threads or network.
namespace httpfileserver2 {

// The server's transfer flags.
struct Flags
{
    bool isBegin = false;    // the begin notice was sent
    bool isStop = false;     // heartbeat supervision ends
    bool isFinished = false; // the transfer ended with success
};

// What one progress report does: the notices to deliver, in order, the
// flags afterwards and the answer to the report (false for an error code).
// beginIndex is the index of a begin notice in notices, -1 when none.
struct ProgressStep
{
    std::vector<nl::NaloTransNotice> notices;
    int beginIndex = -1;
    Flags flags;
    bool result = true;
    std::string logLine;  // empty when the report logs nothing
};

ProgressStep progressStep(const Flags& flags, std::uint64_t current, std::uint64_t total, const std::string& path,
                          int finish, int error);

// The notice of a lost heartbeat: type 4, empty path, every count 0.
nl::NaloTransNotice heartbeatLostNotice();

// Seconds to keep serving after stop: 3 once a transfer began and has not
// succeeded, else 0.
int stopDelaySeconds(bool isBegin, bool isFinished);

// Longest silence after a heartbeat, in whole seconds, before the
// connection counts as lost.
constexpr std::int64_t kHeartbeatSilenceSeconds = 300;

// True when a heartbeat arrived (last != 0) and more than
// kHeartbeatSilenceSeconds have passed since.
bool heartbeatLost(std::int64_t lastHeartbeat, std::int64_t now);

} // namespace httpfileserver2
