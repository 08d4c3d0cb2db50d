#pragma once

// A headless 3-D view for the selection tools: the scene root "root_node"
// with the model group and a HUD camera "HUDCamera", an unrealised viewer
// whose master camera has a hand-set viewport, view and projection, a depth
// image the test draws itself, and a record of every notification. Events
// go to a tool through EventScript, as the viewer's event traversal would
// hand them over.

#include "ISelectionView.h"
#include "SelectionShapes.h"
#include "Vector3.h"

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/ValueObject>
#include <osgGA/EventQueue>
#include <osgGA/GUIEventAdapter>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Viewer>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace seltest {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct TestSelectionView : nl::ISelectionView
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::MatrixTransform> modelGroup = new osg::MatrixTransform;
    osg::ref_ptr<osg::Camera> hud = new osg::Camera;
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    osg::ref_ptr<osg::Image> depth;
    bool depthCurrent = true;
    int pixelRatio = 1;

    // What the view was told.
    int repaints = 0;
    int focusGiven = 0;
    int depthRequests = 0;
    bool toolMode = false;
    std::vector<unsigned> counts;
    std::vector<std::pair<bool, bool>> drawingStates;
    std::vector<std::pair<int, DIZ::Vector3>> picked;
    std::vector<std::pair<int, DIZ::Vector3>> removed;
    std::vector<bool> hovers;
    std::vector<std::string> clicks; // "click:name", "double:name", "enter:name", "leave:name"

    TestSelectionView()
    {
        root->setName("root_node");
        root->addChild(modelGroup.get());
        hud->setName("HUDCamera");
        hud->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
        hud->setProjectionMatrixAsOrtho2D(0.0, kWidth, 0.0, kHeight);
        root->addChild(hud.get());
        viewer->setSceneData(root.get());
        osg::Camera* camera = viewer->getCamera();
        camera->setViewport(0, 0, kWidth, kHeight);
        camera->setProjectionMatrixAsPerspective(30.0, double(kWidth) / kHeight, 1.0, 1000.0);
        lookFrom(osg::Vec3d(0.0, 0.0, 100.0));
    }

    // The camera looks at the origin from eye, y up (x up when the eye is
    // on the y axis).
    void lookFrom(const osg::Vec3d& eye)
    {
        const osg::Vec3d up = (std::abs(eye.x()) < 1e-9 && std::abs(eye.z()) < 1e-9) ? osg::Vec3d(1, 0, 0)
                                                                                      : osg::Vec3d(0, 1, 0);
        viewer->getCamera()->setViewMatrixAsLookAt(eye, osg::Vec3d(), up);
    }

    osg::Camera* camera() const { return viewer->getCamera(); }

    // Projection of a point of a node's local coordinates (as the tools see it).
    osg::Vec3d windowOf(const osg::Node* node, const osg::Vec3d& local) const
    {
        return nl::selshape::WindowProjection(*camera(), node).window(local);
    }

    // A depth image the size of the viewport, all far (nothing drawn).
    osg::Image* clearDepth()
    {
        depth = new osg::Image;
        depth->allocateImage(kWidth, kHeight, 1, GL_DEPTH_COMPONENT, GL_FLOAT);
        auto* data = reinterpret_cast<float*>(depth->data());
        std::fill(data, data + kWidth * kHeight, 1.0f);
        return depth.get();
    }

    // Draws the point (in the node's local coordinates) into the depth image
    // at its pixel, nearer surfaces winning, as the depth pass would.
    void stampDepth(const osg::Node* node, const osg::Vec3d& local, int halfSize = 0)
    {
        if (!depth.valid()) {
            clearDepth();
        }
        const osg::Vec3d w = windowOf(node, local);
        for (int dy = -halfSize; dy <= halfSize; ++dy) {
            for (int dx = -halfSize; dx <= halfSize; ++dx) {
                const int x = int(w.x()) + dx;
                const int y = int(w.y()) + dy;
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
                    continue;
                }
                float& d = *reinterpret_cast<float*>(depth->data(x, y));
                d = std::min(d, float(w.z()));
            }
        }
    }

    // --- ISelectionView
    osg::Group* selectionModelGroup() const override { return modelGroup.get(); }
    osgViewer::Viewer* selectionViewer() const override { return viewer.get(); }
    int selectionPixelRatio() const override { return pixelRatio; }
    bool requestUpdate() override
    {
        ++repaints;
        return true;
    }
    void takeKeyboardFocus() override { ++focusGiven; }
    void setManipulatorToolMode(bool on) override { toolMode = on; }
    void requestDepthImage() override { ++depthRequests; }
    nl::SelectionDepth currentDepth() const override
    {
        nl::SelectionDepth d;
        if (depthCurrent && depth.valid()) {
            d.image = depth.get();
            d.view = camera()->getViewMatrix();
            d.projection = camera()->getProjectionMatrix();
        }
        return d;
    }
    // The view's nodes: a geode with an empty placeholder geometry first.
    osg::ref_ptr<osg::Geode> addSelectionNode() override
    {
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        osg::ref_ptr<osg::Geometry> placeholder = new osg::Geometry;
        placeholder->setVertexArray(new osg::Vec3Array);
        placeholder->setNormalArray(new osg::Vec3Array);
        placeholder->setColorArray(new osg::Vec4Array);
        geode->addDrawable(placeholder.get());
        modelGroup->addChild(geode.get());
        return geode;
    }
    void removeSelectionNode(osg::Node* node) override
    {
        osg::ref_ptr<osg::Node> keep = node;
        while (node != nullptr && node->getNumParents() > 0) {
            node->getParent(0)->removeChild(node);
        }
    }
    void drawSelectionPolylines(osg::Geode* geode, const std::vector<std::vector<DIZ::Vector3>>& polylines,
                                int lineWidth, const osg::Vec4f& colour) override
    {
        for (const auto& line : polylines) {
            osg::ref_ptr<osg::Geometry> loop = new osg::Geometry;
            osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
            for (const DIZ::Vector3& p : line) {
                points->push_back(osg::Vec3f(float(p.x), float(p.y), float(p.z)));
            }
            loop->setVertexArray(points.get());
            osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
            colours->push_back(colour);
            loop->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
            loop->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, GLsizei(points->size())));
            loop->setUserValue("lineWidth", lineWidth);
            geode->addDrawable(loop.get());
        }
        ++repaints;
    }
    void setSelectionGeometryColor(osg::Geometry* geometry, const osg::Vec4f& colour) override
    {
        auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray());
        if (colours == nullptr) {
            return;
        }
        std::fill(colours->begin(), colours->end(), colour);
        geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
        colours->dirty();
    }
    // Markers: a geode named "marker" with its label, size, position and
    // colour as the user values "label", "size", "position", "colour".
    osg::ref_ptr<osg::Geode> createPointMarker(const osg::Vec3f& position, const osg::Vec3f&, float size,
                                               const std::string& label) override
    {
        osg::ref_ptr<osg::Geode> marker = new osg::Geode;
        marker->setName("marker");
        marker->setUserValue("label", label);
        marker->setUserValue("size", size);
        marker->setUserValue("position", position);
        return marker;
    }
    void setPointMarkerColor(osg::Geode* marker, const osg::Vec4f& colour) override
    {
        marker->setUserValue("colour", colour);
    }
    void setPointMarkerLabel(osg::Geode* marker, const std::string& label) override
    {
        marker->setUserValue("label", label);
    }
    void notifyPointPicked(nl::SelectorType, int index, const DIZ::Vector3& point) override
    {
        picked.emplace_back(index, point);
    }
    void notifyPointRemoved(nl::SelectorType, int index, const DIZ::Vector3& point) override
    {
        removed.emplace_back(index, point);
    }
    void notifyCountChanged(nl::SelectorType, unsigned count) override { counts.push_back(count); }
    void notifyDrawingState(bool first, bool second) override { drawingStates.emplace_back(first, second); }
    void notifyHover(bool over) override { hovers.push_back(over); }
    void notifyClicked(osg::Node* node) override { clicks.push_back("click:" + nameOf(node)); }
    void notifyDoubleClicked(osg::Node* node) override { clicks.push_back("double:" + nameOf(node)); }
    void notifyClickHover(bool entered, osg::Node* node) override
    {
        clicks.push_back(std::string(entered ? "enter:" : "leave:") + nameOf(node));
    }

