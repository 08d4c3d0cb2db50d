#pragma once

// What the selection tools share: the light-grey outlines they draw on the
// view's HUD camera while the user draws a shape, the tests of a window point
// against a shape, and the map from a geometry's vertices to window pixels.
// Window coordinates are pixels of the view camera's viewport, origin at its
// lower-left corner, y upwards, as the osgGA event adapter delivers them.
//
// This header is private to the selector library and its tests.

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Matrixd>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/Viewport>
#include <osg/ref_ptr>
#include <osgGA/GUIActionAdapter>

#include "ISelectionView.h"

#include <Qt>

#include <functional>
#include <algorithm>
#include <vector>

namespace nl {
namespace selshape {

// The colour of every outline.
const osg::Vec4f kOutlineColour(0.8f, 0.8f, 0.8f, 1.0f);

// --- tool notifications

// The first notifications every mouse tool's Callback has, in this order;
// each tool's own follow. Every body is empty by default.
class ToolCallbackBase : public osg::Referenced
{
public:
    virtual void pointAdded(unsigned int /*index*/, const osg::Vec3d& /*point*/) {}
    virtual void pointRemoved(unsigned int /*index*/, const osg::Vec3d& /*point*/) {}
    virtual void countChanged(unsigned int /*count*/) {}
    virtual void cleared() {}
    // Whether the tool keeps this callback when it prunes its list.
    virtual bool keep() { return false; }

protected:
    ~ToolCallbackBase() override = default;
};

// --- the model group as a tool found it

// The model group's children when a tool started, and the colours of their
// first geometries (with their binding), so that the tool can put the group
// back before each pass and when it goes. The children are held here, not
// under a group of ours, so that the model group stays their only parent.
class SavedModelGroup
{
public:
    SavedModelGroup() = default;
    explicit SavedModelGroup(osg::Group* modelGroup);

    // The saved children in their order, then whatever the view added since
    // (markers, frame pyramids) in its order; the group's bound is dirtied.
    void restoreChildren() const;
    // restoreChildren, and every saved child's colours as they were. A child
    // that had none loses what was painted (binding off); the vertex-colour
    // uniforms are switched off unless the view shows the model's own
    // colours ("isShowColor").
    void restoreColours() const;

private:
    osg::ref_ptr<osg::Group> m_group;
    std::vector<osg::ref_ptr<osg::Node>> m_children;
    std::vector<osg::ref_ptr<osg::Vec4Array>> m_colours;
    std::vector<osg::Array::Binding> m_bindings;
};

// Sets the named bool uniform of the node's state set when it is there;
// false, and nothing written, when it is missing.
bool setBoolUniform(osg::Node* node, const char* name, bool on);

// --- outlines. Each is unlit, 1.5 x pixelRatio wide, with the normal
// (0, 0, 1) and the colour bound overall, and one primitive over all vertices.

// The rectangle spanned by two corners: (x0, y0), (x1, y0), (x1, y1), (x0, y1)
// with x0 <= x1 and y0 <= y1, as one line loop; the same four vertices
// whichever way the user dragged.
osg::ref_ptr<osg::Geode> rectangleGeode(const osg::Vec3f& start, const osg::Vec3f& end, const osg::Vec4f& colour,
                                        int pixelRatio);

// The closed path through the points (a line loop), drawn without depth test
// or face culling.
osg::ref_ptr<osg::Geode> lassoGeode(const std::vector<osg::Vec3f>& points, const osg::Vec4f& colour, int pixelRatio);

// The open polygon through the points (one segment from each point to the
// next) and, with at least two points, a dashed closing segment from the
// first to the last point (stipple factor 2, pattern 0x0F0F), which is also
// stored in closeLine so that the caller can take its primitive away while
// the pointer moves. With fewer than two points closeLine is left as it was.
osg::ref_ptr<osg::Geode> polygonGeode(const std::vector<osg::Vec3f>& points, const osg::Vec4f& colour, int pixelRatio,
                                      osg::ref_ptr<osg::Geometry>& closeLine);

// A geometry with the normal (0, 0, 1) and the colour bound overall,
// unlit; no primitive yet.
osg::ref_ptr<osg::Geometry> plainGeometry(osg::Vec3Array* vertices, const osg::Vec4f& colour);

// A drag step of a lasso: the point joins the path when it lies far enough
// from the path's last point (the distance scaled by the height of the
// viewer's viewport, 400 without one, more than 2). False, and nothing
// added, when the path is empty.
bool appendLassoPoint(std::vector<osg::Vec3f>& path, const osg::Vec3f& point, osgGA::GUIActionAdapter& aa);

// Shows an outline: the HUD camera's children are replaced by the geode (none
// when null) and its bound is marked dirty. Does nothing without a camera.
void showOutline(osg::Camera* hudCamera, osg::Node* geode);

// The HUD camera of the scene the model group belongs to: the first child
// named "HUDCamera" of the first parent named "root_node"; null when there is
// none or it is not a camera.
osg::Camera* findHudCamera(osg::Group* modelGroup);

// --- tests of a window point against a shape (z is ignored)

// Crossing count over the polygon's edges, the last point joined to the
// first; false outside the polygon's bounding box and for fewer than three
// points. Horizontal edges never count.
bool pointInPolygon(const osg::Vec3f& point, const std::vector<osg::Vec3f>& polygon);

// Strictly inside the circle.
bool pointInCircle(const osg::Vec3f& point, const osg::Vec3f& centre, float radius);

// --- window projection

// The map from a geometry's local coordinates to a camera's window: the
// geometry's local-to-world matrix (of its last parental path, cameras
// ignored), the view and projection matrices, and the window matrix of the
// viewport, with the viewport's origin taken off so that window points are
// relative to the viewport.
class WindowProjection
{
public:
    // Without a viewport there is no window matrix: x and y are normalised
    // device coordinates.
    WindowProjection(const osg::Matrixd& view, const osg::Matrixd& projection, const osg::Viewport* viewport,
                     const osg::Node* geometry);
    // With the camera's view and projection matrices and viewport.
    WindowProjection(const osg::Camera& camera, const osg::Node* geometry);

