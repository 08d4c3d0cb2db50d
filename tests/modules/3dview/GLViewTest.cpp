// Drawing through Mesa under Xvfb: a 320 x 240 view with a coloured cloud,
// a lit mesh and a textured mesh, probed at projected model points; the
// programs' link logs; the depth image.
#include "ViewFixtures.h"

#include "ASGLManipulator.h"
#include "BoxDragger.h"
#include "OverlayRules.h"
#include "SelectionShapes.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/GLExtensions>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/Program>
#include <osg/State>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Viewer>

#include <cmath>
#include <functional>
#include <mutex>

namespace {

using namespace viewtest;

// OpenSceneGraph's warnings while a test draws (compile and link logs).
class NotifyLog : public osg::NotifyHandler
{
public:
    void notify(osg::NotifySeverity severity, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (severity <= osg::WARN) {
            m_text += message;
        }
    }
    std::string text()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_text;
    }
    // Compile or link failures of a program; the geometry-shader4 program
    // parameters Mesa does not know are only a GL error notice.
    bool failed()
    {
        const std::string t = text();
        return t.find("FAILED") != std::string::npos || t.find("error:") != std::string::npos;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

struct ShownView
{
    osg::ref_ptr<NotifyLog> log = new NotifyLog;
    std::unique_ptr<nl::ASGLWidget> view;

    explicit ShownView(const std::string& resourceDir = programDir(), QSize size = QSize(320, 240),
                       bool smoothPoints = false)
    {
        osg::setNotifyLevel(osg::WARN);
        osg::setNotifyHandler(log.get());
        view = std::make_unique<nl::ASGLWidget>(nullptr, smoothPoints, resourceDir);
        showView(*view, size);
    }
    ~ShownView()
    {
        view.reset();
        osg::setNotifyHandler(new osg::StandardNotifyHandler);
    }

    QImage draw() { return view->grabFramebuffer(); }

    // Pixel (x from the left, y from the top) where a model point is drawn.
    QPoint pixelOf(const osg::Vec3d& model, const osg::Node* under = nullptr)
    {
        osg::Matrixd local = view->modelGroup()->getMatrix();
        if (under != nullptr && under->getNumParents() > 0 && under->getParent(0) != view->modelGroup()) {
            local = osg::Matrixd(dynamic_cast<const osg::MatrixTransform*>(under->getParent(0))->getMatrix()) * local;
        }
        osg::Camera* c = view->viewer()->getCamera();
        const osg::Vec3d w = model * local * c->getViewMatrix() * c->getProjectionMatrix() *
                             c->getViewport()->computeWindowMatrix();
        return {static_cast<int>(w.x()), static_cast<int>(c->getViewport()->height()) - 1 - static_cast<int>(w.y())};
    }
};

bool near(QColor c, int r, int g, int b, int tolerance = 40)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

std::string describe(QColor c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

TEST(GLView, RendererIsMesaLlvmpipe)
{
    ShownView v;
    v.draw();
    v.view->makeCurrent();
    const auto* renderer =
        reinterpret_cast<const char*>(QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
    v.view->doneCurrent();
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos)
        << "these tests expect Mesa's software renderer (run under xvfb-run); got " << renderer;
}

// A half cylinder around the model's y axis, bulging towards the camera:
// its normals turn from -70 to +70 degrees across x.
std::shared_ptr<DIZ::TriMesh> makeBentStrip(int columns)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->SetHasVertexNormal(true);
    for (int i = 0; i <= columns; ++i) {
        const double a = osg::DegreesToRadians(-70.0 + 140.0 * i / columns);
        for (double y : {-1.0, 0.0, 1.0}) {
            mesh->InsertVertex({std::sin(a), y, std::cos(a)}, {std::sin(a), 0, std::cos(a)});
        }
    }
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < 2; ++j) {
            const int a = 3 * i + j, b = 3 * (i + 1) + j;
            mesh->InsertTriangle(a, b, b + 1);
            mesh->InsertTriangle(a, b + 1, a + 1);
        }
    }
    return mesh;
}

struct Scene
{
    osg::ref_ptr<osg::Geode> cloud, mesh, textured;
    osg::ref_ptr<osg::Geode> selectedMesh;
};