private:
    static std::string nameOf(const osg::Node* node) { return node != nullptr ? node->getName() : "null"; }
};

// Events for a tool, in window coordinates of the test view (origin lower
// left, y up), delivered to handle() with the viewer as action adapter.
class EventScript
{
public:
    EventScript(osgGA::GUIEventHandler& tool, osgViewer::Viewer& viewer) : m_tool(tool), m_viewer(viewer) {}

    // Modifier keys of the events that follow (osgGA MODKEY_* bits).
    void setModKeys(int mask) { m_modKeys = mask; }
    void setTime(double seconds) { m_time = seconds; }

    bool push(float x, float y, int button = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
    {
        m_buttonMask = button;
        return send(osgGA::GUIEventAdapter::PUSH, x, y, button);
    }
    bool drag(float x, float y) { return send(osgGA::GUIEventAdapter::DRAG, x, y, 0); }
    bool release(float x, float y, int button = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
    {
        const bool handled = send(osgGA::GUIEventAdapter::RELEASE, x, y, button);
        m_buttonMask = 0;
        return handled;
    }
    bool move(float x, float y) { return send(osgGA::GUIEventAdapter::MOVE, x, y, 0); }
    bool doubleClick(float x, float y, int button = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
    {
        m_buttonMask = button;
        return send(osgGA::GUIEventAdapter::DOUBLECLICK, x, y, button);
    }
    bool keyUp(int key, float x = 0, float y = 0)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = make(osgGA::GUIEventAdapter::KEYUP, x, y, 0);
        ea->setKey(key);
        return m_tool.handle(*ea, m_viewer);
    }
    bool scroll()
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = make(osgGA::GUIEventAdapter::SCROLL, 0, 0, 0);
        ea->setScrollingMotion(osgGA::GUIEventAdapter::SCROLL_UP);
        return m_tool.handle(*ea, m_viewer);
    }
    // Press, drags along the path and release at its last point.
    void dragPath(const std::vector<osg::Vec2f>& path)
    {
        push(path.front().x(), path.front().y());
        for (std::size_t i = 1; i < path.size(); ++i) {
            drag(path[i].x(), path[i].y());
        }
        release(path.back().x(), path.back().y());
    }

private:
    osg::ref_ptr<osgGA::GUIEventAdapter> make(osgGA::GUIEventAdapter::EventType type, float x, float y, int button)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(type);
        ea->setInputRange(0.0f, 0.0f, float(kWidth), float(kHeight));
        ea->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
        ea->setX(x);
        ea->setY(y);
        ea->setButton(button);
        ea->setButtonMask(m_buttonMask);
        ea->setModKeyMask(m_modKeys);
        ea->setTime(m_time);
        return ea;
    }
    bool send(osgGA::GUIEventAdapter::EventType type, float x, float y, int button)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = make(type, x, y, button);
        return m_tool.handle(*ea, m_viewer);
    }

    osgGA::GUIEventHandler& m_tool;
    osgViewer::Viewer& m_viewer;
    int m_modKeys = 0;
    int m_buttonMask = 0;
    double m_time = 0.0;
};

