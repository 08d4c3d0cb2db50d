#include "FrameHost.h"

#include "NlApplication.h"

#include <QCoreApplication>

namespace {

class ApplicationFrameHost : public IFrameHost
{
public:
    NaloProjectManager* currentProjectManager() const override
    {
        NlApplication* app = application();
        return app != nullptr ? app->currentProjectManager() : nullptr;
    }
    NaloProjectManager* globalMarkerProjectManager() const override
    {
        NlApplication* app = application();
        return app != nullptr ? app->globalMarkerProjectManager() : nullptr;
    }
    // The main window does not offer the renderer services yet.
    IRendererHost* rendererHost() const override { return nullptr; }
    QWidget* dialogParent() const override
    {
        NlApplication* app = application();
        return app != nullptr ? app->mainWindow() : nullptr;
    }

private:
    static NlApplication* application() { return qobject_cast<NlApplication*>(QCoreApplication::instance()); }
};

} // namespace

IFrameHost* defaultFrameHost()
{
    static ApplicationFrameHost host;
    return &host;
}
