#pragma once

#include "SelectionShapes.h"

// The point picking tool: a click near the model puts a numbered marker on
// the model vertex nearest to the cursor, a click on a marker takes it away
// and renumbers the rest, and the marker under the cursor is highlighted.
//
// This header is private to the selector library and its tests.

#include "ClickGesture.h"

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <limits>
#include <string>
#include <vector>

namespace nl {
class ISelectionView;
}

namespace qd3DGA {

// The best score a click accepts (see pickNearestVertex); the hover takes
// any vertex.
constexpr float kClickScoreLimit = 500.0f;
constexpr float kHoverScoreLimit = std::numeric_limits<float>::max();

// The vertex of the model geometry below node (the first geometry of the
// first geode) nearest to the window point (x, y) of the camera: each vertex
// scores (wx - x)^2 + (wy - y)^2 + 100 wz^2 in window coordinates (wz the
// window depth), and the lowest score below scoreLimit wins, the lowest index
// among equal scores. Vertices behind the eye (whose projection is mirrored)
// never score. Found: point is the vertex in the geometry's own coordinates,
// normal its normal when the geometry has one for that index, else
// (0, 0, 1). Not found: false, point untouched.
bool pickNearestVertex(osg::Node* node, osg::Vec3f& normal, const osg::Camera* camera, float x, float y,
                       osg::Vec3f& point, float scoreLimit);

class PickPointTool : public osgGA::GUIEventHandler
{
public:
    // Notification targets of the tool; every operation does nothing unless
    // overridden.
    // pointAdded: a marker was added, index its pick number counted from 0;
    // pointRemoved: a click took away the marker with that index;
    // countChanged: the number of markers after every add, remove and
    // clear; keep: whether pruneCallbacks keeps the callback.
    using Callback = nl::selshape::ToolCallbackBase;

    static constexpr unsigned int kNoMarker = 2147483647u;
    static const osg::Vec4f kHighlightColour;
    static const osg::Vec4f kDefaultMarkerColour;

    // Markers go into a new group under parent, each made by the view with
    // the given radius (model units). A colour of all zeros gives the
    // default green.
    PickPointTool(nl::ISelectionView* view, osg::Group* parent, float markerRadius, osg::ref_ptr<osg::Node> target,
                  const osg::Vec4f& markerColour);

    // Never takes an event: the camera manipulator sees the same ones.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // Adds a marker at the point, or takes away the marker the point lies in.
    virtual void togglePoint(const osg::Vec3d& point, const osg::Vec3f& normal);
    // clearPoints, pruneCallbacks, the event marked handled, then cleared on
    // every remaining callback.
    virtual void resetPoints(const osgGA::GUIEventAdapter& ea);

    void addCallback(Callback* callback);
    void removeCallback(Callback* callback);
    // Drops null callbacks and those whose keep answers false.
    void pruneCallbacks();

    // Every marker goes; the pick numbers start again from 1.
    void clearPoints();
    // The marker positions in marker order.
    void points(std::vector<osg::Vec3f>& out) const;
    // An empty list clears the markers; any other list changes nothing.
    void setPoints(const std::vector<osg::Vec3f>& points);

    // The first marker whose centre lies strictly closer than its radius to
    // the point; kNoMarker when none does.
    unsigned int markerIndexAt(const osg::Vec3f& point) const;
    // Takes the marker away and relabels the rest 1, 2, ... in order.
    void removePoint(unsigned int index);
    // Highlights the marker the point lies in and gives the one highlighted
    // before its colour back.
    void hoverAt(const osg::Vec3f& point);

    // The marker's position, (0, 0, 0) when index names none.
    osg::Vec3f markerPosition(unsigned int index) const;
    // The first marker with that label; kNoMarker when none has it.
    unsigned int markerIndexOfLabel(const std::string& label) const;

    unsigned int markerCount() const { return static_cast<unsigned int>(m_markers.size()); }
    unsigned int hoverIndex() const { return m_hoverIndex; }
    float markerRadius() const { return m_markerRadius; }
    const osg::Vec4f& markerColour() const { return m_markerColour; }
    osg::Group* markerGroup() const { return m_markerGroup.get(); }

protected:
    ~PickPointTool() override;

private:
    // What the tool knows of a marker (the view's marker keeps its own
    // drawing state only).
    struct Marker
    {
        osg::ref_ptr<osg::Geode> geode;
        osg::Vec3f position;
        float radius = 0.0f;
        std::string label;
    };

    void setMarkerColour(unsigned int index, const osg::Vec4f& colour);

    nl::ISelectionView* m_view;
    osg::ref_ptr<osg::Group> m_markerGroup;
    std::vector<osg::ref_ptr<Callback>> m_callbacks;
    std::vector<Marker> m_markers; // in child order of m_markerGroup
    int m_pickCount = 0;
    unsigned int m_hoverIndex = kNoMarker;
    float m_markerRadius;
    nl::ClickGesture m_click{nl::ClickGesture::kPointTolerance};
    osg::ref_ptr<osg::Node> m_target;
    osg::Vec4f m_markerColour;
};

} // namespace qd3DGA
