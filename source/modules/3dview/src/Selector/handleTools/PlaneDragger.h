#pragma once

// The dragger that stands for the clipping plane of a line cut, and drives
// the clip uniforms of the model geometries it cuts ("isLineClipMode",
// "normalOfPlane", "pOnPlane", created by the view). Private to the selector
// library and its tests.
//
// The dragger's matrix is the plane frame: its translation is a point of the
// plane and its rotation maps the local axis (0, −1, 0) to the normal in
// the uniform. It has no geometry of its own, so in the view it is neither
// drawn nor hit; its drag handling (Ctrl+Shift drag along the normal, a
// right release flips the side) works for any hit path that holds it.

#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osgManipulator/Dragger>
#include <osgManipulator/Translate1DDragger>

#include <vector>

namespace qd3DClip {

// A one-dimensional translate dragger along the local Y axis, started only
// with Ctrl and Shift held.
class ClipDragger : public osgManipulator::Translate1DDragger
{
public:
    ClipDragger(const osg::Vec3d& lineStart, const osg::Vec3d& lineEnd, float size);

    bool handle(const osgManipulator::PointerInfo& pi, const osgGA::GUIEventAdapter& ea,
                osgGA::GUIActionAdapter& aa) override;
    // A translucent square of side size in the local XZ plane with its
    // outline.
    void setupDefaultGeometry() override;

    bool dragging() const { return _dragging; }
    float size() const { return _size; }

protected:
    ~ClipDragger() override = default;

private:
    // The point of the projector's line nearest to the pointer's near point;
    // false for a degenerate line.
    bool projectPointer(const osgManipulator::PointerInfo& pi, osg::Vec3d& projected) const;

    osg::Matrixd _worldToLocal;
    float _size;
    bool _dragging = false;
};

class PlaneDragger : public osgManipulator::CompositeDragger
{
public:
    PlaneDragger(const std::vector<osg::Geometry*>& geometries, float size);

    // On every geometry: "isLineClipMode" true, "normalOfPlane" the normal,
    // "pOnPlane" the point; a uniform that is missing is skipped.
    void applyPlane(const osg::Vec3f& point, const osg::Vec3f& normal);
    // Negates "normalOfPlane" on each given geometry that has it.
    static void flipPlaneNormal(const std::vector<osg::Geometry*>& geometries);
    // One clipped copy or null per geometry (see PlaneClipGeometry.h).
    static std::vector<osg::ref_ptr<osg::Geometry>> clipGeometries(const std::vector<osg::Geometry*>& geometries);

    bool handle(const osgManipulator::PointerInfo& pi, const osgGA::GUIEventAdapter& ea,
                osgGA::GUIActionAdapter& aa) override;

    ClipDragger* clipDragger() const { return _clipDragger.get(); }
    const std::vector<osg::Geometry*>& geometries() const { return _geometries; }

protected:
    ~PlaneDragger() override = default;

private:
    osg::ref_ptr<ClipDragger> _clipDragger;
    // The scene keeps the geometries alive while the dragger stands.
    std::vector<osg::Geometry*> _geometries;
};

} // namespace qd3DClip
