#pragma once

#include <osg/LineWidth>
#include <osg/Shape>
#include <osgManipulator/Dragger>
#include <osgManipulator/Translate1DDragger>

#include <array>

namespace osg {
class ShapeDrawable;
}

namespace osgManipulator {

// The three-arrow move handle of the crop box: one line dragger per axis,
// each drawn as a shared axis line and a head in the axis colour (a cone,
// the axis name "X", "Y" or "Z" facing the screen, and an invisible pick
// cylinder around the line). Dragging an arrow dispatches translation
// commands along its axis through the parent dragger.
class NlTranslateAxisDragger : public CompositeDragger
{
public:
    NlTranslateAxisDragger();

    META_OSGMANIPULATOR_Object(osgManipulator, NlTranslateAxisDragger)

    void setupDefaultGeometry() override;

    Translate1DDragger* getXDragger() { return _xDragger.get(); }
    Translate1DDragger* getYDragger() { return _yDragger.get(); }
    Translate1DDragger* getZDragger() { return _zDragger.get(); }

    // Width of the axis lines in pixels.
    void setAxisLineWidth(float pixels);
    float getAxisLineWidth() const { return _axisLineWidth; }
    // Height of the arrow heads in dragger units; a cone's radius is half
    // its height.
    void setConeHeight(float height);
    float getConeHeight() const { return _coneHeight; }
    // How far from its line (dragger units) a press still takes an axis.
    void setPickCylinderRadius(float radius);
    float getPickCylinderRadius() const { return _pickCylinderRadius; }

protected:
    ~NlTranslateAxisDragger() override;

    osg::ref_ptr<Translate1DDragger> _xDragger;
    osg::ref_ptr<Translate1DDragger> _yDragger;
    osg::ref_ptr<Translate1DDragger> _zDragger;
    float _coneHeight = 0.1f;
    float _axisLineWidth = 2.0f;
    float _pickCylinderRadius = 0.015f;
    osg::ref_ptr<osg::Geode> _lineGeode;
    // One pick cylinder and one cone shape, shared by the three heads, so a
    // setter changes every arrow alike; each head draws them through its
    // own drawables, which are rebuilt when a shape changes.
    osg::ref_ptr<osg::Cylinder> _cylinder;
    osg::ref_ptr<osg::LineWidth> _lineWidth;
    osg::ref_ptr<osg::Cone> _cone;
    std::array<osg::ref_ptr<osg::ShapeDrawable>, 3> _coneDrawables;
    std::array<osg::ref_ptr<osg::ShapeDrawable>, 3> _pickDrawables;
};

} // namespace osgManipulator
