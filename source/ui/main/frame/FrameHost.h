#pragma once

class IRendererHost;
class NaloProjectManager;
class QWidget;

// What the work frame needs of the application and its main window. The
// application implements it (defaultFrameHost); tests fake it.
class IFrameHost
{
public:
    virtual ~IFrameHost() = default;

    // The project manager whose current document the main view shows.
    virtual NaloProjectManager* currentProjectManager() const = 0;
    virtual NaloProjectManager* globalMarkerProjectManager() const = 0;
    // Main-window services handed to every renderer the frame makes; null
    // while there is no main window.
    virtual IRendererHost* rendererHost() const = 0;
    // Parent of the frame's dialogs.
    virtual QWidget* dialogParent() const = 0;
};

// The host that asks the application object each time (nulls outside the
// program). Process-wide, never destroyed before the frame.
IFrameHost* defaultFrameHost();
