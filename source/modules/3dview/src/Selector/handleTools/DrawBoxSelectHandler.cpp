// The box select tool: construction, the colours it paints and restores,
// and the selection as the selector reads and writes it. Events and passes
// are in DrawBoxSelectEvents.cpp.
#include "DrawBoxSelectHandler.h"

#include "BoxSelectPasses.h"
#include "GeometryLookup.h"
#include "ISelectionView.h"
#include "SelectionShapes.h"

#include <QGuiApplication>

#include <osg/StateSet>
#include <osg/Uniform>
#include <osg/ValueObject>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

namespace qd3DSelect {

namespace {

// The alpha of -1 lies outside the displayable range, so it survives only in float colours such as
// the osg::Vec4Array painted below; a byte colour array could not hold it.
const osg::Vec4f kBoxSelSelectedColour(1.0f, 0.0f, 0.0f, -1.0f);

bool boxSelShowsOwnColours(const osg::Geometry& geometry)
{
    // getUserValue leaves its argument alone when the geometry carries no such value, so a missing
    // flag reads as false.
    bool shown = false;
    geometry.getUserValue("isShowColor", shown);
    return shown;
}

osg::Uniform* boxSelUniform(osg::Node* node, const char* name)
{
    if (node == nullptr) {
        return nullptr;
    }
    // May attach an empty state set to the node, but does not create the uniform: the result is
    // null when none has that name, so callers test it.
    return node->getOrCreateStateSet()->getUniform(name);
}

} // namespace

// Construct the tool while the model still shows its own colours: red already painted would be
// saved here and come back with each restore.
DrawBoxSelectHandler::DrawBoxSelectHandler(osg::Group* modelGroup, osg::Group* selectBoxGroup,
                                           osg::ref_ptr<osgViewer::Viewer> viewer, int mode, int devicePixelRatio,
                                           osg::ref_ptr<osg::Node> modelNode,
                                           std::shared_ptr<DIZ::PointCloud> pointCloud,
                                           std::shared_ptr<DIZ::TriMesh> triMesh)
    : _selectBoxGroup(selectBoxGroup),
      _modelGroup(modelGroup),
      _savedModelGroup(modelGroup),
      _hudCamera(nl::selshape::findHudCamera(modelGroup)),
      _viewer(std::move(viewer)),
      _mode(mode),
      _lineColor(nl::selshape::kOutlineColour),
      _modelNode(std::move(modelNode)),
      _pointCloud(std::move(pointCloud)),
      _triMesh(std::move(triMesh)),
      _devicePixelRatio(devicePixelRatio)
{
}

// The body gives back just the wait cursor; outlines and red paint are left to detach().
DrawBoxSelectHandler::~DrawBoxSelectHandler() { restoreCursor(); }

void DrawBoxSelectHandler::setView(nl::ISelectionView* view)
{
    // A plain pointer, not owned: the view has to outlive the tool or be replaced by null first.
    _view = view;
    if (_view != nullptr) {
        _view->requestDepthImage();
    }
}

void DrawBoxSelectHandler::setCallback(Callback* callback)
{
    if (_callback.get() != callback) {
        _callback = callback;
    }
}

void DrawBoxSelectHandler::setSelectMode(int mode)
{
    // Setting the current mode again must not cost the user a brush selection or a half-drawn
    // polygon.
    if (mode == _mode) {
        return;
    }
    if (_mode == Brush) {
        _selectedIndices.clear();
        _brushStroke.reset();
    }
    if (_mode == Polygon) {
        resetDrawing();
    }
    _mode = mode;
}

// --- selection access

void DrawBoxSelectHandler::selectAll()
{
    osg::Geometry* geometry = nl::firstGeometry(_modelNode.get());
    if (geometry == nullptr) {
        return;
    }
    _selectedIndices.resize(elementCount(*geometry));
    // Fills in 0, 1, 2 and so on, which is already ascending and without repeats. No colours are
    // restored first, since every element is about to turn red anyway.
    std::iota(_selectedIndices.begin(), _selectedIndices.end(), 0);
    reportAndPaint(true);
    requestRepaint();
}

std::set<int>& DrawBoxSelectHandler::selectedIndices(std::set<int>& out) const
{
    out = std::set<int>(_selectedIndices.begin(), _selectedIndices.end());
    return out;
}

void DrawBoxSelectHandler::setSelection(const std::set<int>& indices, bool invert)
{
    if (invert && indices.empty()) {
        selectAll();
        return;
    }
    if (!invert && indices.empty()) {
        clearSelection();
        return;
    }
    if (invert) {
        // Looked up before anything changes, so without a geometry the old selection and its
        // colours stay as they were.
        osg::Geometry* geometry = nl::firstGeometry(_modelNode.get());
        if (geometry == nullptr) {
            return;
        }
        restoreModelColors();
        // The complement: every element but those given.
        const int count = static_cast<int>(elementCount(*geometry));
        std::vector<int> selected;
        selected.reserve(static_cast<std::size_t>(count));
        // Walks the ordered set and the element numbers side by side, in one pass. With 5 elements
        // and {1, 3} given, 0, 2 and 4 are selected. Negative entries are stepped over by the
        // inner loop, and entries past the last element are never reached.
        auto given = indices.begin();
        for (int i = 0; i < count; ++i) {
            while (given != indices.end() && *given < i) {
                ++given;
            }
            if (given == indices.end() || *given != i) {
                selected.push_back(i);
            }
        }
        _selectedIndices = std::move(selected);
    } else {
        // Red of the old selection goes before the new one is painted.
        restoreModelColors();
        // A std::set iterates in ascending order without repeats, which is what _selectedIndices
        // must hold. Range is not tested here; paintSelection() skips indices that do not fit.
        _selectedIndices.assign(indices.begin(), indices.end());
    }
    reportAndPaint(true);
    requestRepaint();
}

// Both lists must be ascending, because the set algorithms rely on it and their result keeps it.
// With {1, 4, 7} selected and {4, 9} found, adding gives {1, 4, 7, 9} and removing gives {1, 7}.
// Reporting and painting are left to the caller.
void DrawBoxSelectHandler::mergeSelection(std::vector<int>&& found, bool remove)
{
    if (found.empty() || (remove && _selectedIndices.empty())) {
        return;
    }
    if (!remove && _selectedIndices.empty()) {
        _selectedIndices = std::move(found);
        return;
    }
    // A separate vector, since the set algorithms may not write over their own input.
    std::vector<int> merged;
    if (remove) {
        merged.reserve(_selectedIndices.size());
        std::set_difference(_selectedIndices.begin(), _selectedIndices.end(), found.begin(), found.end(),
                            std::back_inserter(merged));
    } else {
        merged.reserve(_selectedIndices.size() + found.size());
        std::set_union(_selectedIndices.begin(), _selectedIndices.end(), found.begin(), found.end(),
                       std::back_inserter(merged));
    }
    _selectedIndices = std::move(merged);
}

void DrawBoxSelectHandler::clearSelection()
{
    resetDrawing();
    _selectedIndices.clear();
    if (_callback.valid()) {
        _callback->countChanged(0);
    }
    restoreModelColors();
    if (_selectBoxGroup.valid()) {
        _selectBoxGroup->removeChildren(0, _selectBoxGroup->getNumChildren());
        _selectBoxGroup->dirtyBound();
    }
    requestRepaint();
}

void DrawBoxSelectHandler::detach()
{
    resetDrawing();
    if (_selectBoxGroup.valid()) {
        _selectBoxGroup->removeChildren(0, _selectBoxGroup->getNumChildren());
        _selectBoxGroup->dirtyBound();
    }
    restoreModelColors();
    requestRepaint();
}

// --- colouring

void DrawBoxSelectHandler::reportAndPaint(bool paint)
{
    if (_callback.valid()) {
        _callback->countChanged(static_cast<unsigned>(_selectedIndices.size()));
    }
    if (paint) {
        paintSelection();
    }
}

// Only adds red and never takes any away, so a caller that shrinks or replaces the selection has
// to call restoreModelColors() first.
void DrawBoxSelectHandler::paintSelection()
{
    osg::Geometry* geometry = nl::firstGeometry(_modelNode.get());
    if (geometry == nullptr) {
        return;
    }
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    const std::size_t vertexCount = vertices != nullptr ? vertices->size() : 0;
    // Null for colours stored in another array type, which then leads to the fresh array below.
    auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray());
    // The model's own colours are painted on only when they are shown and
    // there is one per vertex; otherwise a fresh array of the light colour,
    // lit, one entry per vertex.
    if (!(boxSelShowsOwnColours(*geometry) && colours != nullptr && !colours->empty() &&
          colours->size() >= vertexCount)) {
        setShowVertexColor(geometry, true);
        setHasColorNeedLight(geometry, true);
        // Stays all zero when the geometry's state set has no lightColor uniform to read.
        osg::Vec4f base(0.0f, 0.0f, 0.0f, 0.0f);
        lightColor(geometry, base);
        colours = new osg::Vec4Array(static_cast<unsigned>(vertexCount));
        std::fill(colours->begin(), colours->end(), base);
        geometry->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
        // PROTECTED keeps a parent state set's OVERRIDE from switching the lighting off again.
        geometry->getOrCreateStateSet()->setMode(GL_LIGHTING,
                                                 osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    }
    const std::size_t count = colours->size();

    if (isTriangleMesh(*geometry)) {
        // Triangle t is the t-th triple of all GL_TRIANGLES sets, as the
        // passes number them.
        const std::vector<osg::Vec3i> triangles = geometryTriangles(*geometry);
        for (int t : _selectedIndices) {
            if (t < 0 || static_cast<std::size_t>(t) >= triangles.size()) {
                continue;
            }
            const osg::Vec3i& corners = triangles[static_cast<std::size_t>(t)];
            // One corner out of range drops the whole triangle, so none is painted in part.
            bool inside = true;
            for (int c = 0; c < 3; ++c) {
                inside = inside && corners[c] >= 0 && static_cast<std::size_t>(corners[c]) < count;
            }
            if (!inside) {
                continue;
            }
            // Colours belong to vertices, so a neighbour sharing corners is tinted too: with
            // triangles (0, 1, 2) and (2, 1, 3), selecting the first also reddens two corners of
            // the second.
            for (int c = 0; c < 3; ++c) {
                (*colours)[static_cast<std::size_t>(corners[c])] = kBoxSelSelectedColour;
            }
        }
        geometry->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
        // The entries were changed in place, so the array has to be marked for a new upload.
        colours->dirty();
        geometry->dirtyBound();
    } else {
        for (int i : _selectedIndices) {
            if (i >= 0 && static_cast<std::size_t>(i) < count) {
                (*colours)[static_cast<std::size_t>(i)] = kBoxSelSelectedColour;
            }
        }
        geometry->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
        // Points get lighting even when their own colours are kept; the mesh branch leaves it
        // alone in that case.
        geometry->getOrCreateStateSet()->setMode(GL_LIGHTING,
                                                 osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
        geometry->dirtyBound();
        colours->dirty();
    }
    if (_modelGroup.valid()) {
        _modelGroup->dirtyBound();
    }
}

void DrawBoxSelectHandler::restoreModelChildren() { _savedModelGroup.restoreChildren(); }

void DrawBoxSelectHandler::restoreModelColors() { _savedModelGroup.restoreColours(); }

bool DrawBoxSelectHandler::lightColor(osg::Node* node, osg::Vec4f& colour)
{
    osg::Uniform* uniform = boxSelUniform(node, "lightColor");
    // Also false when the uniform has another type; colour then keeps the caller's value.
    return uniform != nullptr && uniform->get(colour);
}

bool DrawBoxSelectHandler::setShowVertexColor(osg::Node* node, bool on)
{
    return nl::selshape::setBoolUniform(node, "showVertexColor", on);
}

bool DrawBoxSelectHandler::setHasColorNeedLight(osg::Node* node, bool on)
{
    return nl::selshape::setBoolUniform(node, "hasColorNeedLight", on);
}

// --- small helpers

void DrawBoxSelectHandler::showOnHud(osg::Node* geode) { nl::selshape::showOutline(_hudCamera.get(), geode); }

void DrawBoxSelectHandler::notifyDrawing(bool drawing)
{
    if (_callback.valid()) {
        _callback->drawingStateChanged(drawing, false);
    }
}

void DrawBoxSelectHandler::requestRepaint()
{
    if (_view != nullptr) {
        _view->requestUpdate();
    }
}

void DrawBoxSelectHandler::restoreCursor()
{
    // Override cursors form a stack shared by the whole application. The flag allows one pop for
    // the tool's own cursor, so a second call, or the destructor after it, cannot remove someone
    // else's.
    if (_waitCursorShown) {
        _waitCursorShown = false;
        // The tool may be destroyed after the application object is gone.
        if (QGuiApplication::instance() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
}

} // namespace qd3DSelect
