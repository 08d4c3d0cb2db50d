// The box select tool's events: gestures per mode, their outlines on the
// HUD camera, and the passes they start when they end.
#include "DrawBoxSelectHandler.h"

#include "BoxSelectPasses.h"
#include "GeometryLookup.h"
#include "ISelectionView.h"
#include "SelectionShapes.h"

#include "LogRecord.h"

#include <QCursor>
#include <QGuiApplication>

#include <osg/LineStipple>
#include <osg/LineWidth>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qd3DSelect {

namespace {

using Event = osgGA::GUIEventAdapter;

constexpr int kBoxSelShiftBits = Event::MODKEY_LEFT_SHIFT | Event::MODKEY_RIGHT_SHIFT;
constexpr int kBoxSelCtrlBits = Event::MODKEY_LEFT_CTRL | Event::MODKEY_RIGHT_CTRL;
// Within this distance of the first vertex the polygon's rubber band snaps
// to it, and the next click closes the polygon.
constexpr double kBoxSelSnapPixels = 8.0;
constexpr float kBoxSelSnapCircleRadius = 6.0f;

bool boxSelCtrl(const Event& ea) { return (ea.getModKeyMask() & kBoxSelCtrlBits) != 0; }

// A line piece of the polygon's rubber band: normal and colour bound
// overall, unlit.
osg::ref_ptr<osg::Geometry> boxSelBandGeometry(osg::Vec3Array* vertices, GLenum mode, const osg::Vec4f& colour,
                                               float lineWidth, bool withNormal)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices);
    if (withNormal) {
        osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
        normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
        geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    }
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(colour);
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    osg::StateSet* state = geometry->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setAttribute(new osg::LineWidth(lineWidth));
    // The vertex count is read here, so the caller must have filled the array before building the
    // geometry.
    geometry->addPrimitiveSet(new osg::DrawArrays(mode, 0, static_cast<GLsizei>(vertices->size())));
    return geometry;
}

} // namespace

osg::Vec3f DrawBoxSelectHandler::windowPoint(const osgGA::GUIEventAdapter& ea) const
{
    const float s = static_cast<float>(_coordScale);
    // At scale 1 both coordinates pass unchanged. At scale 2 with a getYmax of 800, y = 500 gives
    // 2 * (500 - 400) = 200, while x is simply doubled.
    return osg::Vec3f(s * ea.getX(), s * (ea.getY() - (s - 1.0f) * ea.getYmax() * 0.5f), 0.0f);
}

// Gathers the scene afresh for each pass. The geometry and camera are plain pointers that the
// scene does not own, so it should not outlive the call that asked for it. On false the scene is
// left as it was and the caller must not run a pass.
bool DrawBoxSelectHandler::passScene(osgGA::GUIActionAdapter& aa, PassScene& scene) const
{
    const auto* view = dynamic_cast<osgViewer::View*>(&aa);
    const osg::Geometry* geometry = nl::firstGeometry(_modelNode.get());
    if (view == nullptr || view->getCamera() == nullptr || geometry == nullptr) {
        return false;
    }
    scene.geometry = geometry;
    scene.camera = view->getCamera();
    // Without a selection view the depth keeps its null image, and the passes then test no
    // visibility.
    if (_view != nullptr) {
        scene.depth = _view->currentDepth();
    }
    return true;
}

// Returning true marks the event as taken; false leaves it to others such as the camera
// manipulator. Each handler below therefore decides both what the gesture does and whether the
// camera may react.
bool DrawBoxSelectHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // The passes take their camera from an osgViewer::View, so any other adapter is turned away
    // before the drawing state can change.
    if (dynamic_cast<osgViewer::View*>(&aa) == nullptr) {
        return false;
    }
    switch (ea.getEventType()) {
    case Event::PUSH:
        return handleMousePush(ea, aa);
    case Event::RELEASE:
        return handleMouseRelease(ea, aa);
    case Event::DOUBLECLICK:
        return handleDoubleClick(ea, aa);
    case Event::DRAG:
        return handleMouseDrag(ea, aa);
    case Event::MOVE:
        return handleMouseMove(ea, aa);
    case Event::KEYUP:
        return handleKeyUp(ea, aa);
    case Event::SCROLL:
        // The wheel would move the camera under a shape being drawn.
        return _leftButtonDown;
    default:
        return false;
    }
}

