/*
 * Lets the user pick mesh holes by tying three things together: outlines drawn into a geode of the
 * view, a tool that keeps the selected hole indices, and a callback that passes the tool's reports
 * to the view. The selector holds no selection itself; reading and replacing it go to the tool,
 * converting between its signed indices and the unsigned ones of SelectionResult. Without a view
 * neither tool nor geode is made, and those calls do nothing.
 */
#include "MeshHoleSelector.h"

#include "ISelectionView.h"
#include "PickHighLightMeshHoleTool.h"
#include "SelectorParam.h"

#include <osg/Geode>
#include <osgViewer/Viewer>

#include <limits>

namespace nl {

namespace {

// Turns the tool's notifications into the view's.
class PickHighLightMeshHoleToolCallback : public qd3DGA::PickHighLightMeshHoleTool::Callback
{
public:
    explicit PickHighLightMeshHoleToolCallback(ISelectionView* view) : m_view(view) {}

    void pointAdded(unsigned int index, const osg::Vec3d& point) override
    {
        m_view->notifyPointPicked(kSelectorMeshHole, static_cast<int>(index), toVector(point));
    }
    void pointRemoved(unsigned int index, const osg::Vec3d& point) override
    {
        m_view->notifyPointRemoved(kSelectorMeshHole, static_cast<int>(index), toVector(point));
    }
    void hoverChanged(bool over) override { m_view->notifyHover(over); }
    void drawingStateChanged(bool drawing, bool second) override { m_view->notifyDrawingState(drawing, second); }

private:
    static DIZ::Vector3 toVector(const osg::Vec3d& p) { return DIZ::Vector3(p.x(), p.y(), p.z()); }

    ISelectionView* m_view;
};

// Outlines are drawn this wide (pixels) in the colour of unselected holes.
constexpr int kHoleOutlineWidth = 5;

} // namespace

MeshHoleSelector::MeshHoleSelector(ISelectionView* view, const SelectorParam& param)
    : ModelSelectorBase(view, kSelectorMeshHole)
{
    // _tool and _holeGeode stay null then, which the other methods test for.
    if (view == nullptr) {
        return;
    }
    _holeGeode = view->addSelectionNode();
    if (_holeGeode.valid()) {
        _holeGeode->setName("FindHole");
    }
    _tool = new qd3DGA::PickHighLightMeshHoleTool(modelGroup(), view->selectionPixelRatio(), param.modelNode,
                                                  qd3DGA::HoleClick);
    osg::ref_ptr<PickHighLightMeshHoleToolCallback> callback = new PickHighLightMeshHoleToolCallback(view);
    if (_holeGeode.valid()) {
        view->drawSelectionPolylines(_holeGeode.get(), param.polylines, kHoleOutlineWidth,
                                     osg::Vec4f(0.0f, 1.0f, 0.0f, 1.0f));
    }
    _tool->addCallback(callback.get());
    installTool(_tool.get());
}

MeshHoleSelector::~MeshHoleSelector()
{
    // The base takes out only nodes added through addModelGroupChild; this geode came from the
    // view, so it has to be given back here.
    if (_holeGeode.valid() && view() != nullptr) {
        view()->removeSelectionNode(_holeGeode.get());
    }
    _holeGeode = nullptr;
    removeTools();
    if (view() != nullptr) {
        view()->requestUpdate();
    }
    _tool = nullptr;
}

void MeshHoleSelector::setOption(SelectorOption key, const OptionValue& value)
{
    // std::get throws when the value holds another type, so a value that does not fit is dropped
    // before the switch.
    if (!optionValueFits(key, value) || !_tool.valid()) {
        return;
    }
    switch (key) {
    case kOptionSelectThrough:
        _tool->setSelectThrough(std::get<bool>(value));
        takeKeyboardFocus();
        break;
    case kOptionMode:
        _tool->setSelectMode(std::get<int>(value));
        takeKeyboardFocus();
        break;
    case kOptionBrushRadius:
        break;
    }
}

void MeshHoleSelector::selection(SelectionResult& result) const
{
    if (!_tool.valid()) {
        return;
    }
    std::set<int> indices;
    _tool->selectedIndices(indices);
    // Old indices go first, so the result holds just the tool's holes; without a tool the caller's
    // indices stay.
    result.indices.clear();
    for (int index : indices) {
        result.indices.insert(static_cast<std::uint32_t>(index));
    }
}

void MeshHoleSelector::setSelection(const SelectionResult& result, bool invert)
{
    if (!_tool.valid()) {
        return;
    }
    // With a 32-bit int, {2, 3000000000} is passed on as {2}: the second value exceeds 2147483647
    // and has no int equivalent.
    std::set<int> indices;
    for (std::uint32_t index : result.indices) {
        // Larger values name no hole.
        if (index <= static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            indices.insert(static_cast<int>(index));
        }
    }
    // Called even when the set is empty, since it replaces the selection rather than adding to it.
    _tool->setSelection(indices, invert);
}

std::shared_ptr<IModelSelector> makeMeshHoleSelector(ISelectionView* view, const SelectorParam& param)
{
    return std::make_shared<MeshHoleSelector>(view, param);
}

} // namespace nl
