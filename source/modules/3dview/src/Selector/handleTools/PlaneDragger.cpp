/*
 * Lets the user slide a translucent square along its normal and, on release, writes the plane it
 * stands for into the uniforms of the model geometries. The outer dragger passes pointer events to
 * the inner one, which projects the pointer onto a line and dispatches start, move and finish
 * commands that shift the outer dragger. The outer matrix then supplies the plane's point and
 * normal. The uniforms change at release, not during the drag, and the clipping code later reads
 * the same ones.
 */
#include "PlaneDragger.h"

#include "PlaneClipGeometry.h"

#include <osg/Geode>
#include <osg/Material>
#include <osg/PolygonMode>
#include <osg/Uniform>
#include <osgGA/GUIActionAdapter>
#include <osgManipulator/Command>

namespace qd3DClip {

namespace {

const osg::Vec4f kPlaneColour(3.0f / 255.0f, 167.0f / 255.0f, 239.0f / 255.0f, 0.5f);
const osg::Vec4f kPlanePickColour(151.0f / 255.0f, 213.0f / 255.0f, 111.0f / 255.0f, 0.5f);

// Both bits are tested separately, since a single test against the combined mask would also pass
// with one key held.
bool ctrlAndShift(const osgGA::GUIEventAdapter& ea)
{
    const int mask = ea.getModKeyMask();
    return (mask & osgGA::GUIEventAdapter::MODKEY_CTRL) != 0 && (mask & osgGA::GUIEventAdapter::MODKEY_SHIFT) != 0;
}

// The translation is the whole offset since the press, in the projector's local coordinates, not
// the step since the last event. Start and finish leave it at zero.
void dispatchTranslate(osgManipulator::Dragger& dragger, const osgManipulator::LineProjector& projector,
                       osgManipulator::MotionCommand::Stage stage, const osg::Vec3d& translation = osg::Vec3d())
{
    osg::ref_ptr<osgManipulator::TranslateInLineCommand> command =
        new osgManipulator::TranslateInLineCommand(projector.getLineStart(), projector.getLineEnd());
    command->setStage(stage);
    command->setLocalToWorldAndWorldToLocal(projector.getLocalToWorld(), projector.getWorldToLocal());
    command->setTranslation(translation);
    dragger.dispatch(*command);
}

} // namespace

ClipDragger::ClipDragger(const osg::Vec3d& lineStart, const osg::Vec3d& lineEnd, float size)
    : osgManipulator::Translate1DDragger(lineStart, lineEnd), _size(size)
{
    // Replaces the line handed to the base class with a longer one along local Y, the square's
    // normal. The ends do not limit the drag, because projectPointer does not clamp its parameter.
    _projector = new osgManipulator::LineProjector(osg::Vec3d(0.0, -100.0, 0.0), osg::Vec3d(0.0, 100.0, 0.0));
    setColor(kPlaneColour);
    setPickColor(kPlanePickColour);
}

// Drops the pointer's near point perpendicularly onto the projector's line, in the local frame
// stored at the press. With the line from y = −100 to 100 and a local y of 50, t is 150 / 200 =
// 0.75 and the result is (0, 50, 0). A line of almost no length gives false, which avoids dividing
// by zero.
bool ClipDragger::projectPointer(const osgManipulator::PointerInfo& pi, osg::Vec3d& projected) const
{
    osg::Vec3d nearPoint;
    osg::Vec3d farPoint;
    pi.getNearFarPoints(nearPoint, farPoint);
    const osg::Vec3d local = nearPoint * _worldToLocal;
    const osg::Vec3d s = _projector->getLineStart();
    const osg::Vec3d e = _projector->getLineEnd();
    const osg::Vec3d se = e - s;
    const double length2 = se.length2();
    if (length2 < 1e-6) {
        return false;
    }
    const double t = ((local - s) * se) / length2;
    projected = s + se * t;
    return true;
}

bool ClipDragger::handle(const osgManipulator::PointerInfo& pi, const osgGA::GUIEventAdapter& ea,
                         osgGA::GUIActionAdapter& aa)
{
    if (!pi.contains(this)) {
        return false;
    }
    osg::Vec3d projected;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
        const osg::NodePathList paths = getParentalNodePaths();
        const osg::Matrixd localToWorld =
            paths.empty() ? osg::Matrixd::identity() : osg::computeLocalToWorld(paths.front(), true);
        // Stored at the press and kept for the whole drag. Recomputing it on each move would
        // measure the pointer in a frame that the drag itself is shifting, and the offset would
        // feed back on itself.
        _worldToLocal = osg::Matrixd::inverse(localToWorld);
        // Without both keys the press is reported as not handled and no drag starts.
        if (!ctrlAndShift(ea)) {
            return false;
        }
        osg::NodePath pathToRoot;
        osgManipulator::computeNodePathToRoot(*this, pathToRoot);
        // The commands carry the projector's matrices, so they must be set before the start
        // command goes out.
        _projector->setLocalToWorld(osg::computeLocalToWorld(pathToRoot));
        if (projectPointer(pi, projected)) {
            _startProjectedPoint = projected;
            dispatchTranslate(*this, *_projector, osgManipulator::MotionCommand::START);
            osgManipulator::setMaterialColor(_pickColor, *this);
            aa.requestRedraw();
            _dragging = true;
        }
        return true;
    }
    case osgGA::GUIEventAdapter::DRAG:
        if (_dragging && projectPointer(pi, projected)) {
            // The offset is taken from the point stored at the press, so a skipped move event
            // loses nothing: a press at y = 2 and a pointer now at y = 5 give 3, whatever came
            // between.
            dispatchTranslate(*this, *_projector, osgManipulator::MotionCommand::MOVE,
                              projected - _startProjectedPoint);
            aa.requestRedraw();
        }
        return true;
    case osgGA::GUIEventAdapter::RELEASE:
        if (_dragging && projectPointer(pi, projected)) {
            dispatchTranslate(*this, *_projector, osgManipulator::MotionCommand::FINISH);
            osgManipulator::setMaterialColor(_color, *this);
            aa.requestRedraw();
            _dragging = false;
        }
        return true;
    default:
        return false;
    }
}

