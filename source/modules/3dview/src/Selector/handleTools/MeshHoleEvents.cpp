// The event side of the mesh hole tool: clicks, hover, and the rectangle,
// lasso and polygon gestures with their outlines on the HUD camera.
#include "PickHighLightMeshHoleTool.h"

#include "SelectionShapes.h"

#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osgViewer/View>
#include <osgViewer/Viewer>

#include <cmath>

namespace qd3DGA {

namespace {

// The Shift and Ctrl bits of an event's modifier mask.
constexpr int kHoleShiftCtrlBits = osgGA::GUIEventAdapter::MODKEY_LEFT_SHIFT |
                                   osgGA::GUIEventAdapter::MODKEY_RIGHT_SHIFT |
                                   osgGA::GUIEventAdapter::MODKEY_LEFT_CTRL |
                                   osgGA::GUIEventAdapter::MODKEY_RIGHT_CTRL;

// Moves that far (pixels) from a polygon's first vertex snap onto it.
constexpr double kHoleSnapDistance = 8.0;

// Builds a two-point line in window coordinates for the HUD camera. Each call makes a new geometry
// with its own state set, so the stipple that handleMouseMove puts on the dashed line does not
// reach the solid one.
osg::ref_ptr<osg::Geometry> holeRubberLine(const osg::Vec3f& from, const osg::Vec3f& to, const osg::Vec4f& colour,
                                           float width)
{
    osg::ref_ptr<osg::Geometry> line = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array;
    ends->push_back(from);
    ends->push_back(to);
    line->setVertexArray(ends.get());
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    line->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(colour);
    line->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    line->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
    osg::StateSet* state = line->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setAttribute(new osg::LineWidth(width));
    return line;
}

} // namespace

// MOVE comes without a button down and DRAG with one. That is why the polygon's rubber band
// follows MOVE between clicks, while the rectangle and the lasso grow in DRAG.
bool PickHighLightMeshHoleTool::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (dynamic_cast<osgViewer::View*>(&aa) == nullptr) {
        return false;
    }
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        return handleMousePush(ea, aa);
    case osgGA::GUIEventAdapter::RELEASE:
        return handleMouseRelease(ea, aa);
    case osgGA::GUIEventAdapter::DOUBLECLICK:
        return handleDoubleClick(ea, aa);
    case osgGA::GUIEventAdapter::DRAG:
        return handleMouseDrag(ea, aa);
    case osgGA::GUIEventAdapter::MOVE:
        return handleMouseMove(ea, aa);
    case osgGA::GUIEventAdapter::KEYUP:
        return handleKeyUp(ea, aa);
    default:
        return false;
    }
}

void PickHighLightMeshHoleTool::notifyDrawing(bool drawing)
{
    // Works on a copy, so a receiver may add or remove callbacks while it is being told; the
    // ref_ptrs in the copy keep a removed receiver alive until the loop ends.
    const std::vector<osg::ref_ptr<Callback>> callbacks = _callbacks;
    for (const auto& callback : callbacks) {
        callback->drawingStateChanged(drawing, true);
    }
}

// Goes through the vertex itself: pickHoleVertex returns an outline vertex in the geometry's own
// coordinates, and toggleHoleAt finds the hole that owns it. A miss changes nothing.
void PickHighLightMeshHoleTool::clickPick(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(aa.asView());
    if (view == nullptr) {
        return;
    }
    osg::Vec3f vertex;
    if (pickHoleVertex(_holeNode.get(), view->getCamera(), ea.getX(), ea.getY(), vertex, _useFirstParentPath)) {
        toggleHoleAt(osg::Vec3d(vertex));
    }
}

