/*
 * Turns a left-button drag on the view into a clipping plane for one model geometry. The event
 * handler works as a small state machine: a push stores the line's start, a drag past the minimum
 * length recomputes the plane and redraws the line on the HUD camera, and the release restores the
 * model, clears the old clip, computes the plane and applies it. Computing only fills the normal,
 * point and frame members, and applying reads them to build the dragger, so the order matters. The
 * dragger also marks that a plane is active: inverting and cropping test for it.
 */
#include "LineClipTool.h"

#include "GeometryLookup.h"
#include "LogRecord.h"
#include "PlaneClipGeometry.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/LineWidth>
#include <osg/Uniform>
#include <osg/Viewport>
#include <osgViewer/View>

#include <algorithm>
#include <cmath>

namespace qd3DClip {

namespace {

using EA = osgGA::GUIEventAdapter;

constexpr int kCtrl = EA::MODKEY_LEFT_CTRL | EA::MODKEY_RIGHT_CTRL;
constexpr int kShiftOrCtrl = kCtrl | EA::MODKEY_LEFT_SHIFT | EA::MODKEY_RIGHT_SHIFT;

bool ctrlHeld(const EA& ea) { return (ea.getModKeyMask() & kCtrl) != 0; }

osg::Matrixd localToWorld(const osg::Node* node)
{
    if (node == nullptr) {
        return osg::Matrixd::identity();
    }
    // A node without parents yields a path holding only itself, which the size test below treats
    // as having no transform above it.
    const osg::NodePathList paths = node->getParentalNodePaths();
    if (paths.empty() || paths.front().size() < 2) {
        return osg::Matrixd::identity();
    }
    // Cameras are ignored here, so computePlane has to multiply in the view matrix itself.
    return osg::computeLocalToWorld(paths.front(), true);
}

} // namespace

osg::Matrixd rotationAboutPoint(const osg::Vec3d& p, const osg::Vec3d& from, const osg::Vec3d& t, const osg::Vec3d& to)
{
    // Both from and to must have unit length, because their dot product is used directly as the
    // cosine. The clamp keeps a rounded value such as 1.0000001 inside the range acos accepts.
    osg::Vec3d axis = from ^ to;
    axis.normalize();
    const float c = std::clamp(float(from * to), -1.0f, 1.0f);
    double angle = 0.0;
    // A cosine within 0.001 of 1, an angle of up to about 2.6 degrees, counts as no turn and
    // leaves the angle at 0.
    if (std::abs(c - 1.0f) >= 0.001f) {
        angle = std::acos(double(c));
        // After normalize the squared length is about 1, or 0 when the cross product vanished, so
        // 0.5 separates the two cases. For from (1,0,0) and to (-1,0,0) the cosine is -1, the
        // product with the x axis is zero as well, and the y axis gives the rotation axis (0,0,1).
        if (!(axis.length2() > 0.5)) {
            // Opposite vectors: any axis perpendicular to from will do.
            axis = from ^ osg::Vec3d(1.0, 0.0, 0.0);
            if (axis.length2() < 1e-12) {
                axis = from ^ osg::Vec3d(0.0, 1.0, 0.0);
            }
            axis.normalize();
        }
    }
    osg::Matrixd rotation;
    if (angle != 0.0) {
        rotation.makeRotate(angle, axis);
    }
    // OSG multiplies row vectors from the left, so the factors apply in reading order: p moves to
    // the origin, the turn follows, then the shift by t.
    return osg::Matrixd::translate(-p) * rotation * osg::Matrixd::translate(t);
}

DrawLineClippingHandler::DrawLineClippingHandler(osg::Group* modelGroup, osg::Group* clipPlaneGroup, int /*pixelRatio*/,
                                                 osg::ref_ptr<osg::Node> modelNode)
    : _clipPlaneGroup(clipPlaneGroup),
      _modelGroup(modelGroup),
      _savedModelChildren(modelGroup),
      _hudCamera(nl::selshape::findHudCamera(modelGroup)),
      _modelNode(std::move(modelNode))
{
    restoreModelChildren();
}

DrawLineClippingHandler::~DrawLineClippingHandler() = default;

void DrawLineClippingHandler::addCallback(Callback* callback)
{
    nl::selshape::addCallbackOnce(_callbacks, callback);
}

void DrawLineClippingHandler::removeCallback(Callback* callback)
{
    nl::selshape::removeCallbackFrom(_callbacks, callback);
}

// Searches below the model node on each call and can return null when no geometry is found there.
osg::Geometry* DrawLineClippingHandler::modelGeometry() const { return nl::firstGeometry(_modelNode.get()); }

osg::Vec3f DrawLineClippingHandler::windowPoint(const osgGA::GUIEventAdapter& ea) const
{
    return osg::Vec3f(ea.getX(), ea.getY(), 0.0f);
}

// The comparison is strict: a line from (10,10) to (13,10) is exactly 3 pixels long and does not
// cut, while one to (13,11), about 3.16 pixels, does.
bool DrawLineClippingHandler::longEnough() const
{
    const osg::Vec3f d = _lineEnd - _lineStart;
    return osg::Vec2f(d.x(), d.y()).length() > kMinLineLength;
}

// Returning true marks the event as handled; returning false leaves it for other handlers such as
// the camera manipulator.
bool DrawLineClippingHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (dynamic_cast<osgViewer::View*>(&aa) == nullptr) {
        return false;
    }
    const int button = ea.getButton();
    switch (ea.getEventType()) {
    case EA::PUSH:
        if (button == EA::LEFT_MOUSE_BUTTON) {
            // The modifiers count only at the start of a line. Once _drawing is set, a push with
            // Ctrl or Shift held goes on to the code below and restarts the line at the new point.
            if ((ea.getModKeyMask() & kShiftOrCtrl) != 0 && !_drawing) {
                _modifierPress = true;
                return false;
            }
            _leftButtonDown = true;
            _lineStart = windowPoint(ea);
            _drawing = true;
            return true;
        }
        return _drawing || (_leftButtonDown && button == EA::MIDDLE_MOUSE_BUTTON);
    case EA::DRAG:
        // The mask must be the left button alone. With a second button down the line stays as it
        // was, but the drag is still claimed below through _leftButtonDown.
        if (_drawing && ea.getButtonMask() == EA::LEFT_MOUSE_BUTTON) {
            // Cleared before the length test, so a line dragged back to under the minimum length
            // does not leave its last outline on the screen.
            nl::selshape::showOutline(_hudCamera.get(), nullptr);
            _lineEnd = windowPoint(ea);
            if (longEnough()) {
                // Updates only the plane members. A clip applied earlier stays in force until the
                // release.
                computePlane(aa);
                nl::selshape::showOutline(_hudCamera.get(), createLineGeode().get());
            }
            return true;
        }
        if (_leftButtonDown) {
            return true;
        }
        return !(ctrlHeld(ea) || ea.getButtonMask() == EA::MIDDLE_MOUSE_BUTTON);
    case EA::RELEASE:
        if (_drawing && button == EA::LEFT_MOUSE_BUTTON) {
            _lineEnd = windowPoint(ea);
            if (longEnough()) {
                // resetClip has to come before applyClip, since it empties the clip plane group
                // and would otherwise remove the new dragger. A release of a line that is too
                // short skips the whole block and keeps an earlier clip.
                restoreModelChildren();
                resetClip();
                computePlane(aa);
                applyClip();
            }
            _leftButtonDown = false;
            _drawing = false;
            return true;
        }
        if (_leftButtonDown && button == EA::MIDDLE_MOUSE_BUTTON) {
            return true;
        }
        _modifierPress = false;
        return !(ctrlHeld(ea) || button == EA::MIDDLE_MOUSE_BUTTON);
    case EA::DOUBLECLICK:
        return !(ctrlHeld(ea) || button == EA::MIDDLE_MOUSE_BUTTON);
    case EA::SCROLL:
        return _leftButtonDown;
    default:
        return false;
    }
}

