/*
 * Maps each selector kind except kSelectorNone to the function that builds it, so that a selector
 * holder can start a kind by looking it up.
 */
#include "SelectorMakers.h"

#include "ClickSelector.h"
#include "MeshHoleSelector.h"
#include "PlaneClipSelector.h"
#include "PointForPaintingSelector.h"
#include "ShapeSelector.h"

namespace nl {

SelectorMakers defaultSelectorMakers()
{
    return {
        {kSelectorMeshHole, makeMeshHoleSelector},
        {kSelectorPaintPoint, makePointForPaintingSelector},
        {kSelectorPlaneClip, makePlaneClipSelector},
        {kSelectorShape, makeShapeSelector},
        {kSelectorClick, makeClickSelector},
    };
}

} // namespace nl
