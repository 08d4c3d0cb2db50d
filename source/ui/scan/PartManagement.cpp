#include "PartManagement.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

PartManagement::PartManagement() : QObject(nullptr)
{
    // Queued signals of the accessory manager are delivered on the GUI
    // thread, whichever thread asked for the instance first.
    if (QCoreApplication::instance()) {
        moveToThread(QCoreApplication::instance()->thread());
    }
}

PartManagement* PartManagement::instance()
{
    static std::mutex mutex;
    static PartManagement* manager = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!manager) {
        manager = new PartManagement();
    }
    return manager;
}