// Each early return leaves the previous normal, point and frame as they were. Before the first
// success the normal is zero, which applyClip checks for.
void DrawLineClippingHandler::computePlane(osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    osg::Geometry* geometry = modelGeometry();
    if (view == nullptr || view->getCamera() == nullptr || geometry == nullptr) {
        return;
    }
    // The model geometry's own coordinates: the plane and the uniforms live
    // there.
    const osg::Matrixd L = localToWorld(geometry);
    const osg::Camera* camera = view->getCamera();
    // Maps the geometry's own coordinates to window pixels. Its inverse takes mouse positions
    // straight back into the space where the plane is needed.
    osg::Matrixd W = L * camera->getViewMatrix() * camera->getProjectionMatrix();
    if (camera->getViewport() != nullptr) {
        W = W * camera->getViewport()->computeWindowMatrix();
    }
    osg::Matrixd inverseW;
    if (!inverseW.invert(W)) {
        return;
    }
    // Window depth 0 is the near plane and 1 the far plane, so the two start points span the line
    // of sight under the line's start.
    const osg::Vec3d startNear = osg::Vec3d(_lineStart.x(), _lineStart.y(), 0.0) * inverseW;
    const osg::Vec3d startFar = osg::Vec3d(_lineStart.x(), _lineStart.y(), 1.0) * inverseW;
    const osg::Vec3d endFar = osg::Vec3d(_lineEnd.x(), _lineEnd.y(), 1.0) * inverseW;
    // a points towards the viewer and b along the drawn line. With a = (0,0,1) and b = (1,0,0), a
    // line drawn to the right, n becomes (0,1,0), which is up on the screen.
    osg::Vec3d a = startNear - startFar;
    a.normalize();
    osg::Vec3d b = endFar - startFar;
    b.normalize();
    osg::Vec3d n = a ^ b;
    // normalize returns the old length, so this rejects a zero cross product and also a NaN.
    if (!(n.normalize() > 0.0)) {
        return;
    }
    _planeNormal = osg::Vec3f(n);

    // The foot of the model group's bounding-box centre on the plane.
    osg::ComputeBoundsVisitor bounds;
    for (unsigned i = 0; _modelGroup.valid() && i < _modelGroup->getNumChildren(); ++i) {
        _modelGroup->getChild(i)->accept(bounds);
    }
    if (bounds.getBoundingBox().valid()) {
        // The visitor starts at the children, so the box is in the group's coordinates; the centre
        // goes through world space into the geometry's coordinates.
        const osg::Vec3d centreWorld = osg::Vec3d(bounds.getBoundingBox().center()) * localToWorld(_modelGroup.get());
        const osg::Vec3d c = centreWorld * osg::Matrixd::inverse(L);
        // Subtracts the signed distance along n. With n = (0,1,0), startFar = (0,2,-5) and c =
        // (3,6,1) the distance is 4 and the foot is (3,2,1).
        _planePoint = osg::Vec3f(c - n * (n * (c - startFar)));
    } else {
        _planePoint = osg::Vec3f(startFar);
    }

    // The dragger's frame: r1 turns the x axis onto a, and r2 turns the place where r1 took the y
    // axis onto n. applyClip inverts the stored inverse to get this frame back.
    const osg::Matrixd r1 = rotationAboutPoint(osg::Vec3d(), osg::Vec3d(1.0, 0.0, 0.0), osg::Vec3d(), a);
    const osg::Vec3d y = osg::Matrixd::transform3x3(osg::Vec3d(0.0, 1.0, 0.0), r1);
    const osg::Matrixd r2 = rotationAboutPoint(osg::Vec3d(), y, osg::Vec3d(), n);
    _planeFrameInverse = osg::Matrixd::inverse(r1 * r2);
}

