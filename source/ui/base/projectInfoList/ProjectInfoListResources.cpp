/*
 * Registers the compiled-in Qt resources once per process through a std::call_once flag, and keeps
 * one QIcon per path in a hash that is never emptied.
 */
#include "ProjectInfoListResources.h"

#include "NlBaseResources.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initProjectInfoListResourcesOnce()
{
    Q_INIT_RESOURCE(projectinfolist);
}

void initProjectInfoListResources()
{
    static std::once_flag once;
    std::call_once(once, initProjectInfoListResourcesOnce);
    // Runs on every call, outside the once flag.
    nlInitBaseResources();
}

const QIcon& projectListIcon(const QString& path)
{
    static QHash<QString, QIcon> icons;
    auto it = icons.find(path);
    if (it == icons.end()) {
        it = icons.insert(path, QIcon(path));
    }
    return it.value();
}
