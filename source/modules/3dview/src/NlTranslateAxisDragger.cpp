#include "NlTranslateAxisDragger.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ShapeDrawable>

namespace osgManipulator {

namespace {

osg::Vec4 translateAxisColour(int r, int g, int b)
{
    return osg::Vec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                     static_cast<float>(b) / 255.0f, 1.0f);
}

} // namespace

NlTranslateAxisDragger::NlTranslateAxisDragger()
{
    _xDragger = new Translate1DDragger(osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0));
    addChild(_xDragger.get());
    addDragger(_xDragger.get());
    _yDragger = new Translate1DDragger(osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0));
    addChild(_yDragger.get());
    addDragger(_yDragger.get());
    _zDragger = new Translate1DDragger(osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0));
    addChild(_zDragger.get());
    addDragger(_zDragger.get());
    setParentDragger(getParentDragger());
}

NlTranslateAxisDragger::~NlTranslateAxisDragger() = default;

void NlTranslateAxisDragger::setupDefaultGeometry()
{
    // One axis line from the origin to (0, 0, 1), shared by the three axes;
    // each axis dragger turns it onto its own axis.
    _lineGeode = new osg::Geode;
    {
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        auto* vertices = new osg::Vec3Array;
        vertices->push_back(osg::Vec3(0.0f, 0.0f, 0.0f));
        vertices->push_back(osg::Vec3(0.0f, 0.0f, 1.0f));
        geometry->setVertexArray(vertices);
        geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, 2));
        _lineGeode->addDrawable(geometry.get());
    }
    _lineWidth = new osg::LineWidth(_axisLineWidth);
    _lineGeode->getOrCreateStateSet()->setAttributeAndModes(_lineWidth.get(), osg::StateAttribute::ON);
    _lineGeode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);

    struct Axis
    {
        Translate1DDragger* dragger;
        osg::Vec4 colour;
    };
    const Axis axes[3] = {
        {_xDragger.get(), translateAxisColour(230, 69, 69)},
        {_yDragger.get(), translateAxisColour(6, 172, 255)},
        {_zDragger.get(), translateAxisColour(32, 210, 120)},
    };
    const osg::Vec4 pickColour = translateAxisColour(229, 229, 114);
    for (const Axis& axis : axes) {
        axis.dragger->addChild(_lineGeode.get());
        osg::ref_ptr<osg::Geode> head = new osg::Geode;
        _cone = new osg::Cone(osg::Vec3(0.0f, 0.0f, 1.0f), _coneHeight * 0.5f, _coneHeight);
        head->addDrawable(new osg::ShapeDrawable(_cone.get()));
        head->getOrCreateStateSet()->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
        // Never drawn, but a press near the line takes the axis.
        _cylinder = new osg::Cylinder(osg::Vec3(0.0f, 0.0f, 0.5f), _pickCylinderRadius, 1.0f);
        osg::ref_ptr<osg::ShapeDrawable> pick = new osg::ShapeDrawable(_cylinder.get());
        setDrawableToAlwaysCull(*pick);
        head->addDrawable(pick.get());
        axis.dragger->addChild(head.get());
        axis.dragger->setColor(axis.colour);
        axis.dragger->setPickColor(pickColour);
    }
    _xDragger->setMatrix(osg::Matrix::rotate(osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(1.0f, 0.0f, 0.0f)));
    _yDragger->setMatrix(osg::Matrix::rotate(osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 1.0f, 0.0f)));
}

} // namespace osgManipulator
