#include "SelectorMakers.h"

#include "ClickSelector.h"
#include "MeshHoleSelector.h"
#include "PointForPaintingSelector.h"
#include "ShapeSelector.h"

namespace nl {

SelectorMakers defaultSelectorMakers()
{
    return {
        {kSelectorMeshHole, makeMeshHoleSelector},
        {kSelectorPaintPoint, makePointForPaintingSelector},
        {kSelectorShape, makeShapeSelector},
        {kSelectorClick, makeClickSelector},
    };
}

} // namespace nl
