// The helpers drawn by cameras of their own: the view cube in the top-right
// corner and the centre ball in the middle of the view.
#include "ASGLWidget.h"
#include "BoxDragger.h"
#include "MeshPlane.h"
#include "LogRecord.h"
#include "OverlayRules.h"
#include "ViewRules.h"

#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/Program>
#include <osg/Shape>
#include <osg/ShapeDrawable>
#include <osgGA/TrackballManipulator>
#include <osgText/Text>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>

namespace nl {

namespace {

// Builds and keeps in step the axis arrows, view cube, centre ball and ground grid of the view.
// The cube, the ball camera and the grid are created on first use and kept in members; later calls
// show, hide, move or refill them. The ball depends on order: its camera must have a viewport
// before the circles are made, because their radius is taken from it, and updateCenterBallView
// then turns that camera to follow the main one. Sizes come from the main camera's viewport, so
// resizeOverlays has to run after the viewport changes. Scene edits partly take the recursive
// m_sceneLock, which lets a holder call other helpers that lock it again.
const char* colorAdjustVertexSource()
{
    static const char* const kSource = "varying vec3 Normal;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    Normal = gl_NormalMatrix * gl_Normal;\n"
                                       "    gl_Position = ftransform();\n"
                                       "}\n";
    return kSource;
}

// Shades by how far the eye-space normal turns to the viewer: at Normal.z = 1 the factor is 1, at
// 0 it is 0.75, and just above -0.5 it is about 0.44. From -0.5 down the line turns flat grey,
// which marks the far side of a circle.
const char* colorAdjustFragmentSource()
{
    static const char* const kSource = "uniform vec4 uColor;\n"
                                       "varying vec3 Normal;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    vec3 c = vec3(0.4, 0.4, 0.4);\n"
                                       "    if (Normal.z > -0.5) {\n"
                                       "        c = uColor.rgb * (1.0 - (Normal.z - 1.0) * (Normal.z - 1.0) / 4.0);\n"
                                       "    }\n"
                                       "    gl_FragColor = vec4(c, 1.0);\n"
                                       "}\n";
    return kSource;
}

// Look of one axis, shared by its arrow and its letter so that both get the same direction and
// colour.
struct AxisLook
{
    // Unit length is expected: callers multiply it by the arrow length without normalizing.
    osg::Vec3f direction;
    osg::Vec4f colour;
    const char* label;
};

const AxisLook kAxes[3] = {
    {{1, 0, 0}, {1.0f, 85.0f / 255.0f, 87.0f / 255.0f, 1.0f}, "X"},
    {{0, 1, 0}, {60.0f / 255.0f, 170.0f / 255.0f, 1.0f, 1.0f}, "Y"},
    {{0, 0, 1}, {32.0f / 255.0f, 210.0f / 255.0f, 120.0f / 255.0f, 1.0f}, "Z"},
};

} // namespace

// --- view cube

void ASGLWidget::setBoxDraggerVisible(bool visible)
{
    // Created on the first call even when visible is false; later calls change the visibility
    // alone.
    if (m_boxDragger == nullptr) {
        osg::ref_ptr<osgGA::TrackballManipulator> trackball =
            dynamic_cast<osgGA::TrackballManipulator*>(m_viewer->getCameraManipulator());
        osg::ref_ptr<BoxDragger> cube = new BoxDragger(trackball, this);
        // Just cubeSide is used here, so the sizes are passed as zero and the pixel ratio is the
        // one real input. resizeOverlays makes the same call, which keeps the cube the same size
        // after a resize.
        const view::ViewportLayout l = view::viewportLayout(0, 0, 0, 0, devicePixelRatioF());
        const osg::Viewport* vp = m_viewer->getCamera()->getViewport();
        const double w = vp != nullptr ? vp->width() : 0.0;
        const double h = vp != nullptr ? vp->height() : 0.0;
        // The origin is the viewport's size less the cube's side: with a 1920 x 1080 viewport and
        // a side of 120 the cube starts at (1800, 960), counted from the bottom left.
        cube->setViewport(w - l.cubeSide, h - l.cubeSide, l.cubeSide, l.cubeSide, 40.0f);
        cube->setupCamera(m_viewer);
        // The viewer's handler list keeps the cube; without a context it
        // was not added there and lives on this pointer's reference.
        m_boxDragger = cube.release();
        // release() gives up the local reference without deleting the cube, so a count of zero
        // means nobody else holds it and this reference must be taken by hand.
        if (m_boxDragger->referenceCount() == 0) {
            m_boxDragger->ref();
        }
    }
    m_boxDragger->setVisible(visible);
}

// Adds a shaft line and a cone head to the given geode. The same geode comes back both in out and
// as the result, so a null geode gives null and the new drawables are freed on return.
osg::ref_ptr<osg::Geode> ASGLWidget::addArrow(osg::ref_ptr<osg::Geode>& out, osg::ref_ptr<osg::Geode> geode,
                                               const osg::Vec3f& origin, const osg::Vec3f& direction, float length,
                                               int lineWidth, float coneRadius, const osg::Vec4f& colour)
{
    osg::ref_ptr<osg::Geometry> line = new osg::Geometry;
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    line->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(static_cast<float>(lineWidth)),
                                                      osg::StateAttribute::ON);
    // The direction is scaled as given: origin (0, 0, 0), length 100 and direction (0, 1, 0) put
    // the tip at (0, 100, 0).
    const osg::Vec3f tip(origin.x() + length * direction.x(), origin.y() + length * direction.y(),
                         origin.z() + length * direction.z());
    auto* vertices = new osg::Vec3Array;
    vertices->push_back(origin);
    vertices->push_back(tip);
    line->setVertexArray(vertices);
    auto* colours = new osg::Vec4Array;
    colours->push_back(colour);
    line->setColorArray(colours, osg::Array::BIND_OVERALL);
    auto* normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0, 1, 0));
    line->setNormalArray(normals, osg::Array::BIND_OVERALL);
    line->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, 0, 2));
    // OSG places a cone by a centre a quarter of its height above the base. With a height of two
    // radii, the base lies half a radius before tip and the point one and a half radii beyond it.
    auto* cone = new osg::Cone(tip, coneRadius, 2.0f * coneRadius);
    osg::Quat rotation;
    // An unrotated OSG cone points along +Z, so this turn lines it up with the shaft.
    rotation.makeRotate(osg::Vec3d(0, 0, 1), osg::Vec3d(direction));
    cone->setRotation(rotation);
    osg::ref_ptr<osg::ShapeDrawable> coneDrawable = new osg::ShapeDrawable(cone);
    coneDrawable->setColor(colour);
    if (geode.valid()) {
        geode->addDrawable(line.get());
        geode->addDrawable(coneDrawable.get());
    }
    // The transparent bin is drawn after the opaque one, so a see-through cone blends over what is
    // already there.
    if (colour.a() < 1.0f) {
        osg::StateSet* ss = coneDrawable->getOrCreateStateSet();
        ss->setMode(GL_BLEND, osg::StateAttribute::ON);
        ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    }
    out = geode;
    return out;
}

