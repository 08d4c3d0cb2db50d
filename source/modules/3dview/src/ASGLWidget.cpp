#include "ASGLWidget.h"

#include "ASGLManipulator.h"
#include "BoxDragger.h"
#include "MeshPlane.h"
#include "EventFilter.h"
#include "FillWorker.h"
#include "ModelArrays.h"
#include "SelectorHolder.h"
#include "ViewFont.h"
#include "ViewRules.h"

#include "LogRecord.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <osg/BlendFunc>
#include <osg/CullFace>
#include <osg/Depth>
#include <osg/GLExtensions>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Multisample>
#include <osg/Point>
#include <osg/PointSprite>
#include <osg/Program>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osgGA/EventQueue>
#include <osgText/Font>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace nl {

namespace {
// Fewer points drawn say too little of what a point costs.
constexpr std::size_t kPointsToMeasure = 20000;
const int kClickParamTypeId = qRegisterMetaType<ASGLWidget::ClickSelectorParam>("ClickSelectorParam");

osg::ref_ptr<osg::Texture2D> createDiscSpriteTexture()
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(32, 32, 1, GL_RGBA, GL_UNSIGNED_BYTE, 1);
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const auto texel = view::discSpriteTexel(r, c);
            unsigned char* p = image->data(c, r);
            for (int k = 0; k < 4; ++k) {
                p[k] = texel[k];
            }
        }
    }
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
    return texture;
}
osg::ref_ptr<osg::Program> depthPassProgram()
{
    static const char* vertex = R"(#version 150 compatibility
uniform float pointSize;
uniform vec3 normalOfPlane;
uniform vec3 pOnPlane;
out float vClip;
void main()
{
    vClip = dot(gl_Vertex.xyz - pOnPlane, normalOfPlane);
    gl_PointSize = pointSize;
    gl_Position = ftransform();
}
)";
    static const char* fragment = R"(#version 150 compatibility
uniform bool isLineClipMode;
uniform bool roundPoints;
in float vClip;
void main()
{
    if (isLineClipMode && vClip < 0.0) {
        discard;
    }
    vec2 fromCentre = gl_PointCoord - vec2(0.5);
    if (roundPoints && dot(fromCentre, fromCentre) > 0.25) {
        discard;
    }
    gl_FragColor = vec4(1.0);
}
)";
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName("depth_pass");
    program->addShader(new osg::Shader(osg::Shader::VERTEX, vertex));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, fragment));
    return program;
}

} // namespace

// Before the main camera draws: the per-frame light update.
class FrameInitialDrawCallback : public osg::Camera::DrawCallback
{
public:
    explicit FrameInitialDrawCallback(ASGLWidget* view) : m_view(view) {}
    void operator()(osg::RenderInfo&) const override { m_view->updateLightScale(); }

private:
    ASGLWidget* m_view;
};

// After the main camera drew: a home on a node asked for after this frame.
class FrameFinalDrawCallback : public osg::Camera::DrawCallback
{
public:
    explicit FrameFinalDrawCallback(ASGLWidget* view) : m_view(view) {}
    void operator()(osg::RenderInfo&) const override { m_view->runPendingHome(); }

    osg::ref_ptr<osg::Node> node;

private:
    ASGLWidget* m_view;
};

