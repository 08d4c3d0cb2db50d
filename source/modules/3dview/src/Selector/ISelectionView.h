#pragma once

#include "SelectorType.h"

#include <osg/Matrixd>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace osg {
class Geode;
class Geometry;
class Group;
class Image;
class Node;
} // namespace osg
namespace osgViewer {
class Viewer;
}
namespace DIZ {
struct Vector3;
}

namespace nl {

// A depth image the view drew, with the matrices it was drawn with: window
// depth in [0, 1], one float per pixel, rows from the bottom up, the size of
// the viewport. image is null when there is none that fits the camera now.
struct SelectionDepth
{
    const osg::Image* image = nullptr;
    osg::Matrixd view;
    osg::Matrixd projection;
};

// The services of a 3-D view that its selectors use. The view implements
// it; tests give selectors a fake. All calls come on the GUI thread.
class ISelectionView
{
public:
    virtual ~ISelectionView() = default;

    // --- scene
    // The group that holds the shown models (a child of the scene root
    // "root_node"), where selectors put their own nodes.
    virtual osg::Group* selectionModelGroup() const = 0;
    // The view's viewer, to whose event handlers selectors add their tools.
    virtual osgViewer::Viewer* selectionViewer() const = 0;
    // The widget's integer device pixel ratio; outlines are drawn 1.5 times
    // as wide.
    virtual int selectionPixelRatio() const = 0;

    // A new geode under the model group, recorded among the view's nodes,
    // whose drawable 0 is an empty placeholder geometry (geometries added
    // later come after it).
    virtual osg::ref_ptr<osg::Geode> addSelectionNode() = 0;
    // Takes a node out of the view's nodes and out of all its parents.
    virtual void removeSelectionNode(osg::Node* node) = 0;
    // One closed line loop per polyline added to the geode (width in pixels,
    // not scaled by the pixel ratio; the colour bound overall; unlit), then a
    // repaint.
    virtual void drawSelectionPolylines(osg::Geode* geode, const std::vector<std::vector<DIZ::Vector3>>& polylines,
                                        int lineWidth, const osg::Vec4f& colour) = 0;
    // Every entry of the geometry's colour array (when it is an
    // osg::Vec4Array) becomes the colour, bound overall.
    virtual void setSelectionGeometryColor(osg::Geometry* geometry, const osg::Vec4f& colour) = 0;
    // A labelled marker of a picked point, drawn over the model (the view's
    // own look); the caller puts it into the scene. Its colour and label
    // change only through the two calls after it.
    virtual osg::ref_ptr<osg::Geode> createPointMarker(const osg::Vec3f& position, const osg::Vec3f& normal, float size,
                                                       const std::string& label) = 0;
    virtual void setPointMarkerColor(osg::Geode* marker, const osg::Vec4f& colour) = 0;
    virtual void setPointMarkerLabel(osg::Geode* marker, const std::string& label) = 0;

    // --- widget
    // Queues a repaint; never paints directly.
    virtual bool requestUpdate() = 0;
    // Gives the view the keyboard focus (for tools that take keys).
    virtual void takeKeyboardFocus() = 0;
    // While on, Ctrl with a left drag rotates the view (the plain left drag
    // belongs to the tool).
    virtual void setManipulatorToolMode(bool on) = 0;
    // The view draws the scene's depth only when asked: the next paint does.
    virtual void requestDepthImage() = 0;
    // The depth of the last paint that drew it, when the camera has not
    // moved since and the viewport has its size; otherwise image is null
    // (a tool never tests against an image of another camera or size).
    virtual SelectionDepth currentDepth() const = 0;

    // --- notifications from the tools, each ending in one of the view's
    // signals (or none, depending on the kind)
    virtual void notifyPointPicked(SelectorType type, int index, const DIZ::Vector3& point) = 0;
    virtual void notifyPointRemoved(SelectorType type, int index, const DIZ::Vector3& point) = 0;
    virtual void notifyCountChanged(SelectorType type, unsigned count) = 0;
    // A lasso or polygon drawing starts, gains a vertex or ends; both flags
    // go to the view's drawing-tip signal as they are.
    virtual void notifyDrawingState(bool first, bool second) = 0;
    virtual void notifyHover(bool over) = 0;
    // A click, a double click, and entering or leaving a pickable node.
    virtual void notifyClicked(osg::Node* node) = 0;
    virtual void notifyDoubleClicked(osg::Node* node) = 0;
    virtual void notifyClickHover(bool entered, osg::Node* node) = 0;
};

} // namespace nl
