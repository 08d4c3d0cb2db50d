#include "PickModelHandler.h"

#include <osgViewer/View>

#include <iterator>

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
        // The nearest hit that belongs to a dragger: the crop box's handles
        // sit inside the model they crop and are drawn over it, so the
        // model's own surface is usually hit first.
        m_hitIndex = 0;
        for (auto it = m_pointerInfo._hitList.begin(); it != m_pointerInfo._hitList.end(); ++it, ++m_hitIndex) {
            osgManipulator::Dragger* found = nullptr;
            for (osg::Node* node : it->first) {
                if ((found = dynamic_cast<osgManipulator::Dragger*>(node)) != nullptr) {
                    break;
                }
            }
            if (found != nullptr) {
                m_pointerInfo._hitIter = it;
                found->handle(m_pointerInfo, ea, aa);
                m_activeDragger = found;
                break;
            }
        }
        break;
    }
    case osgGA::GUIEventAdapter::DRAG:
    case osgGA::GUIEventAdapter::RELEASE: {
        osg::ref_ptr<osgManipulator::Dragger> dragger;
        if (!m_activeDragger.lock(dragger)) {
            if (m_activeDragger != nullptr) {
                // The dragger ended mid-drag: so does the drag.
                m_activeDragger = nullptr;
                m_pointerInfo.reset();
            }
            break;
        }
        if (dragger->getNumParents() == 0) {
            // Taken out of the scene mid-drag: the hit path is stale.
            m_activeDragger = nullptr;
            m_pointerInfo.reset();
            break;
        }
        m_pointerInfo._hitIter = m_pointerInfo._hitList.begin();
        std::advance(m_pointerInfo._hitIter, m_hitIndex);
        m_pointerInfo.setCamera(view->getCamera());
        m_pointerInfo.setMousePosition(ea.getX(), ea.getY());
        dragger->handle(m_pointerInfo, ea, aa);
        if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE) {
            m_activeDragger = nullptr;
            m_pointerInfo.reset();
        }
        break;
    }
    default:
        break;
    }
    return m_activeDragger.valid();
}

} // namespace nl