// Cloud at model x -3.5, lit strip around x 0, textured quad at x 3.
Scene fillScene(ShownView& v, const std::string& textureFile)
{
    Scene s;
    s.cloud = v.view->addNode();
    auto cloud = makeCloud({{{-3.5, 0.6, 0}, {-3.5, -0.6, 0}}, true, {DIZ::Color4(255, 0, 0), DIZ::Color4(0, 255, 0)}});
    v.view->updatePointCloudGeode(s.cloud, cloud, true, true, nullptr);
    v.view->setPointSize(s.cloud, 5.0f);

    s.mesh = v.view->addNode();
    v.view->updateTriMeshGeode(s.mesh, makeBentStrip(14), nullptr, GL_FILL, false, nullptr);

    s.textured = v.view->addNode();
    auto quad = std::make_shared<DIZ::TriMesh>();
    quad->SetHasVertexNormal(true);
    quad->SetHasVertexTexCoord(true);
    quad->InsertVertex({2.2, -0.8, 0}, {0, 0, 1}, {}, {0, 0, 0});
    quad->InsertVertex({3.8, -0.8, 0}, {0, 0, 1}, {}, {1, 0, 0});
    quad->InsertVertex({3.8, 0.8, 0}, {0, 0, 1}, {}, {1, 1, 0});
    quad->InsertVertex({2.2, 0.8, 0}, {0, 0, 1}, {}, {0, 1, 0});
    quad->InsertTriangle(0, 1, 2);
    quad->InsertTriangle(0, 2, 3);
    v.view->updateTriMeshGeode(s.textured, quad, nl::ASGLWidget::loadTextureImage(textureFile), GL_FILL, true,
                               nullptr);
    v.view->home();
    return s;
}

// 64 x 64 picture: red top half, blue bottom half.
std::string writeTexture(const nltest::TempDir& dir)
{
    QImage picture(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            picture.setPixelColor(x, y, y < 32 ? QColor(255, 0, 0) : QColor(0, 0, 255));
        }
    }
    const std::string file = dir.fileStd("texture.png");
    picture.save(QString::fromStdString(file));
    return file;
}

TEST(GLView, DrawsCloudLitMeshAndTexturedMesh)
{
    nltest::TempDir dir;
    ShownView v;
    Scene s = fillScene(v, writeTexture(dir));
    // Mark vertex 22 of the strip (column 7, y 0: the middle) selected, as
    // the model colour does for a selection.
    osg::Geometry* strip = s.mesh->getDrawable(0)->asGeometry();
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array(strip->getVertexArray()->getNumElements());
    std::fill(colours->begin(), colours->end(), osg::Vec4(1, 1, 1, 1));
    (*colours)[22] = osg::Vec4(1, 0, 0, -1);
    strip->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);

    const QImage image = v.draw();
    ASSERT_EQ(image.size(), QSize(320, 240));
    EXPECT_FALSE(v.log->failed()) << v.log->text();

    const QColor background = image.pixelColor(2, 2);
    EXPECT_TRUE(near(background, 53, 53, 53, 2)) << describe(background);

    const QColor red = image.pixelColor(v.pixelOf({-3.5, 0.6, 0}));
    const QColor green = image.pixelColor(v.pixelOf({-3.5, -0.6, 0}));
    EXPECT_TRUE(near(red, 255, 0, 0)) << describe(red);
    EXPECT_TRUE(near(green, 0, 255, 0)) << describe(green);

    // Shading: the side turned to the light differs from the other side,
    // both in the model colour's hue (blue dominates).
    const double left = osg::DegreesToRadians(-60.0), right = osg::DegreesToRadians(60.0);
    const QColor a = image.pixelColor(v.pixelOf({std::sin(left), 0.5, std::cos(left)}));
    const QColor b = image.pixelColor(v.pixelOf({std::sin(right), 0.5, std::cos(right)}));
    EXPECT_GT(std::abs(a.value() - b.value()), 20) << describe(a) << " " << describe(b);
    EXPECT_GT(a.blue(), a.red());
    EXPECT_GT(b.blue(), b.red());
    const QColor selected = image.pixelColor(v.pixelOf({0, 0, 1}));
    EXPECT_TRUE(near(selected, 255, 0, 0, 30)) << describe(selected);

    const QColor top = image.pixelColor(v.pixelOf({3.0, 0.5, 0}));
    const QColor bottom = image.pixelColor(v.pixelOf({3.0, -0.5, 0}));
    EXPECT_GT(top.red(), 2 * top.blue()) << describe(top);
    EXPECT_GT(bottom.blue(), 2 * bottom.red()) << describe(bottom);
}

