/*
 * Registers the project record and the shared pointer type with Qt by name, once per process.
 */
#include "ProjectInfo.h"

#include <mutex>

namespace nlPrj {

void registerProjectInfoTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<nlPrj::ProjectInfo>("nlPrj::ProjectInfo");
        qRegisterMetaType<std::shared_ptr<void>>("std::shared_ptr<void>");
    });
}

} // namespace nlPrj
