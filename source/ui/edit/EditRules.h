#pragma once

#include <array>

// Rules of the edit panel and its simple mesh pages, kept apart from the
// widgets so that they can be checked without a display.
namespace editrules {

// Limits, step and decimals of one parameter control.
struct ParamLimits
{
    double lower;
    double upper;
    double step;
    int decimals;
};

constexpr ParamLimits kMeshSmoothWeight{0.1, 1.0, 0.1, 1};
constexpr ParamLimits kMeshSmoothIterations{1, 20, 1, 0};
constexpr ParamLimits kMeshSharpenStrength{1.1, 5.0, 0.1, 1};
constexpr ParamLimits kMeshSimplifyRatio{1, 99, 1, 0};

// Values used when the configuration has none.
constexpr double kMeshSmoothWeightFallback = 0.3;
constexpr int kMeshSmoothIterationsFallback = 3;
constexpr double kMeshSharpenStrengthFallback = 2.0;
// The simplification ratio is not configurable: it starts at 40 %.
constexpr double kMeshSimplifyRatioStart = 40;

// value clamped into [lower, upper]; a value that is not a number gives
// the lower limit.
double clampToLimits(const ParamLimits& limits, double value);
// A control's value as an iteration count: truncated, not rounded.
int iterationCount(double value);
// The share of the mesh a simplification by ratioPercent keeps:
// 1 - r / 100 in 32-bit floats (40 % keeps 0.6).
float simplifyKeepFraction(double ratioPercent);

// ---- the edit panel

// The panel's pages in stack order, each with the action that shows it.
struct PageAction
{
    int stackIndex;
    int actionId;
};
constexpr int kPageCount = 13;
const std::array<PageAction, kPageCount>& pageActions();
// The stack index of the page an action shows; -1 for any other action.
int stackIndexOfAction(int actionId);

// The design entry (action 721) after a render change to this data type:
// enabled for the point cloud, mesh and textured mesh (1 to 3).
bool designEntryEnabledForRender(int modelDataType);

// The design entry after a work-mode change: untouched, enabled or
// disabled.
enum class EntryChange { Keep, Enable, Disable };
// Only entering the scan mode (1) with a current document changes it:
// enabled exactly when no scanner is connected.
EntryChange designEntryOnWorkMode(int toMode, bool hasDocument, bool scannerConnected);

} // namespace editrules