TEST(GLView, ProgramsLinkFromANonAsciiFolder)
{
    nltest::TempDir dir;
    const QString folder = dir.path() + QString::fromUtf8("/程序 ü");
    ASSERT_TRUE(QDir().mkpath(folder + "/shader"));
    const QDir source(QString::fromStdString(programDir()) + "/shader");
    for (const QString& name : source.entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(source.filePath(name), folder + "/shader/" + name));
    }
    ShownView v(folder.toStdString());
    ASSERT_FALSE(v.view->meshProgram()->getShader(0)->getShaderSource().empty());
    Scene s = fillScene(v, writeTexture(dir));
    const QImage image = v.draw();
    EXPECT_FALSE(v.log->failed()) << v.log->text();
    const QColor mesh = image.pixelColor(v.pixelOf({0, 0.5, 1}));
    EXPECT_GT(mesh.blue(), mesh.red()) << describe(mesh);
}

// A view dropped before it was ever shown has a context number but no GL
// context; the view after it gets the same number and must still find the
// GL extensions, link its programs and draw.
TEST(GLView, ViewDroppedUnshownLeavesTheNextViewDrawing)
{
    for (int i = 0; i < 2; ++i) {
        auto unshown = makeView();
    }
    nltest::TempDir dir;
    ShownView v;
    Scene s = fillScene(v, writeTexture(dir));
    const QImage image = v.draw();
    EXPECT_FALSE(v.log->failed()) << v.log->text();
    v.view->makeCurrent();
    osg::State* state = v.view->viewer()->getCamera()->getGraphicsContext()->getState();
    const osg::GLExtensions* extensions = state->get<osg::GLExtensions>();
    ASSERT_NE(extensions, nullptr);
    EXPECT_TRUE(extensions->isGlslSupported);
    const osg::Program::PerContextProgram* program = v.view->meshProgram()->getPCP(*state);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->isLinked());
    v.view->doneCurrent();
    const QColor mesh = image.pixelColor(v.pixelOf({0, 0.5, 1}));
    EXPECT_GT(mesh.blue(), mesh.red()) << describe(mesh);
    const QColor red = image.pixelColor(v.pixelOf({-3.5, 0.6, 0}));
    EXPECT_TRUE(near(red, 255, 0, 0)) << describe(red);
}

TEST(GLView, DepthImageFollowsTheFrameAndItsSize)
{
    nltest::TempDir dir;
    ShownView v;
    Scene s = fillScene(v, writeTexture(dir));
    // A home on a geode asked for after the next frame waits for that frame.
    v.view->homeCamByGeode(s.mesh, true);
    EXPECT_TRUE(v.view->isHomePending());
    v.draw();
    EXPECT_FALSE(v.view->isHomePending());
    v.view->requestDepthImage();
    v.draw();
    osg::Image* depth = v.view->depthImage();
    ASSERT_NE(depth, nullptr);
    ASSERT_EQ(depth->s(), 320);
    ASSERT_EQ(depth->t(), 240);
    auto depthAt = [&](QPoint p) {
        // Rows of the depth image run from the bottom up.
        return *reinterpret_cast<const float*>(v.view->depthImage()->data(p.x(), depth->t() - 1 - p.y()));
    };
    EXPECT_FLOAT_EQ(depthAt({2, 2}), 1.0f);
    EXPECT_LT(depthAt(v.pixelOf({0, 0.5, 1})), 1.0f);

    // The mesh faces the whole scene's home (the home on it looked along
    // its own +z, at its back).
    v.view->home();
    v.view->resize(200, 150);
    QCoreApplication::processEvents();
    v.draw();
    v.view->requestDepthImage();
    // The resize gave the view a new framebuffer: the paint with the depth
    // pass draws its picture there, not into the one that went.
    const QImage picture = v.draw();
    const QColor mesh = picture.pixelColor(v.pixelOf({0, 0.5, 1}));
    const QColor corner = picture.pixelColor(1, 1);
    EXPECT_GT(std::abs(mesh.red() - corner.red()) + std::abs(mesh.green() - corner.green()) +
                  std::abs(mesh.blue() - corner.blue()),
              60)
        << describe(mesh) << " on " << describe(corner);
    depth = v.view->depthImage();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->s(), 200);
    EXPECT_EQ(depth->t(), 150);
    EXPECT_FLOAT_EQ(depthAt({1, 1}), 1.0f);
    EXPECT_LT(depthAt(v.pixelOf({0, 0.5, 1})), 1.0f);
}

