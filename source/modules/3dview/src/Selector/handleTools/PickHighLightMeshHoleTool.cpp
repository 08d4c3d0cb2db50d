/*
 * Keeps the set of selected hole indices and the colours of the outline geometries in step, and
 * looks up the scene nodes the tool works on. Index i in the set stands for geometry i + 1 of the
 * list collected under the hole node, so the loops over holes start at 1 or add 1 when they
 * colour. The bulk operations recolour the outlines and change the set in the same pass. Drawn
 * outlines live under the HUD camera and are emptied separately from the selection.
 */
#include "PickHighLightMeshHoleTool.h"

#include "GeometryLookup.h"
#include "SelectionShapes.h"

#include <algorithm>

namespace qd3DGA {

PickHighLightMeshHoleTool::PickHighLightMeshHoleTool(osg::Group* modelGroup, int devicePixelRatio,
                                                     osg::ref_ptr<osg::Node> modelNode, int mode)
    : _modelNode(std::move(modelNode)),
      _modelGroup(modelGroup),
      _savedModelGroup(modelGroup),
      _selectedColor(1.0f, 0.0f, 0.0f, 1.0f),
      _unselectedColor(0.0f, 1.0f, 0.0f, 1.0f),
      _lineColor(nl::selshape::kOutlineColour),
      _mode(mode),
      _devicePixelRatio(devicePixelRatio),
      _pool(new QThreadPool)
{
    if (_modelGroup.valid()) {
        for (unsigned i = 0; i < _modelGroup->getNumChildren(); ++i) {
            osg::Node* child = _modelGroup->getChild(i);
            // The first child of this name wins. The tool holds a reference, so the node stays
            // alive even if it is later taken out of the group.
            if (child->getName() == "FindHole") {
                _holeNode = child;
                break;
            }
        }
        _hudCamera = nl::selshape::findHudCamera(_modelGroup.get());
    }
}

PickHighLightMeshHoleTool::~PickHighLightMeshHoleTool()
{
    // The pool's tasks have all finished when a selection returns; waiting
    // here only joins its idle threads.
    _pool->waitForDone();
    // The HUD camera is shared with the scene and can outlive the tool, so anything drawn under it
    // is taken out here.
    clearHud();
}

void PickHighLightMeshHoleTool::addCallback(Callback* callback)
{
    nl::selshape::addCallbackOnce(_callbacks, callback);
}

void PickHighLightMeshHoleTool::removeCallback(Callback* callback)
{
    nl::selshape::removeCallbackFrom(_callbacks, callback);
}

void PickHighLightMeshHoleTool::removeAllCallbacks() { _callbacks.clear(); }

void PickHighLightMeshHoleTool::setSelectMode(int mode)
{
    if (mode != _mode) {
        _mode = mode;
    }
}

void PickHighLightMeshHoleTool::selectedIndices(std::set<int>& out) const { out = _selectedIndices; }

std::vector<osg::Geometry*> PickHighLightMeshHoleTool::holeGeometries() const
{
    // Collected afresh on each call; the returned pointers own nothing and rely on the scene
    // keeping the geometries alive.
    return nl::geometries(_holeNode.get());
}

void PickHighLightMeshHoleTool::setHoleColor(osg::Geometry* geometry, const osg::Vec4f& colour) const
{
    auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray());
    if (colours == nullptr) {
        return;
    }
    std::fill(colours->begin(), colours->end(), colour);
    // Overall binding reads one colour for the whole outline. An empty array has no colour to
    // read, so its binding is switched off.
    geometry->setColorArray(colours, colours->empty() ? osg::Array::BIND_OFF : osg::Array::BIND_OVERALL);
    // The array was changed in place; without this mark the old colours could stay in the graphics
    // buffer.
    colours->dirty();
    geometry->dirtyBound();
}

void PickHighLightMeshHoleTool::clearSelection()
{
    const std::vector<osg::Geometry*> holes = holeGeometries();
    for (std::size_t k = 1; k < holes.size(); ++k) {
        setHoleColor(holes[k], _unselectedColor);
    }
    _selectedIndices.clear();
}

void PickHighLightMeshHoleTool::selectAll()
{
    const std::vector<osg::Geometry*> holes = holeGeometries();
    // With 4 geometries k runs from 1 to 3 and the indices 0 to 2 are inserted.
    for (std::size_t k = 1; k < holes.size(); ++k) {
        setHoleColor(holes[k], _selectedColor);
        _selectedIndices.insert(static_cast<int>(k - 1));
    }
}

void PickHighLightMeshHoleTool::setSelection(const std::set<int>& indices, bool invert)
{
    const std::vector<osg::Geometry*> holes = holeGeometries();
    // With 4 geometries there are 3 holes: the set {1, 7} selects only hole 1 and colours
    // holes[2], while the same set inverted selects holes 0 and 2.
    const int holeCount = holes.empty() ? 0 : static_cast<int>(holes.size()) - 1;
    if (!invert) {
        clearSelection();
        for (int index : indices) {
            if (index >= 0 && index < holeCount) {
                setHoleColor(holes[index + 1], _selectedColor);
                _selectedIndices.insert(index);
            }
        }
    } else if (!indices.empty()) {
        // The loop below colours only the holes to be selected, so the ones named in the set must
        // get the unselected colour back first.
        clearSelection();
        for (int index = 0; index < holeCount; ++index) {
            if (indices.count(index) == 0) {
                setHoleColor(holes[index + 1], _selectedColor);
                _selectedIndices.insert(index);
            }
        }
    } else {
        selectAll();
    }
    if (_hudCamera.valid()) {
        clearHud();
        _drawing = false;
    }
}

void PickHighLightMeshHoleTool::restoreModelColors() { _savedModelGroup.restoreColours(); }

void PickHighLightMeshHoleTool::reset()
{
    _polygonPoints.clear();
    _drawing = false;
    clearHud();
    restoreModelColors();
}

void PickHighLightMeshHoleTool::clearHud()
{
    if (_hudCamera.valid()) {
        // Takes out every child of the HUD camera, whoever added it.
        _hudCamera->removeChildren(0, _hudCamera->getNumChildren());
        _hudCamera->dirtyBound();
    }
}

} // namespace qd3DGA
