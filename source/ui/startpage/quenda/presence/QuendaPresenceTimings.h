#pragma once

// The waits of the companion presence handling, in milliseconds. The
// defaults are the program's; tests pass shorter ones.
struct QuendaPresenceTimings
{
    int probeIntervalMs = 2000;      // probe timer while no device is open
    int disconnectDelayMs = 1000;    // removal handling retried while a modal window shows
    int adbCommandTimeoutMs = 30000; // each adb command
    int removalWaitMs = 5000;        // after the USB reset: time for the device to go
    int removalPollMs = 100;         // how often that wait looks
};