// The selection tools' depth: the image of the last depth pass with the
// matrices it was drawn with, only while the camera and the size are the
// ones it was drawn for; a point drawn there is visible, one behind the
// surface is not.
TEST(GLView, CurrentDepthFitsTheCameraItWasDrawnFor)
{
    nltest::TempDir dir;
    ShownView v;
    Scene s = fillScene(v, writeTexture(dir));
    v.draw();
    EXPECT_EQ(v.view->currentDepth().image, nullptr);
    v.view->requestDepthImage();
    v.draw();
    const nl::SelectionDepth depth = v.view->currentDepth();
    ASSERT_EQ(depth.image, v.view->depthImage());

    const osg::Geometry* strip = geometryOf(s.mesh);
    const nl::selshape::WindowProjection projection(depth.view, depth.projection,
                                                    v.view->viewer()->getCamera()->getViewport(), strip);
    auto visible = [&](const osg::Vec3d& p) {
        return nl::selshape::isPointVisible(depth, projection.window(p), projection.eyeDepth(p));
    };
    for (const osg::Vec3d& front : {osg::Vec3d(0, 0.5, 1), osg::Vec3d(std::sin(0.5), -0.5, std::cos(0.5))}) {
        EXPECT_TRUE(visible(front)) << front.x() << "," << front.y() << "," << front.z();
    }
    EXPECT_FALSE(visible({0, 0.5, 0.5}));
    EXPECT_FALSE(visible({0, 0.5, -1}));

    // A paint without the depth pass keeps it; a turn of the camera or a new
    // size makes it unfit until the next depth pass.
    v.draw();
    EXPECT_NE(v.view->currentDepth().image, nullptr);
    v.view->manipulator()->setRotation(osg::Quat(0.3, osg::Vec3d(0, 1, 0)) * v.view->manipulator()->getRotation());
    v.draw();
    EXPECT_EQ(v.view->currentDepth().image, nullptr);
    v.view->requestDepthImage();
    v.draw();
    EXPECT_NE(v.view->currentDepth().image, nullptr);
    v.view->resize(200, 150);
    QCoreApplication::processEvents();
    v.draw();
    EXPECT_EQ(v.view->currentDepth().image, nullptr);
}

// A point whose normal is missing (zero, as where no neighbours gave one) is
// lit as one facing the viewer, not drawn black.
TEST(GLView, PointWithoutNormalIsLitAsOneFacingTheViewer)
{
    ShownView v;
    osg::ref_ptr<osg::Geode> geode = v.view->addNode();
    auto cloud = makeCloud({{{-1, 0, 0}, {1, 0, 0}}, true, {}});
    cloud->SetPointNormal(1, DIZ::Vector3(0, 0, 0));
    v.view->updatePointCloudGeode(geode, cloud, false, true, nullptr);
    v.view->setPointSize(geode, 6.0f);
    v.view->home();
    const QImage image = v.draw();
    const QColor facing = image.pixelColor(v.pixelOf({-1, 0, 0}));
    const QColor missing = image.pixelColor(v.pixelOf({1, 0, 0}));
    EXPECT_TRUE(near(missing, facing.red(), facing.green(), facing.blue(), 20))
        << describe(missing) << " beside " << describe(facing);
    EXPECT_GT(missing.value(), 100) << describe(missing);
}

// How each draw of a geometry found the depth and scissor tests.
struct DrawStates : osg::Drawable::DrawCallback
{
    struct Seen
    {
        bool depthTest = false;
        bool scissorTest = false;
        int scissorArea = 0;  // pixels inside the box, when the test is on
        bool operator==(const Seen& o) const
        {
            return depthTest == o.depthTest && scissorTest == o.scissorTest && scissorArea == o.scissorArea;
        }
    };
    mutable std::vector<Seen> seen;
    void drawImplementation(osg::RenderInfo& info, const osg::Drawable* drawable) const override
    {
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        GLint box[4] = {0, 0, 0, 0};
        gl->glGetIntegerv(GL_SCISSOR_BOX, box);
        const bool scissor = gl->glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        seen.push_back({gl->glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, scissor, scissor ? box[2] * box[3] : 0});
        drawable->drawImplementation(info);
    }
};

