#pragma once

#include "ScanPanelTimings.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// What the scan panel shows about the connected scanner and when its
// periodic checks act: plain values, no widgets.
namespace scandevice {

// The intervals of the scan panel's device checks share the panel's one
// timing record with the settings push.
using Timings = ScanPanelTimings;

// Connection states of the panel (connectState).
enum ConnectState : int
{
    kNeverConnected = 0,
    kDisconnected = 3,
    kConnected = 4,
    kConnecting = 5,
};

// Frames per second between two readings of the received-frame count taken
// elapsedMs apart (the time that passed, not the timer's interval); negative
// when no new frame arrived (or the time is not positive).
double frameRate(int count, int lastCount, int elapsedMs);
// The rate with one decimal ("12.4"), or "--" for a negative rate.
QString frameRateText(double rate);

// The low-performance tip at a frame-rate tick.
enum class LowPerfTip
{
    Undecided,    // not decided at this tick: decide at a later one
    None,         // decided: no tip for this connection
    Environment,  // decided: the machine failed the environment check
    LowRate,      // decided: the rate is too low
};
// The tip reads the measured rate with an allowance of 2 frames a second
// and finds it too low below 10: a stream at 10 frames a second that
// delivers one frame less in a measurement is healthy; below 8 it is not.
constexpr double kLowFrameRate = 10.0;
constexpr double kFrameRateAllowance = 2.0;
constexpr int kEnvironmentCheckFailed = 4;
// Decided once per connection (shownAlready), at the first tick with a
// rate while a line pattern (1, 2 or 3) is chosen.
LowPerfTip lowPerformanceTip(bool shownAlready, int scanPattern, int environmentCheckResult, double rate);

// The link of a connection: mode 1 "Wi-Fi"; mode 0 "USB" when the speed
// could not be read, "USB2.0" for a first speed byte 0, else "USB3.0".
QString connectionText(int connectMode, bool speedRead, unsigned char speedByte);
// The USB 2.0 notice goes with the "USB2.0" link only.
bool showsUsb2Toast(const QString& connectionText);
// The "connectMode" style property of the connection-type label.
QString connectModeProperty(const QString& connectionText);

// "%1℃" with the value as a decimal integer.
QString temperatureText(int celsius);

// Free space below which a running scan is ended (1 GiB); unknown space
// (negative) never ends it.
constexpr qint64 kScanMinFreeBytes = 1073741824;
bool endsScanForDiskSpace(qint64 freeBytes);

// The first of path and its parent folders that exists (empty when none
// does, or for an empty path).
QString nearestExistingFolder(const QString& path);
// Free bytes for the user on the volume of path's nearest existing folder;
// -1 when no folder on the way up exists. Asks the free-space probe.
qint64 freeDiskBytes(const QString& path);
// The probe freeDiskBytes asks about an existing folder; tests replace it.
// An empty probe restores util::diskFreeBytes.
using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
void setFreeSpaceProbe(FreeSpaceProbe probe);

} // namespace scandevice
