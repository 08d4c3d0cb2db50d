#pragma once

#include <vector>

namespace nlmain {

// Work modes of the work frame.
enum WorkModeId : int
{
    HomeMode = 0,
    ScanMode = 1,
    EditMode = 2,
    AlignMode = 3,
    MarkerLibraryScanMode = 4,
};

// What the layout of a mode depends on besides the mode.
struct WorkModeFacts
{
    bool returningHome = false;          // the switch to home comes from the start-page button
    bool scanPanelCollapsed = false;     // the scan dock is folded in
    bool hasDocument = false;            // the current project has a current document
    bool hasRenderer = false;            // the current document has a renderer
    int rendererDataType = 0;            // what the renderer shows (1 point cloud, 2 mesh, 4 frames, ...)
    bool workProjectHasDocument = false; // the work project (not the marker library) has one
};

// A state an action or tool set is put into; Keep leaves it as it is.
enum class Change
{
    Keep,
    On,
    Off,
};

struct ActionChange
{
    int id;
    Change enabled;
};

// The window's surroundings after a switch to a mode.
struct WorkModeLayout
{
    // False: nothing of the window changes (the switch to home while the
    // start-page button closes the project).
    bool prepare = true;
    bool dropSelectionTool = false;  // release the active selection tool first
    Change selectionTools = Change::Keep;
    // Toggle-view ids shown after every view was hidden, in order.
    std::vector<int> shown;
    bool renderOverlay = false;
    bool colourOverlay = false;
    Change displayActions = Change::Keep;
    std::vector<ActionChange> actions; // further enabled states
    int checkAction = 0;               // function action checked; 0: none
    bool clearTitle = false;

    bool isShown(int viewId) const;
};

// Toggle-view ids in the order every switch hides them (1001 included,
// which is never registered).
const std::vector<int>& hideOrder();

// Display actions that follow the mode (material, capture positions,
// back-face menu, render-mode menu, light, black and transparent back).
const std::vector<int>& displayActionIds();

// The selection tools, crop, smoothing brush and select-through.
const std::vector<int>& selectionToolIds();

// The layout for mode (0 home ... 4 marker-library scan); an unknown mode
// lays out as home.
WorkModeLayout workModeLayout(int mode, const WorkModeFacts& facts);

} // namespace nlmain
