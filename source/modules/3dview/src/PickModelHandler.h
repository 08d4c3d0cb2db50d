#pragma once

#include <osgGA/GUIEventHandler>
#include <osgManipulator/Dragger>

namespace nl {

// Hands the mouse to the draggers of the scene: a left press on a dragger
// (the outermost one in the hit's node path) starts a drag, and every drag
// and the release go to the same dragger. Shift+left and Alt+left are left
// to the camera.
class PickModelHandler : public osgGA::GUIEventHandler
{
public:
    PickModelHandler() = default;

    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Object* object,
                osg::NodeVisitor* visitor) override;

    osgManipulator::Dragger* activeDragger() const { return m_activeDragger; }

private:
    osgManipulator::PointerInfo m_pointerInfo;
    osgManipulator::Dragger* m_activeDragger = nullptr;
};

} // namespace nl
