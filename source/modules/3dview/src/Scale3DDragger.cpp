/*
 * Provides a corner-shaped handle that turns mouse movement into uniform scale commands. A press
 * fixes the handle's frame and the pointer position, each drag sends a scale measured from that
 * press, and the release sends the finish and restores the colours. The pressed flag decides which
 * of the two colours shows while the setters are used.
 */
#include "Scale3DDragger.h"

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osgManipulator/Command>

#include <algorithm>

namespace osgManipulator {

namespace {

// Edges are drawn with full alpha so that they stay clear when the faces are translucent.
osg::Vec4 scaleHandleOpaque(osg::Vec4 colour)
{
    colour.a() = 1.0f;
    return colour;
}

} // namespace

Scale3DDragger::Scale3DDragger(int mode) : _mode(mode)
{
    // The line only tells whether the pointer can be projected and where mode 1 has its centre;
    // the amount of scaling comes from window positions.
    _projector = new LineProjector(osg::Vec3d(-0.5, 0.0, 0.0), osg::Vec3d(0.5, 0.0, 0.0));
    setMaterialColor(_color, *this);
}

Scale3DDragger::~Scale3DDragger() = default;

osg::Vec3d Scale3DDragger::scaleCenter() const
{
    // Mode 1 scales about the line's start, (-0.5, 0, 0), which therefore stays in place; other
    // modes scale about the origin.
    return _mode == 1 ? _projector->getLineStart() : osg::Vec3d(0.0, 0.0, 0.0);
}

void Scale3DDragger::setupDefaultGeometry()
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    _handleGeometry = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3(0.3f, 0.0f, 0.0f));
    vertices->push_back(osg::Vec3(0.0f, 0.3f, 0.0f));
    vertices->push_back(osg::Vec3(0.0f, 0.0f, 0.3f));
    vertices->push_back(osg::Vec3(0.0f, 0.0f, 0.0f));
    _handleGeometry->setVertexArray(vertices);
    // The slanted face, the three faces at the origin, the six edges.
    const GLuint slanted[] = {0, 1, 2};
    const GLuint inner[] = {0, 1, 3, 1, 2, 3, 2, 0, 3};
    const GLuint edges[] = {3, 0, 3, 1, 3, 2, 0, 1, 1, 2, 2, 0};
    _handleGeometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, 3, slanted));
    _handleGeometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, 9, inner));
    _handleGeometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_LINES, 12, edges));
    auto* colours = new osg::Vec4Array(3);
    // Each primitive set takes one colour, in the order they were added: slanted face, inner
    // faces, edges. setHandleColours relies on that order.
    _handleGeometry->setColorArray(colours, osg::Array::BIND_PER_PRIMITIVE_SET);
    // This must follow setColorArray, because it writes into the array it gets back from the
    // geometry.
    setHandleColours(_color, scaleHandleOpaque(_color));
    _handleGeometry->setUseDisplayList(false);
    _handleGeometry->setUseVertexBufferObjects(true);
    geode->addDrawable(_handleGeometry.get());

    osg::StateSet* ss = geode->getOrCreateStateSet();
    const auto forced = osg::StateAttribute::OVERRIDE | osg::StateAttribute::PROTECTED;
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    ss->setAttributeAndModes(new osg::BlendFunc, osg::StateAttribute::ON | forced);
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    // Without a depth test the handle shows through whatever lies in front of it, and the
    // transparent bin draws it after the opaque scene.
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF | forced);
    addChild(geode.get());
}

void Scale3DDragger::setColor(const osg::Vec4& colour)
{
    _color = colour;
    setMaterialColor(_color, *this);
    // During a drag the pick colour stays; the new colour appears on release, which reads _color.
    if (!_pressed) {
        setHandleColours(_color, scaleHandleOpaque(_color));
    }
}

void Scale3DDragger::setPickColor(const osg::Vec4& colour)
{
    _pickColor = colour;
    if (_pressed) {
        setHandleColours(_pickColor, scaleHandleOpaque(_pickColor));
    }
}

void Scale3DDragger::setHandleColours(const osg::Vec4& faces, const osg::Vec4& edges)
{
    // Colours may be set before the geometry exists; setupDefaultGeometry then applies the stored
    // one.
    if (!_handleGeometry.valid()) {
        return;
    }
    auto* colours = static_cast<osg::Vec4Array*>(_handleGeometry->getColorArray());
    (*colours)[0] = faces;
    (*colours)[1] = faces;
    (*colours)[2] = edges;
    colours->dirty();
}

bool Scale3DDragger::handle(const PointerInfo& pointer, const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // Only the pointer's current hit counts: its node path must include this dragger.
    if (!pointer.contains(this)) {
        return false;
    }
    // Window positions are taken in whole units.
    const int x = static_cast<int>(ea.getX());
    const int y = static_cast<int>(ea.getY());
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
        osg::NodePath pathToRoot;
        computeNodePathToRoot(*this, pathToRoot);
        // The frame is taken once per press, so scaling a parent during the drag does not shift
        // the frame being measured in.
        _projector->setLocalToWorld(osg::computeLocalToWorld(pathToRoot));
        if (_projector->project(pointer, _startProjectedPoint)) {
            osg::ref_ptr<ScaleUniformCommand> command = new ScaleUniformCommand;
            command->setStage(MotionCommand::START);
            command->setLocalToWorldAndWorldToLocal(_projector->getLocalToWorld(), _projector->getWorldToLocal());
            dispatch(*command);
            _pressX = x;
            _pressY = y;
            _pressed = true;
            setHandleColours(_pickColor, scaleHandleOpaque(_pickColor));
            aa.requestRedraw();
        }
        return true;
    }
    case osgGA::GUIEventAdapter::DRAG: {
        osg::Vec3d projected;
        if (_projector->project(pointer, projected)) {
            // Measured from the press, not from the last event, so errors do not add up. From
            // (100, 100) to (140, 120) the sum grows by 60 and s is 1.3; at -200 it would reach 0,
            // hence the lower limit below.
            const double s = 1.0 + 0.005 * static_cast<double>((x + y) - (_pressX + _pressY));
            osg::ref_ptr<ScaleUniformCommand> command = new ScaleUniformCommand;
            command->setStage(MotionCommand::MOVE);
            command->setLocalToWorldAndWorldToLocal(_projector->getLocalToWorld(), _projector->getWorldToLocal());
            command->setScale(std::max(_minScale, s));
            command->setScaleCenter(scaleCenter());
            dispatch(*command);
            aa.requestRedraw();
        }
        return true;
    }
    case osgGA::GUIEventAdapter::RELEASE: {
        // The finish needs no projection, so a drag can end wherever the pointer is.
        osg::ref_ptr<ScaleUniformCommand> command = new ScaleUniformCommand;
        command->setStage(MotionCommand::FINISH);
        command->setLocalToWorldAndWorldToLocal(_projector->getLocalToWorld(), _projector->getWorldToLocal());
        dispatch(*command);
        _pressed = false;
        setHandleColours(_color, scaleHandleOpaque(_color));
        _pressX = 0;
        _pressY = 0;
        aa.requestRedraw();
        return true;
    }
    default:
        return false;
    }
}

} // namespace osgManipulator
