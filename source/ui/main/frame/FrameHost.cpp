/*
 * Passes the frame's questions on to the application object at each call instead of storing the
 * answers, through one host object that is built on first use and shared by every caller.
 */
#include "FrameHost.h"

#include "AppContext.h"

namespace {

class ApplicationFrameHost : public IFrameHost
{
public:
    NaloProjectManager* currentProjectManager() const override { return appctx::currentProjectManager(); }
    NaloProjectManager* globalMarkerProjectManager() const override { return appctx::globalMarkerProjectManager(); }
    // The main window does not offer the renderer services yet.
    IRendererHost* rendererHost() const override { return nullptr; }
    QWidget* dialogParent() const override { return appctx::mainWindow(); }
};

} // namespace

IFrameHost* defaultFrameHost()
{
    static ApplicationFrameHost host;
    return &host;
}
