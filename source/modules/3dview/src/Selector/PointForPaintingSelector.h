#pragma once

#include "ModelSelectorBase.h"

#include <osg/ref_ptr>

#include <memory>

namespace qd3DGA {
class PickPointTool;
}

namespace nl {

struct SelectorParam;

// Numbered points picked on the model, each shown as a marker: the point
// picking tool in the view, its picks reported to the view, its markers read
// back as the selection's points. Options are ignored. Ending the selector
// takes every marker away.
class PointForPaintingSelector : public ModelSelectorBase
{
public:
    // Markers get the colour of the first four extraValues (RGBA) when there
    // are four, else the tool's default green; their radius is 1/80 of half
    // the diagonal of the model group's bounds now.
    PointForPaintingSelector(ISelectionView* view, const SelectorParam& param);
    ~PointForPaintingSelector() override;

    // points: the marker positions in pick order.
    void selection(SelectionResult& result) const override;
    // An empty list of points clears the markers; any other list changes
    // nothing. invert is ignored.
    void setSelection(const SelectionResult& result, bool invert) override;

    qd3DGA::PickPointTool* tool() const { return m_tool.get(); }

private:
    osg::ref_ptr<qd3DGA::PickPointTool> m_tool;
};

std::shared_ptr<IModelSelector> makePointForPaintingSelector(ISelectionView* view, const SelectorParam& param);

} // namespace nl
