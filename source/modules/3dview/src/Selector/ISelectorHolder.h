#pragma once

#include "SelectionResult.h"
#include "SelectorType.h"

namespace nl {

struct SelectorParam;

// The selection state of one 3-D view: at most one selector, made when a
// selection of a kind starts and destroyed when it ends or another kind
// starts. GUI thread only.
class ISelectorHolder
{
public:
    virtual ~ISelectorHolder() = default;

    // Starts a selection of the kind. The current selector stays untouched
    // when it is of that kind already (param is not looked at); otherwise it
    // is destroyed first (as clearSelector), then the new one is made.
    // kSelectorNone ends the selection; unknown kinds change nothing.
    virtual void setSelector(SelectorType type, const SelectorParam& param) = 0;
    // Passes the option to the selector; unknown keys, values of another
    // type than the key's, or no selector: nothing happens.
    virtual void setOption(SelectorOption key, const OptionValue& value) = 0;
    // Lets the selector write the option's value into value; unknown keys,
    // a selector that does not know the key, or no selector: value stays.
    virtual void option(SelectorOption key, OptionValue& value) const = 0;
    // Passes both values to the selector, which stores them.
    virtual void setValuePair(const PlainValue& first, const PlainValue& second) = 0;
    // Replaces the selector's selection and asks the view for a repaint;
    // without a selector nothing happens (no repaint).
    virtual void setSelection(const SelectionResult& result, bool invert) = 0;
    // Puts the current selection into result; without a selector, or with
    // the click selector, result stays as it is.
    virtual void fillSelection(SelectionResult& result) const = 0;
    // The kind of the current selector; kSelectorNone without one.
    virtual SelectorType selectorType() const = 0;
    // Destroys the selector (which undoes its changes to the view) and
    // always asks the view for a repaint, also without a selector.
    virtual void clearSelector() = 0;
    // Whether the selector's tool is not in the middle of a drawing; true
    // without a selector.
    virtual bool isIdle() const = 0;
};

} // namespace nl