// Returns false on each path, so a push that starts or extends a shape is still offered to other
// handlers. The claiming is done in the drag and release handlers.
bool PickHighLightMeshHoleTool::handleMousePush(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        return false;
    }
    // Shift or Ctrl alone belongs to the camera; Ctrl+Shift draws a shape
    // that removes holes.
    if (!nl::selshape::removeModifiersHeld() && (ea.getModKeyMask() & kHoleShiftCtrlBits) != 0 && !_drawing) {
        return false;
    }
    const osg::Vec3f point(ea.getX(), ea.getY(), 0.0f);
    switch (_mode) {
    case HoleClick:
        // Click mode only records the position here. The pick waits for the release, which can
        // then tell a click from a drag.
        _pushPosition.set(ea.getX(), ea.getY());
        _drawing = false;
        _clickArmed = true;
        break;
    case HoleRectangle:
        _pressNormalized.set(ea.getXnormalized(), ea.getYnormalized());
        _rectStart = point;
        _drawing = true;
        _clickArmed = false;
        _useFirstParentPath = false;
        break;
    case HoleLasso:
        _rectStart = point;
        _lassoPoints.clear();
        // The list starts with the press point alone, so at the release a size of 1 means that the
        // drag added nothing. The depth of 0.01 applies to the outline only; the release flattens
        // the points to 0 before selecting.
        _lassoPoints.emplace_back(ea.getX(), ea.getY(), 0.01f);
        _drawing = true;
        notifyDrawing(true);
        _clickArmed = false;
        _useFirstParentPath = false;
        break;
    case HolePolygon:
        // The exact comparison works because handleMouseMove copies the first vertex into
        // _polygonCursor when it snaps. The push position is not used here, so a click a few
        // pixels off the first vertex still closes the shape and adds no extra vertex.
        if (!_polygonPoints.empty() && _polygonCursor == osg::Vec3d(_polygonPoints.front())) {
            finishPolygon(ea, aa);
            break;
        }
        _polygonPoints.push_back(point);
        _drawing = true;
        // Sent for each vertex, not just the first, so receivers must expect repeated calls with
        // true.
        notifyDrawing(true);
        nl::selshape::showOutline(
            _hudCamera.get(),
            nl::selshape::polygonGeode(_polygonPoints, _lineColor, _devicePixelRatio, _polygonCloseLine).get());
        _useFirstParentPath = false;
        _clickArmed = false;
        break;
    default:
        break;
    }
    return false;
}

bool PickHighLightMeshHoleTool::handleMouseDrag(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!_drawing) {
        return false;
    }
    // With another button held as well, the drag is claimed but the shape does not change.
    if (ea.getButtonMask() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        return true;
    }
    const osg::Vec3f point(ea.getX(), ea.getY(), 0.0f);
    switch (_mode) {
    case HoleRectangle:
        _rectEnd = point;
        nl::selshape::showOutline(
            _hudCamera.get(), nl::selshape::rectangleGeode(_rectStart, _rectEnd, _lineColor, _devicePixelRatio).get());
        return true;
    case HoleLasso: {
        // On false the outline is not redrawn and the event passes on.
        if (!nl::selshape::appendLassoPoint(_lassoPoints, point, aa)) {
            return false;
        }
        nl::selshape::showOutline(_hudCamera.get(),
                                  nl::selshape::lassoGeode(_lassoPoints, _lineColor, _devicePixelRatio).get());
        return true;
    }
    case HolePolygon:
        // Vertices come only from pushes, or from the Enter key at the end, so a drag adds nothing
        // to an open polygon but is still claimed.
        return true;
    default:
        return false;
    }
}

