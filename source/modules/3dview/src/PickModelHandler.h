#pragma once

#include <cstddef>

#include <osg/observer_ptr>
#include <osgGA/GUIEventHandler>
#include <osgManipulator/Dragger>

namespace nl {

// Hands the mouse to the draggers of the scene: a left press on a dragger
// (the outermost one in the hit's node path) starts a drag, and every drag
// and the release go to the same dragger. Shift+left and Alt+left are left
// to the camera. A dragger that leaves the scene (or ends) mid-drag ends the
// drag: the handler only watches it.
class PickModelHandler : public osgGA::GUIEventHandler
{
public:
    PickModelHandler() = default;

    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Object* object,
                osg::NodeVisitor* visitor) override;

    osgManipulator::Dragger* activeDragger() const { return m_activeDragger.get(); }

private:
    osgManipulator::PointerInfo m_pointerInfo;
    osg::observer_ptr<osgManipulator::Dragger> m_activeDragger;
    // The place in the press's hit list of the hit that took the dragger.
    std::size_t m_hitIndex = 0;
};

} // namespace nl
