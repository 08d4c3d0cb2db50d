#pragma once

#include <QMetaType>

namespace nl {

// The kind of a view's current selector.
enum SelectorType : int
{
    kSelectorNone = 0,
    kSelectorMeshHole = 1,
    kSelectorPaintPoint = 2,
    kSelectorPlaneClip = 3,
    kSelectorShape = 4,
    kSelectorClick = 5,
};

} // namespace nl

Q_DECLARE_METATYPE(nl::SelectorType)
