/*
 * Draws a small textured cube with an axis marker through a slave camera of its own, and turns
 * mouse presses on it into view changes. setViewport() comes first, since setupCamera() builds the
 * geometry from the half size and hands the viewport object to the camera. The viewer then calls
 * handle(): a frame event copies the main camera's direction to the cube, and a left press or
 * double click goes through pickFace() to the manipulator or the widget. A face's index, kept as
 * its drawable's name, links the geometry to the pick.
 */
#include "BoxDragger.h"

#include "ASGLWidget.h"
#include "OverlayRules.h"

#include <QFile>
#include <QString>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>
#include <osg/Viewport>
#include <osgGA/TrackballManipulator>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

#include <cstdio>

namespace nl {

BoxDragger::BoxDragger(osg::ref_ptr<osgGA::TrackballManipulator> manipulator, ASGLWidget* widget)
    : m_manipulator(std::move(manipulator)), m_widget(widget)
{
}

BoxDragger::~BoxDragger()
{
    removeCamera();
    m_viewer = nullptr;
    m_manipulator = nullptr;
}

void BoxDragger::setViewport(double x, double y, double width, double height, float halfSize)
{
    m_viewport = new osg::Viewport(x, y, width, height);
    m_halfSize = halfSize;
}

void BoxDragger::initCubeData()
{
    // Corner i has negative x if bit 0 of i is set, negative y for bit 1 and negative z for bit 2,
    // so corner 6 is (s, -s, -s). The face table and createAxisNode() rely on this order.
    const float s = m_halfSize;
    m_corners = new osg::Vec3Array;
    for (const osg::Vec3f& c : {osg::Vec3f(s, s, s), osg::Vec3f(-s, s, s), osg::Vec3f(s, -s, s), osg::Vec3f(-s, -s, s),
                                osg::Vec3f(s, s, -s), osg::Vec3f(-s, s, -s), osg::Vec3f(s, -s, -s),
                                osg::Vec3f(-s, -s, -s)}) {
        m_corners->push_back(c);
    }
    m_cornerTexCoords = new osg::Vec2Array;
    for (const osg::Vec2f& t : {osg::Vec2f(0, 0), osg::Vec2f(1, 0), osg::Vec2f(1, 1), osg::Vec2f(0, 1)}) {
        m_cornerTexCoords->push_back(t);
    }
    // A face's position here is the index that pickFace() returns: 0 and 1 lie at y = -s and +s, 2
    // and 3 at z = +s and -s, 4 and 5 at x = -s and +s. Its four corners run in step with the
    // texture coordinates.
    m_faces = new osg::Vec4iArray;
    for (const osg::Vec4i& f : {osg::Vec4i(7, 6, 2, 3), osg::Vec4i(4, 5, 1, 0), osg::Vec4i(3, 2, 0, 1),
                                osg::Vec4i(5, 4, 6, 7), osg::Vec4i(5, 7, 3, 1), osg::Vec4i(6, 4, 0, 2)}) {
        m_faces->push_back(f);
    }
}

osg::ref_ptr<osg::Geode> BoxDragger::createCubeGeode()
{
    initCubeData();
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    const std::string folder = m_widget != nullptr ? m_widget->resourceDir() : std::string();
    for (int i = 0; i < 6; ++i) {
        const osg::Vec4i& f = (*m_faces)[i];
        osg::ref_ptr<osg::Geometry> face = new osg::Geometry;
        auto* vertices = new osg::Vec3Array;
        for (int k = 0; k < 4; ++k) {
            vertices->push_back((*m_corners)[f[k]]);
        }
        face->setVertexArray(vertices);
        // With this corner order the cross product points outwards: face 0 has the edges (-2s, 0,
        // 0) and (0, 0, -2s), which give (0, -4 * s * s, 0), towards -y. A half size of 0 gives a
        // zero vector, which is not normalized.
        osg::Vec3f normal = ((*vertices)[0] - (*vertices)[1]) ^ ((*vertices)[1] - (*vertices)[2]);
        if (normal.length() > 0.0f) {
            normal.normalize();
        }
        auto* normals = new osg::Vec3Array;
        normals->push_back(normal);
        face->setNormalArray(normals, osg::Array::BIND_OVERALL);
        face->setTexCoordArray(0, new osg::Vec2Array(m_cornerTexCoords->begin(), m_cornerTexCoords->end()),
                               osg::Array::BIND_PER_VERTEX);
        face->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
        // The files count from 1, so face 0 takes side1.jpg. A face without a loadable image stays
        // untextured but can still be picked.
        const QString path = QString::fromStdString(folder) + QStringLiteral("/osgImages/side%1.jpg").arg(i + 1);
        if (QFile::exists(path)) {
            osg::ref_ptr<osg::Texture2D> texture = ASGLWidget::loadTextureImage(path.toStdString());
            if (texture.valid()) {
                face->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
            }
        }
        face->setName(std::to_string(i));
        geode->addDrawable(face.get());
    }
    return geode;
}

osg::ref_ptr<osg::Node> BoxDragger::createAxisNode()
{
    // Reads the corners that createCubeGeode() fills in, so it must run after it. The marker's
    // origin lies 2 units beyond corner 7 on the cube's diagonal, clear of the faces.
    const osg::Vec3f c7 = (*m_corners)[7];
    osg::Vec3f diagonal = c7 - (*m_corners)[0];
    diagonal.normalize();
    const osg::Vec3f origin = c7 + diagonal * 2.0f;
    if (m_widget == nullptr) {
        return new osg::Geode;
    }
    return m_widget->createAxisGeode(origin, 2.5f * m_halfSize, 2.0f, 0.2f * m_halfSize);
}

void BoxDragger::setupCamera(osg::ref_ptr<osgViewer::Viewer> viewer)
{
    m_viewer = std::move(viewer);
    m_camera = new osg::Camera;
    osg::Camera* main = m_viewer.valid() ? m_viewer->getCamera() : nullptr;
    osg::GraphicsContext* context = main != nullptr ? main->getGraphicsContext() : nullptr;
    // Without a graphics context the camera stays empty and is not added to the viewer;
    // removeCamera() then finds no slave to remove and just drops it.
    if (context == nullptr) {
        return;
    }
    m_camera->setGraphicsContext(context);
    m_camera->setAllowEventFocus(true);
    // The projection spans the cube's own viewport, as resize() sets it; the
    // window's size only while the cube has no viewport yet.
    const osg::GraphicsContext::Traits* traits = context->getTraits();
    double w = traits != nullptr ? traits->width : 0.0;
    double h = traits != nullptr ? traits->height : 0.0;
    if (m_viewport.valid() && m_viewport->width() > 0.0 && m_viewport->height() > 0.0) {
        const double d = m_widget != nullptr ? m_widget->devicePixelRatioF() : 1.0;
        w = m_viewport->width() / d;
        h = m_viewport->height() / d;
    }
    m_camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    setProjection(w, h);
    m_camera->setDrawBuffer(GL_BACK);
    m_camera->setReadBuffer(GL_BACK);
    m_camera->setRenderOrder(osg::Camera::POST_RENDER, 0);
    // In an absolute frame the viewer does not derive this slave's view and projection from the
    // main camera's, so zooming the scene leaves the cube's size alone.
    m_camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    m_camera->addChild(createCubeGeode().get());
    m_camera->addChild(createAxisNode().get());
    m_camera->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    // Only depth is cleared: the scene's colours stay around the cube, and the scene's depths
    // cannot hide it.
    m_camera->setClearMask(GL_DEPTH_BUFFER_BIT);
    m_camera->setViewMatrixAsLookAt(osg::Vec3d(0.0, -1000.0 * m_halfSize, 0.0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
    if (!m_viewport.valid()) {
        m_viewport = new osg::Viewport(0, 0, 0, 0);
    }
    m_camera->setViewport(m_viewport.get());
    m_viewer->addSlave(m_camera.get(), false);
    m_viewer->addEventHandler(this);
}

void BoxDragger::setVisible(bool visible)
{
    if (m_camera.valid()) {
        m_camera->setNodeMask(visible ? 1u : 0u);
    }
    m_visible = visible;
}

void BoxDragger::resize(double x, double y, double width, double height)
{
    if (!m_viewport.valid()) {
        m_viewport = new osg::Viewport(x, y, width, height);
    }
    // Changed in place, because the camera holds this same viewport object.
    m_viewport->setViewport(x, y, width, height);
    if (m_camera.valid()) {
        const double d = m_widget != nullptr ? m_widget->devicePixelRatioF() : 1.0;
        // Half the box is the viewport's full size in logical pixels, so one pixel shows two
        // units: a cube of half size 40 seen face on is 40 logical pixels wide, whatever the
        // viewport's size or the pixel ratio.
        setProjection(width / d, height / d);
    }
}

// The camera looks from 1000 half sizes away; its depth range holds the cube
// and the axis marker, so that a pick along a pixel's line of sight meets
// them as the drawing does.
void BoxDragger::setProjection(double halfWidth, double halfHeight)
{
    // For a half size of 40 the eye is 40000 away and the planes lie at 39600 and 40400. m_camera
    // must exist.
    const double eye = 1000.0 * m_halfSize;
    const double reach = 10.0 * m_halfSize;
    m_camera->setProjectionMatrixAsOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, eye - reach, eye + reach);
}

void BoxDragger::removeCamera()
{
    if (!m_viewer.valid() || !m_camera.valid()) {
        return;
    }
    const unsigned index = m_viewer->findSlaveIndexForCamera(m_camera.get());
    if (index < m_viewer->getNumSlaves()) {
        m_viewer->removeSlave(index);
    }
    m_camera = nullptr;
}

void BoxDragger::followMainCamera()
{
    osg::Vec3d eye, centre, up;
    m_manipulator->getTransformation(eye, centre, up);
    // Only the direction is taken over, not the distance. Looking along +y with a half size of 40
    // puts the eye at (0, -40000, 0), the same view that setupCamera() starts with.
    osg::Vec3f d = osg::Vec3f(centre - eye);
    d.normalize();
    m_camera->setViewMatrixAsLookAt(osg::Vec3d(d * (-1000.0f * m_halfSize)), osg::Vec3d(), up);
}

bool BoxDragger::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_visible) {
        return false;
    }
    auto* viewer = dynamic_cast<osgViewer::Viewer*>(&aa);
    if (viewer == nullptr) {
        return false;
    }
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            pickFaceAndTurn(viewer, ea);
        }
        break;
    case osgGA::GUIEventAdapter::DOUBLECLICK:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            pickFaceAndHome(viewer, ea);
        }
        break;
    case osgGA::GUIEventAdapter::FRAME:
        if (m_manipulator.valid() && m_camera.valid()) {
            followMainCamera();
        }
        break;
    default:
        break;
    }
    return false;
}

