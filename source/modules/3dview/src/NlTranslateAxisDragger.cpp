#include "NlTranslateAxisDragger.h"

#include "ViewFont.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ShapeDrawable>
#include <osgText/Text>

namespace osgManipulator {

namespace {

osg::Vec4 translateAxisColour(int r, int g, int b)
{
    return osg::Vec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                     static_cast<float>(b) / 255.0f, 1.0f);
}

// An axis name that is seen but never picked: presses take an arrow on its
// cone or along its line only. (Until a label is first drawn its glyphs are
// laid out at their screen size in dragger units, many times the handle,
// and would take presses anywhere near.)
class AxisLabel : public osgText::Text
{
public:
    bool supports(const osg::PrimitiveFunctor&) const override { return false; }
    void accept(osg::PrimitiveFunctor&) const override {}

protected:
    ~AxisLabel() override = default;
};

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

void NlTranslateAxisDragger::setAxisLineWidth(float pixels)
{
    _axisLineWidth = pixels;
    if (_lineWidth.valid()) {
        _lineWidth->setWidth(pixels);
    }
}

void NlTranslateAxisDragger::setConeHeight(float height)
{
    _coneHeight = height;
    if (_cone.valid()) {
        _cone->setRadius(height * 0.5f);
        _cone->setHeight(height);
        for (const auto& drawable : _coneDrawables) {
            if (drawable.valid()) {
                drawable->build();
                drawable->dirtyBound();
            }
        }
    }
}

void NlTranslateAxisDragger::setPickCylinderRadius(float radius)
{
    _pickCylinderRadius = radius;
    if (_cylinder.valid()) {
        _cylinder->setRadius(radius);
        for (const auto& drawable : _pickDrawables) {
            if (drawable.valid()) {
                drawable->build();
                drawable->dirtyBound();
            }
        }
    }
}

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
        const char* label;
        osg::Vec4 colour;
    };
    const Axis axes[3] = {
        {_xDragger.get(), "X", translateAxisColour(230, 69, 69)},
        {_yDragger.get(), "Y", translateAxisColour(6, 172, 255)},
        {_zDragger.get(), "Z", translateAxisColour(32, 210, 120)},
    };
    const osg::Vec4 pickColour = translateAxisColour(229, 229, 114);
    _cone = new osg::Cone(osg::Vec3(0.0f, 0.0f, 1.0f), _coneHeight * 0.5f, _coneHeight);
    _cylinder = new osg::Cylinder(osg::Vec3(0.0f, 0.0f, 0.5f), _pickCylinderRadius, 1.0f);
    const osg::ref_ptr<osgText::Font> font = nl::sharedViewFont();
    for (size_t i = 0; i < 3; ++i) {
        const Axis& axis = axes[i];
        axis.dragger->addChild(_lineGeode.get());
        osg::ref_ptr<osg::Geode> head = new osg::Geode;
        _coneDrawables[i] = new osg::ShapeDrawable(_cone.get());
        head->addDrawable(_coneDrawables[i].get());

        // The axis name just beyond the tip, upright and of one size on
        // screen however the view turns and zooms.
        osg::ref_ptr<osgText::Text> label = new AxisLabel;
        label->setFont(font.get());
        label->setDrawMode(osgText::Text::TEXT);
        label->setCharacterSizeMode(osgText::Text::SCREEN_COORDS);
        label->setCharacterSize(16.0f);
        label->setAxisAlignment(osgText::Text::SCREEN);
        label->setPosition(osg::Vec3(0.0f, 0.0f, 1.1f));
        label->setColor(axis.colour);
        label->setText(axis.label, osgText::String::ENCODING_ASCII);
        head->addDrawable(label.get());

        head->getOrCreateStateSet()->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
        // Never drawn, but a press near the line takes the axis.
        _pickDrawables[i] = new osg::ShapeDrawable(_cylinder.get());
        setDrawableToAlwaysCull(*_pickDrawables[i]);
        head->addDrawable(_pickDrawables[i].get());
        axis.dragger->addChild(head.get());
        axis.dragger->setColor(axis.colour);
        axis.dragger->setPickColor(pickColour);
    }
    _xDragger->setMatrix(osg::Matrix::rotate(osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(1.0f, 0.0f, 0.0f)));
    _yDragger->setMatrix(osg::Matrix::rotate(osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 1.0f, 0.0f)));
}

} // namespace osgManipulator
