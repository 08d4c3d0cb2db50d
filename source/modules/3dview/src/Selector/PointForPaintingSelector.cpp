/*
 * Lets the user pick points on the model and passes them between the picking tool, the view and a
 * selection result. The tool holds the points: its callback reports additions, removals and the
 * count to the view, while selection() and setSelection() copy the whole list out or in. The
 * destructor clears the points before it takes the tool out of the viewer and lets it go.
 */
#include "PointForPaintingSelector.h"

#include "ISelectionView.h"
#include "PickPointTool.h"
#include "SelectorParam.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/Group>
#include <osgViewer/Viewer>

#include <cmath>

namespace nl {

// Hands the point picking tool's reports to the view.
class PickPointToolCallback : public qd3DGA::PickPointTool::Callback
{
public:
    PickPointToolCallback(ISelectionView* view, SelectorType type) : m_view(view), m_type(type) {}

    void pointAdded(unsigned int index, const osg::Vec3d& point) override
    {
        m_view->notifyPointPicked(m_type, static_cast<int>(index), DIZ::Vector3(point.x(), point.y(), point.z()));
    }
    void pointRemoved(unsigned int index, const osg::Vec3d& point) override
    {
        m_view->notifyPointRemoved(m_type, static_cast<int>(index), DIZ::Vector3(point.x(), point.y(), point.z()));
    }
    void countChanged(unsigned int count) override { m_view->notifyCountChanged(m_type, count); }

private:
    ISelectionView* m_view;
    SelectorType m_type;
};

namespace {

// 1/80 of half the diagonal of the group's bounds (0 without bounds).
float paintPointMarkerRadius(osg::Group* group)
{
    if (group == nullptr) {
        return 0.0f;
    }
    osg::ComputeBoundsVisitor bounds;
    group->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    if (!box.valid()) {
        return 0.0f;
    }
    const double dx = box.xMax() - box.xMin();
    const double dy = box.yMax() - box.yMin();
    const double dz = box.zMax() - box.zMin();
    // Multiplying the squared diagonal by 0.25 under the root halves the diagonal. A box of 30 by
    // 40 by 0 has the diagonal 50, half of it is 25, and the radius 25 / 80 = 0.3125.
    return static_cast<float>(std::sqrt((dx * dx + dy * dy + dz * dz) * 0.25) / 80.0);
}

} // namespace

PointForPaintingSelector::PointForPaintingSelector(ISelectionView* view, const SelectorParam& param)
    : ModelSelectorBase(view, kSelectorPaintPoint)
{
    const float radius = paintPointMarkerRadius(modelGroup());
    osg::Vec4f colour(0.0f, 0.0f, 0.0f, 0.0f);
    // With fewer than four values the colour stays all zero and is passed to the tool like that.
    if (param.extraValues.size() >= 4) {
        colour.set(param.extraValues[0], param.extraValues[1], param.extraValues[2], param.extraValues[3]);
    }
    m_tool = new qd3DGA::PickPointTool(view, modelGroup(), radius, param.modelNode, colour);
    // The callback uses its view without testing it, so it is added only when there is one.
    if (view != nullptr) {
        m_tool->addCallback(new PickPointToolCallback(view, kSelectorPaintPoint));
    }
    installTool(m_tool.get());
}

PointForPaintingSelector::~PointForPaintingSelector()
{
    // The markers go while the view still hears of it (the count 0).
    m_tool->clearPoints();
    removeTools();
    if (viewer() != nullptr) {
        viewer()->requestRedraw();
    }
    m_tool = nullptr;
}

void PointForPaintingSelector::selection(SelectionResult& result) const
{
    std::vector<osg::Vec3f> points;
    m_tool->points(points);
    // Replaces the caller's points rather than adding to them; no picked points gives an empty
    // list.
    result.points.clear();
    for (const osg::Vec3f& p : points) {
        result.points.emplace_back(p.x(), p.y(), p.z());
    }
}

void PointForPaintingSelector::setSelection(const SelectionResult& result, bool)
{
    std::vector<osg::Vec3f> points;
    points.reserve(result.points.size());
    for (const DIZ::Vector3& p : result.points) {
        // Narrowed to float for the tool, so points read back through selection() can differ
        // slightly from those given here.
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }
    m_tool->setPoints(points);
}

std::shared_ptr<IModelSelector> makePointForPaintingSelector(ISelectionView* view, const SelectorParam& param)
{
    return std::make_shared<PointForPaintingSelector>(view, param);
}

} // namespace nl