// A depth test made ready ahead: until the geode is switched to it, every
// paint also draws the geode with it, scissored to no pixel, so the picture
// and the scene stay as they were; the switch ends it.
TEST(GLView, PreparedDepthTestIsDrawnUnseenUntilTheGeodeSwitchesToIt)
{
    nltest::TempDir dir;
    ShownView v;
    const Scene s = fillScene(v, writeTexture(dir));
    osg::ref_ptr<DrawStates> states = new DrawStates;
    s.cloud->getDrawable(0)->setDrawCallback(states.get());
    const QImage before = v.draw();
    const std::size_t children = s.cloud->getParent(0)->getNumChildren();
    using Seen = DrawStates::Seen;
    ASSERT_EQ(states->seen, (std::vector<Seen>{{true, false, 0}}));

    // The viewer's event handlers (picks, drags) never meet the unseen draw.
    struct ChildCount : osgGA::GUIEventHandler
    {
        osg::Group* parent = nullptr;
        std::vector<unsigned> seen;
        bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter&) override
        {
            if (event.getEventType() == osgGA::GUIEventAdapter::FRAME) {
                seen.push_back(parent->getNumChildren());
            }
            return false;
        }
    };
    osg::ref_ptr<ChildCount> handler = new ChildCount;
    handler->parent = s.cloud->getParent(0);
    v.view->viewer()->addEventHandler(handler.get());

    v.view->prepareDepthTest(s.cloud, false);
    for (int paint = 0; paint < 2; ++paint) {
        states->seen.clear();
        handler->seen.clear();
        EXPECT_EQ(v.draw(), before) << "paint " << paint;
        EXPECT_EQ(states->seen, (std::vector<Seen>{{true, false, 0}, {false, true, 0}})) << "paint " << paint;
        EXPECT_EQ(s.cloud->getParent(0)->getNumChildren(), children);
        EXPECT_EQ(handler->seen, std::vector<unsigned>{static_cast<unsigned>(children)}) << "paint " << paint;
    }

    // Hidden, the geode is not drawn, nor its prepared state.
    s.cloud->setNodeMask(0);
    states->seen.clear();
    v.draw();
    EXPECT_TRUE(states->seen.empty());
    s.cloud->setNodeMask(~0u);

    v.view->setDepthTest(s.cloud, false);
    states->seen.clear();
    v.draw();
    EXPECT_EQ(states->seen, (std::vector<Seen>{{false, false, 0}}));
    v.view->setDepthTest(s.cloud, true);
    states->seen.clear();
    EXPECT_EQ(v.draw(), before);
    EXPECT_EQ(states->seen, (std::vector<Seen>{{true, false, 0}}));
}

// The depth pass draws every model a second time: it runs only in a paint
// asked for, and the image keeps that paint's depth until the next request.
TEST(GLView, DepthPassRunsOnlyInThePaintAskedFor)
{
    nltest::TempDir dir;
    ShownView v;
    fillScene(v, writeTexture(dir));
    v.draw();
    EXPECT_EQ(v.view->depthImage(), nullptr);
    const QPoint mesh = v.pixelOf({0, 0.5, 1});
    auto depthAt = [&](QPoint p) {
        const osg::Image* depth = v.view->depthImage();
        return *reinterpret_cast<const float*>(depth->data(p.x(), depth->t() - 1 - p.y()));
    };
    v.view->requestDepthImage();
    v.draw();
    ASSERT_NE(v.view->depthImage(), nullptr);
    EXPECT_LT(depthAt(mesh), 1.0f);

    // The models go; paints not asked for leave the image as it was.
    v.view->modelGroup()->setNodeMask(0);
    v.draw();
    v.draw();
    EXPECT_LT(depthAt(mesh), 1.0f);
    v.view->requestDepthImage();
    v.draw();
    EXPECT_FLOAT_EQ(depthAt(mesh), 1.0f);
}