// Builds the square in the local XZ plane, so that its normal is the Y axis it is dragged along; a
// size of 2 gives corners at ±1. Neither constructor here calls this, and every call adds another
// geode.
void ClipDragger::setupDefaultGeometry()
{
    const float h = _size * 0.5f;
    // The corners run around the rim in order, which lets the filled quad and the outline's line
    // loop share one array.
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back(osg::Vec3f(-h, 0.0f, h));
    corners->push_back(osg::Vec3f(-h, 0.0f, -h));
    corners->push_back(osg::Vec3f(h, 0.0f, -h));
    corners->push_back(osg::Vec3f(h, 0.0f, h));

    osg::ref_ptr<osg::Geometry> square = new osg::Geometry;
    square->setVertexArray(corners.get());
    square->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Vec3Array> normal = new osg::Vec3Array;
    normal->push_back(osg::Vec3f(0.0f, 1.0f, 0.0f));
    square->setNormalArray(normal.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4f(1.0f, 1.0f, 1.0f, 0.5f));
    square->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
    osg::StateSet* squareState = square->getOrCreateStateSet();
    squareState->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    squareState->setMode(GL_BLEND, osg::StateAttribute::ON);
    // Protected, so that an overriding polygon mode higher in the scene, such as a wireframe view,
    // leaves the square filled.
    squareState->setAttributeAndModes(
        new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::FILL),
        osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);

    osg::ref_ptr<osg::Geometry> outline = new osg::Geometry;
    outline->setVertexArray(corners.get());
    outline->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, 4));
    osg::StateSet* outlineState = outline->getOrCreateStateSet();
    outlineState->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    outlineState->setAttributeAndModes(material.get(), osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(square.get());
    geode->addDrawable(outline.get());
    addChild(geode.get());
}