ASGLWidget::ASGLWidget(QWidget* parent, bool smoothPoints, std::string resourceDir)
    : QOpenGLWidget(parent), m_resourceDir(std::move(resourceDir))
{
    m_fillWorker = std::make_unique<FillWorker>();
    (void)kClickParamTypeId;
    m_viewer = new osgViewer::Viewer;
    m_graphicsWindow = m_viewer->setUpViewerAsEmbeddedInWindow(x(), y(), width(), height());
    m_smoothPoints = smoothPoints;
    if (!m_graphicsWindow.valid()) {
        std::printf("AS ERROR [H %i] : \"failed to create graphics window\"\n", 163);
    }
    m_viewer->setKeyEventSetsDone(0);
    m_viewer->setQuitEventSetsDone(false);
    osg::Camera* camera = m_viewer->getCamera();
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->setComputeNearFarMode(osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES);
    camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    camera->setClearColor(m_backgroundColor);
    m_textFont = sharedViewFont();
    setUpScene();
    m_selectorHolder = std::make_shared<SelectorHolder>(this);
    setAttribute(Qt::WA_MouseTracking, true);
    m_material = new osg::Material;
    m_material->setDiffuse(osg::Material::BACK, osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    m_material->setDiffuse(osg::Material::FRONT, osg::Vec4(1.0f, 73.0f / 255.0f, 75.0f / 255.0f, 1.0f));
    m_material->setAmbient(osg::Material::FRONT, osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    m_material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    createPointSpriteGeode();
    m_discSpriteTexture = createDiscSpriteTexture();
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    // The picture covers the whole view: the window's repaints leave the
    // view's place alone. Otherwise a repaint of the window over the view
    // while the view itself is not repainted (its updates off, as while the
    // close asks about the project) paints the window's background over the
    // picture, and only that background reaches the screen.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_modelGroup->setMatrix(osg::Matrix::rotate(1.5707963267948966, osg::Vec3d(1.0, 0.0, 0.0)));
    m_viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    createShaderPrograms();
    m_markerGroup = new osg::Group;
    m_modelGroup->addChild(m_markerGroup.get());
    setUpMarks();
    m_initialDrawCallback = new FrameInitialDrawCallback(this);
    m_finalDrawCallback = new FrameFinalDrawCallback(this);
    camera->setInitialDrawCallback(m_initialDrawCallback);
    camera->setFinalDrawCallback(m_finalDrawCallback);

    m_lightSphereGeode = new osg::Geode;
    osg::StateSet* ss = m_lightSphereGeode->getOrCreateStateSet();
    ss->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, true), osg::StateAttribute::ON);
    setRenderBin(m_lightSphereGeode, 1000);
    ss->setAttribute(new osg::CullFace(osg::CullFace::BACK));
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::ON);
    m_root->addChild(m_lightSphereGeode.get());
    m_nodeList.emplace_back(m_lightSphereGeode.get());
    addLightSphereDrawable(osg::Vec3f(FLT_MAX, FLT_MAX, FLT_MAX));
}

ASGLWidget::~ASGLWidget()
{
    // A fill in flight holds this view; it ends before anything else goes.
    m_fillWorker->stop();
    // The selector undoes its changes while the view still stands; the
    // holder may outlive the view in other owners' hands and then no longer
    // reaches it.
    if (m_selectorHolder) {
        static_cast<SelectorHolder&>(*m_selectorHolder).releaseView();
    }
    delete m_eventFilter;
    m_eventFilter = nullptr;
    m_pointSpriteGeode = nullptr;
    m_discSpriteTexture = nullptr;
    m_arrayHandOvers.clear();
    m_markHandOvers.clear();
    m_pyramidHandOvers.clear();
    m_pointCloudProgram = nullptr;
    m_meshProgram = nullptr;
    m_textureMeshProgram = nullptr;
    m_material = nullptr;
    m_lightSphereGeode = nullptr;
    // The viewer's handler list keeps the cube; taking it out there ends it
    // and with it its camera.
    if (m_boxDragger != nullptr) {
        const auto& handlers = m_viewer->getEventHandlers();
        if (std::find(handlers.begin(), handlers.end(), m_boxDragger) != handlers.end()) {
            m_viewer->removeEventHandler(m_boxDragger);
        } else {
            m_boxDragger->unref();
        }
        m_boxDragger = nullptr;
    }
    // The plane keeps the viewer, the viewer's handler list the plane.
    if (m_meshPlane != nullptr) {
        m_viewer->removeEventHandler(m_meshPlane);
        m_meshPlane = nullptr;
    }
    // The viewer's GL objects belong to this widget's context.
    if (m_initialized && context() != nullptr) {
        makeCurrent();
        m_viewer = nullptr;
        doneCurrent();
    } else if (m_graphicsWindow.valid() && m_graphicsWindow->getState() != nullptr) {
        // A view never shown: closing its embedded window "makes current"
        // without a GL context, and the extension table then cached for its
        // context number (all zero) would be inherited by the next view that
        // gets the number. Forget it.
        const unsigned contextId = m_graphicsWindow->getState()->getContextID();
        m_viewer = nullptr;
        m_graphicsWindow = nullptr;
        osg::GLExtensions::Set(contextId, nullptr);
    }
}