bool DrawBoxSelectHandler::handleMousePush(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    NL_INFO << "DrawBoxSelectHandler handleMousePush shortKey detect" << " ";
    const bool left = ea.getButton() == Event::LEFT_MOUSE_BUTTON;
    // Shift or Ctrl alone belongs to the camera manipulator; Ctrl+Shift
    // starts a gesture that removes.
    if (!nl::selshape::removeModifiersHeld() && left &&
        (ea.getModKeyMask() & (kBoxSelShiftBits | kBoxSelCtrlBits)) != 0 && !_drawing) {
        return false;
    }
    NL_INFO << "DrawBoxSelectHandler handleMousePush shortKey detect noting" << " ";
    // Other buttons never start a gesture. Ctrl or the middle button goes through to the camera,
    // but only while no shape is being drawn, as a camera move would shift the model under the
    // outline.
    if (!left) {
        if (!_drawing && (boxSelCtrl(ea) || ea.getButton() == Event::MIDDLE_MOUSE_BUTTON)) {
            return false;
        }
        return true;
    }
    // Asked for at the press, ahead of the passes, which read the view's depth through passScene.
    if (_view != nullptr) {
        _view->requestDepthImage();
    }
    const osg::Vec3f point = windowPoint(ea);
    switch (_mode) {
    case Rectangle:
        _leftButtonDown = true;
        _rectStart = point;
        _drawing = true;
        break;
    case Lasso:
        _leftButtonDown = true;
        _lassoPoints.clear();
        // Outline points lie at z = 0.01; the release copies the path with z = 0 for the pass.
        _lassoPoints.push_back(osg::Vec3f(point.x(), point.y(), 0.01f));
        _drawing = true;
        notifyDrawing(true);
        break;
    case Polygon:
        // A release does nothing in this mode, so the flag stays set between clicks and the wheel
        // stays taken until finishPolygon or resetDrawing clears it.
        _leftButtonDown = true;
        // Exact comparison is enough because handleMouseMove copies the first vertex into the
        // cursor while it is snapped. The closing click adds no vertex of its own.
        if (!_polygonPoints.empty() && _polygonCursor == osg::Vec3d(_polygonPoints.front())) {
            finishPolygon(ea, aa);
            return true;
        }
        _polygonPoints.push_back(point);
        _drawing = true;
        notifyDrawing(true);
        showOnHud(nl::selshape::polygonGeode(_polygonPoints, _lineColor, _devicePixelRatio, _polygonCloseLine).get());
        _removeFromSelection = false;
        break;
    case ConnectedRegion:
        _leftButtonDown = true;
        // Qt stacks override cursors and each needs its own restore, so the flag prevents a second
        // one from being pushed. Without an application object, as in a headless run, no cursor is
        // touched.
        if (QGuiApplication::instance() != nullptr && !_waitCursorShown) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            _waitCursorShown = true;
        }
        _lassoPoints.clear();
        _drawing = true;
        break;
    case Brush:
        _leftButtonDown = true;
        _drawing = true;
        // A new stroke projects the model again.
        _brushStroke.reset();
        restoreModelChildren();
        selectInBrush(ea, aa, point, static_cast<float>(_brushRadius));
        // The press has already made a step, so the first drag after it is skipped.
        _brushPushHandled = true;
        break;
    default:
        // No gesture in this mode: the wheel stays free.
        break;
    }
    return true;
}

bool DrawBoxSelectHandler::handleMouseDrag(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // The result is the handled flag: true keeps the event, false lets go of a drag with Ctrl or
    // with the middle button alone.
    const auto passOn = [&ea] {
        return !(boxSelCtrl(ea) || ea.getButtonMask() == Event::MIDDLE_MOUSE_BUTTON);
    };
    if (!_drawing) {
        return passOn();
    }
    // The mask must be the left button alone. With a second button held the drag is still taken,
    // but the shape does not follow the pointer.
    if (ea.getButtonMask() != Event::LEFT_MOUSE_BUTTON) {
        return true;
    }
    const osg::Vec3f point = windowPoint(ea);
    switch (_mode) {
    case Rectangle:
        _rectEnd = point;
        showOnHud(nl::selshape::rectangleGeode(_rectStart, _rectEnd, _lineColor, _devicePixelRatio).get());
        return true;
    case Lasso: {
        // When the point is not added, the outline needs no redrawing and the event is not taken.
        if (!nl::selshape::appendLassoPoint(_lassoPoints, point, aa)) {
            return false;
        }
        showOnHud(nl::selshape::lassoGeode(_lassoPoints, _lineColor, _devicePixelRatio).get());
        return true;
    }
    // A polygon grows by clicks and a region is found at the release, so drags are only kept from
    // the camera here.
    case Polygon:
    case ConnectedRegion:
        return true;
    case Brush:
        if (_leftButtonDown && !_brushPushHandled) {
            restoreModelChildren();
            selectInBrush(ea, aa, point, static_cast<float>(_brushRadius));
        }
        // Cleared by every brush drag, so only one is skipped per press: press steps, first drag
        // does not, second drag steps again.
        _brushPushHandled = false;
        return true;
    default:
        return passOn();
    }
}

