#pragma once

#include <QString>

// What the meshing page decides about its quality (meshing level): plain
// values, no widgets.
namespace meshingrules {

// The quality control's range and step.
constexpr double kLowestLevel = 1.0;
constexpr double kLevelStep = 0.1;
constexpr int kLevelDecimals = 1;
// The level a reset falls back to when no default is configured.
constexpr double kResetLevel = 5.0;
// The hole-area ratio control, in percent.
constexpr int kLowestRatio = 1;
constexpr int kHighestRatio = 100;
constexpr int kDefaultRatio = 30;

// The highest level offered for data of a scanner model (util::
// modelIndexFromSerial): 7 for the QUENDA family (20) and KEV3 Plus (22),
// 8 for Tovani (23); any other model keeps the document's own maximum.
double levelMaximum(int modelIndex, double documentMaximum);

// Whether a recorded list of scan patterns ("3,1": ids separated by commas,
// empty parts skipped) holds a line pattern (1, 2 or 3). Such data shows
// the document's recommended level.
bool hasLinePattern(const QString& patterns);

// A configured level brought into [lower, upper]: above the upper limit it
// becomes the upper limit, below the lower limit the lower limit; exactly 0
// (nothing chosen yet) stays 0.
double clampConfiguredLevel(double level, double lower, double upper);

// A value as the quality control takes it: first held to the upper limit,
// then to the lower one.
double clampIntoControl(double value, double lower, double upper);

// What the quality control shows when the page (re)reads its document.
struct LevelInputs
{
    bool hasDocument = false;
    double recommended = 0.0;   // the document's recommended level (0 without one)
    double lower = kLowestLevel;
    double upper = 0.0;         // levelMaximum (0 without a document)
    double configured = 0.0;    // "current" of the configuration (the recommended level when missing)
    bool preferRecommended = false; // line-pattern data, or a point cloud just fused
};

struct LevelChoice
{
    double shown = 0.0;   // the value set on the control (inside its limits)
    // What "current" becomes once the control shows its value: the shown
    // value with a document; 0 without one, so that the next document
    // opened shows its own recommended level.
    bool currentIsShown = true;
};

LevelChoice initialLevel(const LevelInputs& in);

// The mesh edge length label: two decimals, fixed notation.
QString edgeLengthText(double millimetres);

// The hole-area ratio handed to meshing: the shown percentage / 100.
float holeAreaRatio(double percent);

} // namespace meshingrules