void ASGLWidget::setUpScene()
{
    m_viewer->setRunFrameScheme(osgViewer::ViewerBase::ON_DEMAND);
    m_root = new osg::Group;
    m_root->setName("root_node");
    osg::StateSet* ss = m_root->getOrCreateStateSet();
    auto* multisample = new osg::Multisample;
    multisample->setHint(osg::Multisample::NICEST);
    ss->setAttributeAndModes(multisample, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    ss->setMode(GL_MULTISAMPLE, osg::StateAttribute::ON);
    m_modelGroup = new osg::MatrixTransform;
    m_root->addChild(m_modelGroup.get());
    m_viewer->setSceneData(m_root.get());
    m_viewer->getCamera()->setAllowEventFocus(true);
    m_viewer->setCameraManipulator(manipulator(), true);
    setEventFilterMode(true);
    hudCamera();
}

ASGLManipulator* ASGLWidget::manipulator()
{
    if (!m_manipulator.valid()) {
        m_manipulator = new ASGLManipulator(m_root.get());
        m_manipulator->setAutoComputeHomePosition(m_autoHome);
    }
    return m_manipulator.get();
}

EventFilter* ASGLWidget::setEventFilterMode(bool enabled)
{
    if (m_eventFilter == nullptr) {
        m_eventFilter = new EventFilter(static_cast<int>(devicePixelRatioF()), this);
    }
    m_eventFilter->setEnabled(enabled);
    return m_eventFilter;
}

void ASGLWidget::createPointSpriteGeode()
{
    m_pointSpriteGeode = addNode();
    osg::Geometry* geometry = modelGeometry(m_pointSpriteGeode.get());
    if (geometry == nullptr) {
        return;
    }
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    ss->setAttributeAndModes(m_material.get(), osg::StateAttribute::ON);
    ss->setAttribute(new osg::Point(24.0f));
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    ss->setRenderBinDetails(11, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                                GL_ONE_MINUS_SRC_ALPHA),
                             osg::StateAttribute::ON);
    ss->setTextureAttributeAndModes(0, new osg::PointSprite, osg::StateAttribute::ON);
    ss->setTextureAttributeAndModes(0, createDiscSpriteTexture().get(), osg::StateAttribute::ON);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
}

osg::Camera* ASGLWidget::hudCamera()
{
    if (m_hudCamera.valid()) {
        return m_hudCamera.get();
    }
    const double d = devicePixelRatioF();
    m_hudCamera = new osg::Camera;
    m_hudCamera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    m_hudCamera->setProjectionMatrixAsOrtho2D(0.0, width() * d, 0.0, height() * d);
    m_hudCamera->setViewMatrix(osg::Matrix::identity());
    m_hudCamera->dirtyBound();
    m_hudCamera->setClearMask(GL_DEPTH_BUFFER_BIT);
    m_hudCamera->setAllowEventFocus(false);
    m_hudCamera->setCullingActive(false);
    m_hudCamera->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    m_hudCamera->setName("HUDCamera");
    m_root->addChild(m_hudCamera.get());
    return m_hudCamera.get();
}

osgViewer::Viewer* ASGLWidget::viewer() const { return m_viewer.get(); }
osg::Group* ASGLWidget::rootNode() const { return m_root.get(); }
osg::MatrixTransform* ASGLWidget::modelGroup() const { return m_modelGroup.get(); }
osg::Geode* ASGLWidget::pointSpriteGeode() const { return m_pointSpriteGeode.get(); }
osg::Geode* ASGLWidget::lightSphereGeode() const { return m_lightSphereGeode.get(); }
osg::ref_ptr<osg::Texture2D> ASGLWidget::discSpriteTexture() const { return m_discSpriteTexture; }
osgText::Font* ASGLWidget::textFont() const { return m_textFont.get(); }
void ASGLWidget::requestDepthImage()
{
    m_depthPassWanted = true;
    update();
}
osg::Image* ASGLWidget::depthImage() const { return m_depthImage.get(); }

SelectionDepth ASGLWidget::currentDepth() const
{
    SelectionDepth depth;
    if (!m_depthDrawn || !m_depthImage.valid() || !m_viewer.valid()) {
        return depth;
    }
    const osg::Camera* camera = m_viewer->getCamera();
    const osg::Viewport* viewport = camera->getViewport();
    if (viewport == nullptr || camera->getViewMatrix() != m_depthViewMatrix ||
        m_depthImage->s() != static_cast<int>(viewport->width()) ||
        m_depthImage->t() != static_cast<int>(viewport->height())) {
        return depth;
    }
    depth.image = m_depthImage.get();
    depth.view = m_depthViewMatrix;
    depth.projection = m_depthProjectionMatrix;
    return depth;
}
osg::Camera* ASGLWidget::depthCamera() const { return m_depthCamera.get(); }
osg::Program* ASGLWidget::pointCloudProgram() const { return m_pointCloudProgram.get(); }
osg::Program* ASGLWidget::meshProgram() const { return m_meshProgram.get(); }
osg::Program* ASGLWidget::textureMeshProgram() const { return m_textureMeshProgram.get(); }

bool ASGLWidget::requestUpdate()
{
    if (!m_updateEnabled || !m_viewer.valid()) {
        return false;
    }
    if (m_updateQueued.exchange(true)) {
        return true;  // the one on its way paints this request too
    }
    return QMetaObject::invokeMethod(
        this,
        [this] {
            m_updateQueued.store(false);
            update();
        },
        Qt::QueuedConnection);
}

