/*
 * Lets the user mark vertices of the target geometry by clicking them, and reports each change to
 * the registered callbacks. Mouse events pass through a nearest-vertex search in window space; a
 * click then adds or removes a marker at the vertex found, while a move only changes which marker
 * is highlighted. The marker list, the children of the marker group, the pick count and the hover
 * index describe the same markers and have to be changed together. Marker positions are the
 * vertices' own local coordinates, not world coordinates.
 */
#include "PickPointTool.h"

#include "GeometryLookup.h"
#include "ISelectionView.h"

#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/Vec4d>
#include <osg/View>
#include <osg/Viewport>

#include <algorithm>
#include <cmath>

namespace qd3DGA {

const osg::Vec4f PickPointTool::kHighlightColour(1.0f, 0.0f, 0.0f, 0.5f);
const osg::Vec4f PickPointTool::kDefaultMarkerColour(0.2f, 0.9f, 0.2f, 1.0f);

// Projects every vertex to the window and keeps the one with the lowest score, which must lie
// below scoreLimit. Nothing tests whether a surface covers the vertex; depth only adds to the
// score. When no vertex qualifies, point is left unchanged.
bool pickNearestVertex(osg::Node* node, osg::Vec3f& normal, const osg::Camera* camera, float x, float y,
                       osg::Vec3f& point, float scoreLimit)
{
    osg::Geometry* geometry = nl::firstGeometry(node);
    if (node == nullptr || camera == nullptr || geometry == nullptr) {
        return false;
    }
    // Local to clip space: the geode's place in the scene (its first path,
    // without the geode itself), then the camera.
    osg::Matrixd localToWorld;
    const osg::NodePathList paths = nl::findGeode(node)->getParentalNodePaths();
    // Each path ends with the geode itself, so a path of one node would be empty once that is
    // removed, and the matrix stays identity.
    if (!paths.empty() && paths.front().size() > 1) {
        osg::NodePath path = paths.front();
        path.pop_back();
        // The flag leaves the view camera on the path out of the result; its view matrix is
        // multiplied in below and must not count twice.
        localToWorld = osg::computeLocalToWorld(path, true);
    }
    // OSG multiplies row vectors from the left, so the transforms apply in reading order.
    const osg::Matrixd toClip = localToWorld * camera->getViewMatrix() * camera->getProjectionMatrix();
    osg::Matrixd toWindow;
    if (const osg::Viewport* viewport = camera->getViewport()) {
        toWindow = viewport->computeWindowMatrix();
    }

    // Upwards along z is the answer for a vertex without an entry in the normal array.
    normal.set(0.0f, 0.0f, 1.0f);
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    if (vertices == nullptr || vertices->empty()) {
        return false;
    }
    float best = scoreLimit;
    // One past the last index stands for "none found".
    std::size_t bestIndex = vertices->size();
    for (std::size_t i = 0; i < vertices->size(); ++i) {
        const osg::Vec3f& v = (*vertices)[i];
        const osg::Vec4d clip = osg::Vec4d(v.x(), v.y(), v.z(), 1.0) * toClip;
        // At or behind the eye the projection comes out mirrored: such a
        // vertex is never under the cursor.
        if (!(clip.w() > 0.0)) {
            continue;
        }
        const osg::Vec3d window =
            osg::Vec3d(clip.x() / clip.w(), clip.y() / clip.w(), clip.z() / clip.w()) * toWindow;
        const float dx = static_cast<float>(window.x()) - x;
        const float dy = static_cast<float>(window.y()) - y;
        const float dz = static_cast<float>(window.z());
        // Squared pixel distance plus a depth penalty. A vertex 3 and 4 pixels off at depth 0.5
        // scores 9 + 16 + 25 = 50 and beats one exactly under the cursor at depth 0.8, which
        // scores 64.
        const float score = dx * dx + dy * dy + 100.0f * dz * dz;
        // Strictly less: on equal scores the earlier vertex stays, and a score equal to the limit
        // does not count.
        if (score < best) {
            best = score;
            bestIndex = i;
        }
    }
    if (bestIndex == vertices->size()) {
        return false;
    }
    point = (*vertices)[bestIndex];
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(geometry->getNormalArray());
    if (normals != nullptr && bestIndex < normals->size()) {
        normal = (*normals)[bestIndex];
    }
    return true;
}

PickPointTool::PickPointTool(nl::ISelectionView* view, osg::Group* parent, float markerRadius,
                             osg::ref_ptr<osg::Node> target, const osg::Vec4f& markerColour)
    : m_view(view),
      m_markerGroup(new osg::Group),
      m_markerRadius(markerRadius),
      m_target(std::move(target)),
      m_markerColour(markerColour == osg::Vec4f(0.0f, 0.0f, 0.0f, 0.0f) ? kDefaultMarkerColour : markerColour)
{
    if (parent != nullptr) {
        // Without a parent the group is still filled with markers but is not attached to a scene
        // here.
        parent->addChild(m_markerGroup.get());
    }
}

PickPointTool::~PickPointTool()
{
    if (m_markerGroup->getNumParents() > 0) {
        // The parent holds its own reference, so the markers would stay in the scene if only the
        // tool's reference were dropped.
        m_markerGroup->getParent(0)->removeChild(m_markerGroup.get());
    }
    m_target = nullptr;
    m_callbacks.clear();
    m_markers.clear();
    m_markerGroup = nullptr;
}

bool PickPointTool::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    const bool left = ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
    case osgGA::GUIEventAdapter::DOUBLECLICK:
        // The second press of a quick pair arrives as a double click.
        if (left) {
            m_click.press(ea.getX(), ea.getY());
        }
        break;
    case osgGA::GUIEventAdapter::RELEASE: {
        osg::View* view = aa.asView();
        // Only a release that m_click accepts against the recorded press goes on to pick.
        if (!left || view == nullptr || !m_click.release(*view, ea.getX(), ea.getY())) {
            break;
        }
        osg::Vec3f normal;
        osg::Vec3f point;
        if (pickNearestVertex(nl::findGeode(m_target.get()), normal, view->getCamera(), ea.getX(), ea.getY(), point,
                              kClickScoreLimit)) {
            togglePoint(osg::Vec3d(point), normal);
        }
        break;
    }
    case osgGA::GUIEventAdapter::MOVE: {
        osg::View* view = aa.asView();
        osg::Vec3f normal;
        osg::Vec3f point;
        // If no vertex is close enough, hoverAt is not called and the present highlight stays.
        if (view != nullptr && pickNearestVertex(nl::findGeode(m_target.get()), normal, view->getCamera(), ea.getX(),
                                                 ea.getY(), point, kHoverScoreLimit)) {
            hoverAt(point);
        }
        break;
    }
    default:
        break;
    }
    // Every event is reported as not handled, so clicks on points do not stop other handlers from
    // receiving them.
    return false;
}