// Builds the three arrows through addArrow, then puts a letter past each. The line width is cut to
// a whole number on the way, so 2.5 draws as 2.
osg::ref_ptr<osg::Geode> ASGLWidget::createAxisGeode(const osg::Vec3f& origin, float length, float lineWidth,
                                                      float coneRadius)
{
    osg::ref_ptr<osg::Geode> geode = createModelGeode();
    osg::ref_ptr<osg::Geode> out;
    for (const AxisLook& axis : kAxes) {
        addArrow(out, geode, origin, axis.direction, length, static_cast<int>(lineWidth), coneRadius, axis.colour);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
        for (const AxisLook& axis : kAxes) {
            osg::ref_ptr<osgText::Text> text = new osgText::Text;
            text->setFont(m_textFont.get());
            text->setDrawMode(osgText::Text::TEXT);
            // Keeps the letters facing the viewer however the axes are turned.
            text->setAxisAlignment(osgText::Text::SCREEN);
            text->setCharacterSize(28.0f);
            // The letter stands a fifth of the length past the shaft's end: for length 100 it is
            // 120 from the origin, while the cone's point is at 100 plus 1.5 cone radii.
            text->setPosition(origin + axis.direction * (1.2f * length));
            text->setColor(axis.colour);
            text->setText(axis.label);
            geode->addDrawable(text.get());
        }
    }
    // PROTECTED keeps a parent's override from lighting the axes again, and OVERRIDE carries the
    // setting down to the drawables, so the axis colours show unshaded.
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE |
                                                           osg::StateAttribute::PROTECTED);
    return geode;
}