    // (x, y) in viewport pixels and the window depth in [0, 1] (outside that
    // range beyond the near or far plane). A point behind the eye comes out
    // mirrored: callers that test shapes check eyeDepth first.
    osg::Vec3d window(const osg::Vec3d& local) const;
    // Distance in front of the eye along the viewing direction: positive in
    // front, zero or negative at and behind the eye.
    double eyeDepth(const osg::Vec3d& local) const;
    const osg::Matrixd& localToWorld() const { return m_localToWorld; }
    // The viewing direction in the geometry's local coordinates (unit length):
    // a surface faces the camera when its normal points against it.
    osg::Vec3d localViewDirection() const;

private:
    friend class VertexProjector;

    osg::Matrixd m_localToWorld;
    osg::Matrixd m_localToEye;
    osg::Matrixd m_localToWindow;
    double m_originX = 0.0;
    double m_originY = 0.0;
};

// One vertex at a time as projectVerticesToWindow gives it: (x, y, eye
// depth), the same values to the bit as window() and eyeDepth() (the same
// products summed in the same order, the matrix entries read once).
class VertexProjector
{
public:
    explicit VertexProjector(const WindowProjection& projection);

    osg::Vec3f operator()(const osg::Vec3f& v) const
    {
        const double vx = v.x();
        const double vy = v.y();
        const double vz = v.z();
        const double cx = m_x[0] * vx + m_x[1] * vy + m_x[2] * vz + m_x[3];
        const double cy = m_y[0] * vx + m_y[1] * vy + m_y[2] * vz + m_y[3];
        const double cw = m_w[0] * vx + m_w[1] * vy + m_w[2] * vz + m_w[3];
        double ez = m_z[0] * vx + m_z[1] * vy + m_z[2] * vz + m_z[3];
        if (!m_affineEye) {
            ez *= 1.0 / (m_ew[0] * vx + m_ew[1] * vy + m_ew[2] * vz + m_ew[3]);
        }
        return osg::Vec3f(static_cast<float>(cx / cw - m_originX), static_cast<float>(cy / cw - m_originY),
                          static_cast<float>(-ez));
    }

private:
    // The entries that give the x, y and w outputs of the window map and
    // the z and w outputs of the eye map (columns of the osg matrices).
    double m_x[4];
    double m_y[4];
    double m_w[4];
    double m_z[4];
    double m_ew[4];
    // The eye map of a model under a camera is affine: its w is 1 exactly
    // and eyeDepth's division by it changes nothing.
    bool m_affineEye;
    double m_originX;
    double m_originY;
};

// Every vertex of the geometry's vertex array, in order, as (x, y, eye depth)
// with x and y in viewport pixels (see WindowProjection); empty when the
// geometry has no osg::Vec3Array of vertices. The same values, to the bit,
// as window() and eyeDepth() give for each vertex.
std::vector<osg::Vec3f> projectVerticesToWindow(const WindowProjection& projection, const osg::Geometry& geometry);

// --- depth

// Whether a model point is not hidden by a nearer drawn surface: its
// distance from the eye is at most the drawn distance at its pixel, within a
// tolerance relative to that distance (surfaces drawn at the pixel centre
// slope away from a vertex or a triangle's centroid). window is the point's
// position under the depth's own matrices (x, y in pixels, z unused) and
// eyeDepth its distance in front of the eye. Outside the image, or behind
// the eye, nothing is visible; without an image nothing in front of the eye
// is hidden. Prepared once per pass (it inverts the projection).
class DepthTest
{
public:
    explicit DepthTest(const SelectionDepth& depth, double relativeTolerance = 5e-3);
    bool visible(const osg::Vec3d& window, double eyeDepth) const;

private:
    const osg::Image* m_image;
    double m_tolerance;
    // The eye-space z of window depth d: (a (2d - 1) + b) / (c (2d - 1) + e).
    double m_a = 0.0;
    double m_b = 0.0;
    double m_c = 0.0;
    double m_e = 1.0;
    // Float images are read straight from their rows.
    const unsigned char* m_floatRows = nullptr;
    std::size_t m_rowBytes = 0;
};

// One test of a DepthTest made for it.
bool isPointVisible(const SelectionDepth& depth, const osg::Vec3d& window, double eyeDepth,
                    double relativeTolerance = 5e-3);

// --- input

// Whether Ctrl and Shift are both held now (QGuiApplication's keyboard
// modifiers): a shape drawn so removes from the selection.
bool removeModifiersHeld();
// The keyboard modifiers held now; tests put their own source in place
// (an empty function restores the application's).
Qt::KeyboardModifiers heldModifiers();
void setHeldModifiersSource(std::function<Qt::KeyboardModifiers()> source);

// A tool's callback list: each callback once, none null.
template <typename Callback>
void addCallbackOnce(std::vector<osg::ref_ptr<Callback>>& callbacks, Callback* callback)
{
    if (callback == nullptr) {
        return;
    }
    for (const auto& known : callbacks) {
        if (known.get() == callback) {
            return;
        }
    }
    callbacks.emplace_back(callback);
}

template <typename Callback>
void removeCallbackFrom(std::vector<osg::ref_ptr<Callback>>& callbacks, Callback* callback)
{
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [callback](const osg::ref_ptr<Callback>& c) { return c.get() == callback; }),
                    callbacks.end());
}

} // namespace selshape
} // namespace nl
