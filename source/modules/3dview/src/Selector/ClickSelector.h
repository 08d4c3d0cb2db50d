#pragma once

#include "ModelSelectorBase.h"

#include <osg/ref_ptr>

#include <functional>
#include <memory>

namespace qd3DClick {
class ClickSelectorTool;
}

namespace nl {

struct SelectorParam;

// Hover, click and double click on the drawables of the view, reported to
// the view. A click selection has no result: options, selection and
// setSelection do nothing.
class ClickSelector : public ModelSelectorBase
{
public:
    // clock: seconds of a steady clock for the double-click time (the steady
    // clock when empty).
    ClickSelector(ISelectionView* view, const SelectorParam& param, std::function<double()> clock = {});
    ~ClickSelector() override;

    void selection(SelectionResult&) const override {}

    qd3DClick::ClickSelectorTool* tool() const { return m_tool.get(); }

private:
    osg::ref_ptr<qd3DClick::ClickSelectorTool> m_tool;
};

std::shared_ptr<IModelSelector> makeClickSelector(ISelectionView* view, const SelectorParam& param);

} // namespace nl
