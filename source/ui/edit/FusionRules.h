#pragma once

#include <QString>

#include <string>

// What the point-cloud fusion page decides from a scan's properties and its
// own controls: plain values, no widgets.
namespace fusionrules {

// Fusion types: the standard (voxel) and the fine (fitting) fusion.
constexpr int kStandardFusion = 1;
constexpr int kFineFusion = 2;
// The dot-pitch control, in millimetres.
constexpr double kHighestPitch = 2.0;
constexpr double kPitchStep = 0.01;
constexpr int kPitchDecimals = 2;
constexpr double kResetPitch = 1.0; // a reset without a stored default
// The marker-hole diameter control.
constexpr double kDiameter = 5.0;
constexpr double kLowestDiameter = 1.0;
constexpr double kHighestDiameter = 10.0;
constexpr double kDiameterStep = 0.1;
// The dot-pitch control's height with and without the "推荐" bubble.
constexpr int kMarkedPitchHeight = 54;
constexpr int kPlainPitchHeight = 24;

// The fusion type the two options give.
int fuseTypeFor(bool standardSelected);

// Whether a recorded list of scan patterns ("1,4": ids separated by commas,
// empty parts skipped) holds a line pattern (1, 2 or 3).
bool hasLinePattern(const QString& patterns);

// A panel's visibility after the page re-read its document; Keep leaves it
// as it was.
enum class Visibility { Hide, Show, Keep };

// The marker-hole panel: hidden without a scan document; for a scan with an
// origin cloud shown exactly for marker (1) and marker-framework (2)
// alignment; a scan without an origin cloud keeps it as it was.
Visibility markerHolePanel(bool hasDocument, bool isScan, bool hasOriginCloud, int scanMode);

// The optimisation area: kept without a document; hidden when the pattern
// list cannot be read, for a line-pattern scan and for feature alignment
// (scan mode text "0"); shown otherwise.
Visibility optimizeArea(bool hasDocument, bool patternRead, const QString& patterns, const QString& scanModeText);

// The optimisation button: Plain (disabled) in batch mode or when the scan
// does not offer the optimisation, Accent (enabled) when its
// "can_fuse_optimize" reads "1", Keep without a scan document.
enum class OptimizeButton { Plain, Accent, Keep };
OptimizeButton optimizeButton(bool batchMode, bool hasScanDocument, const std::string& canFuseOptimize);

// What the dot-pitch control shows when the page re-reads a scan
// (recommended R, smallest M, remembered P).
struct PitchControl
{
    double lower = 0.0;
    double upper = kHighestPitch;
    double value = 0.0;
    bool marked = false; // the "推荐" bubble over R, control height 54
    double mark = 0.0;
    int height = kPlainPitchHeight;
};
// Line-pattern scans show R with the bubble; other scans P held inside
// [M, 2.0].
PitchControl pitchControl(double recommended, double smallest, double remembered, bool linePattern);

// The clip-mark size of an apply: the diameter with the switch on, else 0.
float clipMarkSize(bool switchOn, double diameter);
// What the document's fusion gets: marker holes are cleared only for
// marker-aligned scans (scan mode 1 or 2).
float fusionClipMarkSize(int scanMode, float clipMarkSize);
// "clip_marker_ratio" as stored: "%f" (six decimals).
QString clipMarkerRatioText(float clipMarkSize);

// The key tip about a slow fusion: only for the fine fusion below the
// scanning device's limit.
bool warnSmallPitch(int fuseType, bool belowDeviceLimit);

// The last fusion as the optimisation repeats it, read from the scan's
// "point_pitch", "fuse_type" and "clip_marker_ratio"; a text that does not
// read as a number gives 0 (and a pitch of 0 fails the fusion).
struct LastFusion
{
    float pitch = 0.0f;
    int fuseType = 0;
    float clipMarkSize = 0.0f;
    bool isStandard() const { return fuseType == kStandardFusion; }
};
LastFusion lastFusion(const std::string& pointPitch, const std::string& fuseType, const std::string& clipMarkerRatio);

} // namespace fusionrules
