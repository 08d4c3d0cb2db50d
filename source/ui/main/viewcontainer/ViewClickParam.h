#pragma once

#include <QMetaType>

// A click-selector notice as a view container passes it on: the clicked
// node's id (for frame pyramids the frame number) and its draw type (0 for a
// pyramid).
struct ViewClickParam
{
    int majorId = 0;
    int drawType = 0;
};

Q_DECLARE_METATYPE(ViewClickParam)
