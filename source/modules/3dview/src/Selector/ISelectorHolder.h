#pragma once

#include "SelectionResult.h"
#include "SelectorType.h"

namespace nl {

// The selection state of one 3-D view: its current selector, if any.
class ISelectorHolder
{
public:
    virtual ~ISelectorHolder() = default;

    // The kind of the current selector; kSelectorNone without one.
    virtual SelectorType selectorType() const = 0;

    // Puts the current selection into the empty record. Without a selector,
    // or with the click selector, the record stays empty.
    virtual void fillSelection(SelectionResult& result) const = 0;
};

} // namespace nl