bool PickHighLightMeshHoleTool::handleMouseRelease(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    const bool left = ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
    const osg::Vec3f point(ea.getX(), ea.getY(), 0.0f);
    // A finished rectangle or lasso clears _drawing here. An open polygon does not: it takes the
    // default branch, and _drawing stays true between its clicks.
    if (_drawing && left) {
        switch (_mode) {
        case HoleRectangle:
            _releaseNormalized.set(ea.getXnormalized(), ea.getYnormalized());
            _rectEnd = point;
            // Three outcomes by distance: the same position is a click, more than 2 pixels
            // selects, and anything between does neither. From (100,100), a release at (101,101)
            // is about 1.41 pixels away and selects nothing, while one at (103,100) selects.
            if (_rectEnd.x() == _rectStart.x() && _rectEnd.y() == _rectStart.y()) {
                clickPick(ea, aa);
            } else if (std::hypot(double(_rectEnd.x()) - _rectStart.x(), double(_rectEnd.y()) - _rectStart.y()) >
                       2.0) {
                clearHud();
                restoreModelColors();
                selectInRectangle(ea, aa);
            }
            _drawing = false;
            return true;
        case HoleLasso: {
            _releaseNormalized.set(ea.getXnormalized(), ea.getYnormalized());
            _rectEnd = point;
            // A release where the press was is a click, unless the drag drew
            // a path that came back there.
            if (_rectEnd.x() == _rectStart.x() && _rectEnd.y() == _rectStart.y() && _lassoPoints.size() <= 1) {
                clickPick(ea, aa);
                _drawing = false;
                notifyDrawing(false);
                return true;
            }
            // The release point ends the path. More than three points are needed, so besides the
            // press and the release the drag must have added at least two.
            _lassoPoints.emplace_back(ea.getX(), ea.getY(), 0.01f);
            clearHud();
            if (_lassoPoints.size() > 3 && dynamic_cast<osgViewer::Viewer*>(&aa) != nullptr) {
                std::vector<osg::Vec3f> polygon;
                polygon.reserve(_lassoPoints.size());
                for (const osg::Vec3f& p : _lassoPoints) {
                    polygon.emplace_back(p.x(), p.y(), 0.0f);
                }
                restoreModelColors();
                selectInPolygon(ea, aa, polygon);
            }
            // Runs for a path that was too short as well, so the gesture ends and receivers get
            // their false whether or not anything was selected.
            _lassoPoints.clear();
            _drawing = false;
            notifyDrawing(false);
            return true;
        }
        default:
            return false;
        }
    }
    // Only HoleClick arms this; starting a shape clears the flag, so a shape's release cannot pick
    // a second time here.
    if (_clickArmed && left && ea.getEventType() == osgGA::GUIEventAdapter::RELEASE) {
        _releasePosition.set(ea.getX(), ea.getY());
        // Up to 2 pixels of movement still count as a click: a push at (50,50) and a release at
        // (51,51) pick, a release at (53,50) does not.
        if ((_releasePosition - _pushPosition).length() > 2.0f) {
            return false;
        }
        clickPick(ea, aa);
    }
    return false;
}

