#include "SelectorMakers.h"

namespace nl {

// Each selector kind adds its maker here as it comes.
SelectorMakers defaultSelectorMakers()
{
    return {};
}

} // namespace nl
