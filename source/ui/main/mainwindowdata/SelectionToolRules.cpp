/*
 * Turns window state passed in as plain arguments into answers the caller applies: the selector
 * and shape a tool arms, lists of action changes, a cursor, a tip number, brush sizes. No function
 * here keeps state between calls, so the same arguments give the same answer. The change lists sit
 * on top of the tool set: where a frame-edit step asks for the whole set to be switched, that has
 * to happen before its list is applied. The tool rules share the Selector and Shape numbers, and
 * the cursor and tip rules both read the CheckedTools flags.
 */
#include "SelectionToolRules.h"

#include "MainActionIds.h"

#include <algorithm>

namespace selrules {

using namespace nlaction;
using nlmain::ActionChange;
using nlmain::Change;

namespace {

Change onOff(bool on)
{
    return on ? Change::On : Change::Off;
}

} // namespace

// Only move, rectangle, polygon and lasso look at meshHoleMode. Connected domain, crop and the
// smoothing brush arm the same selector in either mode; meshHoleChanges(true) turns their actions
// off.
Arming armingFor(Tool tool, bool meshHoleMode)
{
    switch (tool) {
    case Tool::Move:
        return meshHoleMode ? Arming{kMeshHole, kNoShape} : Arming{kNoSelector, kNoShape};
    case Tool::Rectangle:
        return {meshHoleMode ? kMeshHole : kShape, kRectangle};
    case Tool::Polygon:
        return {meshHoleMode ? kMeshHole : kShape, kPolygon};
    case Tool::Lasso:
        return {meshHoleMode ? kMeshHole : kShape, kLasso};
    case Tool::ConnectedDomain:
        return {kShape, kConnectedDomain};
    case Tool::Crop:
        // -1 differs from kNoShape (0): 0 is a shape value to be set, -1 leaves the shape option
        // alone.
        return {kPlaneClip, -1};
    case Tool::SmoothPen:
        return {kShape, kBrush};
    }
    return {};
}

bool resetsFrameSelection(Tool tool, int rememberedSelectorType)
{
    switch (tool) {
    case Tool::Move:
        // Move answers true whatever selector is remembered.
        return true;
    case Tool::Crop:
        return rememberedSelectorType != kPlaneClip;
    default:
        // The shape tools compare with the shape selector, also in the
        // mesh-hole mode.
        return rememberedSelectorType != kShape;
    }
}

std::vector<ActionChange> selectBeginChanges(int selectorType)
{
    // Shape (4) and mesh hole (1) turn both actions on, plane clip (3) only invert, and the
    // remaining types turn both off.
    const bool all = selectorType == kMeshHole || selectorType == kShape;
    const bool invert = all || selectorType == kPlaneClip;
    return {{ACTION_SELECT_ALL, onOff(all)}, {ACTION_SELECT_INVERT, onOff(invert)}};
}

bool toolsEnabledInEdit(int workMode, int shownType, int modelTableMode)
{
    return workMode == nlmain::EditMode && (shownType == kPointCloud || shownType == kMesh) && modelTableMode == 0;
}

FrameEditStep frameEditStep(FrameEdit step, bool hasScanDocument, bool canUndo, bool canRedo)
{
    FrameEditStep out;
    const std::vector<ActionChange> undoOff = {{ACTION_EDIT_UNDO, Change::Off}, {ACTION_EDIT_REDO, Change::Off}};
    // Used only when there is a scan document; without one both edit sub-modes fall back to
    // undoOff.
    const std::vector<ActionChange> undoFollows = {{ACTION_EDIT_UNDO, onOff(canUndo)},
                                                   {ACTION_EDIT_REDO, onOff(canRedo)}};
    switch (step) {
    case FrameEdit::EnterFrameDisplay:
        out.changes = undoOff;
        break;
    case FrameEdit::SingleFrame:
        if (!hasScanDocument) {
            out.changes = undoOff;
            break;
        }
        // setAllTools stays false here, so the list itself names all eight ids of
        // selectionToolIds(). A tool added to that set needs an entry here too, or it keeps its
        // earlier state in single-frame edit.
        out.changes = {{ACTION_SELECT_MOVE, Change::On},     {ACTION_SELECT_RECT, Change::On},
                       {ACTION_SELECT_POLYGON, Change::On},  {ACTION_SELECT_LASSO, Change::On},
                       {ACTION_SELECT_CONNECTED, Change::On}, {ACTION_EDIT_CROP, Change::Off},
                       {ACTION_EDIT_SMOOTH_PEN, Change::Off}, {ACTION_SELECT_PENETRATE, Change::Off}};
        out.uncheckPenetrateMenu = true;
        out.changes.insert(out.changes.end(), undoFollows.begin(), undoFollows.end());
        break;
    case FrameEdit::OriginCloud:
        if (!hasScanDocument) {
            out.changes = undoOff;
            break;
        }
        // The whole set goes on first and the list then takes the smoothing brush out again.
        // Applied the other way round, the brush would end up on.
        out.setAllTools = true;
        out.toolsOn = true;
        out.changes = {{ACTION_EDIT_SMOOTH_PEN, Change::Off}};
        out.changes.insert(out.changes.end(), undoFollows.begin(), undoFollows.end());
        break;
    case FrameEdit::Leave:
        // Leaving does not look at the document or the undo stack: tools, undo, select all, invert
        // and delete go off in every case.
        out.setAllTools = true;
        out.toolsOn = false;
        out.changes = {{ACTION_EDIT_UNDO, Change::Off},
                       {ACTION_EDIT_REDO, Change::Off},
                       {ACTION_SELECT_ALL, Change::Off},
                       {ACTION_SELECT_INVERT, Change::Off},
                       {ACTION_EDIT_DELETE, Change::Off}};
        break;
    }
    return out;
}

// ACTION_SELECT_MOVE is in neither list, so the move tool keeps its state across the switch.
std::vector<ActionChange> meshHoleChanges(bool on)
{
    if (on) {
        return {{ACTION_SELECT_RECT, Change::On},       {ACTION_SELECT_POLYGON, Change::On},
                {ACTION_SELECT_LASSO, Change::On},      {ACTION_SELECT_CONNECTED, Change::Off},
                {ACTION_EDIT_CROP, Change::Off},        {ACTION_EDIT_SMOOTH_PEN, Change::Off},
                {ACTION_SELECT_ALL, Change::On},        {ACTION_SELECT_INVERT, Change::On},
                {ACTION_SELECT_PENETRATE, Change::On},  {ACTION_VIEW_PERSPECTIVE, Change::On}};
    }
    // Select all and invert go off here; selectBeginChanges turns them on again once a fitting
    // selection begins.
    return {{ACTION_SELECT_RECT, Change::On},      {ACTION_SELECT_POLYGON, Change::On},
            {ACTION_SELECT_LASSO, Change::On},     {ACTION_SELECT_CONNECTED, Change::On},
            {ACTION_EDIT_CROP, Change::On},        {ACTION_EDIT_SMOOTH_PEN, Change::On},
            {ACTION_SELECT_ALL, Change::Off},      {ACTION_SELECT_INVERT, Change::Off},
            {ACTION_SELECT_PENETRATE, Change::On}, {ACTION_VIEW_PERSPECTIVE, Change::On}};
}

FrameExit frameExitTarget(int remembered, const ScanContent& scan, const std::function<bool(int)>& enabled)
{
    FrameExit out;
    int target = remembered;
    // A remembered merge skips the content checks. For other functions the remembered id survives
    // only if the scan document still has its origin cloud.
    if (remembered != ACTION_FUNC_MERGE) {
        if (!scan.isScanDocument) {
            target = ACTION_FUNC_SCAN;
        } else if (!scan.hasOriginCloud) {
            // The order decides when several results exist: with both a point cloud and a mesh the
            // target is meshing, not texture.
            if (scan.hasPointCloud) {
                target = ACTION_FUNC_MESHING;
            } else if (scan.hasMesh) {
                target = ACTION_FUNC_TEXTURE;
            } else {
                target = ACTION_FUNC_SCAN;
                out.showTexturedMesh = scan.hasTexturedMesh;
            }
        }
    }
    // The test for an empty std::function comes before the call, which would throw. Quick edit,
    // the fallback, is not itself checked for being enabled.
    if (target == 0 || !enabled || !enabled(target)) {
        target = ACTION_FUNC_QUICK_EDIT;
    }
    out.actionId = target;
    // Judged after the fallback: a scan target that is disabled has become quick edit by now and
    // does show the edit window.
    out.showEditWindow = target != ACTION_FUNC_SCAN && target != ACTION_FUNC_MERGE;
    return out;
}

// The first matching flag wins, so with rectangle and lasso both checked the rectangle cursor is
// returned. Outside the mesh-hole mode a checked move tool alone gives Unchanged.
Cursor selectBeginCursor(const CheckedTools& checked, bool ctrlShiftHeld, bool meshHoleMode)
{
    if (meshHoleMode && checked.move) {
        return Cursor::Arrow;
    }
    if (checked.rectangle) {
        return ctrlShiftHeld ? Cursor::RectangleSubtract : Cursor::RectangleAdd;
    }
    if (checked.polygon) {
        return ctrlShiftHeld ? Cursor::PolygonSubtract : Cursor::PolygonAdd;
    }
    if (checked.lasso) {
        return ctrlShiftHeld ? Cursor::LassoSubtract : Cursor::LassoAdd;
    }
    if (checked.connected) {
        return Cursor::ConnectedDomain;
    }
    if (checked.crop) {
        return Cursor::Crop;
    }
    if (checked.smoothPen) {
        return Cursor::SmoothBrush;
    }
    return Cursor::Unchanged;
}

int operationTipsType(const TipsFacts& facts, int current)
{
    // First-scan mode wins over single-shot mode when both are set; with neither, the set shown
    // now stays.
    if (facts.scanState == 1) {
        return facts.firstScanMode ? 4 : facts.singleShotMode ? 5 : current;
    }
    if (facts.scanState == 2 || facts.scanState == 3) {
        return facts.firstScanMode ? 6 : facts.singleShotMode ? 7 : current;
    }
    const CheckedTools& c = facts.checked;
    // Crop and move do not count as selecting: crop has its own set 3, also in the mesh-hole mode,
    // and move falls through to 1.
    const bool selecting = c.rectangle || c.polygon || c.lasso || c.connected || c.smoothPen;
    if (selecting) {
        return facts.meshHoleMode ? 8 : 2;
    }
    return c.crop ? 3 : 1;
}

bool operationTipsVisible(int workMode, int scanState, bool projectHasSubProjects)
{
    bool visible = false;
    if (workMode == nlmain::ScanMode) {
        visible = scanState < 1 || scanState > 3;
    } else {
        visible = workMode == nlmain::EditMode || workMode == nlmain::MarkerLibraryScanMode;
    }
    return visible && projectHasSubProjects;
}

int drawLineTipsType(bool drawing, bool second)
{
    if (drawing) {
        return second ? 10 : 9;
    }
    // The numbers outside drawing are the ones operationTipsType gives while selecting: 8 in the
    // mesh-hole mode, 2 otherwise.
    return second ? 8 : 2;
}

int clampBrushSize(int size)
{
    return std::clamp(size, kBrushMinimum, kBrushMaximum);
}

int brushCursorSide(int size)
{
    // The size acts as the circle's radius, so 40 needs a square of 80 by 80.
    return 2 * size;
}

int brushRadiusPixels(double devicePixelRatio, int size)
{
    // The cast drops the fraction: ratio 1.5 with size 41 is 61.5 and gives 61.
    return static_cast<int>(devicePixelRatio * size);
}

bool showsBrushGuide(bool firstUseThisRun, bool windowVisible, const QString& version, const QString& shownForVersion)
{
    // The versions are compared for inequality only, so going back to an older version also shows
    // the guide.
    return firstUseThisRun && windowVisible && version != shownForVersion;
}

QString brushGuideVersion(int major, int minor, int patch, int build)
{
    return QStringLiteral("V%1.%2.%3.%4").arg(major).arg(minor).arg(patch).arg(build);
}

} // namespace selrules