bool DrawBoxSelectHandler::handleMouseRelease(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // The release of another button does not end the gesture; the shape goes on until the left
    // button comes up.
    if (!_drawing || ea.getButton() != Event::LEFT_MOUSE_BUTTON) {
        return true;
    }
    const osg::Vec3f point = windowPoint(ea);
    const float s = static_cast<float>(_coordScale);
    switch (_mode) {
    case Rectangle: {
        _leftButtonDown = false;
        _rectEnd = point;
        const double dx = double(_rectEnd.x()) - _rectStart.x();
        const double dy = double(_rectEnd.y()) - _rectStart.y();
        // A press and release almost on the spot is no rectangle and leaves the selection alone: 1
        // across and 1 up is 1.41, so no pass runs, while 2 across and 1 up is 2.24 and one does.
        if (std::hypot(dx, dy) > 2.0) {
            showOnHud(nullptr);
            restoreModelColors();
            selectInRectangle(ea, aa);
        }
        _removeFromSelection = false;
        _drawing = false;
        return true;
    }
    case Lasso:
        _leftButtonDown = false;
        _lassoPoints.push_back(osg::Vec3f(point.x(), point.y(), 0.01f));
        showOnHud(nullptr);
        // The press and release points count too, so a path needs at least two further points from
        // drags before it is used as a polygon.
        if (_lassoPoints.size() > 3 && dynamic_cast<osgViewer::Viewer*>(&aa) != nullptr) {
            std::vector<osg::Vec3f> polygon;
            polygon.reserve(_lassoPoints.size());
            for (const osg::Vec3f& p : _lassoPoints) {
                polygon.emplace_back(p.x(), p.y(), 0.0f);
            }
            restoreModelColors();
            selectInPolygon(ea, aa, polygon);
        }
        _lassoPoints.clear();
        _drawing = false;
        notifyDrawing(false);
        _removeFromSelection = false;
        return true;
    case ConnectedRegion: {
        _leftButtonDown = false;
        // Half the side of the square in window units, scaled like the point itself. At scale 1 a
        // click at (100, 50) covers 90 to 110 across and 40 to 60 up; at scale 2 the half side is
        // 20.
        const float h = 10.0f * s;
        const std::vector<osg::Vec3f> square = {{point.x() + h, point.y() + h, 0.0f},
                                                {point.x() + h, point.y() - h, 0.0f},
                                                {point.x() - h, point.y() - h, 0.0f},
                                                {point.x() - h, point.y() + h, 0.0f}};
        restoreModelColors();
        connectDomainPick2(ea, aa, square);
        // connectDomainPick2 returns here also when it found nothing or could not run, so the wait
        // cursor set at the press is taken back in each of these cases.
        restoreCursor();
        _lassoPoints.clear();
        _drawing = false;
        _removeFromSelection = false;
        return true;
    }
    case Brush:
        _leftButtonDown = false;
        _drawing = false;
        // The stroke's window points go with it.
        _brushStroke.reset();
        return true;
    // Polygon ends up here: letting go after a vertex click must keep _drawing set, or the next
    // move would show no rubber band.
    default:
        return false;
    }
}

