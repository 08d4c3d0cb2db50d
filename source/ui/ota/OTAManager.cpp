#include "OTAManager.h"

#include <mutex>

std::shared_ptr<OTAManager> OTAManager::instance()
{
    static std::mutex mutex;
    static std::shared_ptr<OTAManager> manager;
    std::lock_guard<std::mutex> lock(mutex);
    if (!manager) {
        manager.reset(new OTAManager());
    }
    return manager;
}
