#include "SelectorMakers.h"

#include "ClickSelector.h"
#include "PointForPaintingSelector.h"

namespace nl {

SelectorMakers defaultSelectorMakers()
{
    return {
        {kSelectorPaintPoint, makePointForPaintingSelector},
        {kSelectorClick, makeClickSelector},
    };
}

} // namespace nl
