/*
 * Registers MediaFileInfo with Qt's meta-type system; the static local runs it once.
 */
#include "MediaFileInfo.h"

void MediaFileInfo::registerMetaType()
{
    static const int id = qRegisterMetaType<MediaFileInfo>("MediaFileInfo");
    Q_UNUSED(id);
}
