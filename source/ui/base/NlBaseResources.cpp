#include "NlBaseResources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBaseResourcesOnce()
{
    Q_INIT_RESOURCE(nlbase);
}

void nlInitBaseResources()
{
    static std::once_flag once;
    std::call_once(once, initBaseResourcesOnce);
}
