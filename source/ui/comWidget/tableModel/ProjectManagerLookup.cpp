#include "ProjectManagerLookup.h"

#include "NlApplication.h"

#include <QCoreApplication>

namespace {

NlApplication* application()
{
    return qobject_cast<NlApplication*>(QCoreApplication::instance());
}

} // namespace

ProjectManagerLookup currentProjectManagerLookup()
{
    return [] {
        NlApplication* app = application();
        return app ? app->currentProjectManager() : nullptr;
    };
}

ProjectManagerLookup globalMarkerProjectManagerLookup()
{
    return [] {
        NlApplication* app = application();
        return app ? app->globalMarkerProjectManager() : nullptr;
    };
}
