#pragma once

// The mouse tool of the plane clip selector: a plain left drag draws a red
// line on the view's HUD camera; at the release a line longer than 3 pixels
// becomes a clipping plane through the line and the viewing direction, shown
// through the model shaders' clip uniforms and held by a plane dragger.
// Ctrl and Shift drags are left to the camera manipulator. Private to the
// selector library and its tests.
//
// The plane lives in the model geometry's own coordinates (through any
// transform above its geode). The plane's normal is the drawing direction
// on the screen turned to its left, where the line's arrow points; the
// uniform "normalOfPlane" gets the negated normal, so the arrow side is the
// side the shaders hide and a crop cuts away, and the other side stays.

#include "PlaneDragger.h"
#include "SelectionShapes.h"

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/Vec3f>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <vector>

namespace qd3DClip {

// translate(−p) × rotate(from → to) × translate(t): the rotation turns from
// onto to; none when they (nearly) agree, half a turn about a perpendicular
// axis when they are opposite.
osg::Matrixd rotationAboutPoint(const osg::Vec3d& p, const osg::Vec3d& from, const osg::Vec3d& t, const osg::Vec3d& to);

class DrawLineClippingHandler : public osgGA::GUIEventHandler
{
public:
    // countChanged(1) when a plane has been applied, countChanged(0) when the
    // clip is reset.
    class Callback : public nl::selshape::ToolCallbackBase
    {
    };

    // A line must be longer than this, in window pixels, to cut.
    static constexpr float kMinLineLength = 3.0f;

    // The pixel ratio is accepted for the tools' common shape; the line width
    // is fixed.
    DrawLineClippingHandler(osg::Group* modelGroup, osg::Group* clipPlaneGroup, int pixelRatio,
                            osg::ref_ptr<osg::Node> modelNode);

    void addCallback(Callback* callback);
    void removeCallback(Callback* callback);

    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // The part of the model the current plane keeps, as a new geometry (see
    // PlaneClipGeometry.h); null without a plane or model geometry.
    osg::ref_ptr<osg::Geometry> clippedGeometry() const;
    // Swaps the kept and the hidden side of the current plane; without a
    // plane nothing changes (the whole model stays shown).
    void invertClip();
    // Removes the plane and the line and shows the whole model again.
    void reset();

    bool drawing() const { return _drawing; }
    bool modifierPress() const { return _modifierPress; }
    const osg::Vec3f& planeNormal() const { return _planeNormal; }
    const osg::Vec3f& planePoint() const { return _planePoint; }
    PlaneDragger* planeDragger() const { return _planeDragger.get(); }
    // The geometry the tool cuts: the first geometry below the model node.
    osg::Geometry* modelGeometry() const;

protected:
    ~DrawLineClippingHandler() override;

private:
    osg::Vec3f windowPoint(const osgGA::GUIEventAdapter& ea) const;
    bool longEnough() const;
    // The plane through the line and the viewing direction.
    void computePlane(osgGA::GUIActionAdapter& aa);
    // A new plane dragger for the computed plane, and its uniforms.
    void applyClip();
    void resetClip();
    void restoreModelChildren();
    void notifyCount(unsigned count);
    osg::ref_ptr<osg::Geode> createLineGeode() const;

    osg::ref_ptr<osg::Group> _clipPlaneGroup;
    osg::ref_ptr<osg::Group> _modelGroup;
    nl::selshape::SavedModelGroup _savedModelChildren;
    osg::ref_ptr<osg::Camera> _hudCamera;
    osg::Vec3f _lineStart;
    osg::Vec3f _lineEnd;
    osg::Vec3f _planeNormal;
    osg::Vec3f _planePoint;
    bool _drawing = false;
    osg::Matrixd _planeFrameInverse;
    bool _leftButtonDown = false;
    osg::ref_ptr<osg::Node> _modelNode;
    osg::ref_ptr<PlaneDragger> _planeDragger;
    std::vector<osg::ref_ptr<Callback>> _callbacks;
    bool _modifierPress = false;
};

} // namespace qd3DClip
