#pragma once

class QAction;

// The main-window services a renderer uses. The main window implements it;
// tests fake it. An action id that is not registered answers null and the
// step that reads it is skipped.
class IRendererHost
{
public:
    // Action ids the renderers read.
    static constexpr int kShowShootingPositions = 320; // checkable, on at start
    static constexpr int kLighting = 321;              // the lighting switch

    virtual ~IRendererHost() = default;

    virtual QAction* action(int id) const = 0;
    // Shows or hides the work frame's light-direction control.
    virtual void slotShowLighting(bool show) = 0;
    // Forgets the selection tool in use and its option.
    virtual void resetSelectionTool() = 0;

    // True when host is set and the action is registered and checked.
    static bool isChecked(const IRendererHost* host, int id);
};
