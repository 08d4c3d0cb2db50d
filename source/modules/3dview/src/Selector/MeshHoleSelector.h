#pragma once

#include "ModelSelectorBase.h"

#include <osg/ref_ptr>

#include <memory>

namespace osg {
class Geode;
}
namespace qd3DGA {
class PickHighLightMeshHoleTool;
}

namespace nl {

struct SelectorParam;

// The selector with which the user chooses among the holes of a mesh. The
// holes arrive as closed polylines (the boundary loops) in the parameters;
// the selector draws them as green outlines into a geode "FindHole" under
// the model group (hole i is its drawable i + 1, after the view's
// placeholder) and installs the mesh hole tool, whose selection is a set of
// hole indices. Its destructor takes the outlines and the tool away again.
class MeshHoleSelector : public ModelSelectorBase
{
public:
    MeshHoleSelector(ISelectionView* view, const SelectorParam& param);
    ~MeshHoleSelector() override;

    // Select-through and the tool's mode (0 click, 1 rectangle, 2 lasso,
    // 3 polygon); each gives the view the keyboard focus (Return closes a
    // polygon). The brush radius is ignored, and nothing is read back.
    void setOption(SelectorOption key, const OptionValue& value) override;
    // indices: the selected holes.
    void selection(SelectionResult& result) const override;
    void setSelection(const SelectionResult& result, bool invert) override;

private:
    osg::ref_ptr<qd3DGA::PickHighLightMeshHoleTool> _tool;
    osg::ref_ptr<osg::Geode> _holeGeode;
};

std::shared_ptr<IModelSelector> makeMeshHoleSelector(ISelectionView* view, const SelectorParam& param);

} // namespace nl