int BoxDragger::pickFace(osgViewer::Viewer* viewer, const osgGA::GUIEventAdapter& ea)
{
    if (!m_camera.valid() || m_camera->getViewport() == nullptr) {
        return -2;
    }
    // Window coordinates have their origin at the bottom left; Qt's events
    // arrive with y growing downwards.
    const double x = ea.getX();
    double y = ea.getY();
    if (ea.getMouseYOrientation() == osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS) {
        // With a range of 0 to 600, a y of 10 from the top becomes 590 from the bottom.
        y = ea.getYmin() + ea.getYmax() - y;
    }
    osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
        new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
    osgUtil::IntersectionVisitor visitor(picker.get());
    // Starting at the cube's camera tests its children alone, with its own matrices and viewport.
    m_camera->accept(visitor);
    if (!picker->containsIntersections()) {
        return -2;
    }
    // Intersections are sorted along the line, so the first is the nearest and a far face is not
    // picked through a near one.
    const osg::Drawable* drawable = picker->getFirstIntersection().drawable.get();
    if (drawable == nullptr) {
        return -2;
    }
    viewer->setUserValue("isPickByBoxDragger", true);
    std::printf("facename is %s\n", drawable->getName().c_str());
    const std::string& name = drawable->getName();
    // Face names are the single digits given in createCubeGeode(); a longer or empty name belongs
    // to no face.
    if (name.size() != 1 || name[0] < '0' || name[0] > '5') {
        return -1;
    }
    return name[0] - '0';
}

void BoxDragger::pickFaceAndTurn(osgViewer::Viewer* viewer, const osgGA::GUIEventAdapter& ea)
{
    view::FaceTurn turn;
    if (!view::cubeFaceTurn(pickFace(viewer, ea), turn) || !m_manipulator.valid()) {
        return;
    }
    // Tilts about x first, then turns about z. Replacing just the rotation leaves the
    // manipulator's centre and distance as they were.
    m_manipulator->setRotation(osg::Quat(turn.aboutX, osg::Vec3d(1, 0, 0), 0.0, osg::Vec3d(0, 1, 0), turn.aboutZ,
                                         osg::Vec3d(0, 0, 1)));
}

void BoxDragger::pickFaceAndHome(osgViewer::Viewer* viewer, const osgGA::GUIEventAdapter& ea)
{
    view::FaceTurn turn;
    // The turn serves only to tell whether a face was hit; its angles are not used.
    if (view::cubeFaceTurn(pickFace(viewer, ea), turn) && m_widget != nullptr) {
        m_widget->home();
    }
}

} // namespace nl
