#pragma once

// The click tool: reports when the pointer enters or leaves a drawable of
// the view's scene, when a drawable is clicked and when it is clicked twice
// in quick succession.
//
// This header is private to the selector library and its tests.

#include "ClickGesture.h"

#include <osg/Camera>
#include <osg/Node>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <functional>
#include <optional>

namespace qd3DClick {

// The drawable nearest to the eye under the window point (x, y) of the
// camera, searching the camera's whole scene; null when nothing is there or
// there is no camera.
osg::ref_ptr<osg::Node> pickNode(osg::Camera* camera, float x, float y);

class ClickSelectorTool : public osgGA::GUIEventHandler
{
public:
    // Where the reports go; every operation does nothing unless overridden.
    class Callback : public osg::Referenced
    {
    public:
        virtual void clicked(osg::ref_ptr<osg::Node> /*node*/) {}
        virtual void doubleClicked(osg::ref_ptr<osg::Node> /*node*/) {}
        // entered: the pointer came onto the node (false: it left it).
        virtual void hoverChanged(bool /*entered*/, osg::ref_ptr<osg::Node> /*node*/) {}
    };

    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    // Two left releases closer than this make a double click.
    static constexpr double kDoubleClickSeconds = 0.5;

    // The model node is kept, not used for picking. Without a clock the
    // tool reads the steady clock.
    explicit ClickSelectorTool(osg::ref_ptr<osg::Node> modelNode, Clock clock = {});

    void setCallback(Callback* callback) { m_callback = callback; }

    // Never takes an event: the camera manipulator sees the same ones.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

protected:
    ~ClickSelectorTool() override;

private:
    osg::ref_ptr<Callback> m_callback;
    osg::ref_ptr<osg::Node> m_modelNode;
    nl::ClickGesture m_click{nl::ClickGesture::kExact};
    Clock m_clock;
    std::optional<double> m_lastRelease;
    bool m_doubleClick = false;
    osg::ref_ptr<osg::Node> m_clickedNode;
    osg::ref_ptr<osg::Node> m_hoveredNode;
};

} // namespace qd3DClick
