#pragma once

#include "SelectionResult.h"
#include "SelectorType.h"

namespace nl {

// One selection tool in a view, owned by the view's selector holder. Its
// constructor installs the tool in the view and its destructor undoes every
// change it made. GUI thread only.
class IModelSelector
{
public:
    virtual ~IModelSelector() = default;

    // Sets an option; keys the selector does not know are ignored.
    virtual void setOption(SelectorOption key, const OptionValue& value) = 0;
    // Writes the option's value into value when the selector knows the key;
    // otherwise value keeps what the caller put there.
    virtual void option(SelectorOption key, OptionValue& value) const = 0;
    virtual SelectorType type() const = 0;
    // Fills the fields of result that this kind reports.
    virtual void selection(SelectionResult& result) const = 0;
    // Replaces the selection (invert: everything but the given selection).
    virtual void setSelection(const SelectionResult& result, bool invert) = 0;
    // Stores two plain values; nothing reads them back.
    virtual void setValuePair(const PlainValue& first, const PlainValue& second) = 0;
    // Whether the tool is not in the middle of a drawing.
    virtual bool isIdle() const = 0;
};

} // namespace nl
