#pragma once

#include <osg/LineWidth>
#include <osg/Shape>
#include <osgManipulator/Dragger>
#include <osgManipulator/Translate1DDragger>

namespace osgManipulator {

// The three-arrow move handle of the crop box: one line dragger per axis,
// each drawn as a shared axis line and a cone head in the axis colour, with
// an invisible pick cylinder around the line. Dragging an arrow dispatches
// translation commands along its axis through the parent dragger.
class NlTranslateAxisDragger : public CompositeDragger
{
public:
    NlTranslateAxisDragger();

    META_OSGMANIPULATOR_Object(osgManipulator, NlTranslateAxisDragger)

    void setupDefaultGeometry() override;

    Translate1DDragger* getXDragger() { return _xDragger.get(); }
    Translate1DDragger* getYDragger() { return _yDragger.get(); }
    Translate1DDragger* getZDragger() { return _zDragger.get(); }

protected:
    ~NlTranslateAxisDragger() override;

    osg::ref_ptr<Translate1DDragger> _xDragger;
    osg::ref_ptr<Translate1DDragger> _yDragger;
    osg::ref_ptr<Translate1DDragger> _zDragger;
    float _coneHeight = 0.1f;
    float _axisLineWidth = 2.0f;
    float _pickCylinderRadius = 0.015f;
    osg::ref_ptr<osg::Geode> _lineGeode;
    osg::ref_ptr<osg::Cylinder> _cylinder;
    osg::ref_ptr<osg::LineWidth> _lineWidth;
    osg::ref_ptr<osg::Cone> _cone;
};

} // namespace osgManipulator