bool PickHighLightMeshHoleTool::handleMouseMove(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (_mode == HoleClick) {
        if (auto* view = dynamic_cast<osgViewer::View*>(aa.asView())) {
            osg::Vec3f vertex;
            const bool over =
                pickHoleVertex(_holeNode.get(), view->getCamera(), ea.getX(), ea.getY(), vertex, _useFirstParentPath);
            // Receivers hear only about changes, although the pick runs again on each move.
            if (over != _hovering) {
                _hovering = over;
                const std::vector<osg::ref_ptr<Callback>> callbacks = _callbacks;
                for (const auto& callback : callbacks) {
                    callback->hoverChanged(over);
                }
            }
        }
        return true;
    }
    if (_mode != HolePolygon) {
        return false;
    }
    // Takes the primitive set out of the geometry that was handed to polygonGeode at the last
    // push, leaving the closing edge to the dashed line below. The count test makes further moves
    // harmless once it is gone.
    if (_polygonPoints.size() > 2 && _polygonCloseLine.valid() && _polygonCloseLine->getNumPrimitiveSets() > 0) {
        _polygonCloseLine->removePrimitiveSet(0);
    }
    if (!_drawing || _polygonPoints.empty()) {
        return false;
    }
    const osg::Vec3f first = _polygonPoints.front();
    _polygonCursor.set(ea.getX(), ea.getY(), 0.0);
    // Closing needs at least three vertices, so there is no snapping before that. With the first
    // vertex at (100,100), a move to (105,104) is about 6.4 pixels away and snaps; a move to
    // (108,100) is exactly 8 away and does not.
    if (_polygonPoints.size() > 2 && (_polygonCursor - osg::Vec3d(first)).length() < kHoleSnapDistance) {
        _polygonCursor = osg::Vec3d(first);
    }
    const osg::Vec3f cursor(_polygonCursor);
    const float width = 1.5f * static_cast<float>(_devicePixelRatio);
    osg::ref_ptr<osg::Geode> band = new osg::Geode;
    // The solid line runs from the last vertex to the cursor. From the second vertex on, the
    // dashed one shows the edge that would close the shape.
    band->addDrawable(holeRubberLine(_polygonPoints.back(), cursor, _lineColor, width).get());
    if (_polygonPoints.size() >= 2) {
        osg::ref_ptr<osg::Geometry> dashed = holeRubberLine(first, cursor, _lineColor, width);
        // The pattern alternates four set and four clear bits, and the factor 2 stretches them to
        // dashes and gaps of 8 pixels.
        dashed->getOrCreateStateSet()->setAttributeAndModes(new osg::LineStipple(2, 0x0F0F), osg::StateAttribute::ON);
        band->addDrawable(dashed.get());
    }
    // True when the cursor sits on the first vertex, the position at which the next push closes
    // the polygon, so the ring announces it.
    if (_polygonPoints.size() > 2 && cursor.x() == first.x() && cursor.y() == first.y()) {
        osg::ref_ptr<osg::Vec3Array> ring = new osg::Vec3Array;
        // Each step adds a pair of points one degree apart, except that 181 is cut off at the end.
        // That makes 12 pairs and a last single point, 25 in all, on a circle with a radius of 6
        // pixels; the line loop joins the ends.
        for (int k = -180; k <= 180; k += 30) {
            for (int a : {k, k + 1}) {
                if (a > 180) {
                    break;
                }
                const double angle = a * 3.14 / 180.0;
                ring->push_back(osg::Vec3f(static_cast<float>(cursor.x() + 6.0 * std::cos(angle)),
                                           static_cast<float>(cursor.y() + 6.0 * std::sin(angle)), 0.0f));
            }
        }
        osg::ref_ptr<osg::Geometry> circle = new osg::Geometry;
        circle->setVertexArray(ring.get());
        osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
        colours->push_back(_lineColor);
        circle->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
        circle->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, static_cast<GLsizei>(ring->size())));
        osg::StateSet* state = circle->getOrCreateStateSet();
        state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        state->setAttribute(new osg::LineWidth(static_cast<float>(_devicePixelRatio)));
        band->addDrawable(circle.get());
    }
    if (_hudCamera.valid()) {
        // The previous band has to go before the new one is added, or each move would leave
        // another line on the HUD.
        if (_rubberBandGeode.valid()) {
            _hudCamera->removeChild(_rubberBandGeode.get());
        }
        _hudCamera->addChild(band.get());
        _hudCamera->dirtyBound();
    }
    _rubberBandGeode = band;
    return true;
}

bool PickHighLightMeshHoleTool::handleDoubleClick(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (_drawing && ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && _mode == HolePolygon) {
        // The double click adds no vertex of its own; the polygon consists of the vertices pushed
        // so far.
        finishPolygon(ea, aa);
        return true;
    }
    return false;
}

bool PickHighLightMeshHoleTool::handleKeyUp(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    const int key = ea.getKey();
    if (_drawing && (key == osgGA::GUIEventAdapter::KEY_Return || key == osgGA::GUIEventAdapter::KEY_KP_Enter) &&
        _mode == HolePolygon) {
        // Enter takes the current mouse position as the last vertex. It is the raw position, not
        // the snapped _polygonCursor.
        _polygonPoints.emplace_back(ea.getX(), ea.getY(), 0.0f);
        finishPolygon(ea, aa);
        return true;
    }
    return false;
}

// Shared end of the polygon for the closing push, the double click and the Enter key. _drawing is
// cleared before the receivers are told, so the tool's state already agrees with the message.
void PickHighLightMeshHoleTool::finishPolygon(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    _drawing = false;
    notifyDrawing(false);
    clearHud();
    restoreModelColors();
    // A copy, so the selection keeps a fixed list whatever happens to _polygonPoints meanwhile.
    const std::vector<osg::Vec3f> polygon = _polygonPoints;
    selectInPolygon(ea, aa, polygon);
    // Needed for the next polygon: handleMousePush takes an empty list as the start of a new shape
    // and would otherwise extend this one.
    _polygonPoints.clear();
    _removeFromSelection = false;
}

} // namespace qd3DGA