bool DrawBoxSelectHandler::handleMouseMove(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (_mode != Polygon) {
        return false;
    }
    // While the pointer moves the rubber band shows the closing side.
    if (_polygonPoints.size() > 2 && _polygonCloseLine.valid() && _polygonCloseLine->getNumPrimitiveSets() > 0) {
        // The set is removed rather than the line itself. Later moves may find the line already
        // empty, hence the count check before removing index 0.
        _polygonCloseLine->removePrimitiveSet(0);
    }
    if (!_drawing || _polygonPoints.empty()) {
        return false;
    }
    _polygonCursor = osg::Vec3d(windowPoint(ea));
    const osg::Vec3d first(_polygonPoints.front());
    bool snapped = false;
    // Closing needs at least three vertices, as fewer enclose no area. With the first vertex at
    // (100, 100), a pointer at (105, 105) is 7.07 away and snaps; at (106, 106) it is 8.49 away
    // and does not.
    if (_polygonPoints.size() > 2 &&
        std::hypot(_polygonCursor.x() - first.x(), _polygonCursor.y() - first.y()) < kBoxSelSnapPixels) {
        _polygonCursor = first;
        snapped = true;
    }
    const float width = 1.5f * static_cast<float>(_devicePixelRatio);
    const osg::Vec3f cursor(_polygonCursor);
    osg::ref_ptr<osg::Geode> band = new osg::Geode;

    osg::ref_ptr<osg::Vec3Array> toCursor = new osg::Vec3Array;
    toCursor->push_back(_polygonPoints.back());
    toCursor->push_back(cursor);
    band->addDrawable(boxSelBandGeometry(toCursor.get(), GL_LINES, _lineColor, width, true).get());

    // With a single vertex the closing side would lie exactly on the line to the cursor.
    if (_polygonPoints.size() >= 2) {
        osg::ref_ptr<osg::Vec3Array> closing = new osg::Vec3Array;
        closing->push_back(_polygonPoints.front());
        closing->push_back(cursor);
        osg::ref_ptr<osg::Geometry> dashed = boxSelBandGeometry(closing.get(), GL_LINES, _lineColor, width, false);
        // setAttributeAndModes also switches line stippling on, which setting the attribute alone
        // would not. Factor 2 repeats each pattern bit, giving dashes of 8 pixels and gaps of 8.
        dashed->getOrCreateStateSet()->setAttributeAndModes(new osg::LineStipple(2, 0x0F0F),
                                                            osg::StateAttribute::ON);
        band->addDrawable(dashed.get());
    }
    if (snapped) {
        // A small circle around the first vertex: the next click closes.
        osg::ref_ptr<osg::Vec3Array> circle = new osg::Vec3Array;
        // Each k below 180 gives two points one degree apart and k = 180 gives one, so 12 * 2 + 1
        // = 25 points. The line loop joins the last to the first.
        for (int k = -180; k <= 180; k += 30) {
            for (int step = 0; step < (k < 180 ? 2 : 1); ++step) {
                const double a = (k + step) * 3.14 / 180.0;
                circle->push_back(osg::Vec3f(static_cast<float>(first.x() + kBoxSelSnapCircleRadius * std::cos(a)),
                                             static_cast<float>(first.y() + kBoxSelSnapCircleRadius * std::sin(a)),
                                             0.0f));
            }
        }
        band->addDrawable(boxSelBandGeometry(circle.get(), GL_LINE_LOOP, _lineColor,
                                             static_cast<float>(_devicePixelRatio), false)
                              .get());
    }
    if (_hudCamera.valid()) {
        // The previous band goes before the new one is added; otherwise each move would leave
        // another band on the HUD.
        if (_rubberBandGeode.valid()) {
            _hudCamera->removeChild(_rubberBandGeode.get());
        }
        _hudCamera->addChild(band.get());
        _hudCamera->dirtyBound();
    }
    _rubberBandGeode = band;
    return true;
}

bool DrawBoxSelectHandler::handleDoubleClick(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // The second press of a quick pair comes here instead of to handleMousePush, so it adds no
    // vertex and the polygon closes with those already set.
    if (_drawing && ea.getButton() == Event::LEFT_MOUSE_BUTTON && _mode == Polygon) {
        finishPolygon(ea, aa);
        return true;
    }
    // Same rule as for drags: Ctrl or the middle button is passed on, anything else is taken
    // without starting a gesture.
    return !(boxSelCtrl(ea) || ea.getButton() == Event::MIDDLE_MOUSE_BUTTON);
}

bool DrawBoxSelectHandler::handleKeyUp(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    const int key = ea.getKey();
    if (!_drawing || _mode != Polygon || (key != Event::KEY_Return && key != Event::KEY_KP_Enter)) {
        return false;
    }
    // Enter makes the pointer's position the last vertex, unlike a double click or a click on the
    // snapped first vertex.
    _polygonPoints.push_back(windowPoint(ea));
    finishPolygon(ea, aa);
    return true;
}

