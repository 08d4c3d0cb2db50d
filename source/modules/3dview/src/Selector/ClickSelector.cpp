/*
 * Connects the click tool to the view: the constructor makes the tool, gives it a callback that
 * forwards its reports to the view as plain node pointers, and installs it among the viewer's
 * event handlers. The destructor takes it out again.
 */
#include "ClickSelector.h"

#include "ClickSelectorTool.h"
#include "ISelectionView.h"
#include "SelectorParam.h"

#include <utility>

namespace nl {

// Hands the click tool's reports to the view.
class ClickSelectorToolCallback : public qd3DClick::ClickSelectorTool::Callback
{
public:
    explicit ClickSelectorToolCallback(ISelectionView* view) : m_view(view) {}

    void clicked(osg::ref_ptr<osg::Node> node) override { m_view->notifyClicked(node.get()); }
    void doubleClicked(osg::ref_ptr<osg::Node> node) override { m_view->notifyDoubleClicked(node.get()); }
    void hoverChanged(bool entered, osg::ref_ptr<osg::Node> node) override
    {
        m_view->notifyClickHover(entered, node.get());
    }

private:
    ISelectionView* m_view;
};

ClickSelector::ClickSelector(ISelectionView* view, const SelectorParam& param, std::function<double()> clock)
    : ModelSelectorBase(view, kSelectorClick)
{
    m_tool = new qd3DClick::ClickSelectorTool(param.modelNode, std::move(clock));
    // The callback calls the view without a check, so with no view the tool gets no callback.
    if (view != nullptr) {
        m_tool->setCallback(new ClickSelectorToolCallback(view));
    }
    installTool(m_tool.get());
}

ClickSelector::~ClickSelector()
{
    // Out of the viewer first, while m_tool still refers to the tool.
    removeTools();
    m_tool = nullptr;
}

std::shared_ptr<IModelSelector> makeClickSelector(ISelectionView* view, const SelectorParam& param)
{
    return std::make_shared<ClickSelector>(view, param);
}

} // namespace nl
