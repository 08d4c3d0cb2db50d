/*
 * Registers the result enum with Qt once, through a static local.
 */
#include "NlResult.h"

namespace nl {

int registerNlResultMetaType()
{
    static const int id = qRegisterMetaType<nl::NlResult>("nl::NlResult");
    return id;
}

} // namespace nl
