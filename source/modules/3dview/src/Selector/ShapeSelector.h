#pragma once

#include "ModelSelectorBase.h"

#include <osg/ref_ptr>

#include <memory>

namespace osg {
class Group;
}
namespace qd3DSelect {
class DrawBoxSelectHandler;
}

namespace nl {

struct SelectorParam;

// The selector of rectangle, lasso, polygon, connected-region and brush
// selections: it puts the group "SelectBox" under the model group and the
// box select tool among the viewer's event handlers, turns the tool's
// reports into the view's notifications, and maps the options and the
// selection onto the tool. Its destructor restores the model's colours and
// undoes every change it made to the view.
//
// Options: kOptionSelectThrough and kOptionMode give the view the keyboard
// focus (Return closes a polygon); kOptionBrushRadius does not.
class ShapeSelector : public ModelSelectorBase
{
public:
    ShapeSelector(ISelectionView* view, const SelectorParam& param);
    ~ShapeSelector() override;

    void setOption(SelectorOption key, const OptionValue& value) override;
    void option(SelectorOption key, OptionValue& value) const override;
    // The selected vertex (cloud) or triangle (mesh) indices.
    void selection(SelectionResult& result) const override;
    void setSelection(const SelectionResult& result, bool invert) override;
    // The shape selector takes no value pair.
    void setValuePair(const PlainValue& first, const PlainValue& second) override;
    // False while the user draws a shape.
    bool isIdle() const override;

private:
    osg::ref_ptr<qd3DSelect::DrawBoxSelectHandler> _handler;
    osg::ref_ptr<osg::Group> _selectBoxGroup;
};

// The maker the selector holder uses for kSelectorShape.
std::shared_ptr<IModelSelector> makeShapeSelector(ISelectionView* view, const SelectorParam& param);

} // namespace nl
