#pragma once

#include <osg/Geometry>
#include <osgManipulator/Dragger>
#include <osgManipulator/Projector>

namespace osgManipulator {

// The uniform-scale handle of the crop box: a small translucent corner
// tetrahedron at the dragger's origin, always drawn on top. Pressing it and
// moving the pointer scales by 1 + 0.005 per window unit of travel (x plus y,
// truncated positions), never below 0.001.
class Scale3DDragger : public Dragger
{
public:
    // Mode 1 scales about the start of the projector line (-0.5, 0, 0), the
    // handle's opposite end; any other mode about the dragger's origin.
    explicit Scale3DDragger(int mode = 1);

    META_OSGMANIPULATOR_Object(osgManipulator, Scale3DDragger)

    using Dragger::handle;
    bool handle(const PointerInfo& pointer, const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void setupDefaultGeometry() override;

    int mode() const { return _mode; }
    osg::Vec3d scaleCenter() const;
    osg::Geometry* handleGeometry() const { return _handleGeometry.get(); }

    // The handle's faces; its edges are drawn in the same colour, opaque.
    void setColor(const osg::Vec4& colour);
    const osg::Vec4& getColor() const { return _color; }
    // The faces while the handle is pressed; edges again opaque.
    void setPickColor(const osg::Vec4& colour);
    const osg::Vec4& getPickColor() const { return _pickColor; }

protected:
    ~Scale3DDragger() override;

private:
    void setHandleColours(const osg::Vec4& faces, const osg::Vec4& edges);

    int _mode = 1;
    osg::ref_ptr<LineProjector> _projector;
    osg::Vec3d _startProjectedPoint;
    double _minScale = 0.001;
    osg::Vec4 _color{1.0f, 1.0f, 1.0f, 0.3f};
    osg::Vec4 _pickColor{229.0f / 255.0f, 229.0f / 255.0f, 114.0f / 255.0f, 0.3f};
    bool _pressed = false;
    osg::ref_ptr<osg::Geometry> _handleGeometry;
    int _pressX = 0;
    int _pressY = 0;
};

} // namespace osgManipulator
