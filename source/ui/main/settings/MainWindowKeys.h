#pragma once

#include <Qt>

// The main window's own keys, as rules over the key, its modifiers and the
// window's state; the window's key handlers act on the answers.
namespace mainkeys {

// The selection tools whose cursor follows Ctrl and Shift: the shape
// selector (4) and the mesh-hole selector (1).
bool followsSelectionKeys(int rememberedSelectorType);

// Shift+M (no other modifier) in the scan work mode (1) switches the
// enlarged scan view.
bool switchesScanView(Qt::KeyboardModifiers modifiers, int key, int workMode);
// A press that shows the subtract cursor of the armed selection tool:
// Ctrl+Shift together, in either order.
bool showsSubtractCursor(int rememberedSelectorType, Qt::KeyboardModifiers modifiers, int key);
// A release that shows the add cursor again: as the press, or Shift or Ctrl
// let go whatever else is held.
bool showsAddCursor(int rememberedSelectorType, Qt::KeyboardModifiers modifiers, int key);
// Escape clears the selection in every work mode.
bool clearsSelection(int key);

// The selection tool whose cursor is shown, from the checked states of the
// rectangle, polygon and lasso actions (in that order of precedence).
enum class Tool { None, Rectangle, Polygon, Lasso };
Tool checkedTool(bool rectangle, bool polygon, bool lasso);

} // namespace mainkeys
