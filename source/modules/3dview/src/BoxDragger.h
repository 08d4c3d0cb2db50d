#pragma once

#include <osg/Array>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

namespace osg {
class Camera;
class Geode;
class Node;
class Viewport;
} // namespace osg
namespace osgGA {
class TrackballManipulator;
}
namespace osgViewer {
class Viewer;
}

namespace nl {

class ASGLWidget;

// The view cube: a textured cube with an axis marker in the top-right corner
// of the view, drawn by its own camera after the scene and turned with the
// main camera. A left press on a face turns the view to look straight at
// it, a left double click homes the camera. It never takes an event, so the
// manipulator sees every press as well.
class BoxDragger : public osgGA::GUIEventHandler
{
public:
    BoxDragger(osg::ref_ptr<osgGA::TrackballManipulator> manipulator, ASGLWidget* widget);

    void setViewport(double x, double y, double width, double height, float halfSize);
    void setupCamera(osg::ref_ptr<osgViewer::Viewer> viewer);
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    void resize(double x, double y, double width, double height);
    void removeCamera();
    osg::Camera* camera() const { return m_camera.get(); }
    osg::Viewport* viewport() const { return m_viewport.get(); }
    float halfSize() const { return m_halfSize; }

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // The face (0..5) under the event, -1 for the arrows and labels, -2 for
    // nothing of the cube. Sets "isPickByBoxDragger" on any hit.
    virtual int pickFace(osgViewer::Viewer* viewer, const osgGA::GUIEventAdapter& ea);
    virtual void pickFaceAndTurn(osgViewer::Viewer* viewer, const osgGA::GUIEventAdapter& ea);
    void pickFaceAndHome(osgViewer::Viewer* viewer, const osgGA::GUIEventAdapter& ea);

protected:
    ~BoxDragger() override;

private:
    void initCubeData();
    osg::ref_ptr<osg::Geode> createCubeGeode();
    osg::ref_ptr<osg::Node> createAxisNode();
    void followMainCamera();
    void setProjection(double halfWidth, double halfHeight);

    osg::ref_ptr<osg::Vec3Array> m_corners;
    osg::ref_ptr<osg::Vec2Array> m_cornerTexCoords;
    osg::ref_ptr<osg::Vec4iArray> m_faces;
    osg::ref_ptr<osgGA::TrackballManipulator> m_manipulator;
    osg::ref_ptr<osg::Camera> m_camera;
    osg::ref_ptr<osg::Viewport> m_viewport;
    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    float m_halfSize = 40.0f;
    ASGLWidget* m_widget = nullptr;
    bool m_visible = true;
};

} // namespace nl
