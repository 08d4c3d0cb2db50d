#pragma once

#include "ISelectorHolder.h"
#include "SelectorMakers.h"

#include <memory>

namespace nl {

class IModelSelector;
class ISelectionView;

// The selector holder of a view: the only owner of the view's current
// selector. It makes selectors through its makers, one per kind.
class SelectorHolder : public ISelectorHolder
{
public:
    explicit SelectorHolder(ISelectionView* view, SelectorMakers makers = defaultSelectorMakers());
    ~SelectorHolder() override;

    SelectorHolder(const SelectorHolder&) = delete;
    SelectorHolder& operator=(const SelectorHolder&) = delete;

    void setSelector(SelectorType type, const SelectorParam& param) override;
    void setOption(SelectorOption key, const OptionValue& value) override;
    void option(SelectorOption key, OptionValue& value) const override;
    void setValuePair(const PlainValue& first, const PlainValue& second) override;
    void setSelection(const SelectionResult& result, bool invert) override;
    void fillSelection(SelectionResult& result) const override;
    SelectorType selectorType() const override;
    void clearSelector() override;
    bool isIdle() const override;

    // For the view's destructor: ends the selector while the view still
    // stands and forgets the view, so that later calls through other owners
    // of the holder never reach it.
    void releaseView();

    ISelectionView* view() const { return m_view; }

private:
    // Ends the selector without a repaint request.
    void dropSelector();
    void requestUpdate();

    ISelectionView* m_view = nullptr;
    SelectorMakers m_makers;
    std::shared_ptr<IModelSelector> m_selector;
};

} // namespace nl
