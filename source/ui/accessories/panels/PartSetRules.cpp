/*
 * Turns stored settings and device reports into the values and decisions the windows work with.
 * Apart from loading and saving, which go through NaloScanConfig, the functions depend on their
 * arguments alone. The connect and disconnect steps only name what to do; the caller keeps the
 * state they are given and carries the step out. Reported floats pass through clampedInt before
 * they become whole numbers for a bar or box.
 */
#include "PartSetRules.h"

#include "NaloScanConfig.h"
#include "PartManagement.h"

#include <algorithm>
#include <cmath>

namespace partset {

namespace {

constexpr int kDualAxis = PartManagement::kDualAxisTurntable;
constexpr int kPeople = PartManagement::kPeopleTurntable;
constexpr int kNone = PartManagement::kNoAccessory;

bool isTurntable(int type)
{
    return type == kDualAxis || type == kPeople;
}

// Float to int the way the windows need it, safe for any value a device
// reports (out-of-range and NaN values end at the limits or 0).
int clampedInt(double v)
{
    // NaN has to be caught before the clamp: its comparisons are all false, so std::clamp would
    // hand it through, and converting it to int is undefined.
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

} // namespace

Rounds defaultRounds()
{
    return {{{true, 0}, {false, 10}, {false, -10}, {false, 20}, {false, -20}}};
}

// Stored angles {-99, 15, -99, -99, -99} give (on, 0), (on, 15), (off, -10), (off, 20), (off,
// -20).
Rounds roundsFromStored(const std::array<int, kRoundCount>& storedAngles)
{
    Rounds rounds = defaultRounds();
    for (int n = 0; n < kRoundCount; ++n) {
        if (storedAngles[n] != kRoundOff) {
            rounds[n] = {true, storedAngles[n]};
        }
    }
    rounds[0].enabled = true;
    if (storedAngles[0] == kRoundOff) {
        rounds[0].tilt = 0;
    }
    return rounds;
}

AutoScanSettings loadAutoScanSettings()
{
    std::array<int, kRoundCount> stored{};
    for (int n = 0; n < kRoundCount; ++n) {
        stored[n] = NaloScanConfig::getTurntableAngle(n + 1, kRoundOff);
    }
    AutoScanSettings s;
    s.rounds = roundsFromStored(stored);
    s.clockwise = NaloScanConfig::getTurntableClockwise(false);
    s.stepAngle = NaloScanConfig::getTurntableStepAngle(kDefaultStepAngle);
    s.turnSpeed = NaloScanConfig::getTurntableTurnSpeed(kDefaultTurnSpeed);
    return s;
}

void saveAutoScanSettings(const AutoScanSettings& settings, bool writeRounds)
{
    // Clearing comes first, so a round switched off since the last save leaves no old angle that
    // would switch it on again at the next load. Without writeRounds the angles stay cleared, and
    // loading gives the default rounds.
    NaloScanConfig::resetTurntableAngles();
    NaloScanConfig::setTurntableClockwise(settings.clockwise);
    NaloScanConfig::setTurntableStepAngle(settings.stepAngle);
    NaloScanConfig::setTurntableTurnSpeed(settings.turnSpeed);
    if (!writeRounds) {
        return;
    }
    for (int n = 0; n < kRoundCount; ++n) {
        if (settings.rounds[n].enabled) {
            NaloScanConfig::setTurntableAngle(n + 1, settings.rounds[n].tilt);
        }
    }
}

Rounds roundClicked(Rounds rounds, int index, bool checked)
{
    if (index < 0 || index >= kRoundCount) {
        return rounds;
    }
    if (checked) {
        for (int k = 0; k <= index; ++k) {
            rounds[k].enabled = true;
        }
    } else {
        // Starting at 1 at the lowest protects round 1: unchecking index 0 switches off indices 1
        // to 4, just as unchecking index 1 does.
        for (int k = std::max(index, 1); k < kRoundCount; ++k) {
            rounds[k].enabled = false;
        }
    }
    return rounds;
}

std::vector<int> enabledTilts(const Rounds& rounds)
{
    std::vector<int> tilts;
    for (const Round& r : rounds) {
        if (r.enabled) {
            tilts.push_back(r.tilt);
        }
    }
    return tilts;
}

// A reported 30.2 gives 31, and a reported 12 gives 25.
int speedBoxMinimum(float reportedMin)
{
    return std::max(kSpeedMin, clampedInt(std::ceil(static_cast<double>(reportedMin))));
}

// Reported limits of 20 and 24 give 25 for both ends, so the range cannot be inverted.
int speedBoxMaximum(float reportedMin, float reportedMax)
{
    return std::max(speedBoxMinimum(reportedMin), clampedInt(std::ceil(static_cast<double>(reportedMax))));
}

float midSpeed(float reportedMin, float reportedMax)
{
    return (reportedMax - reportedMin) * 0.5f + reportedMin;
}

// The dual-axis turntable wins whichever of the two connects first. With nothing connected, or the
// same type reported again, the result is Show.
ConnectStep connectStep(int reportedType, int shownType, bool shownConnected)
{
    if (!isTurntable(reportedType)) {
        return ConnectStep::Ignore;
    }
    if (shownConnected && reportedType == kPeople && shownType == kDualAxis) {
        return ConnectStep::SetAside;
    }
    if (shownConnected && reportedType == kDualAxis && shownType == kPeople) {
        return ConnectStep::SwapIn;
    }
    return ConnectStep::Show;
}

// The shown turntable is tested before the one set aside. An aside entry of the same type as the
// shown one is not brought forward, since the report concerns that type.
DisconnectStep disconnectStep(int reportedType, int shownType, bool shownConnected, int asideType, bool asideConnected)
{
    if (!isTurntable(reportedType)) {
        return DisconnectStep::Ignore;
    }
    if (shownConnected && reportedType == shownType) {
        return asideType != kNone && asideType != shownType && asideConnected ? DisconnectStep::ShowAside
                                                                                : DisconnectStep::ShowNone;
    }
    if (reportedType == asideType) {
        return DisconnectStep::ForgetAside;
    }
    return DisconnectStep::Ignore;
}

// Speeds are seconds per turn, so the larger number is the slower one and belongs on the left.
// Rounding inwards keeps both ends within the device's range: 25.4 to 89.6 gives left 89, right 26
// and value 57.
BarSetup speedBar(const Turntableparameter& p)
{
    BarSetup bar;
    bar.left = clampedInt(std::floor(static_cast<double>(p.xSpeedMax)));
    bar.right = clampedInt(std::ceil(static_cast<double>(p.xSpeedMin)));
    bar.step = clampedInt(p.xSpeedStep);
    bar.value = clampedInt(midSpeed(p.xSpeedMin, p.xSpeedMax));
    return bar;
}

BarSetup tiltBar(const Turntableparameter& p)
{
    return {clampedInt(p.yValueMin), clampedInt(p.yValueMax), clampedInt(p.yValueStep), clampedInt(p.yValue)};
}

// From a tilt of 30 this takes about 300 steps, close to five seconds. Exactly 0 becomes 0.1,
// which isLevel rejects, and the next step returns to 0.
float levelStep(float tilt)
{
    return tilt > 0.0f ? tilt - 0.1f : tilt + 0.1f;
}

bool isLevel(float tilt)
{
    return tilt > -0.1f && tilt < 0.1f;
}

// A caption of 270 gives a width of 385, and one of 300 gives 425. barWidth stays 40 below this in
// both cases, so the two formulas must change together.
QSize panelSize(int captionWidth, int height)
{
    return {captionWidth > 270 ? captionWidth + 125 : 385, height};
}

int barWidth(int captionWidth)
{
    return captionWidth > 270 ? captionWidth + 85 : 345;
}

} // namespace partset
