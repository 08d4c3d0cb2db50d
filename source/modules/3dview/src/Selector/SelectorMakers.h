#pragma once

#include "SelectorType.h"

#include <functional>
#include <map>
#include <memory>

namespace nl {

class IModelSelector;
class ISelectionView;
struct SelectorParam;

// Builds the selector of one kind in a view from the parameters.
using SelectorMaker =
    std::function<std::shared_ptr<IModelSelector>(ISelectionView* view, const SelectorParam& param)>;
using SelectorMakers = std::map<SelectorType, SelectorMaker>;

// The makers of the selector kinds the program has. A kind without a maker
// cannot be started: the holder says so in the log and stays empty.
SelectorMakers defaultSelectorMakers();

} // namespace nl
