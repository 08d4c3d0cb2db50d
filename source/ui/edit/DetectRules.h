#pragma once

#include <vector>

// Rules of the edit pages with a detection step (hole filling, isolated
// mesh parts, isolated points, overlapping points), kept apart from the
// widgets so that they can be checked without a display.
namespace detectrules {

// The pages with a detection step.
enum class DetectPage {
    MeshFillHoles,
    MeshIsolated,
    PointCloudIsolation,
    PointCloudOverlap,
};

// What can move a page's detected state.
enum class DetectEvent {
    SelectBeginHoles,  // a selection of the mesh-hole selector (type 1) began
    SelectBeginOther,  // a selection of any other selector began
    SelectEnd,         // any selection ended
    NodeChanged,       // the current model changed
    DataChangedFrames, // the current document's frames were refreshed (type 4)
    DataChangedOther,  // any other data of the current document changed
    DetectSucceeded,   // the detection task returned true
    DetectFailed,      // the detection task returned false
    DetectCancelled,   // detect was clicked in the detected state
    ApplySucceeded,    // the apply task returned true
    ApplyFailed,       // the apply task returned false (nothing picked included)
};

// What a page does on an event.
struct DetectReaction
{
    bool setsState = false;          // the state is set (to `detected`), even when unchanged
    bool detected = false;           // the state afterwards
    bool clearViewSelection = false; // the current renderer's selection is cleared first
    bool refreshValues = false;      // the page's values are initialised again
    bool hideTip = false;            // the first-use tip of the hole page is hidden
};

// The reaction of page in state `detected` to event.
DetectReaction reactionTo(DetectPage page, bool detected, DetectEvent event);

// The selector type of the mesh-hole selection.
constexpr int kMeshHoleSelector = 1;
// The data type of a frame refresh, which the pages ignore.
constexpr int kFramesDataType = 4;

DetectEvent selectBeginEvent(int selectorType);
DetectEvent dataChangedEvent(int modelDataType);

// ---- result codes of the detections

// A detection that flagged nothing.
constexpr int kNoDataDetected = 0x305000B;
// A hole detection on a mesh without holes.
constexpr int kNoHolesDetected = 0x3050004;

// ---- parameters

// The isolation ratio handed to a detection for a rate in percent:
// rate x 0.25 / 100 as a 32-bit float (15 % gives 0.0375).
float isolationRatio(double ratePercent);

// Limits, step and decimals of the isolation rate (percent).
constexpr double kIsolationRateLower = 0.5;
constexpr double kIsolationRateUpper = 100;
constexpr double kIsolationRateStep = 0.5;
constexpr int kIsolationRateDecimals = 1;
constexpr double kIsolationRateFallback = 15;
// Neighbour count and angle of the point-cloud isolation when unconfigured.
constexpr int kIsolationRadiusFallback = 10;
constexpr int kIsolationAngleFallback = 60;

// The overlap distance (mm) of a cloud with point pitch `pitch`: limits
// [0.01, 5 x pitch], step 0.01, two decimals, value 2 x pitch clamped into
// the limits; when 5 x pitch falls below 0.01 both limits are 0.01.
struct OverlapDistance
{
    double lower;
    double upper;
    double step;
    int decimals;
    double value;
};
OverlapDistance overlapDistance(double pitch);

// ---- hole outlines

// The holes that get an outline for picking: those of more than two vertex
// indices, in the order of holes. Entry i is the index in holes of the hole
// that outline i shows.
std::vector<int> outlinedHoles(const std::vector<std::vector<int>>& holes);
// The hole indices of the picked outline positions (through
// outlinedHoles); positions outside the outline list are dropped.
std::vector<int> holesOfPickedOutlines(const std::vector<int>& outlined, const std::vector<int>& picked);

} // namespace detectrules