void ASGLWidget::onPointPicked(SelectorType type, int, void*)
{
    if (type == kSelectorPaintPoint) {
        emit signalAlignPointPicked();
    }
}

osg::Group* ASGLWidget::selectionModelGroup() const { return m_modelGroup.get(); }

void ASGLWidget::setManipulatorToolMode(bool on)
{
    if (on) {
        manipulator()->enterToolMode();
    } else {
        manipulator()->leaveToolMode();
    }
}

void ASGLWidget::notifyPointPicked(SelectorType type, int index, const DIZ::Vector3&)
{
    onPointPicked(type, index, nullptr);
}

void ASGLWidget::notifyClicked(osg::Node* node) { onClickSelectorClicked(node); }

void ASGLWidget::notifyDoubleClicked(osg::Node* node) { onClickSelectorDbClicked(node); }

void ASGLWidget::notifyClickHover(bool entered, osg::Node* node) { onClickSelectorHover(entered, node); }

void ASGLWidget::onSelectionChanged(SelectorType type, unsigned value)
{
    if (type == kSelectorPaintPoint) {
        emit signalAlignPointsChanged();
    } else if (type == kSelectorPlaneClip || type == kSelectorShape) {
        emit signalModelSelectedChanged(value);
    }
}

void ASGLWidget::initializeGL()
{
    m_initialized = true;
    QOpenGLWidget::initializeGL();
}

void ASGLWidget::applyViewportSize(int w, int h, double dpr)
{
    if (!m_viewer.valid() || m_viewer->getCamera() == nullptr) {
        return;
    }
    const view::ViewportLayout l = view::viewportLayout(x(), y(), w, h, dpr);
    if (m_graphicsWindow.valid()) {
        m_graphicsWindow->getEventQueue()->windowResize(l.x, l.y, l.width, l.height,
                                                        m_graphicsWindow->getEventQueue()->getTime());
        m_graphicsWindow->resized(l.x, l.y, l.width, l.height);
    }
    m_viewer->getCamera()->setViewport(0, 0, l.width, l.height);
    setProjectionMode(m_orthographic);
    if (m_hudCamera.valid()) {
        m_hudCamera->setViewport(0, 0, l.width, l.height);
        m_hudCamera->setProjectionMatrixAsOrtho2D(0.0, l.width, 0.0, l.height);
    }
    resizeOverlays(dpr);
}

bool ASGLWidget::event(QEvent* event)
{
    // The picture does not change with the window's activation or the
    // keyboard focus: a modal dialog opening or closing over the window (a
    // crop's progress) must not draw the whole scene again on the GUI
    // thread, as a widget repaints by default when its palette differs
    // between active and inactive or when it gains or loses the focus.
    // Child widgets still hear of the activation.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && widget->isVisible() && !widget->isWindow()) {
                QCoreApplication::sendEvent(widget, event);
            }
        }
        return true;
    }
    return QOpenGLWidget::event(event);
}

void ASGLWidget::focusInEvent(QFocusEvent* event) { event->accept(); }

void ASGLWidget::focusOutEvent(QFocusEvent* event) { event->accept(); }

void ASGLWidget::resizeGL(int w, int h)
{
    if (!m_viewer.valid() || m_viewer->getCamera() == nullptr) {
        return;
    }
    const double d = devicePixelRatioF();
    NL_INFO << "Widgets3D resizeGL scale:" << d;
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    applyViewportSize(w, h, d);
}

void ASGLWidget::paintGL()
{
    if (!m_initialized) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    // The depth pass draws every model again: only in the paint asked for.
    if (m_depthPassWanted && !m_depthCamera.valid()) {
        createDepthCamera();
    }
    if (m_depthCamera.valid()) {
        m_depthCamera->setNodeMask(m_depthPassWanted ? ~0u : 0u);
    }
    const bool depthPass = m_depthPassWanted;
    m_depthPassWanted = false;
    if (m_defaultFboPending && m_graphicsWindow.valid()) {
        m_graphicsWindow->setDefaultFboId(defaultFramebufferObject());
        m_defaultFboPending = false;
    }
    updateCenterBallView();
    // The cost of drawing a point, for the live clouds' stride: measured up
    // to the end of the frame, in paints that draw live clouds (the only
    // ones the cost is for: waiting for the end of the frame in others would
    // only hold this thread), enough points to tell, and each once (no depth
    // pass).
    std::size_t points = 0;
    std::size_t livePoints = 0;
    countDrawnPoints(points, livePoints);
    const bool measure = !depthPass && livePoints > 0 && points >= kPointsToMeasure &&
                         QOpenGLContext::currentContext() != nullptr;
    const auto start = std::chrono::steady_clock::now();
    drawFrame();
    if (depthPass && m_depthCamera.valid()) {
        m_depthDrawn = true;
        m_depthViewMatrix = m_depthCamera->getViewMatrix();
        m_depthProjectionMatrix = m_depthCamera->getProjectionMatrix();
    }
    if (measure) {
        QOpenGLContext::currentContext()->functions()->glFinish();
        notePaintCost(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                      points, livePoints);
    }
}