// --- centre ball

osg::Camera* ASGLWidget::centerBallCamera()
{
    // The camera is built once and then reused; hiding the ball leaves it in the scene with a zero
    // node mask.
    if (m_centerBallCamera.valid()) {
        return m_centerBallCamera.get();
    }
    m_centerBallCamera = new osg::Camera;
    m_centerBallCamera->setName("CenterBallCamera");
    // The main camera's matrices are not inherited, so zoom and pan leave the ball alone and its
    // rotation has to be copied by updateCenterBallView.
    m_centerBallCamera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    // May do nothing while the main camera has no viewport; setCenterBallVisible therefore calls
    // it again before it makes the circles.
    updateCenterBallViewport();
    m_centerBallCamera->setViewMatrix(osg::Matrixd::identity());
    m_centerBallCamera->setAllowEventFocus(false);
    m_centerBallCamera->setCullingActive(false);
    m_centerBallCamera->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    // The ball shares the models' depth buffer; its depths go to the front
    // of it, so the models never hide it while its near side still covers
    // its far side.
    m_centerBallCamera->getOrCreateStateSet()->setAttributeAndModes(new osg::Depth(osg::Depth::LESS, 0.0, 0.001),
                                                                    osg::StateAttribute::ON);
    m_centerBallCamera->setRenderOrder(osg::Camera::NESTED_RENDER, 0);
    m_centerBallCamera->setClearMask(GL_DEPTH_BUFFER_BIT);
    m_root->addChild(m_centerBallCamera.get());
    return m_centerBallCamera.get();
}

osg::Geode* ASGLWidget::centerBallGeode() const { return m_centerBallGeode.get(); }

// Centres the ball's square viewport and sets a matching orthographic projection. Returns false,
// changing nothing, while the ball camera or the main viewport does not exist.
bool ASGLWidget::updateCenterBallViewport()
{
    const osg::Viewport* vp = m_viewer->getCamera()->getViewport();
    if (!m_centerBallCamera.valid() || vp == nullptr) {
        return false;
    }
    const view::CentreBallLayout l = view::centreBallLayout(vp->width(), vp->height());
    // The camera looks from one viewport side away at circles of 0.6 sides:
    // the depth range holds the whole ball.
    const double depth = 2.0 * std::max(l.side, 1);
    // Automatic near and far planes would replace the depth range set below. For a side of 200 the
    // eye is 200 from the centre and the radius is 120, so the ball spans depths 80 to 320 within
    // 0 to 400.
    m_centerBallCamera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    m_centerBallCamera->setProjectionMatrixAsOrtho(-l.halfSpan, l.halfSpan, -l.halfSpan, l.halfSpan, 0.0, depth);
    m_centerBallCamera->setViewport(l.x, l.y, l.side, l.side);
    return true;
}

// Copies the main camera's viewing direction and up vector, but not its position or distance.
// Having no ball camera counts as success since there is nothing to turn; a ball camera without a
// viewport gives false.
bool ASGLWidget::updateCenterBallView()
{
    if (!m_centerBallCamera.valid()) {
        return true;
    }
    const osg::Viewport* vp = m_centerBallCamera->getViewport();
    if (vp == nullptr) {
        return false;
    }
    osg::Vec3d eye, centre, up;
    m_viewer->getCamera()->getViewMatrixAsLookAt(eye, centre, up, 1.0);
    // Points from the looked-at point back to the eye; normalized, it keeps the direction and
    // drops the distance.
    osg::Vec3d d = eye - centre;
    d.normalize();
    const double w = static_cast<int>(vp->width());
    // The circles are centred on the origin, so the camera looks there from one viewport width
    // away, the distance the depth range is laid out for.
    m_centerBallCamera->setViewMatrixAsLookAt(d * w, osg::Vec3d(), up);
    return true;
}

