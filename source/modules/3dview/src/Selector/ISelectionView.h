#pragma once

#include "SelectorType.h"

namespace osg {
class Group;
class Node;
} // namespace osg
namespace osgViewer {
class Viewer;
}
namespace DIZ {
struct Vector3;
}

namespace nl {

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

    // --- widget
    // Queues a repaint; never paints directly.
    virtual bool requestUpdate() = 0;
    // Gives the view the keyboard focus (for tools that take keys).
    virtual void takeKeyboardFocus() = 0;
    // While on, Ctrl with a left drag rotates the view (the plain left drag
    // belongs to the tool).
    virtual void setManipulatorToolMode(bool on) = 0;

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