// A view with smooth points draws them round, pixel for pixel as the
// driver's own smooth points (no blending), at sizes odd and even and at
// places off the pixel grid; a mesh drawn with them keeps its depth.
TEST(GLView, SmoothPointsAreRoundAsTheDriversSmoothPoints)
{
    ShownView v(programDir(), QSize(160, 120), true);
    std::vector<osg::ref_ptr<osg::Geode>> clouds;
    const struct
    {
        float size;
        double y;
    } rows[] = {{1.0f, 1.2}, {1.5f, 0.6}, {2.5f, 0.0}, {4.0f, -0.6}, {12.0f, -1.2}};
    for (const auto& row : rows) {
        std::vector<DIZ::Vector3> points;
        std::vector<DIZ::Color4> colours;
        for (int i = 0; i < 7; ++i) {
            points.emplace_back(-2.0 + 0.61 * i + 0.037 * row.y, row.y + 0.013 * i, 0.0);
            colours.emplace_back(40 * i, 255 - 30 * i, 90);
        }
        clouds.push_back(v.view->addNode());
        v.view->updatePointCloudGeode(clouds.back(), makeCloud({points, true, colours}), true, true, nullptr);
        v.view->setPointSize(clouds.back(), row.size);
    }
    osg::ref_ptr<osg::Geode> mesh = v.view->addNode();
    auto quad = std::make_shared<DIZ::TriMesh>();
    quad->SetHasVertexNormal(true);
    for (const DIZ::Vector3& corner : {DIZ::Vector3(2.2, -0.8, -0.5), DIZ::Vector3(3.4, -0.8, -0.5),
                                       DIZ::Vector3(3.4, 0.8, -0.5), DIZ::Vector3(2.2, 0.8, -0.5)}) {
        quad->InsertVertex(corner, {0, 0, 1});
    }
    quad->InsertTriangle(0, 1, 2);
    quad->InsertTriangle(0, 2, 3);
    v.view->updateTriMeshGeode(mesh, quad, nullptr, GL_FILL, false, nullptr);
    v.view->home();
    v.view->requestDepthImage();
    const QImage round = v.draw();
    EXPECT_FALSE(v.log->failed()) << v.log->text();
    const QPoint meshPixel = v.pixelOf({2.8, 0.0, -0.5});
    ASSERT_NE(v.view->depthImage(), nullptr);
    EXPECT_LT(*reinterpret_cast<const float*>(
                  v.view->depthImage()->data(meshPixel.x(), v.view->depthImage()->t() - 1 - meshPixel.y())),
              1.0f);

    // The same clouds as the driver's smooth points, then as square points.
    auto restyle = [&](bool smooth) {
        for (const auto& cloud : clouds) {
            osg::StateSet* ss = geometryOf(cloud)->getStateSet();
            ss->getUniform("roundPoints")->set(false);
            ss->removeTextureAttribute(0, osg::StateAttribute::POINTSPRITE);
            ss->removeMode(GL_POINT_SPRITE_ARB);
            ss->setMode(GL_POINT_SMOOTH, smooth ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
        }
        return v.draw();
    };
    const QImage driver = restyle(true);
    const QImage square = restyle(false);
    int differing = 0;
    for (int y = 0; y < round.height(); ++y) {
        for (int x = 0; x < round.width(); ++x) {
            differing += round.pixel(x, y) != driver.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(square == driver) << "the points are too small to tell round from square";
}

// Greenest, reddest, ... pixel of the 5 x 5 block around p.
QColor bestNear(const QImage& image, QPoint p, const std::function<int(QColor)>& score)
{
    QColor best = image.pixelColor(p);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c = image.pixelColor(p + QPoint(dx, dy));
            if (score(c) > score(best)) {
                best = c;
            }
        }
    }
    return best;
}

TEST(GLOverlay, CubeBallAndLightSphereOverALitMesh)
{
    ShownView v(programDir(), QSize(640, 480));
    osg::ref_ptr<osg::Geode> mesh = v.view->addNode();
    v.view->updateTriMeshGeode(mesh, makeBentStrip(14), nullptr, GL_FILL, false, nullptr);
    v.view->setBoxDraggerVisible(true);
    v.view->setCenterBallVisible(true);
    v.view->applyViewportSize(640, 480, 1.0);
    v.view->home();
    // Seen from the front: looking along +Y with +Z up.
    nl::view::FaceTurn front;
    ASSERT_TRUE(nl::view::cubeFaceTurn(0, front));
    v.view->manipulator()->setRotation(
        osg::Quat(front.aboutX, osg::Vec3d(1, 0, 0), 0.0, osg::Vec3d(0, 1, 0), front.aboutZ, osg::Vec3d(0, 0, 1)));
    v.view->moveLightSphere(0.42f, 0.48f);
    v.draw();
    const QImage image = v.draw();
    EXPECT_FALSE(v.log->failed()) << v.log->text();
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(artefacts);
    image.save(artefacts + "/overlays.png");

    // The cube's front face fills the middle of the top-right square; above
    // its label lies the picture's light ground.
    osg::Camera* cube = v.view->boxDragger()->camera();
    const float s = v.view->boxDragger()->halfSize();
    const osg::Matrixd toWindow =
        cube->getViewMatrix() * cube->getProjectionMatrix() * cube->getViewport()->computeWindowMatrix();
    const osg::Vec3d centre = osg::Vec3d(0, -s, 0) * toWindow;
    const osg::Vec3d upper = osg::Vec3d(0, -s, 0.6 * s) * toWindow;
    EXPECT_NEAR(centre.x(), 640 - 65, 1.0);
    EXPECT_NEAR(centre.y(), 480 - 65, 1.0);
    const QColor ground = image.pixelColor(static_cast<int>(upper.x()), 479 - static_cast<int>(upper.y()));
    EXPECT_GT(ground.red(), 120) << describe(ground);
    EXPECT_GT(ground.blue(), ground.red() - 5) << describe(ground);
    const QColor label = image.pixelColor(static_cast<int>(centre.x()), 479 - static_cast<int>(centre.y()));
    EXPECT_LT(label.value(), ground.value()) << describe(label);

    // The ball: the green circle around Y seen face on, at 3/4 of full green.
    const double radius = 0.6 * 336 * 336 / (2 * 0.7 * 336);
    const int d = static_cast<int>(radius / std::sqrt(2.0));
    const QColor green = bestNear(image, {320 + d, 240 - d}, [](QColor c) { return c.green() - c.red(); });
    EXPECT_TRUE(near(green, 0, 191, 0, 30)) << describe(green);

    // The light sphere at the control position of (0.42, 0.48).
    const auto control = nl::view::lightControlPoint(640, 480, 200, 1.0f, 0.42f, 0.48f);
    const QColor sphere = bestNear(image, {control.x, 479 - control.y}, [](QColor c) { return c.value(); });
    EXPECT_GT(sphere.value(), 120) << describe(sphere);
}

TEST(GLOverlay, GridUnderTheModelFadesWithDistance)
{
    ShownView v(programDir(), QSize(640, 480));
    osg::ref_ptr<osg::Geode> mesh = v.view->addNode();
    v.view->updateTriMeshGeode(mesh, makeSquare(4.0), nullptr, GL_FILL, false, nullptr);
    v.view->setGridVisible(true, nullptr);
    // From in front, looking slightly down along the ground.
    v.view->setCameraMatrix(osg::Matrixd::inverse(osg::Matrixd::lookAt(osg::Vec3d(0, -20, 1), osg::Vec3d(0, 20, -2), osg::Vec3d(0, 0, 1))));
    v.view->adjustMeshPlane(nullptr);
    v.draw();
    const QImage image = v.draw();
    EXPECT_FALSE(v.log->failed()) << v.log->text();
    image.save(QCoreApplication::applicationDirPath() + "/artefacts/grid.png");
    // The square lies in the world's x-z plane, from z -2 to 2: the grid is
    // at z -2. A fine line near the eye is brighter than the same line far off.
    auto pixelOfWorld = [&](const osg::Vec3d& p) {
        osg::Camera* c = v.view->viewer()->getCamera();
        const osg::Vec3d w = p * c->getViewMatrix() * c->getProjectionMatrix() * c->getViewport()->computeWindowMatrix();
        return QPoint(static_cast<int>(w.x()), 479 - static_cast<int>(w.y()));
    };
    auto contrast = [&](const osg::Vec3d& p) {
        return bestNear(image, pixelOfWorld(p), [](QColor c) { return std::abs(c.value() - 53); }).value() - 53;
    };
    const int nearLine = std::abs(contrast({1, -8, -2}));
    const int farLine = std::abs(contrast({15, 80, -2}));
    EXPECT_GT(nearLine, 4);
    EXPECT_LT(farLine, nearLine);
}

} // namespace