void DrawBoxSelectHandler::finishPolygon(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    _leftButtonDown = false;
    _drawing = false;
    notifyDrawing(false);
    showOnHud(nullptr);
    _rubberBandGeode = nullptr;
    restoreModelColors();
    selectInPolygon(ea, aa, _polygonPoints);
    // Cleared last, because the pass reads this very vector by reference.
    _polygonPoints.clear();
}

// Abandons the gesture without starting a pass, so the unfinished shape selects nothing. The
// cursor is restored too, as a region gesture may be stopped between press and release. A lasso
// path may remain; the next press in that mode clears it.
void DrawBoxSelectHandler::resetDrawing()
{
    _polygonPoints.clear();
    _leftButtonDown = false;
    _drawing = false;
    showOnHud(nullptr);
    _rubberBandGeode = nullptr;
    restoreCursor();
}

// --- passes

void DrawBoxSelectHandler::selectInRectangle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    (void)ea;
    // Read when the gesture ends, so the keys held at that moment decide between adding and
    // removing, not those held at the press.
    _removeFromSelection = nl::selshape::removeModifiersHeld();
    PassScene scene;
    if (!passScene(aa, scene)) {
        return;
    }
    // A drag may run in any direction. From (50, 80) to (20, 10) gives x from 20 to 50 and y from
    // 10 to 80, so the corners below always go round in the same order.
    const float xMin = std::min(_rectStart.x(), _rectEnd.x());
    const float xMax = std::max(_rectStart.x(), _rectEnd.x());
    const float yMin = std::min(_rectStart.y(), _rectEnd.y());
    const float yMax = std::max(_rectStart.y(), _rectEnd.y());
    const std::vector<osg::Vec3f> polygon = {
        {xMin, yMin, 0.0f}, {xMax, yMin, 0.0f}, {xMax, yMax, 0.0f}, {xMin, yMax, 0.0f}};
    PassResult found = elementsInPolygon(scene, polygon, _selectThrough);
    if (found.ran) {
        mergeSelection(std::move(found.indices), _removeFromSelection);
    }
    // The rectangle reports and paints also when the model could not be read.
    reportAndPaint(true);
}

void DrawBoxSelectHandler::selectInPolygon(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa,
                                           const std::vector<osg::Vec3f>& polygon)
{
    (void)ea;
    _removeFromSelection = nl::selshape::removeModifiersHeld();
    PassScene scene;
    if (!passScene(aa, scene)) {
        return;
    }
    PassResult found = elementsInPolygon(scene, polygon, _selectThrough);
    // Unlike the rectangle, a polygon whose pass could not run reports nothing, and the earlier
    // selection stands.
    if (!found.ran) {
        return;
    }
    mergeSelection(std::move(found.indices), _removeFromSelection);
    reportAndPaint(true);
}

// Serves the press and the later drags of a stroke. It neither merges with the earlier selection
// nor reads the remove modifiers: what lies under the circle now is the whole selection. The
// stroke object reuses its projected window points between steps, so handleMousePush must reset it
// first.
void DrawBoxSelectHandler::selectInBrush(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa,
                                         const osg::Vec3f& centre, float radius)
{
    (void)ea;
    PassScene scene;
    if (!passScene(aa, scene)) {
        return;
    }
    // Each step replaces the selection.
    _selectedIndices.clear();
    PassResult found = _brushStroke.step(scene, centre, radius);
    if (!found.ran) {
        return;
    }
    _selectedIndices = std::move(found.indices);
    reportAndPaint(false);
}

void DrawBoxSelectHandler::connectDomainPick2(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa,
                                              const std::vector<osg::Vec3f>& polygon)
{
    (void)ea;
    PassScene scene;
    if (!passScene(aa, scene)) {
        return;
    }
    PassResult found = connectedRegion(scene, polygon, _pointCloud.get(), _triMesh.get());
    if (!found.ran) {
        return;
    }
    // The merge needs the region ascending and without repeats.
    std::sort(found.indices.begin(), found.indices.end());
    // unique drops only neighbouring repeats, which is why the sort comes first: 7, 3, 7, 1
    // becomes 1, 3, 7, 7 and then 1, 3, 7.
    found.indices.erase(std::unique(found.indices.begin(), found.indices.end()), found.indices.end());
    // A region is always added; the remove modifiers are not read in this mode.
    mergeSelection(std::move(found.indices), false);
    reportAndPaint(true);
}

} // namespace qd3DSelect
