/*
 * Registers the record with Qt, whose queued connections copy arguments by type.
 */
#include "FrameCheckResult.h"

namespace nl {

void registerFrameCheckResultMetaType()
{
    qRegisterMetaType<nl::FrameCheckResult>("FrameCheckResult");
}

} // namespace nl
