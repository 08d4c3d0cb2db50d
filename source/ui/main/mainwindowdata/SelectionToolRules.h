#pragma once

#include "WorkModeLayout.h"

#include <QString>

#include <functional>
#include <vector>

// The rules of the right tool bar's selection tools and edit actions, as
// pure functions over the window's state: which actions a mode or a
// selection turns on and off, which selector a tool arms, which tip set and
// cursor go with it, and the limits of the smoothing brush. The main window
// applies the answers.
namespace selrules {

// Selector kinds of a view (nl::SelectorType).
enum Selector : int
{
    kNoSelector = 0,
    kMeshHole = 1,
    kPaintPoint = 2,
    kPlaneClip = 3,
    kShape = 4,
    kClick = 5,
};

// Shape kinds, the selector holder's option 1.
enum Shape : int
{
    kNoShape = 0,
    kRectangle = 1,
    kLasso = 2,
    kPolygon = 3,
    kConnectedDomain = 5,
    kBrush = 6,
};

// What a renderer shows (ModelDataType).
enum Shown : int
{
    kPreviewCache = 0,
    kPointCloud = 1,
    kMesh = 2,
    kTexturedMesh = 3,
    kFrames = 4,
};

// A tool chosen on the tool bar.
enum class Tool
{
    Move,
    Rectangle,
    Polygon,
    Lasso,
    ConnectedDomain,
    Crop,
    SmoothPen,
};

// The selector a tool arms; shape -1: the tool sets no shape.
struct Arming
{
    int selectorType = kNoSelector;
    int shape = kNoShape;
};

// The selector and shape a tool arms; the mesh-hole mode turns the
// rectangle, polygon, lasso and move tools to the mesh-hole selector.
Arming armingFor(Tool tool, bool meshHoleMode);

// Whether a tool slot first puts the whole origin cloud back as current:
// it does when the remembered selector differs from the one it arms.
bool resetsFrameSelection(Tool tool, int rememberedSelectorType);

// Select all (209) and invert (210) as a selection of the type begins.
std::vector<nlmain::ActionChange> selectBeginChanges(int selectorType);

// The selection tools (and select-through) of the edit mode: on exactly for
// a point cloud or a mesh in the edit mode; while the model table is in
// batch-check mode (1) they are off.
bool toolsEnabledInEdit(int workMode, int shownType, int modelTableMode);

// The frame-edit sub-modes as the project panel enters and leaves them.
enum class FrameEdit
{
    EnterFrameDisplay, // frame display begins
    SingleFrame,       // single-frame edit
    OriginCloud,       // origin point-cloud edit
    Leave,             // frame editing ends
};
// The action states of a frame-edit step. hasScanDocument false: only undo
// and redo (off). Undo and redo follow the frame undo stack in the two edit
// sub-modes. allTools: the step first sets the whole tool set (and 317)
// through setSelectionToolsEnabled with toolsOn.
struct FrameEditStep
{
    bool setAllTools = false;
    bool toolsOn = false;
    std::vector<nlmain::ActionChange> changes; // applied after the tool set
    bool uncheckPenetrateMenu = false;         // 317 unchecked and disabled
};
FrameEditStep frameEditStep(FrameEdit step, bool hasScanDocument, bool canUndo, bool canRedo);

// The mesh-hole mode of the fill-holes page, switched on or off.
std::vector<nlmain::ActionChange> meshHoleChanges(bool on);

// Where leaving frame display returns to (an action id of the function
// bar). remembered: the id of the function last used (0 none); enabled
// answers whether an action is enabled. showTexturedMesh is set when the
// textured mesh is to be shown with the scan item.
struct FrameExit
{
    int actionId = 0;
    bool showTexturedMesh = false;
    bool showEditWindow = false;
};
struct ScanContent
{
    bool isScanDocument = false;
    bool hasOriginCloud = false;
    bool hasPointCloud = false;
    bool hasMesh = false;
    bool hasTexturedMesh = false;
};
FrameExit frameExitTarget(int remembered, const ScanContent& scan, const std::function<bool(int)>& enabled);

// Cursor shown on the work frame as a selection begins.
enum class Cursor
{
    Unchanged,
    Arrow,
    RectangleAdd,
    RectangleSubtract,
    PolygonAdd,
    PolygonSubtract,
    LassoAdd,
    LassoSubtract,
    ConnectedDomain,
    Crop,
    SmoothBrush,
};
struct CheckedTools
{
    bool move = false;
    bool rectangle = false;
    bool polygon = false;
    bool lasso = false;
    bool connected = false;
    bool crop = false;
    bool smoothPen = false;
};
Cursor selectBeginCursor(const CheckedTools& checked, bool ctrlShiftHeld, bool meshHoleMode);

// The operation-tips set. scanState: the scan manager's state (1 preview,
// 2 scanning, 3 pause; anything else counts as neither); current: the set
// shown now, kept where no rule applies.
struct TipsFacts
{
    int scanState = 0;
    bool firstScanMode = false;
    bool singleShotMode = false;
    CheckedTools checked;
    bool meshHoleMode = false;
};
int operationTipsType(const TipsFacts& facts, int current);
// Whether the overlay is shown: in the scan mode outside preview, scanning
// and pause; otherwise in the edit mode (2) and the marker-library scan (4);
// never when the open project has no sub-project.
bool operationTipsVisible(int workMode, int scanState, bool projectHasSubProjects);
// The tip set while a polygon or lasso line is drawn.
int drawLineTipsType(bool drawing, bool second);

// The smoothing brush: its size in logical pixels, the circle of its
// cursor and the radius handed to the view in device pixels.
constexpr int kBrushMinimum = 20;
constexpr int kBrushMaximum = 60;
constexpr int kBrushDefault = 40;
int clampBrushSize(int size);
int brushCursorSide(int size);
int brushRadiusPixels(double devicePixelRatio, int size);

// The guide of the brush is shown on first use for a program version it was
// not shown for.
bool showsBrushGuide(bool firstUseThisRun, bool windowVisible, const QString& version,
                     const QString& shownForVersion);
// The version text stored for the guide, "V5.6.5.216" for 5, 6, 5, 216.
QString brushGuideVersion(int major, int minor, int patch, int build);

} // namespace selrules
