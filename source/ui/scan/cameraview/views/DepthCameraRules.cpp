/*
 * Works out which gain, limit, luminance, angle or zoom belongs to a device series, sub-type, scan
 * mode or index. Apart from pollUntil, which blocks its thread, the functions compute from their
 * arguments and store nothing between calls; the counter of takeFullFrame stays with the caller. A
 * lookup that returns false, or a key step that is refused, leaves its output parameter as it was,
 * so the result must be tested first.
 */
#include "DepthCameraRules.h"

#include "NaloUtil.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace depthrules {

namespace {


} // namespace

bool gainByExposureIndex(int index, float& gain)
{
    if (index < 1 || index > 19) {
        return false;
    }
    gain = 1.0f + 0.5f * static_cast<float>(index - 1);
    return true;
}

bool extendedGain(int index, float& gain)
{
    if (index < 1 || index > 30) {
        return false;
    }
    if (index == 1) {
        gain = 1.0f;
    } else if (index == 2) {
        gain = 1.5f;
    } else {
        // Starts at 1.0 again: index 2 gives 1.5, index 3 gives 1.0 and index 30 gives 7.75.
        // gainStep tells the two runs apart by switching the gain mode on above index 2.
        gain = 1.0f + 0.25f * static_cast<float>(index - 3);
    }
    return true;
}

bool standardGain(int index, float& gain)
{
    if (index < 1 || index > 20) {
        return false;
    }
    gain = index == 1 ? 1.0f : 1.0f + 0.5f * static_cast<float>(index - 2);
    return true;
}

bool usesGainTable(int series, int subType, int scanMode)
{
    switch (subType) {
    case 0xc0002:
    case 0xd0002:
    case 0xe0004:
    case 0xe0005:
    case 0xe0006:
        return true;
    default:
        break;
    }
    if (series == SeriesBolterwyn2Pro) {
        return true;
    }
    return series == SeriesTovani && (scanMode == 0 || scanMode == 4);
}

int exposureIndexMaximum(int series, bool gainTable, int gainSteps)
{
    if (series == SeriesQuenda) {
        // 30 and 19 are the lengths of the tables in extendedGain and gainByExposureIndex and must
        // change with them.
        return gainTable ? 30 : 19;
    }
    return gainSteps;
}

int deviceExposureIndexMaximum(int series, bool gainTable)
{
    if (series == SeriesQuenda) {
        return gainTable ? 30 : 19;
    }
    return gainTable ? 20 : 10;
}

float plainGain(int series, int index)
{
    float gain = static_cast<float>(index);
    if (series == SeriesQuenda) {
        float tableGain = 0.0f;
        // An index outside 1 to 19 keeps its own value as gain, so 5 gives 3.0 but 25 gives 25.0.
        if (gainByExposureIndex(index, tableGain)) {
            gain = tableGain;
        }
    }
    return gain;
}

GainStep gainStep(int series, int index)
{
    GainStep step;
    if (series == SeriesQuenda) {
        // gainMode is set even for an index beyond the table, so found must be checked before
        // factor is used.
        step.gainMode = index > 2;
        step.found = extendedGain(index, step.factor);
    } else {
        step.gainMode = index > 1;
        step.found = standardGain(index, step.factor);
    }
    return step;
}

bool interpolatedLuminance(int l1, int ln, int steps, double x, int& luminance, float& value)
{
    // Two points are needed for a line; one step would divide by zero.
    if (l1 < 0 || ln < 0 || steps < 2 || x <= 0.0) {
        return false;
    }
    const double n = steps;
    // The line is straight in 1/x, not in x: l1 = 100, ln = 20, steps = 5 and x = 2 give 50, where
    // a line in x would give 80. x = 1 returns l1 and x = steps returns ln.
    const double v = ((l1 - ln) * (n / x)) / (n - 1) - (l1 - ln * n) / (n - 1);
    value = static_cast<float>(v);
    luminance = static_cast<int>(value + 0.5f);
    return true;
}

QString luminanceSceneKey(int scanMode, int scanObject)
{
    if (scanMode == 0) {
        return QStringLiteral("surface");
    }
    switch (scanObject) {
    case 0:
        return QStringLiteral("lineGeneral");
    case 7:
        return QStringLiteral("lineDark");
    case 8:
        return QStringLiteral("lineReflect");
    default:
        return QString();
    }
}

