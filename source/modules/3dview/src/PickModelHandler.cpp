#include "PickModelHandler.h"

#include <osgViewer/View>

namespace nl {

bool PickModelHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Object*,
                              osg::NodeVisitor*)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (view == nullptr) {
        return false;
    }
    if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && (ea.getModKeyMask() & 0x0033) != 0) {
        return false;
    }
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
        if (ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            break;
        }
        m_pointerInfo.reset();
        // The event's pointer data carries the window position in the
        // camera's own orientation, whatever the event queue's y direction.
        osgUtil::LineSegmentIntersector::Intersections hits;
        if (!view->computeIntersections(ea, hits, 0xFFFFFFFFu)) {
            break;
        }
        m_pointerInfo.setCamera(view->getCamera());
        m_pointerInfo.setMousePosition(ea.getX(), ea.getY());
        for (const auto& hit : hits) {
            m_pointerInfo.addIntersection(hit.nodePath, hit.getLocalIntersectPoint());
        }
        for (osg::Node* node : m_pointerInfo._hitList.front().first) {
            if (auto* dragger = dynamic_cast<osgManipulator::Dragger*>(node)) {
                dragger->handle(m_pointerInfo, ea, aa);
                m_activeDragger = dragger;
                break;
            }
        }
        break;
    }
    case osgGA::GUIEventAdapter::DRAG:
    case osgGA::GUIEventAdapter::RELEASE:
        if (m_activeDragger != nullptr) {
            m_pointerInfo._hitIter = m_pointerInfo._hitList.begin();
            m_pointerInfo.setCamera(view->getCamera());
            m_pointerInfo.setMousePosition(ea.getX(), ea.getY());
            m_activeDragger->handle(m_pointerInfo, ea, aa);
            if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE) {
                m_activeDragger = nullptr;
                m_pointerInfo.reset();
            }
        }
        break;
    default:
        break;
    }
    return m_activeDragger != nullptr;
}

} // namespace nl