// Holds Ctrl and Shift (or any modifiers) for the tools while it lives.
class HeldModifiers
{
public:
    explicit HeldModifiers(Qt::KeyboardModifiers held)
    {
        nl::selshape::setHeldModifiersSource([held] { return held; });
    }
    ~HeldModifiers() { nl::selshape::setHeldModifiersSource({}); }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;
};

// A geode with one geometry: the vertices, per-vertex normals (when given)
// and colours (when given), drawn as points or, with triangle indices, as
// one GL_TRIANGLES DrawElementsUInt.
inline osg::ref_ptr<osg::Geode> modelGeode(const std::vector<osg::Vec3f>& vertices,
                                           const std::vector<osg::Vec3f>& normals,
                                           const std::vector<unsigned>& triangles = {},
                                           const std::vector<osg::Vec4f>& colours = {},
                                           const std::string& name = "model")
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(new osg::Vec3Array(vertices.begin(), vertices.end()));
    if (!normals.empty()) {
        geometry->setNormalArray(new osg::Vec3Array(normals.begin(), normals.end()), osg::Array::BIND_PER_VERTEX);
    }
    if (!colours.empty()) {
        geometry->setColorArray(new osg::Vec4Array(colours.begin(), colours.end()), osg::Array::BIND_PER_VERTEX);
    }
    if (triangles.empty()) {
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, GLsizei(vertices.size())));
    } else {
        geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, triangles.begin(), triangles.end()));
    }
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(name);
    geode->addDrawable(geometry.get());
    return geode;
}

// A line drawn left to right across the geometry's origin on the screen,
// tilted (160 x 40 pixels), through the selector's tool.
template <typename Selector>
void drawTiltedLineAcross(Selector& selector, osgViewer::Viewer& viewer, osg::Geometry* geometry)
{
    const osg::Vec3d centre = nl::selshape::WindowProjection(*viewer.getCamera(), geometry).window(osg::Vec3d());
    EventScript script(*selector.tool(), viewer);
    script.push(float(centre.x() - 80), float(centre.y() - 20));
    script.drag(float(centre.x()), float(centre.y()));
    script.release(float(centre.x() + 80), float(centre.y() + 20));
}

} // namespace seltest