// One frame of the viewer. The unseen draws of prepareDepthTest are in the
// scene for its drawing only: the event and update traversals before it
// (picks, drags, intersections) never meet them. The viewer's first frame
// is its own whole (it initialises the viewer).
void ASGLWidget::drawFrame()
{
    if (!m_viewerStarted || m_depthTestsToPrepare.empty() || m_viewer->done()) {
        m_viewer->frame(USE_REFERENCE_TIME);
        m_viewerStarted = true;
        return;
    }
    m_viewer->advance(USE_REFERENCE_TIME);
    m_viewer->eventTraversal();
    m_viewer->updateTraversal();
    const auto unseen = attachStatePreparations();
    m_viewer->renderingTraversals();
    for (const auto& drawn : unseen) {
        drawn.first->removeChild(drawn.second.get());
    }
}

void ASGLWidget::createDepthCamera()
{
    osg::Camera* main = m_viewer->getCamera();
    const osg::Viewport* vp = main->getViewport();
    osg::GraphicsContext* gc = main->getGraphicsContext();
    if (gc == nullptr || vp == nullptr) {
        return;
    }
    const int w = static_cast<int>(vp->width());
    const int h = static_cast<int>(vp->height());
    m_depthCamera = new osg::Camera;
    m_depthCamera->setName("depthRTTCam");
    m_depthCamera->setRenderOrder(osg::Camera::PRE_RENDER, 0);
    m_depthCamera->setGraphicsContext(gc);
    m_depthCamera->setViewport(0, 0, w, h);
    // The depth pass needs only depth: one small program for every model,
    // with the models' point size and clipping plane, and no colour work
    // or geometry stage.
    // Round points only where a point cloud's own state says so.
    osg::StateSet* depthState = m_depthCamera->getOrCreateStateSet();
    depthState->setAttributeAndModes(depthPassProgram().get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    depthState->addUniform(new osg::Uniform("roundPoints", false));
    m_viewer->addSlave(m_depthCamera.get(), true);
    m_depthImage = new osg::Image;
    m_depthImage->allocateImage(std::max(w, 1), std::max(h, 1), 1, GL_DEPTH_COMPONENT, GL_FLOAT, 1);
    m_depthCamera->attach(osg::Camera::DEPTH_BUFFER, m_depthImage.get(), 0, 0);
    // When the window is resized, the graphics context scales the viewports
    // of its cameras and reallocates the images attached to them, so the
    // depth image keeps the size of the main viewport.
}

void ASGLWidget::runPendingHome()
{
    if (!m_homePending || m_finalDrawCallback == nullptr) {
        return;
    }
    osg::ref_ptr<osg::Node> node = m_finalDrawCallback->node;
    homeCamByGeodeNow(node);
    m_homePending = false;
}

void ASGLWidget::homeCamByGeode(osg::ref_ptr<osg::Node> node, bool afterNextFrame)
{
    if (afterNextFrame) {
        m_finalDrawCallback->node = node;
        m_homePending = true;
        return;
    }
    homeCamByGeodeNow(node);
}

void ASGLWidget::setHomeFitFactor(float factor)
{
    // Zero or less would put the camera at an infinite or negative distance.
    if (!(factor > 0.0f) || !std::isfinite(factor)) {
        NL_WARN << "ASGLWidget::setHomeFitFactor refused " << factor;
        return;
    }
    m_homeDistanceFactor = factor;
}

void ASGLWidget::setBackgroundColor(const osg::Vec4f& colour)
{
    m_backgroundColor = colour;
    if (m_viewer.valid()) {
        m_viewer->getCamera()->setClearColor(colour);
    }
}

osg::Geometry* ASGLWidget::modelGeometry(osg::Node* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (auto* geometry = node->asGeometry()) {
        return geometry;
    }
    osg::Geode* geode = node->asGeode();
    if (geode == nullptr || geode->getNumDrawables() == 0) {
        return nullptr;
    }
    return geode->getDrawable(0)->asGeometry();
}

} // namespace nl
