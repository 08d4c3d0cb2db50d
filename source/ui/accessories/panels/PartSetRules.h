#pragma once

#include <QSize>

#include <array>
#include <vector>

struct Turntableparameter;

// The rules of the automatic turntable scan settings and of the two turntable
// control panels, without widgets: defaults, the round prefix, the ranges and
// values the windows take from a connecting turntable, the tilt picture's
// return to level, the panels' width and which turntable the settings window
// shows.
namespace partset {

// ---- automatic turntable scan settings

// One full turn of an automatic scan, made at its tilt angle (degrees).
struct Round
{
    bool enabled = false;
    int tilt = 0;
    bool operator==(const Round& o) const { return enabled == o.enabled && tilt == o.tilt; }
    bool operator!=(const Round& o) const { return !(*this == o); }
};
constexpr int kRoundCount = 5;
using Rounds = std::array<Round, kRoundCount>;

// A stored round angle that means "round switched off".
constexpr int kRoundOff = -99;

constexpr int kStepAngleMin = 5;
constexpr int kStepAngleMax = 30;
constexpr int kDefaultStepAngle = 10;
constexpr int kDefaultTurnSpeed = 54;
// The speed box's range while no turntable is connected; a connected
// turntable never lowers the minimum below kSpeedMin.
constexpr int kSpeedMin = 25;
constexpr int kSpeedMax = 90;
constexpr int kTiltMin = -30;
constexpr int kTiltMax = 30;

// (on, 0), (off, 10), (off, -10), (off, 20), (off, -20).
Rounds defaultRounds();

// What the settings window keeps in the configuration.
struct AutoScanSettings
{
    bool clockwise = false;
    int stepAngle = kDefaultStepAngle;
    int turnSpeed = kDefaultTurnSpeed;
    Rounds rounds = defaultRounds();
    bool operator==(const AutoScanSettings& o) const
    {
        return clockwise == o.clockwise && stepAngle == o.stepAngle && turnSpeed == o.turnSpeed && rounds == o.rounds;
    }
};

// Rounds from the stored angles (storedAngles[n] for round n + 1, kRoundOff
// when absent): a stored angle enables its round; an absent one leaves it
// off with its default tilt. Round 1 is always on (tilt 0 when absent).
Rounds roundsFromStored(const std::array<int, kRoundCount>& storedAngles);

// The settings in the configuration, absent keys read as the defaults.
AutoScanSettings loadAutoScanSettings();
// Writes direction, interval and speed; the round angles are cleared and,
// with writeRounds, the enabled rounds written again.
void saveAutoScanSettings(const AutoScanSettings& settings, bool writeRounds);

// A click on round index's check box (0-based) that left it checked or not:
// the enabled rounds stay a prefix. Checking round n turns rounds 1..n on,
// unchecking it turns rounds n..5 off; round 1 never goes off. Tilts stay.
Rounds roundClicked(Rounds rounds, int index, bool checked);

// The tilts of the enabled rounds in round order: one entry per full turn of
// the scan.
std::vector<int> enabledTilts(const Rounds& rounds);

// The speed box's range for a connected turntable: minimum the larger of
// kSpeedMin and the reported minimum rounded up, maximum the reported
// maximum rounded up (never below the minimum).
int speedBoxMinimum(float reportedMin);
int speedBoxMaximum(float reportedMin, float reportedMax);

// The middle of a reported speed range (seconds per turn).
float midSpeed(float reportedMin, float reportedMax);

// What the settings window does with an accessory that connected
// (reportedType) while it shows shownType (connected or not).
enum class ConnectStep
{
    Ignore,       // not a turntable
    SetAside,     // a people turntable while a dual-axis turntable is shown
    SwapIn,       // a dual-axis turntable while a people turntable is shown
    Show,         // the window shows the new turntable
};
ConnectStep connectStep(int reportedType, int shownType, bool shownConnected);

// What it does when the accessory of reportedType went away.
enum class DisconnectStep
{
    Ignore,       // not the turntable shown, nor the one set aside
    ForgetAside,  // the turntable set aside went
    ShowAside,    // the turntable shown went; the one set aside takes its place
    ShowNone,     // the turntable shown went; nothing else to show
};
DisconnectStep disconnectStep(int reportedType, int shownType, bool shownConnected, int asideType, bool asideConnected);

// ---- turntable control panels

// A value bar's ends, step and value.
struct BarSetup
{
    int left = 0;
    int right = 0;
    int step = 0;
    int value = 0;
};
// The speed bar of a connected turntable: slowest (maximum rounded down) on
// the left, fastest (minimum rounded up) on the right, the middle speed
// truncated as the value.
BarSetup speedBar(const Turntableparameter& parameter);
// The tilt bar: the tilt range and the tilt, truncated.
BarSetup tiltBar(const Turntableparameter& parameter);

// One tick (16 ms) of the tilt picture returning to level: 0.1 degree toward
// zero. Done once the angle lies strictly between -0.1 and 0.1.
float levelStep(float tilt);
bool isLevel(float tilt);

// The panels' size for the width of the linkage caption's text: wider than
// 385 only when the caption needs more than 270 pixels.
QSize panelSize(int captionWidth, int height);
// The bars' width in the dual-axis panel for the same caption.
int barWidth(int captionWidth);

} // namespace partset