void PickPointTool::togglePoint(const osg::Vec3d& point, const osg::Vec3f& normal)
{
    const osg::Vec3f p(point);
    // A marker at a NaN position could never be hit again, because every distance comparison with
    // it is false.
    if (std::isnan(p.x()) || std::isnan(p.y()) || std::isnan(p.z())) {
        return;
    }
    const osg::Vec3d reported(p);
    const unsigned int hit = markerIndexAt(p);
    if (hit != kNoMarker) {
        // Removed before the callbacks run, so they see the new count; hit is still the index the
        // marker had before the removal.
        removePoint(hit);
        // Later markers have moved down by one, so an old hover index could name a different
        // marker.
        m_hoverIndex = kNoMarker;
        for (const auto& callback : m_callbacks) {
            callback->pointRemoved(hit, reported);
            callback->countChanged(markerCount());
        }
        return;
    }
    if (m_view == nullptr) {
        return;
    }
    Marker marker;
    marker.position = p;
    marker.radius = m_markerRadius;
    // With two markers present the new label is "3", while pointAdded below reports the zero-based
    // index 2.
    marker.label = std::to_string(m_pickCount + 1);
    marker.geode = m_view->createPointMarker(p, normal, m_markerRadius, marker.label);
    // Nothing has been changed up to here, so a failed creation leaves markers, count and
    // highlight as they were.
    if (!marker.geode.valid()) {
        return;
    }
    // The cursor is on the new marker: it is the one highlighted now, and a
    // marker highlighted before (no move came since) goes back to normal.
    if (m_hoverIndex < markerCount()) {
        setMarkerColour(m_hoverIndex, m_markerColour);
    }
    m_view->setPointMarkerColor(marker.geode.get(), kHighlightColour);
    // Must be read before push_back: the count at this moment is the index the new marker is about
    // to get.
    m_hoverIndex = markerCount();
    m_markerGroup->addChild(marker.geode.get());
    m_markers.push_back(std::move(marker));
    for (const auto& callback : m_callbacks) {
        callback->pointAdded(static_cast<unsigned int>(m_pickCount), reported);
        callback->countChanged(markerCount());
    }
    // Raised only after the notifications, which need the old value as the index of the new point.
    ++m_pickCount;
}