void DrawLineClippingHandler::applyClip()
{
    if (!_clipPlaneGroup.valid()) {
        return;
    }
    osg::Geometry* geometry = modelGeometry();
    if (geometry == nullptr || _planeNormal.length2() == 0.0f) {
        return;
    }
    osg::Matrixd frame = osg::Matrixd::inverse(_planeFrameInverse);
    // An empty bounding sphere has a negative radius, hence the max below, which makes the
    // dragger's size 0 in that case.
    const float radius = _modelGroup.valid() ? _modelGroup->getBound().radius() : 0.0f;
    _planeDragger = new PlaneDragger({geometry}, 2.0f * std::max(radius, 0.0f));
    frame.setTrans(osg::Vec3d(_planePoint));
    _planeDragger->setMatrix(frame);
    _planeDragger->setHandleEvents(true);
    _clipPlaneGroup->addChild(_planeDragger.get());
    _planeDragger->applyPlane(_planePoint, -_planeNormal);
    notifyCount(1);
    geometry->dirtyBound();
}

void DrawLineClippingHandler::resetClip()
{
    if (osg::Geometry* geometry = modelGeometry()) {
        osg::StateSet* stateSet = geometry->getOrCreateStateSet();
        // The uniform is looked up, not created, so a geometry without it stays without it.
        if (osg::Uniform* mode = stateSet->getUniform("isLineClipMode")) {
            mode->set(false);
        }
        if (osg::Uniform* normal = stateSet->getUniform("normalOfPlane")) {
            normal->set(osg::Vec3f());
        }
    }
    // Sent while the old dragger is still in place, and also when there was no plane. A successful
    // cut therefore reports 0 first and then 1.
    notifyCount(0);
    if (_clipPlaneGroup.valid()) {
        _clipPlaneGroup->removeChildren(0, _clipPlaneGroup->getNumChildren());
        _clipPlaneGroup->dirtyBound();
    }
    nl::selshape::showOutline(_hudCamera.get(), nullptr);
    // _planeNormal and _planePoint keep their last values; only the missing dragger says that no
    // plane is active.
    _planeDragger = nullptr;
}

