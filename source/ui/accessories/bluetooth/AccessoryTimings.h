#pragma once

#include <chrono>

namespace nl {

// Every wait of the accessory layer in one record. Drivers copy the current
// record when they are made; tests shorten it before they make drivers.
struct AccessoryTimings
{
    using ms = std::chrono::milliseconds;
    ms replyWait{1000};      // reply to a command or query
    ms statusWait{2000};     // each step of the stabiliser's tracking-status query
    ms turnDoneWait{10000};  // dual-axis turntable: report of a finished turn
    ms ackWait{2000};        // people turntable: "CR+OK;" after a command
    ms lateReplyGrace{1000}; // after a failed exchange: how long a late reply is waited out
    ms writePause{10};       // after each written piece
    ms connectPause{100};    // dual-axis turntable: after the link came up

    static AccessoryTimings current();
    static void setCurrent(const AccessoryTimings& timings);
};

} // namespace nl
