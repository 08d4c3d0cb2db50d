/*
 * Builds the default lookups, each asking appctx anew on every call, so no manager pointer is
 * kept.
 */
#include "ProjectManagerLookup.h"

#include "AppContext.h"

ProjectManagerLookup currentProjectManagerLookup()
{
    return [] { return appctx::currentProjectManager(); };
}

ProjectManagerLookup globalMarkerProjectManagerLookup()
{
    return [] { return appctx::globalMarkerProjectManager(); };
}
