/*
 * Answers questions about key events from the arguments alone; no state is kept, so the calls may
 * come in any order.
 */
#include "MainWindowKeys.h"

namespace mainkeys {

namespace {

// With Ctrl held, Shift may arrive as modifiers Ctrl plus key Shift, or with both modifiers
// already set; each form counts. The comparisons are exact, so an additional Alt makes the result
// false. Once both modifiers are set, the key itself no longer matters.
bool ctrlShiftChord(Qt::KeyboardModifiers modifiers, int key)
{
    return modifiers == (Qt::ControlModifier | Qt::ShiftModifier)
        || (modifiers == Qt::ControlModifier && key == Qt::Key_Shift)
        || (modifiers == Qt::ShiftModifier && key == Qt::Key_Control);
}

} // namespace

bool followsSelectionKeys(int rememberedSelectorType)
{
    return rememberedSelectorType == 4 || rememberedSelectorType == 1;
}

bool switchesScanView(Qt::KeyboardModifiers modifiers, int key, int workMode)
{
    return modifiers == Qt::ShiftModifier && key == Qt::Key_M && workMode == 1;
}

bool showsSubtractCursor(int rememberedSelectorType, Qt::KeyboardModifiers modifiers, int key)
{
    return followsSelectionKeys(rememberedSelectorType) && ctrlShiftChord(modifiers, key);
}

bool showsAddCursor(int rememberedSelectorType, Qt::KeyboardModifiers modifiers, int key)
{
    return followsSelectionKeys(rememberedSelectorType)
        && (ctrlShiftChord(modifiers, key) || key == Qt::Key_Shift || key == Qt::Key_Control);
}

bool clearsSelection(int key)
{
    return key == Qt::Key_Escape;
}

Tool checkedTool(bool rectangle, bool polygon, bool lasso)
{
    if (rectangle) {
        return Tool::Rectangle;
    }
    if (polygon) {
        return Tool::Polygon;
    }
    return lasso ? Tool::Lasso : Tool::None;
}

} // namespace mainkeys
