#pragma once

#include "ViewContainerRules.h"

// What the view containers ask of the main window, the project panel's model
// table and the scan managers. The main window installs one for all
// containers (ASGLWidgetContainer::setHost); tests fake it. Without one the
// context menu sees no current model and the side panel is 0 px wide.
class IViewContainerHost
{
public:
    virtual ~IViewContainerHost() = default;

    // The facts the context menu's enable table reads (scanState is filled
    // in by the container from its scan-state source).
    virtual viewrules::ContextMenuFacts contextMenuFacts() const = 0;
    // The model table's current row: its frame button, and continuing its scan.
    virtual void triggerCurrentFrameBtn() = 0;
    virtual void goOnScanCurrent() = 0;
    // NlMainWindow::refreshDisplayModeActions and slotSetDisplayMode.
    virtual void refreshDisplayModeActions() = 0;
    virtual void setDisplayModeFromActions() = 0;
    // The width of the main window's side panel in pixels.
    virtual int sidePanelWidth() const = 0;
};