bool firmwareUsesGainMap(const QString& firmware)
{
    QString version = firmware;
    version.remove(QLatin1Char('v'));
    version.remove(QLatin1Char('V'));
    if (version.isEmpty()) {
        return false;
    }
    return NaloUtil::isVersionAtLeast(QStringLiteral("2.1.81.20250303"), version, QStringLiteral("."));
}

bool mapLuminance(const QMap<QString, QMap<int, int>>& map, const QString& key, int index, int& luminance)
{
    if (key.isEmpty()) {
        return false;
    }
    const auto scene = map.constFind(key);
    if (scene == map.constEnd()) {
        return false;
    }
    const auto entry = scene->constFind(index);
    if (entry == scene->constEnd()) {
        return false;
    }
    luminance = entry.value();
    return true;
}

KeyResult exposureKeyStep(bool autoExposure, int value, int step, int minimum, int maximum, int& next)
{
    if (autoExposure) {
        return KeyResult::AutoExposure;
    }
    const int v = value + step;
    if (v > maximum) {
        return KeyResult::AtMaximum;
    }
    if (v < minimum) {
        return KeyResult::AtMinimum;
    }
    next = v;
    return KeyResult::Changed;
}

KeyResult laserKeyStep(bool autoExposure, int value, int step, int minimum, int maximum, int& next)
{
    if (autoExposure) {
        return KeyResult::AutoExposure;
    }
    const int v = value + step;
    // The margin of 24 fits steps of 25: with a maximum of 255, 250 + 25 overshoots by 20 and
    // lands on 255, while 255 + 25 overshoots by 25 and is refused. A smaller step at the limit
    // would return Changed with the same value.
    if (v - maximum > 24) {
        return KeyResult::AtMaximum;
    }
    if (minimum - v > 24) {
        return KeyResult::AtMinimum;
    }
    next = std::clamp(v, minimum, maximum);
    return KeyResult::Changed;
}

int laserMaximum(int scanMode)
{
    return scanMode == 0 || scanMode == 4 ? 15 : 255;
}

int laserSliderValue(int scanMode, int luminance)
{
    switch (scanMode) {
    case 1:
    case 3:
        // A luminance of 165 gives 5. The result is not clamped, so 57 gives -1.
        return (luminance - 75) / 18;
    case 2:
        return (luminance - 40) / 6;
    default:
        return luminance;
    }
}

bool lightFlashOffered(int subType, bool projectOpen, int projectScanMode)
{
    return subType == 0xd0001 && projectOpen && (projectScanMode == 1 || projectScanMode == 2);
}

bool pollUntil(const std::function<bool()>& done, const std::function<bool()>& stop, int timeoutMs, int pollMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;) {
        // done() is asked before stop and the deadline, so a time-out of 0 still looks once and an
        // answer that came during the last sleep counts.
        if (done()) {
            return true;
        }
        if (stop && stop()) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(std::max(1, pollMs)));
    }
}

int sensorAngle(int series, bool rotated)
{
    int base = 0;
    switch (series) {
    case SeriesVelta:
    case SeriesGlimtPlus:
    case SeriesVelta2:
        base = 90;
        break;
    case SeriesTovani:
        base = 180;
        break;
    default:
        break;
    }
    // A series with base 0 yields -90 when rotated.
    return rotated ? base - 90 : base;
}

bool rotatedByDefault(int series)
{
    return series == SeriesBolterwyn2 || series == SeriesBolterwyn || series == SeriesGlimtPro ||
           series == SeriesBolterwyn2Pro;
}

float zoomFactor(int id)
{
    switch (id) {
    case 2:
        return 1.5f;
    case 3:
        return 2.0f;
    default:
        return 1.0f;
    }
}

int gridIntervalForZoom(int id)
{
    return id == 2 || id == 3 ? 1 : 2;
}

bool takeFullFrame(int scanMode, int& counter)
{
    if (scanMode < 1 || scanMode > 3) {
        return true;
    }
    // Counter 1 shows the frame and becomes 2; 2 hides the next one and returns to 1.
    if (counter % 2 == 1) {
        ++counter;
        return true;
    }
    counter = 1;
    return false;
}

} // namespace depthrules