PlaneDragger::PlaneDragger(const std::vector<osg::Geometry*>& geometries, float size)
    : _clipDragger(new ClipDragger(osg::Vec3d(0.0, -0.5, 0.0), osg::Vec3d(0.0, 0.5, 0.0), size)),
      _geometries(geometries)
{
    _clipDragger->setHandleEvents(true);
    // A drag starts only with Ctrl and Shift held; without Shift the
    // dragger does not even look for a hit, so plain presses (the line
    // tool's, the view's turns) cost no pick through the model.
    setActivationModKeyMask(osgGA::GUIEventAdapter::MODKEY_SHIFT);
    addChild(_clipDragger.get());
    // Adding the child to the scene graph and registering it as a dragger are separate steps, and
    // both are needed.
    addDragger(_clipDragger.get());
    // Must follow addDragger: a composite passes its parent dragger on to the draggers registered
    // so far. The inner dragger's commands then move this composite, whose matrix handle reads.
    setParentDragger(getParentDragger());
}

// Updates uniforms that already exist and creates none, so a geometry without them stays
// unclipped. The values are written as given, without any conversion to the geometry's
// coordinates.
void PlaneDragger::applyPlane(const osg::Vec3f& point, const osg::Vec3f& normal)
{
    for (osg::Geometry* geometry : _geometries) {
        if (geometry == nullptr) {
            continue;
        }
        osg::StateSet* stateSet = geometry->getOrCreateStateSet();
        if (osg::Uniform* mode = stateSet->getUniform("isLineClipMode")) {
            mode->set(true);
        }
        if (osg::Uniform* n = stateSet->getUniform("normalOfPlane")) {
            n->set(normal);
        }
        if (osg::Uniform* p = stateSet->getUniform("pOnPlane")) {
            p->set(point);
        }
    }
}

// Swaps the kept and the cut side while the plane stays in place, since its point is not touched;
// a second call restores the first state. Works on the list passed in, not on the geometries given
// to the constructor.
void PlaneDragger::flipPlaneNormal(const std::vector<osg::Geometry*>& geometries)
{
    for (osg::Geometry* geometry : geometries) {
        if (geometry == nullptr || geometry->getStateSet() == nullptr) {
            continue;
        }
        osg::Uniform* uniform = geometry->getStateSet()->getUniform("normalOfPlane");
        osg::Vec3f normal;
        if (uniform != nullptr && uniform->get(normal)) {
            uniform->set(-normal);
        }
    }
}

std::vector<osg::ref_ptr<osg::Geometry>> PlaneDragger::clipGeometries(const std::vector<osg::Geometry*>& geometries)
{
    // The qualification is needed: the bare name would find this member and call it again without
    // end.
    return qd3DClip::clipGeometries(geometries);
}

bool PlaneDragger::handle(const osgManipulator::PointerInfo& pi, const osgGA::GUIEventAdapter& ea,
                          osgGA::GUIActionAdapter& aa)
{
    if (!pi.contains(this)) {
        return false;
    }
    // The inner dragger goes first, so that its finish command is out before the matrix is read
    // below.
    if (!_clipDragger->handle(pi, ea, aa)) {
        return false;
    }
    if (ea.getEventType() != osgGA::GUIEventAdapter::RELEASE) {
        return true;
    }
    const osg::Matrixd& m = getMatrix();
    // Only the matrix's 3x3 part applies to a direction. The kept side is local −Y: with the
    // square moved to y = 5 and not rotated, a vertex at y = 3 has distance −3 + 5 = 2 and stays,
    // while one at y = 7 has −2 and is hidden. Releasing the right button keeps the other side
    // instead.
    osg::Vec3f normal = osg::Matrixd::transform3x3(osg::Vec3d(0.0, -1.0, 0.0), m);
    if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        normal = -normal;
    }
    applyPlane(osg::Vec3f(m.getTrans()), normal);
    return true;
}

} // namespace qd3DClip
