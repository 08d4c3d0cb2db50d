#pragma once

#include <osg/Vec3f>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <cstdint>

namespace osg {
class Geode;
class Geometry;
class Uniform;
} // namespace osg
namespace osgViewer {
class Viewer;
}

namespace nl {

class MeshScaleCallback;

// The ground grid: fine, medium and coarse grey lines (each level ten times
// the spacing of the one before) and the two axis lines in the world's
// horizontal plane at the offset, fading with the distance from the eye.
// The line arrays are allocated once at full size; a refill rewrites them in
// place. Pressing and releasing Shift alone re-centres the lines on the eye.
class MeshPlane : public osgGA::GUIEventHandler
{
public:
    explicit MeshPlane(osg::ref_ptr<osgViewer::Viewer> viewer);

    osg::Geode* geode() const { return m_geode.get(); }
    osg::ref_ptr<osg::Geode> createGeode();
    void dropGeode() { m_geode = nullptr; }
    void setScale(std::int64_t scale);
    std::int64_t scale() const { return m_scale; }
    void setOffset(const osg::Vec3f& offset);
    const osg::Vec3f& offset() const { return m_offset; }
    void recenter(const osg::Vec3f& eye);
    // 0 fine, 1 medium, 2 coarse, 3 X axis, 4 Y axis.
    osg::Geometry* geometry(int which) const;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

protected:
    ~MeshPlane() override;

private:
    osg::ref_ptr<osg::Geometry> createLevel(int lineCapacity, float lineWidth);
    void updateGridLines(osg::Geometry* geometry, std::int64_t spacing, double eyeX, double eyeY);
    osg::ref_ptr<osg::Geometry> createAxisLine(int axis);
    void updateAxisLines();
    osg::Vec3f eyePoint() const;

    osg::ref_ptr<osg::Geode> m_geode;
    osg::ref_ptr<osg::Geometry> m_fine, m_medium, m_coarse, m_axisX, m_axisY;
    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    osg::Vec3f m_offset;
    std::int64_t m_scale = 1;
    osg::ref_ptr<MeshScaleCallback> m_scaleCallback;
    bool m_shiftDown = false;
};

} // namespace nl