void PickPointTool::resetPoints(const osgGA::GUIEventAdapter& ea)
{
    // This already sends countChanged(0) to all callbacks, including those that pruneCallbacks
    // drops next; only the remaining ones receive cleared().
    clearPoints();
    pruneCallbacks();
    ea.setHandled(true);
    for (const auto& callback : m_callbacks) {
        callback->cleared();
    }
}

void PickPointTool::addCallback(Callback* callback)
{
    nl::selshape::addCallbackOnce(m_callbacks, callback);
}

void PickPointTool::removeCallback(Callback* callback)
{
    nl::selshape::removeCallbackFrom(m_callbacks, callback);
}

void PickPointTool::pruneCallbacks()
{
    m_callbacks.erase(std::remove_if(m_callbacks.begin(), m_callbacks.end(),
                                     [](const osg::ref_ptr<Callback>& c) { return !c.valid() || !c->keep(); }),
                      m_callbacks.end());
}

void PickPointTool::clearPoints()
{
    // Back to zero so that the next marker is labelled "1" again. All state is reset before the
    // callbacks are told.
    m_pickCount = 0;
    m_hoverIndex = kNoMarker;
    m_markerGroup->removeChildren(0, m_markerGroup->getNumChildren());
    m_markers.clear();
    for (const auto& callback : m_callbacks) {
        callback->countChanged(0);
    }
}

void PickPointTool::points(std::vector<osg::Vec3f>& out) const
{
    out.clear();
    for (const Marker& marker : m_markers) {
        out.push_back(marker.position);
    }
}

void PickPointTool::setPoints(const std::vector<osg::Vec3f>& points)
{
    if (points.empty()) {
        clearPoints();
    }
}

unsigned int PickPointTool::markerIndexAt(const osg::Vec3f& point) const
{
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        // The distance is measured in the geometry's local units, and a point exactly at the
        // radius is outside. Where markers overlap, the one earliest in the list wins.
        if ((m_markers[i].position - point).length() < m_markers[i].radius) {
            return static_cast<unsigned int>(i);
        }
    }
    return kNoMarker;
}

void PickPointTool::removePoint(unsigned int index)
{
    if (index >= m_markers.size()) {
        return;
    }
    m_markerGroup->removeChild(m_markers[index].geode.get());
    m_markers.erase(m_markers.begin() + index);
    // Labels stay consecutive: removing index 1 from "1", "2", "3" turns the old "3" into "2", and
    // the next new marker becomes "3". The hover index is left to the caller.
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        m_markers[i].label = std::to_string(i + 1);
        if (m_view != nullptr) {
            m_view->setPointMarkerLabel(m_markers[i].geode.get(), m_markers[i].label);
        }
    }
    m_pickCount = static_cast<int>(m_markers.size());
}

void PickPointTool::hoverAt(const osg::Vec3f& point)
{
    const unsigned int hit = markerIndexAt(point);
    if (hit != kNoMarker && hit == m_hoverIndex) {
        return;
    }
    // The two indices differ from here on unless both are kNoMarker, so restoring the old marker
    // below cannot undo this highlight.
    if (hit != kNoMarker) {
        setMarkerColour(hit, kHighlightColour);
    }
    if (m_hoverIndex != kNoMarker && m_hoverIndex < markerCount()) {
        setMarkerColour(m_hoverIndex, m_markerColour);
    }
    m_hoverIndex = hit;
}

osg::Vec3f PickPointTool::markerPosition(unsigned int index) const
{
    // An index out of range yields the origin, which a real marker may also occupy, so callers
    // have to check the index themselves.
    return index < m_markers.size() ? m_markers[index].position : osg::Vec3f();
}

unsigned int PickPointTool::markerIndexOfLabel(const std::string& label) const
{
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        // Removing a marker renumbers the labels, so a label names the same marker only until the
        // next removal.
        if (m_markers[i].label == label) {
            return static_cast<unsigned int>(i);
        }
    }
    return kNoMarker;
}

void PickPointTool::setMarkerColour(unsigned int index, const osg::Vec4f& colour)
{
    if (m_view != nullptr && index < m_markers.size()) {
        m_view->setPointMarkerColor(m_markers[index].geode.get(), colour);
    }
}

} // namespace qd3DGA
