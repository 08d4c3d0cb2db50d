/*
 * Turns a view's pointer events into hover, click and double-click reports about the drawable
 * under the pointer. A left press is only noted; the release asks the gesture whether it was a
 * click, picks the drawable and compares its time with the previous left release. Moves run the
 * same pick but report only when the result differs from the remembered hovered drawable. Node
 * references kept between events make these comparisons possible, so they must change together
 * with the reports.
 */
#include "ClickSelectorTool.h"

#include <osg/View>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <chrono>
#include <utility>

namespace qd3DClick {

namespace {

double clickToolSteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

osg::ref_ptr<osg::Node> pickNode(osg::Camera* camera, float x, float y)
{
    if (camera == nullptr) {
        return nullptr;
    }
    osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
        new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
    picker->setIntersectionLimit(osgUtil::Intersector::LIMIT_NEAREST);
    picker->setPrecisionHint(osgUtil::Intersector::USE_FLOAT_CALCULATIONS);
    osgUtil::IntersectionVisitor visitor(picker.get());
    camera->accept(visitor);
    if (!picker->containsIntersections()) {
        return nullptr;
    }
    return picker->getFirstIntersection().drawable.get();
}

ClickSelectorTool::ClickSelectorTool(osg::ref_ptr<osg::Node> modelNode, Clock clock)
    : m_modelNode(std::move(modelNode)), m_clock(clock ? std::move(clock) : Clock(clickToolSteadySeconds))
{
}

ClickSelectorTool::~ClickSelectorTool() = default;

bool ClickSelectorTool::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    osg::View* view = aa.asView();
    if (view == nullptr) {
        return false;
    }
    const bool left = ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
    case osgGA::GUIEventAdapter::DOUBLECLICK:
        // The second press of a quick pair arrives as a double click.
        if (left) {
            m_click.press(ea.getX(), ea.getY());
        }
        break;
    case osgGA::GUIEventAdapter::MOVE: {
        osg::ref_ptr<osg::Node> node = pickNode(view->getCamera(), ea.getX(), ea.getY());
        // Passing straight from one drawable to another reports only the entry to the new one. The
        // branch below reports a leave once nothing lies under the pointer.
        if (node.valid() && node != m_hoveredNode) {
            if (m_callback.valid()) {
                m_callback->hoverChanged(true, node);
            }
            m_hoveredNode = node;
        } else if (!node.valid() && m_hoveredNode.valid()) {
            if (m_callback.valid()) {
                m_callback->hoverChanged(false, m_hoveredNode);
            }
            m_hoveredNode = nullptr;
        }
        break;
    }
    case osgGA::GUIEventAdapter::RELEASE: {
        if (!left) {
            break;
        }
        // Every left release restarts the double-click time, a drag's too.
        const double now = m_clock();
        // Releases at 10.0 and 10.3 s make a double click (0.3 < 0.5), and a third at 10.6 s
        // counts as one again, because the time is measured from the release just before it.
        m_doubleClick = m_lastRelease.has_value() && now - *m_lastRelease < kDoubleClickSeconds;
        m_lastRelease = now;
        if (!m_click.release(*view, ea.getX(), ea.getY())) {
            break;
        }
        osg::ref_ptr<osg::Node> node = pickNode(view->getCamera(), ea.getX(), ea.getY());
        if (!node.valid()) {
            break;
        }
        if (!m_doubleClick) {
            if (m_callback.valid()) {
                m_callback->clicked(node);
            }
            // Remembered even without a callback. The second click of a pair must hit this same
            // drawable; on another one it reports nothing.
            m_clickedNode = node;
        } else if (node == m_clickedNode && m_callback.valid()) {
            m_callback->doubleClicked(node);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace qd3DClick