// Draws a circle in the plane across axis as a closed line, with two perpendicular unit vectors u
// and v spanning that plane. As in addArrow, the geode passed in is also the result and may be
// null.
osg::ref_ptr<osg::Geode> ASGLWidget::addCircle(osg::ref_ptr<osg::Geode>& out, osg::ref_ptr<osg::Geode> geode,
                                                const osg::Vec3f& centre, float radius, const osg::Vec3f& axis,
                                                const osg::Vec4f& colour)
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    // The cross product is zero when axis lies along X, so Y is used instead: axis (1, 0, 0) gives
    // u = (0, 0, 1) and v = (0, -1, 0).
    osg::Vec3f u = axis ^ osg::Vec3f(1, 0, 0);
    if (u.length() == 0.0f) {
        u = axis ^ osg::Vec3f(0, 1, 0);
    }
    u.normalize();
    osg::Vec3f v = axis ^ u;
    v.normalize();
    double angle = 0.0;
    // Steps of 0.02 radians up to 6.28 give about 314 points; the line loop closes the small gap
    // left before the full turn.
    do {
        const osg::Vec3f p = centre + u * (radius * static_cast<float>(std::cos(angle))) +
                             v * (radius * static_cast<float>(std::sin(angle)));
        vertices->push_back(p);
        // The normal points outward from the centre, which lets the fragment shader tell the near
        // half of the circle from the far half.
        osg::Vec3f n = p - centre;
        n.normalize();
        normals->push_back(n);
        colours->push_back(colour);
        angle += 0.02;
    } while (angle < 6.28);
    osg::ref_ptr<osg::Geometry> circle = new osg::Geometry;
    circle->setVertexArray(vertices.get());
    circle->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    circle->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    circle->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, static_cast<int>(vertices->size())));
    osg::StateSet* ss = circle->getOrCreateStateSet();
    // The shader takes its colour from this uniform and not from the vertex colours, so a new
    // colour has to be set here to be seen.
    ss->addUniform(new osg::Uniform("uColor", colour));
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName("color_adjust");
    program->addShader(new osg::Shader(osg::Shader::VERTEX, colorAdjustVertexSource()));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, colorAdjustFragmentSource()));
    // PROTECTED stops a program set with override higher in the scene from replacing the circle's
    // own shading.
    ss->setAttributeAndModes(program.get(), osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setAttributeAndModes(new osg::LineWidth(2.0f), osg::StateAttribute::ON);
    if (geode.valid()) {
        geode->addDrawable(circle.get());
    }
    out = geode;
    return out;
}

void ASGLWidget::addCenterBallCircles(osg::ref_ptr<osg::Geode> geode)
{
    const osg::Viewport* vp = m_centerBallCamera->getViewport();
    const float r =
        0.6f * static_cast<float>(std::min(static_cast<int>(vp->width()), static_cast<int>(vp->height())));
    osg::ref_ptr<osg::Geode> out;
    addCircle(out, geode, osg::Vec3f(), r, osg::Vec3f(1, 0, 0), osg::Vec4f(1, 0, 0, 1));
    addCircle(out, geode, osg::Vec3f(), r, osg::Vec3f(0, 1, 0), osg::Vec4f(0, 1, 0, 1));
    addCircle(out, geode, osg::Vec3f(), r, osg::Vec3f(0, 0, 1), osg::Vec4f(0, 0, 1, 1));
}

// Hiding masks the camera and keeps its content. Showing drops the old geode and builds a new one,
// so the circles fit the viewport of that moment.
void ASGLWidget::setCenterBallVisible(bool visible)
{
    m_centerBallVisible = visible;
    if (!visible) {
        if (m_centerBallCamera.valid()) {
            m_centerBallCamera->setNodeMask(0);
        }
        update();
        return;
    }
    osg::Camera* camera = centerBallCamera();
    if (camera == nullptr) {
        return;
    }
    camera->setNodeMask(1);
    if (m_centerBallGeode.valid()) {
        removeNode(m_centerBallGeode);
        m_centerBallGeode = nullptr;
    }
    // Must come before the circles are made, since their radius is read from this viewport.
    updateCenterBallViewport();
    // Without a viewport there is no size to draw for; the ball is marked visible but has no geode
    // until a later call.
    if (camera->getViewport() == nullptr) {
        return;
    }
    osg::ref_ptr<osg::Geode> geode = createModelGeode();
    geode->setName("CenterBall");
    addCenterBallCircles(geode);
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    camera->addChild(geode.get());
    m_centerBallGeode = geode;
}

// --- ground grid

