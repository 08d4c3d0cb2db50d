/*
 * Turns a scan's properties and the page's control values into fusion parameters and display
 * states. The functions share no state and call no widgets, so each result depends on the
 * arguments alone and no call order is needed. The text written by clipMarkerRatioText is in a
 * form that lastFusion can parse back.
 */
#include "FusionRules.h"

#include <QStringList>

#include <algorithm>
#include <sstream>

namespace fusionrules {

namespace {

template <class T>
T readNumber(const std::string& text)
{
    // Extraction stops at the first character that cannot continue the number, so "2abc" gives 2,
    // while empty text or an out-of-range number fails and gives 0.
    std::istringstream in(text);
    T value{};
    if (!(in >> value)) {
        return T{};
    }
    return value;
}

} // namespace

int fuseTypeFor(bool standardSelected)
{
    return standardSelected ? kStandardFusion : kFineFusion;
}

bool hasLinePattern(const QString& patterns)
{
    const QStringList parts = patterns.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        // A part that is not an integer is skipped and does not end the search: "x,3" still finds
        // 3, while "4,x" finds nothing.
        const int pattern = part.toInt(&ok);
        if (ok && pattern >= 1 && pattern <= 3) {
            return true;
        }
    }
    return false;
}

Visibility markerHolePanel(bool hasDocument, bool isScan, bool hasOriginCloud, int scanMode)
{
    if (!hasDocument || !isScan) {
        return Visibility::Hide;
    }
    if (!hasOriginCloud) {
        return Visibility::Keep;
    }
    return scanMode == 1 || scanMode == 2 ? Visibility::Show : Visibility::Hide;
}

Visibility optimizeArea(bool hasDocument, bool patternRead, const QString& patterns, const QString& scanModeText)
{
    if (!hasDocument) {
        return Visibility::Keep;
    }
    if (!patternRead || hasLinePattern(patterns) || scanModeText == QLatin1String("0")) {
        return Visibility::Hide;
    }
    return Visibility::Show;
}

OptimizeButton optimizeButton(bool batchMode, bool hasScanDocument, const std::string& canFuseOptimize)
{
    if (batchMode) {
        return OptimizeButton::Plain;
    }
    if (!hasScanDocument) {
        return OptimizeButton::Keep;
    }
    // The text is compared exactly, so an empty value or "1.0" gives Plain.
    return canFuseOptimize == "1" ? OptimizeButton::Accent : OptimizeButton::Plain;
}

PitchControl pitchControl(double recommended, double smallest, double remembered, bool linePattern)
{
    PitchControl control;
    control.lower = smallest;
    control.upper = kHighestPitch;
    if (linePattern) {
        control.marked = true;
        // The upper limit is applied last and wins if smallest exceeds it. With smallest 0.1, a
        // recommended 0.05 becomes 0.1, and mark and value stay equal.
        control.mark = std::min(std::max(recommended, control.lower), control.upper);
        control.value = control.mark;
        control.height = kMarkedPitchHeight;
    } else {
        // The mark fields and height keep their defaults here; a remembered 3.0 becomes 2.0.
        control.value = std::min(std::max(remembered, control.lower), control.upper);
    }
    return control;
}

float clipMarkSize(bool switchOn, double diameter)
{
    return switchOn ? static_cast<float>(diameter) : 0.0f;
}

float fusionClipMarkSize(int scanMode, float clipMarkSize)
{
    return scanMode == 1 || scanMode == 2 ? clipMarkSize : 0.0f;
}

QString clipMarkerRatioText(float clipMarkSize)
{
    return QString::asprintf("%f", static_cast<double>(clipMarkSize));
}

bool warnSmallPitch(int fuseType, bool belowDeviceLimit)
{
    return fuseType == kFineFusion && belowDeviceLimit;
}

LastFusion lastFusion(const std::string& pointPitch, const std::string& fuseType, const std::string& clipMarkerRatio)
{
    LastFusion last;
    last.pitch = readNumber<float>(pointPitch);
    last.fuseType = readNumber<int>(fuseType);
    last.clipMarkSize = readNumber<float>(clipMarkerRatio);
    return last;
}

} // namespace fusionrules
