#pragma once

#include "ProcessWide.h"

#include <QMap>
#include <QString>

#include <functional>

// The decisions of the depth camera view that need no widget: gain tables,
// exposure limits, fill-light luminance, rotation angles, light ranges and
// the waits of the hand-overs to the scan panel. Device series and sub-type
// codes are those of NaloScanGlobal::deviceSeriesFromSerial and
// deviceSubTypeFromSerial.
namespace depthrules {

// Series codes the view tells apart.
enum Series : int
{
    SeriesVelta = 0x40000,
    SeriesBolterwyn2 = 0x50000,
    SeriesBolterwyn = 0x60000,
    SeriesGlimtPlus = 0x70000,
    SeriesGlimtPro = 0x80000,
    SeriesVelta2 = 0xc0000,
    SeriesTosk2 = 0xd0000,
    SeriesQuenda = 0xe0000,
    SeriesBolterwyn2Pro = 0xf0000,
    SeriesTovani = 0x200000,
};

// Waits of the near/far switch and the zoom change; tests shorten them.
struct Timings : util::ProcessWide<Timings>
{
    int handOverTimeoutMs = 10000;  // longest wait for the scan panel's answer or a settled camera
    int pollMs = 100;               // between two looks at the answer flag or the camera state
    int switchSettleMs = 500;       // after a near/far switch was answered
    int zoomSettleMs = 1500;        // after a zoom change
    int refreshDelayMs = 100;       // light flash re-sent after a parameter refresh

};

// ---- exposure and gain ----

// Gain factor of an exposure index in the three fixed tables; false when
// the table has no entry for it.
bool gainByExposureIndex(int index, float& gain);  // 1..19: 1.0 + 0.5 (index - 1)
bool extendedGain(int index, float& gain);          // 1..30: 1.0, 1.5, then 1.0 + 0.25 (index - 3)
bool standardGain(int index, float& gain);          // 1..20: 1.0, then 1.0 + 0.5 (index - 2)

// Scanners whose exposure index is written through a gain table and gain mode.
bool usesGainTable(int series, int subType, int scanMode);
// Upper end of the exposure index: the scan panel's gain steps, or the
// table's size on series 0xe0000.
int exposureIndexMaximum(int series, bool gainTable, int gainSteps);
// Upper end of an index the scanner reports under automatic exposure.
int deviceExposureIndexMaximum(int series, bool gainTable);
// The gain written for an index on a scanner without gain table.
float plainGain(int series, int index);

// What a gain-table index writes: the gain mode, and the factor when the
// table has one.
struct GainStep
{
    bool gainMode = false;
    bool found = false;
    float factor = 0.0f;
};
GainStep gainStep(int series, int index);

// Fill-light luminance for gain position x of the interpolation between
// l1 (at 1) and ln (at steps): false when steps < 2 or a bound is missing.
bool interpolatedLuminance(int l1, int ln, int steps, double x, int& luminance, float& value);

// Scene key of the brightness-gain map for a scan mode and scan object, or
// empty when the object has none.
QString luminanceSceneKey(int scanMode, int scanObject);
// Firmware that reads the fill-light luminance from the brightness-gain map
// in line scans ("v" prefixes are ignored).
bool firmwareUsesGainMap(const QString& firmware);
// The map's luminance for the key and index; false when either is missing.
bool mapLuminance(const QMap<QString, QMap<int, int>>& map, const QString& key, int index, int& luminance);

// Result of the scanner's + and - keys on a value with limits.
enum class KeyResult
{
    AutoExposure,  // automatic exposure is on: nothing changes
    AtMaximum,
    AtMinimum,
    Changed,
};
// Exposure index: one step, refused beyond the limits.
KeyResult exposureKeyStep(bool autoExposure, int value, int step, int minimum, int maximum, int& next);
// Laser luminance: 25-steps land clamped; only a value already at a limit is refused.
KeyResult laserKeyStep(bool autoExposure, int value, int step, int minimum, int maximum, int& next);

// ---- lights and cameras ----

// Laser slider range for the scan mode (0..15 in area modes, else 0..255).
int laserMaximum(int scanMode);
// The scan panel's laser luminance as a slider value in the scan mode.
int laserSliderValue(int scanMode, int luminance);
// Fill-light slider value <-> device luminance.
constexpr int kFillLightOffset = 45;
// Light flash is offered on sub-type 0xd0001 with a project whose scan mode is 1 or 2.
bool lightFlashOffered(int subType, bool projectOpen, int projectScanMode);

// Waits until done() holds, looking every pollMs; false when stop() holds
// or the time-out passes first. Sleeps on the calling thread.
bool pollUntil(const std::function<bool()>& done, const std::function<bool()>& stop, int timeoutMs, int pollMs);

// ---- rotation and zoom ----

// Sensor angle written to the scanner for the series and rotation.
int sensorAngle(int series, bool rotated);
// Rotation of a scanner in a project that has no stored choice.
bool rotatedByDefault(int series);
// Zoom factor of a zoom button id (1 -> 1.0, 2 -> 1.5, 3 -> 2.0; others 1.0).
float zoomFactor(int id);
// Front depth grid interval for a zoom id.
int gridIntervalForZoom(int id);

// Full-frame dialog: in line scan modes only every second frame is shown.
// counter starts at 1; true when the frame is to be shown.
bool takeFullFrame(int scanMode, int& counter);

} // namespace depthrules
