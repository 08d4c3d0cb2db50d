/*
 * Converts between slider positions and exposure values, expresses a region as percentages, and
 * decides by series, firmware and mode which camera controls are offered and how they react. The
 * functions keep no state between calls: the caller passes the current values and applies the
 * returned number, name or small result struct itself. Series decisions go by exact code, so an
 * unlisted series gets the default answer. Where a lock is passed in, it is tested before any
 * automatic mode.
 */
#include "RgbCameraRules.h"

#include "NaloUtil.h"

#include <algorithm>
#include <cmath>

namespace rgbrules {

namespace {

constexpr int kSeries90000 = 0x90000;
constexpr int kSeriesB0000 = 0xb0000;
constexpr int kSeriesC0000 = 0xc0000;
constexpr int kSeriesD0000 = 0xd0000;
constexpr int kSeriesE0000 = 0xe0000;
constexpr int kSeriesF0000 = 0xf0000;
constexpr int kSeries100000 = 0x100000;
constexpr int kSeries200000 = 0x200000;

// The oldest firmware with white balance on the series that need one.
const char* const kWhiteBalanceFirmware = "3.2.08.0";

} // namespace

// Maps the slider linearly onto the exposure range: position 25 on a slider of 0 to 100 with
// exposures 10 to 50 gives 40 * 0.25 + 10 = 20. Positions are measured from 0, so this and
// positionFromExposure undo each other on sliders starting at 0.
float exposureFromPosition(int position, float minimum, float maximum, int sliderMin, int sliderMax)
{
    const int span = sliderMax - sliderMin;
    // Written as a negated comparison so that a NaN limit is caught as well as an empty or
    // reversed range.
    if (span <= 0 || !(maximum > minimum)) {
        return minimum;
    }
    return (maximum - minimum) * (static_cast<float>(position) / static_cast<float>(span)) + minimum;
}

int positionFromExposure(float value, float minimum, float maximum, int sliderMin, int sliderMax)
{
    const int span = sliderMax - sliderMin;
    if (span <= 0 || !(maximum > minimum) || !std::isfinite(value)) {
        return sliderMin;
    }
    const float position = (value - minimum) / (maximum - minimum) * static_cast<float>(span);
    // Bounded while still a float, because converting an out-of-range float to int is undefined.
    // The cast then drops the fraction, so 24.9 becomes 24.
    const float bounded = std::min(std::max(position, static_cast<float>(sliderMin)), static_cast<float>(sliderMax));
    return static_cast<int>(bounded);
}

bool roiPercent(const QRect& rect, int width, int height, int rotation, RoiPercent& out)
{
    if (rotation == 90 || rotation == 270) {
        // After a quarter turn the picture's sides change places: 1280 by 720 is measured as 720
        // wide and 1280 high.
        std::swap(width, height);
    }
    if (width <= 0 || height <= 0) {
        // Returns before out is written, so the caller's values survive a failure.
        return false;
    }
    const double w = width;
    const double h = height;
    out.left = static_cast<int>(rect.left() / w * 100.0);
    out.top = static_cast<int>(rect.top() / h * 100.0);
    // QRect::right() is left + width - 1, so a rectangle filling a width of 200 gives 199 / 200 =
    // 99.5, cut to 99 rather than 100.
    out.right = static_cast<int>(rect.right() / w * 100.0);
    out.bottom = static_cast<int>(rect.bottom() / h * 100.0);
    return true;
}

// Some series need a minimum firmware, some have white balance regardless of it, and the rest keep
// the defaults of the result struct.
WhiteBalanceSupport whiteBalanceSupport(int series, const QString& firmware)
{
    WhiteBalanceSupport result;
    switch (series) {
    case kSeries90000:
    case kSeriesB0000:
    case kSeries100000: {
        QString version = firmware;
        version.remove(QLatin1Char('v'));
        // compareVersion: 2 when the second text is newer, -1 when a text is
        // empty (an unknown firmware counts as too old).
        const int order = NaloUtil::compareVersion(version, QString::fromLatin1(kWhiteBalanceFirmware),
                                                   QStringLiteral("."));
        result.supported = order == 0 || order == 1;
        result.unsupportedReason = result.supported ? 0 : 1;
        break;
    }
    case kSeriesC0000:
    case kSeriesD0000:
    case kSeriesE0000:
    case kSeriesF0000:
    case kSeries200000:
        result.supported = true;
        break;
    default:
        break;
    }
    return result;
}

WhiteBalanceRange whiteBalanceRange(float minimum, float maximum)
{
    WhiteBalanceRange range;
    range.minimum = static_cast<int>(minimum);
    range.maximum = static_cast<int>(maximum);
    // A page step covers a tenth of the range: 2800 to 6500 gives 370.
    range.pageStep = static_cast<int>((maximum - minimum) / 10.0f);
    return range;
}

bool lightFlashAvailable(int series, bool laterBatch)
{
    switch (series) {
    case kSeries90000:
    case kSeriesB0000:
    case kSeriesC0000:
    case kSeriesD0000:
    case kSeriesF0000:
    case kSeries100000:
        return true;
    case kSeriesE0000:
        // For this series alone the batch decides.
        return laterBatch;
    default:
        return false;
    }
}

// Off is 3 for every series. On is 0 where the light follows the preview and 1 elsewhere.
int lightCommand(int series, bool on)
{
    if (!on) {
        return 3;
    }
    return lightFollowsPreview(series) ? 0 : 1;
}

bool lightFollowsPreview(int series)
{
    return series == kSeriesD0000 || series == kSeriesE0000;
}

bool setsLightLuminance(int series)
{
    return series == kSeriesD0000;
}

QString tabBarName(int series)
{
    return series == kSeries200000 ? QStringLiteral("TovanRgbFuncTabBar") : QStringLiteral("RgbFuncTabBar");
}

QString functionBarName(int series)
{
    return series == kSeries200000 ? QStringLiteral("TovanRgbFunciotnBtnBar")
                                   : QStringLiteral("RgbFunciotnBtnBar");
}

// Judges one key press without moving anything; the caller applies step.position. Lock comes
// first, then automatic mode, then the limits.
KeyStep exposureKeyStep(bool locked, bool autoExposure, int position, int delta, int sliderMin, int sliderMax)
{
    KeyStep step;
    step.position = position;
    if (locked) {
        return step;
    }
    if (autoExposure) {
        step.kind = KeyStep::AutoTip;
        return step;
    }
    const int next = position + delta;
    // A step that would overshoot is refused whole, not shortened: 98 + 5 on a slider ending at
    // 100 reports AtMaximum and the position stays 98.
    if (next > sliderMax) {
        step.kind = KeyStep::AtMaximum;
    } else if (next < sliderMin) {
        step.kind = KeyStep::AtMinimum;
    } else {
        step.kind = delta > 0 ? KeyStep::Increased : KeyStep::Decreased;
        step.position = next;
    }
    return step;
}

ControlStates controlStates(bool locked, bool autoExposure, bool autoWhiteBalance)
{
    ControlStates states;
    // When locked, the struct goes back as constructed, before any control is enabled.
    if (locked) {
        return states;
    }
    states.exposureSlider = !autoExposure;
    // The automatic buttons stay usable while their sliders are off, so the user can return to
    // manual.
    states.exposureAuto = true;
    states.whiteBalanceSlider = !autoWhiteBalance;
    states.whiteBalanceAuto = true;
    states.autoLook = true;
    return states;
}

} // namespace rgbrules
