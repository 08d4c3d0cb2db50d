/*
 * Works out what surrounds the work frame after a mode switch, as a WorkModeLayout the caller
 * applies. workModeLayout picks a builder by mode, and each builder starts from the defaults
 * (Keep, nothing shown) and sets only what its mode decides. Because shown lists views to bring
 * back after all were hidden, leaving a view out of it means it stays hidden. The id lists are
 * static and returned by reference, so callers share one copy.
 */
#include "WorkModeLayout.h"

#include "MainActionIds.h"

#include <algorithm>

namespace nlmain {

using namespace nlaction;

bool WorkModeLayout::isShown(int viewId) const
{
    return std::find(shown.begin(), shown.end(), viewId) != shown.end();
}

const std::vector<int>& hideOrder()
{
    static const std::vector<int> ids = {
        ACTION_TOGGLEVIEW_FUNCTIONBAR,     ACTION_TOGGLEVIEW_TOOLBAR,      ACTION_TOGGLEVIEW_DISTANCESTATUS,
        ACTION_TOGGLEVIEW_PROJECT_PANEL,   ACTION_TOGGLEVIEW_RGBCAMERAVIEW, ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW,
        ACTION_TOGGLEVIEW_SCAN_PANEL,      ACTION_TOGGLEVIEW_EDIT_PANEL,   ACTION_TOGGLEVIEW_ALIGN_PANEL,
    };
    return ids;
}

const std::vector<int>& displayActionIds()
{
    static const std::vector<int> ids = {
        ACTION_MODEL_MATERIAL, ACTION_VIEW_CAMERA_POSES, ACTION_MENU_BACK_FACE, ACTION_MENU_RENDER_MODE,
        ACTION_VIEW_LIGHT,     ACTION_BACK_FACE_BLACK,   ACTION_BACK_FACE_TRANSPARENT,
    };
    return ids;
}

const std::vector<int>& selectionToolIds()
{
    static const std::vector<int> ids = {
        ACTION_SELECT_MOVE, ACTION_SELECT_RECT,     ACTION_SELECT_POLYGON,  ACTION_SELECT_LASSO,
        ACTION_SELECT_CONNECTED, ACTION_EDIT_CROP, ACTION_EDIT_SMOOTH_PEN, ACTION_SELECT_PENETRATE,
    };
    return ids;
}

namespace {

// What a renderer shows: a point cloud (1) or a mesh (2) can be selected on.
bool selectable(int dataType)
{
    return dataType == 1 || dataType == 2;
}

// Serves both scan modes; they differ only in the display actions, the checked function and the
// quick-edit state.
WorkModeLayout scanLayout(int mode, const WorkModeFacts& facts)
{
    WorkModeLayout layout;
    layout.dropSelectionTool = true;
    layout.selectionTools = Change::Off;
    layout.shown.push_back(ACTION_TOGGLEVIEW_PROJECT_PANEL);
    layout.renderOverlay = facts.hasDocument;
    layout.shown.push_back(ACTION_TOGGLEVIEW_SCAN_PANEL);
    // With the scan dock folded in, the tool bar stays hidden too.
    if (!facts.scanPanelCollapsed) {
        layout.shown.push_back(ACTION_TOGGLEVIEW_TOOLBAR);
    }
    layout.colourOverlay = facts.hasRenderer;
    layout.shown.push_back(ACTION_TOGGLEVIEW_FUNCTIONBAR);
    if (mode == ScanMode) {
        layout.displayActions = Change::On;
        layout.checkAction = ACTION_FUNC_SCAN;
    } else {
        layout.displayActions = Change::Off;
        // Follows the work project, since the current document in this mode may belong to the
        // marker library. No function action is checked here, as checkAction stays 0.
        layout.actions.push_back({ACTION_FUNC_QUICK_EDIT, facts.workProjectHasDocument ? Change::On : Change::Off});
    }
    return layout;
}

WorkModeLayout editLayout(const WorkModeFacts& facts)
{
    WorkModeLayout layout;
    // Without a renderer selectionTools stays Keep, so the tools are left as they were rather than
    // turned off. Frames (4), for example, turn them off.
    if (facts.hasRenderer) {
        layout.selectionTools = selectable(facts.rendererDataType) ? Change::On : Change::Off;
    }
    layout.shown = {ACTION_TOGGLEVIEW_TOOLBAR, ACTION_TOGGLEVIEW_PROJECT_PANEL, ACTION_TOGGLEVIEW_EDIT_PANEL,
                    ACTION_TOGGLEVIEW_FUNCTIONBAR};
    layout.displayActions = Change::On;
    layout.actions.push_back({ACTION_SCAN_START, Change::Off});
    layout.renderOverlay = facts.hasDocument;
    // Here the colour overlay depends on the document; in scanLayout it depends on the renderer.
    layout.colourOverlay = facts.hasDocument;
    return layout;
}

WorkModeLayout alignLayout()
{
    WorkModeLayout layout;
    // Unlike editLayout, which leaves an active tool alone, this releases it before the tools are
    // turned off.
    layout.dropSelectionTool = true;
    layout.selectionTools = Change::Off;
    layout.shown = {ACTION_TOGGLEVIEW_ALIGN_PANEL, ACTION_TOGGLEVIEW_PROJECT_PANEL, ACTION_TOGGLEVIEW_FUNCTIONBAR};
    layout.checkAction = ACTION_FUNC_MERGE;
    layout.displayActions = Change::On;
    return layout;
}

} // namespace

WorkModeLayout workModeLayout(int mode, const WorkModeFacts& facts)
{
    switch (mode) {
    case ScanMode:
    case MarkerLibraryScanMode:
        return scanLayout(mode, facts);
    case EditMode:
        return editLayout(facts);
    case AlignMode:
        return alignLayout();
    default:
        break;
    }
    // Home, and any unknown mode: shown stays empty, so every view in hideOrder() remains hidden.
    // When returningHome is set, prepare is false and the title is kept as well.
    WorkModeLayout home;
    home.prepare = !facts.returningHome;
    home.clearTitle = home.prepare;
    return home;
}

} // namespace nlmain