void ASGLWidget::setGridVisible(bool visible, osg::ref_ptr<osg::Geode> anchor)
{
    if (m_meshPlane == nullptr) {
        // The viewer's handler list keeps the plane.
        osg::ref_ptr<MeshPlane> plane = new MeshPlane(m_viewer);
        m_meshPlane = plane.get();
    }
    // The old grid goes in both cases, so a second call with visible set replaces the grid rather
    // than adding another.
    if (m_meshPlane->geode() != nullptr) {
        m_root->removeChild(m_meshPlane->geode());
        m_meshPlane->dropGeode();
    }
    if (visible) {
        osg::ref_ptr<osg::Geode> geode = m_meshPlane->createGeode();
        // Scale and offset are set before the grid joins the root, so it appears in its final
        // place and is not under the root while the scene box is measured.
        adjustMeshPlane(anchor);
        m_root->addChild(geode.get());
    }
}

// Lays the grid under the anchor's box, or under the whole scene's box when the anchor is null,
// and scales it by the larger of the X and Y extents.
void ASGLWidget::adjustMeshPlane(osg::ref_ptr<osg::Geode> anchor)
{
    if (m_meshPlane == nullptr) {
        return;
    }
    osg::BoundingBox box;
    osg::Vec3f centre;
    float zMax = 0.0f;
    float zMin = 0.0f;
    double size = 0.0;
    if (!anchor.valid()) {
        box = sceneBoundingBox();
        NL_INFO << "[mesh plane] anchor scene node";
        centre = box.center();
        zMax = box.zMax();
        zMin = box.zMin();
        size = std::max(std::fabs(box.xMax() - box.xMin()), std::fabs(box.yMax() - box.yMin()));
    } else {
        box = anchor->getBoundingBox();
        NL_INFO << "[mesh plane] anchor anchor node";
        // The geode's box in world terms through the model group's current
        // matrix (the container may have changed it).
        osg::BoundingBox world;
        // An empty box has inverted limits whose corners would make a false world box. All eight
        // corners are transformed because a rotation can make any of them the outermost.
        if (box.valid()) {
            for (unsigned i = 0; i < 8; ++i) {
                world.expandBy(box.corner(i) * m_modelGroup->getMatrix());
            }
        }
        centre = world.center();
        zMax = world.zMax();
        zMin = world.zMin();
        size = std::max(std::fabs(box.xMax() - box.xMin()), std::fabs(box.yMax() - box.yMin()));
    }
    const bool valid = box.valid();
    NL_INFO << "[mesh plane] adjust mesh plane, boundingBox center: [" << centre.x() << ", " << centre.y() << ", "
            << centre.z() << "], zMax: " << zMax << ", zMin: " << zMin << ", zOffset: " << (zMax - zMin)
            << ", isValid: " << (valid ? "true" : "false");
    // With nothing to measure, the grid keeps its earlier scale and offset.
    if (!valid) {
        return;
    }
    m_meshPlane->setScale(view::gridScale(size));
    // Half the height below the centre is the bottom of the box: zMin 10 and zMax 30 give a centre
    // of 20 and an offset of 10.
    m_meshPlane->setOffset(osg::Vec3f(centre.x(), centre.y(), centre.z() - (zMax - zMin) / 2.0f));
    update();
}

// After a resize: the cube in the top-right corner, the ball in the middle.
void ASGLWidget::resizeOverlays(double devicePixelRatio)
{
    const osg::Viewport* vp = m_viewer->getCamera()->getViewport();
    if (vp == nullptr) {
        return;
    }
    if (m_boxDragger != nullptr) {
        const int m = view::viewportLayout(0, 0, 0, 0, devicePixelRatio).cubeSide;
        m_boxDragger->resize(static_cast<int>(vp->width()) - m, static_cast<int>(vp->height()) - m, m, m);
    }
    // A hidden ball is skipped, because setCenterBallVisible rebuilds it at the current size when
    // it is shown again.
    if (m_centerBallCamera.valid() && m_centerBallVisible && m_centerBallGeode.valid()) {
        updateCenterBallViewport();
        std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
        // The geode stays attached and just its circles are swapped, so m_centerBallGeode and the
        // camera's child remain the same object.
        m_centerBallGeode->removeDrawables(0, m_centerBallGeode->getNumDrawables());
        addCenterBallCircles(m_centerBallGeode);
    }
}

} // namespace nl