void DrawLineClippingHandler::restoreModelChildren() { _savedModelChildren.restoreChildren(); }

// Leaves _drawing alone, so a line in progress is not cancelled and its release can still cut.
void DrawLineClippingHandler::reset()
{
    resetClip();
    restoreModelChildren();
}

void DrawLineClippingHandler::invertClip()
{
    if (_planeDragger.valid()) {
        PlaneDragger::flipPlaneNormal({modelGeometry()});
    }
}

osg::ref_ptr<osg::Geometry> DrawLineClippingHandler::clippedGeometry() const
{
    osg::Geometry* geometry = modelGeometry();
    if (!_planeDragger.valid() || geometry == nullptr) {
        return nullptr;
    }
    const auto results = PlaneDragger::clipGeometries({geometry});
    return results.empty() ? nullptr : results.front();
}

// The loop walks _callbacks itself, so a receiver must not add or remove callbacks from within
// countChanged.
void DrawLineClippingHandler::notifyCount(unsigned count)
{
    for (const auto& callback : _callbacks) {
        callback->countChanged(count);
    }
}

osg::ref_ptr<osg::Geode> DrawLineClippingHandler::createLineGeode() const
{
    NL_INFO << "Clip Start (" << _lineStart.x() << "," << _lineStart.y() << "," << _lineStart.z() << "), End ("
            << _lineEnd.x() << "," << _lineEnd.y() << "," << _lineEnd.z() << ")";
    const osg::Vec3f s = _lineStart;
    const osg::Vec3f e = _lineEnd;
    const osg::Vec3f m = (s + e) * 0.5f;
    const float length = (e - s).length();
    osg::Vec3f d = e - s;
    d.normalize();
    // For a line from (0,0) to (100,0), d is (1,0,0) and p is (0,-1,0). The arrow's tip lands at
    // (50,10) and its barbs end at (54,5) and (46,5), so it points to the left of the drawing
    // direction and scales with the line.
    osg::Vec3f p = d ^ osg::Vec3f(0.0f, 0.0f, 1.0f);
    p.normalize();

    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(s);
    vertices->push_back(m);
    vertices->push_back(e);
    vertices->push_back(m - p * (length / 10.0f));
    vertices->push_back(m - p * (length / 20.0f) + d * (length / 25.0f));
    vertices->push_back(m - p * (length / 20.0f) - d * (length / 25.0f));

    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices.get());
    // The two halves of the line, the arrow's shaft from the middle to the tip, then the two
    // barbs.
    const unsigned lines[] = {0, 1, 1, 2, 1, 3, 3, 4, 3, 5};
    geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_LINES, 10, lines));
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4f(1.0f, 0.0f, 0.0f, 1.0f));
    geometry->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec3Array> normal = new osg::Vec3Array;
    normal->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    geometry->setNormalArray(normal.get(), osg::Array::BIND_OVERALL);
    osg::StateSet* stateSet = geometry->getOrCreateStateSet();
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    stateSet->setAttributeAndModes(new osg::LineWidth(1.5f));

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

} // namespace qd3DClip
