// The view's helpers without a display: light point and light sphere, view
// cube (presses through the real event filter), centre ball.
#include "ViewFixtures.h"

#include "ASGLManipulator.h"
#include "BoxDragger.h"
#include "MeshPlane.h"
#include "OverlayRules.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osg/Viewport>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>

namespace {

using namespace viewtest;

// Reads element 0 of the uniform array the geometry's own state set carries. The vector starts as
// zeros, so a failed getElement would read as a light at the origin, while a missing uniform would
// crash the test.
osg::Vec4f lightElement0(const osg::ref_ptr<osg::Geode>& geode)
{
    osg::Vec4f v;
    geometryOf(geode)->getStateSet()->getUniform("u_lights")->getElement(0, v);
    return v;
}

// The tolerance applies to each component by itself, not to the distance between the points, and a
// failure does not stop the calling test.
void expectNear(const osg::Vec3f& got, const osg::Vec3f& want, float tolerance)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.z(), want.z(), tolerance);
}

TEST(ViewOverlayRules, LightPointLiesOnTheFacingHalfSphereAndStaysFinite)
{
    struct Case
    {
        nl::view::Vec3 p;
        float w, h;
        nl::view::Vec3 want;
    };
    // The expected points lie on a sphere around p that passes through the eye, so its radius R is
    // the length of p. The offset in x is (2w - 1)R; y takes the fraction 1 - 2h of what x leaves
    // over, and z the rest. For the last row R = sqrt(105) = 10.247: x is -0.16 * 10.247 =
    // -1.6395, y is 0.04 * sqrt(105 - 2.688) = 0.4046, and z is about 10.107.
    const Case cases[] = {
        {{0, 0, -10}, 0.5f, 0.5f, {0, 0, 0}},      // the eye
        {{0, 0, -10}, 0.0f, 0.5f, {-10, 0, -10}},  // left edge
        {{0, 0, -10}, 1.0f, 0.5f, {10, 0, -10}},   // right edge
        {{0, 0, -10}, 0.5f, 0.0f, {0, 10, -10}},   // top
        {{0, 0, -10}, 0.5f, 1.0f, {0, -10, -10}},  // bottom
        {{2, 1, -10}, 0.42f, 0.48f, {2 - 1.6395f, 1 + 0.4046f, -10 + 10.1071f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << ", " << c.h);
        const auto got = nl::view::lightPoint(c.p, c.w, c.h);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i], c.want[i], 2e-3f);
        }
    }
    // Centres where rounding makes the radicands negative at the edges.
    for (const nl::view::Vec3& p : {nl::view::Vec3{-1.58f, -0.474f, -0.1f}, nl::view::Vec3{-0.87f, -0.261f, -0.1f},
                                    nl::view::Vec3{0, 0, -10}}) {
        for (float w : {0.0f, 1.0f}) {
            for (float h : {0.0f, 0.5f, 1.0f}) {
                const auto got = nl::view::lightPoint(p, w, h);
                EXPECT_TRUE(std::isfinite(got[0]) && std::isfinite(got[1]) && std::isfinite(got[2]))
                    << p[0] << " " << w << " " << h;
            }
        }
    }
}

TEST(ViewOverlayRules, LightControlAndCentreBallLayouts)
{
    struct Control
    {
        float w, h;
        int x, y;
    };
    // All three rows fit x = 20 + 780w and y = 700 - 600h. The middle row pins the mapping as
    // linear, and y falls as h grows because it counts from the bottom of the window.
    for (const Control& c : {Control{0, 0, 20, 700}, Control{1, 1, 800, 100}, Control{0.5f, 0.5f, 410, 400}}) {
        const auto p = nl::view::lightControlPoint(1000, 800, 200, 1.0f, c.w, c.h);
        EXPECT_EQ(p.x, c.x) << c.w;
        EXPECT_EQ(p.y, c.y) << c.h;
    }
    struct Ball
    {
        double w, h;
        int x, y, side;
        double span;
        float radius;
    };
    // The side is 0.7 of the shorter edge and the square is centred. For 1000 x 600: side 420, x =
    // (1000 - 420) / 2 = 290, y = (600 - 420) / 2 = 90, half span 0.7 * 420 = 294, radius 0.6 *
    // 420 = 252. The second row does the same with the width as the shorter edge.
    for (const Ball& c : {Ball{1000, 600, 290, 90, 420, 294, 252}, Ball{300, 900, 45, 345, 210, 147, 126}}) {
        const auto l = nl::view::centreBallLayout(c.w, c.h);
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
        EXPECT_EQ(l.side, c.side);
        EXPECT_NEAR(l.halfSpan, c.span, 1e-9);
        EXPECT_FLOAT_EQ(l.radius, c.radius);
    }
}

TEST(ViewOverlayRules, GridScaleAndLineWindows)
{
    struct Size
    {
        double size;
        std::int64_t scale;
    };
    // The scale is the smallest power of ten for which the size stays below 21 times the scale, so
    // 20.9 gives 1 and exactly 21 moves on to 10. Zero, negative and NaN sizes fall back to 1.
    for (const Size& c : {Size{20.9, 1}, Size{21, 10}, Size{209.9, 10}, Size{210, 100}, Size{2100, 1000},
                          Size{0, 1}, Size{-5, 1}, Size{NAN, 1}, Size{2.5e10, 10000000000}}) {
        EXPECT_EQ(nl::view::gridScale(c.size), c.scale) << c.size;
    }
    // Huge boxes keep the grid arithmetic inside 64 bits.
    const std::int64_t huge = nl::view::gridScale(1e300);
    // A positive result shows that the power of ten did not wrap around, and the upper bound
    // leaves room to multiply it by 4000 without overflow.
    EXPECT_GT(huge, 0);
    EXPECT_LT(huge, INT64_MAX / 4000);

    struct Window
    {
        double eye;
        std::int64_t spacing, scale;
        std::size_t count;
        std::int64_t first, last;
    };
    // The centre index is eye / spacing cut toward zero, with 1000 indices on either side for fine
    // lines and 10 for coarse ones. In the first row -5.7 gives -5, hence -1005 to 995: 2001
    // indices less 200 multiples of ten leave 1801. In the last row the centre index is held at
    // 10^15 instead of overflowing.
    const Window windows[] = {
        {-5.7, 1, 1, 1801, -1005, 995},      // truncated toward zero; no multiples of 10
        {0.3, 1, 1, 1800, -999, 999},        // around the origin: 1800 lines per direction
        {0.0, 100, 1, 20, -10, 10},          // coarse: only index 0 skipped
        {1100.0, 100, 1, 21, 1, 21},         // far from the origin: all 21
        {-2.5e7, 10, 10, 1800, -2500999, -2499001},
        {1e30, 100, 1, 21, 1000000000000000 - 10, 1000000000000000 + 10},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << w.eye << " spacing " << w.spacing);
        const auto lines = nl::view::gridLineIndices(w.eye, w.spacing, w.scale);
        // A wrong count has to end the test here, since front() and back() are undefined on an
        // empty vector.
        ASSERT_EQ(lines.size(), w.count);
        EXPECT_EQ(lines.front(), w.first);
        EXPECT_EQ(lines.back(), w.last);
        for (std::int64_t i : lines) {
            EXPECT_NE(i, 0);
            // Coarse windows, whose spacing is 100 times the scale, keep their multiples of ten;
            // the third row ends at index 10, for example.
            if (w.spacing != 100 * w.scale) {
                EXPECT_NE(i % 10, 0);
            }
        }
    }
}

// A view with one square mesh at the origin, seen from ten units away. The mesh centre is then (0,
// 0, -10) in eye coordinates, the same centre the light point cases use, so their numbers can be
// expected here too.
struct LitView
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    osg::ref_ptr<osg::Geode> mesh;

    LitView(int w = 640, int h = 480)
    {
        view->resize(w, h);
        view->applyViewportSize(w, h, 1.0);
        mesh = view->addNode();
        view->updateTriMeshGeode(mesh, makeSquare(2.0), nullptr, GL_FILL, false, nullptr);
        lookFrom({0, -10, 0});
    }
    // Writes the camera matrix directly and leaves the manipulator alone, so an update traversal
    // would overwrite it. The eye must not lie on the z axis, where the up vector would be
    // parallel to the line of sight.
    void lookFrom(const osg::Vec3d& eye)
    {
        view->viewer()->getCamera()->setViewMatrixAsLookAt(eye, {0, 0, 0}, {0, 0, 1});
    }
};

TEST(ViewLight, DirectionReachesUnmaskedModelsAndFollowsTheCamera)
{
    LitView v;
    osg::ref_ptr<osg::Geode> masked = v.view->addNode();
    v.view->updateTriMeshGeode(masked, makeSquare(2.0), nullptr, GL_FILL, false, nullptr);
    v.view->setModelColorMask(masked, true);
    // Taken after masking and before any light is set, so that the later comparison shows the
    // light calls left the masked model's uniform untouched.
    const osg::Vec4f maskedBefore = lightElement0(masked);

    v.view->setLightDirection(0.5f, 0.5f);
    expectNear(osg::Vec3f(lightElement0(v.mesh).x(), lightElement0(v.mesh).y(), lightElement0(v.mesh).z()), {}, 1e-4f);
    v.view->setLightDirection(0.0f, 0.5f);
    const osg::Vec4f left = lightElement0(v.mesh);
    expectNear({left.x(), left.y(), left.z()}, {-10, 0, -10}, 1e-3f);
    EXPECT_EQ(left.w(), 0.0f);
    EXPECT_EQ(lightElement0(masked), maskedBefore);

    // The frame start re-lights when the model moved in eye coordinates.
    v.lookFrom({0, -20, 0});
    // The pair (0, 0.5) is not passed again: the view has to reuse the stored one with the new
    // distance of 20, which doubles the earlier (-10, 0, -10).
    v.view->updateLightScale();
    const osg::Vec4f farther = lightElement0(v.mesh);
    expectNear({farther.x(), farther.y(), farther.z()}, {-20, 0, -20}, 1e-3f);

    // A pair of (0, 0) means no light set: the frame start leaves it.
    v.view->setLightDirection(0.0f, 0.0f);
    // Read after the call, so the test does not pin what (0, 0) itself writes, just that moving
    // the eye from 20 to 5 units away leaves the value as it is.
    const osg::Vec4f set = lightElement0(v.mesh);
    v.lookFrom({0, -5, 0});
    v.view->updateLightScale();
    EXPECT_EQ(lightElement0(v.mesh), set);
}

// Window pixel (origin bottom left) and eye distance of the light sphere.
void sphereOnScreen(nl::ASGLWidget& view, osg::Vec3d& window, double& distance)
{
    // ASSERT macros need a void function, hence the out parameters. A failure returns from this
    // helper alone; the caller goes on with its zeros and fails its own checks.
    ASSERT_EQ(view.lightSphereGeode()->getNumDrawables(), 1u);
    const auto* shape = dynamic_cast<const osg::ShapeDrawable*>(view.lightSphereGeode()->getDrawable(0));
    ASSERT_NE(shape, nullptr);
    const osg::Vec3d centre = dynamic_cast<const osg::Sphere*>(shape->getShape())->getCenter();
    osg::Camera* c = view.viewer()->getCamera();
    // OSG multiplies row vectors from the left, so this reads in order: world to eye, to clip
    // space with the perspective divide, to window pixels. The sphere's centre is taken as world
    // coordinates.
    window = centre * c->getViewMatrix() * c->getProjectionMatrix() * c->getViewport()->computeWindowMatrix();
    osg::Vec3d eye, centreOfView, up;
    c->getViewMatrixAsLookAt(eye, centreOfView, up);
    distance = (centre - eye).length();
}

TEST(ViewLight, SphereSitsAtTheControlPositionAHundredUnitsAway)
{
    LitView v(1000, 800);
    struct Case
    {
        float w, h;
        int x, y;
    };
    // These are the positions lightControlPoint gives for a 1000 x 800 window, so the sphere drawn
    // in the scene must project onto the pixel where the control sits.
    for (const Case& c : {Case{0, 0, 20, 700}, Case{1, 1, 800, 100}}) {
        v.view->moveLightSphere(c.w, c.h);
        osg::Vec3d window;
        double distance = 0;
        sphereOnScreen(*v.view, window, distance);
        EXPECT_NEAR(window.x(), c.x, 0.01);
        EXPECT_NEAR(window.y(), c.y, 0.01);
        EXPECT_NEAR(distance, 100.0, 1e-3);
    }
    // Hiding removes the drawable instead of masking the node, so showing has to build the sphere
    // again from the stored pair, which the last loop step left at (1, 1).
    v.view->setLightSphereVisible(false);
    EXPECT_EQ(v.view->lightSphereGeode()->getNumDrawables(), 0u);
    v.view->setLightSphereVisible(true);  // back at the stored pair (1, 1)
    osg::Vec3d window;
    double distance = 0;
    sphereOnScreen(*v.view, window, distance);
    EXPECT_NEAR(window.x(), 800, 0.01);
    EXPECT_NEAR(window.y(), 100, 0.01);
}

// Counts the left presses that reach the handlers after the cube.
class PressCounter : public osgGA::GUIEventHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) override
    {
        // A double click arrives as its own event type and is not counted. Returning false leaves
        // the event unhandled, so the counter does not change what it observes.
        if (ea.getEventType() == osgGA::GUIEventAdapter::PUSH) {
            ++presses;
        }
        return false;
    }
    int presses = 0;
};

// A view with the cube shown and a press counter behind it. Handlers run in the order they were
// added, so the counter must be added after the cube exists to see what the cube lets through.
struct CubeView : LitView
{
    osg::ref_ptr<PressCounter> counter = new PressCounter;
    // Not owned: the view keeps the dragger, and the pointer is valid as long as the view lives.
    nl::BoxDragger* cube = nullptr;

    CubeView()
    {
        view->setBoxDraggerVisible(true);  // as the container does, before the first resize
        view->applyViewportSize(640, 480, 1.0);
        cube = view->boxDragger();
        view->viewer()->addEventHandler(counter.get());
        // Homing gives the manipulator a known start, and the traversal lets the handlers run once
        // with it before a test reads any positions.
        view->home();
        frame();
    }
    // One event traversal: queued events and a frame event.
    void frame()
    {
        // No update or rendering traversal follows, so the tests need no drawing; whatever they
        // observe has to happen while the events are handled.
        view->viewer()->advance();
        view->viewer()->eventTraversal();
    }
    void mouse(QEvent::Type type, QPointF at)
    {
        QMouseEvent e(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent runs the installed event filters synchronously, so an event on the stack is
        // enough. The filter's work takes effect in the traversal that follows.
        QCoreApplication::sendEvent(view.get(), &e);
        frame();
    }
    // Qt position (y from the top) of a face's centre in the cube's camera.
    QPointF faceCentre(int face)
    {
        // Indexed by face number, in the same order as the drawables of the cube. Scaled by half
        // the edge length, a normal becomes the centre of its face, as the cube is centred on the
        // origin.
        static const osg::Vec3d kNormals[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
        osg::Camera* c = cube->camera();
        const osg::Vec3d w = kNormals[face] * cube->halfSize() * c->getViewMatrix() * c->getProjectionMatrix() *
                             c->getViewport()->computeWindowMatrix();
        // The flip uses the height of the whole view, not of the cube's small viewport, because
        // window coordinates count from the bottom of the view. In a view 480 high, window y 400
        // becomes Qt y 80.
        return {w.x(), view->viewer()->getCamera()->getViewport()->height() - w.y()};
    }
};

TEST(ViewCube, PressOnEachFaceTurnsTheViewToItAndReachesTheManipulator)
{
    struct Case
    {
        osg::Vec3d direction, up;
    };
    // Expected line of sight and up vector for each face. The direction is the opposite of the
    // face's outward normal; faces 2 and 3 look along z, so their up vector has to be along y
    // instead.
    const Case cases[6] = {
        {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, 1}}, {{0, 0, -1}, {0, 1, 0}},
        {{0, 0, 1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}},
    };
    CubeView v;
    auto* manipulator = v.view->manipulator();
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        // Look at the face from aside, so that the press has to turn.
        nl::view::FaceTurn turn;
        ASSERT_TRUE(nl::view::cubeFaceTurn(face, turn));
        const osg::Quat straight(turn.aboutX, osg::Vec3d(1, 0, 0), 0.0, osg::Vec3d(0, 1, 0), turn.aboutZ,
                                 osg::Vec3d(0, 0, 1));
        // With OSG quaternions the leftmost factor acts first, so the two tilts happen in the
        // camera's own frame before the straight turn. Together they swing the face about 28
        // degrees aside (cos 0.4 * cos 0.3 = 0.88): far enough to need a turn, yet still visible
        // and pressable.
        manipulator->setRotation(osg::Quat(0.4, osg::Vec3d(1, 0, 0)) * osg::Quat(0.3, osg::Vec3d(0, 1, 0)) * straight);
        const osg::Vec3d centre = manipulator->getCenter();
        const double distance = manipulator->getDistance();
        v.frame();
        const int pressesBefore = v.counter->presses;
        // Cleared for each face, so that a true left over from the previous one cannot satisfy the
        // check below.
        v.view->viewer()->setUserValue("isPickByBoxDragger", false);

        v.mouse(QEvent::MouseButtonPress, v.faceCentre(face));
        // The position is worked out anew, because the press has just turned the cube and moved
        // the face's centre.
        v.mouse(QEvent::MouseButtonRelease, v.faceCentre(face));

        const osg::Quat r = manipulator->getRotation();
        // A camera looks along its local -z with local +y up, so rotating these two axes gives the
        // view's direction and up vector in the world. Both are needed: the direction alone would
        // accept any roll.
        EXPECT_LT((r * osg::Vec3d(0, 0, -1) - cases[face].direction).length(), 1e-6);
        EXPECT_LT((r * osg::Vec3d(0, 1, 0) - cases[face].up).length(), 1e-6);
        EXPECT_LT((manipulator->getCenter() - centre).length(), 1e-9);
        EXPECT_NEAR(manipulator->getDistance(), distance, 1e-9);
        // Exactly one more: the cube must neither swallow the press nor pass it on twice.
        EXPECT_EQ(v.counter->presses, pressesBefore + 1);
        bool picked = false;
        EXPECT_TRUE(v.view->viewer()->getUserValue("isPickByBoxDragger", picked) && picked);
    }
    // A press far from the cube picks nothing and turns nothing.
    const osg::Quat before = manipulator->getRotation();
    v.view->viewer()->setUserValue("isPickByBoxDragger", false);
    // Qt counts y from the top, so this is the lower left of the 640 x 480 view, while the cube
    // sits at the top right.
    v.mouse(QEvent::MouseButtonPress, {60, 400});
    v.mouse(QEvent::MouseButtonRelease, {60, 400});
    EXPECT_EQ(manipulator->getRotation(), before);
    // Starts as true so that a missing user value fails the test as well.
    bool picked = true;
    v.view->viewer()->getUserValue("isPickByBoxDragger", picked);
    EXPECT_FALSE(picked);
}

TEST(ViewCube, DoubleClickHomesAndResizeKeepsTheCubeTopRight)
{
    CubeView v;
    const osg::Matrixd home = v.view->manipulator()->getMatrix();
    v.mouse(QEvent::MouseButtonPress, v.faceCentre(0));
    v.mouse(QEvent::MouseButtonRelease, v.faceCentre(0));
    v.frame();
    // Without this the double click could pass by doing nothing.
    ASSERT_FALSE(v.view->manipulator()->getMatrix() == home);  // the press turned it
    // Computed once and used for both events, unlike the presses above: the double click homes the
    // view and moves the face, while a real mouse would stay on the same pixel.
    const QPointF at = v.faceCentre(0);
    v.mouse(QEvent::MouseButtonDblClick, at);
    v.mouse(QEvent::MouseButtonRelease, at);
    const osg::Matrixd after = v.view->manipulator()->getMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(after.ptr()[i], home.ptr()[i], 1e-9) << i;
    }

    v.view->applyViewportSize(1000, 600, 1.0);
    const osg::Viewport* vp = v.cube->viewport();
    // The dragger and its camera share one viewport object, so the numbers below hold for picking
    // and drawing alike. The cube's square is 130 wide: 1000 - 130 = 870 and 600 - 130 = 470,
    // measured from the bottom left.
    EXPECT_EQ(vp, v.cube->camera()->getViewport());
    EXPECT_EQ(vp->x(), 870);
    EXPECT_EQ(vp->y(), 470);
    EXPECT_EQ(vp->width(), 130);
    EXPECT_EQ(vp->height(), 130);
    double l, r, b, t, n, f;
    ASSERT_TRUE(v.cube->camera()->getProjectionMatrixAsOrtho(l, r, b, t, n, f));
    EXPECT_NEAR(r, 130.0, 1e-9);
    EXPECT_NEAR(t, 130.0, 1e-9);

    // Hidden: no drawing and no turning.
    v.view->setBoxDraggerVisible(false);
    // OSG skips a node with mask 0 in its traversals, so the cube is hidden without being taken
    // out of the scene.
    EXPECT_EQ(v.cube->camera()->getNodeMask(), 0u);
}

TEST(ViewCube, FacesCarryTheirPicturesAndOutwardNormals)
{
    CubeView v;
    const osg::Geode* cube = v.cube->camera()->getChild(0)->asGeode();
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->getNumDrawables(), 6u);
    const osg::Vec3f normals[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    for (unsigned i = 0; i < 6; ++i) {
        const osg::Geometry* face = cube->getDrawable(i)->asGeometry();
        // The name carries the face number, which ties drawable i to normal i. The picture files
        // count from one, so face 0 shows side1.jpg.
        EXPECT_EQ(face->getName(), std::to_string(i));
        const auto* n = dynamic_cast<const osg::Vec3Array*>(face->getNormalArray());
        EXPECT_EQ((*n)[0], normals[i]) << i;
        ASSERT_NE(face->getStateSet(), nullptr) << "side" << i + 1 << ".jpg missing";
        EXPECT_NE(face->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
    }
    // Without the pictures the faces are plain.
    auto bare = makeView("/nonexistent");
    // The size is applied before the cube is shown, the reverse of CubeView, so the faces must
    // come out in that order too.
    bare->applyViewportSize(320, 240, 1.0);
    bare->setBoxDraggerVisible(true);
    const osg::Geode* plain = bare->boxDragger()->camera()->getChild(0)->asGeode();
    EXPECT_EQ(plain->getDrawable(0)->getStateSet(), nullptr);
}

TEST(ViewCentreBall, ShownInTheMiddleRebuiltOnShowAndResize)
{
    LitView v(1000, 600);
    v.view->setCenterBallVisible(true);
    // Showing it a second time must replace the first ball, not add another beside it.
    v.view->setCenterBallVisible(true);
    osg::Camera* camera = v.view->centerBallCamera();
    ASSERT_EQ(camera->getNumChildren(), 1u);  // the first ball went
    const osg::Viewport* vp = camera->getViewport();
    EXPECT_EQ(vp->x(), 290);
    EXPECT_EQ(vp->y(), 90);
    EXPECT_EQ(vp->width(), 420);
    EXPECT_EQ(vp->height(), 420);
    const osg::Geode* ball = camera->getChild(0)->asGeode();
    ASSERT_EQ(ball, v.view->centerBallGeode());
    ASSERT_EQ(ball->getNumDrawables(), 4u);  // the empty model geometry and three circles
    const osg::Vec3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Drawable i is the circle around axis i - 1. Each point has to be one radius from the centre
    // and have a zero dot product with the axis, which is what * means between two OSG vectors.
    for (unsigned i = 1; i < 4; ++i) {
        const auto* vertices = dynamic_cast<const osg::Vec3Array*>(ball->getDrawable(i)->asGeometry()->getVertexArray());
        ASSERT_EQ(vertices->size(), 315u);
        for (const osg::Vec3f& p : *vertices) {
            EXPECT_NEAR(p.length(), 252.0f, 1e-3f);
            EXPECT_NEAR(p * axes[i - 1], 0.0f, 1e-3f);
        }
    }

    // Hidden, a resize leaves the ball; shown again it takes the new size.
    v.view->setCenterBallVisible(false);
    EXPECT_EQ(camera->getNodeMask(), 0u);
    v.view->applyViewportSize(500, 400, 1.0);
    const auto* stale = dynamic_cast<const osg::Vec3Array*>(ball->getDrawable(1)->asGeometry()->getVertexArray());
    EXPECT_NEAR((*stale)[0].length(), 252.0f, 1e-3f);
    v.view->setCenterBallVisible(true);
    // Fetched again because showing builds a new geode; the earlier ball pointer must not be used
    // from here on.
    const osg::Geode* rebuilt = v.view->centerBallGeode();
    const auto* fresh = dynamic_cast<const osg::Vec3Array*>(rebuilt->getDrawable(1)->asGeometry()->getVertexArray());
    // The shorter edge is now 400, so the side is 0.7 * 400 = 280 and the radius 168.
    EXPECT_NEAR((*fresh)[0].length(), 0.6f * 280.0f, 1e-3f);
    // Shown, a resize rebuilds it in place.
    v.view->applyViewportSize(1000, 600, 1.0);
    const auto* resized = dynamic_cast<const osg::Vec3Array*>(rebuilt->getDrawable(1)->asGeometry()->getVertexArray());
    EXPECT_NEAR((*resized)[0].length(), 252.0f, 1e-3f);
    EXPECT_EQ(camera->getNumChildren(), 1u);
}

osg::ref_ptr<osg::Geode> boxGeode(nl::ASGLWidget& view, const osg::Vec3f& low, const osg::Vec3f& high)
{
    osg::ref_ptr<osg::Geode> geode = view.addNode();
    // Two opposite corners are enough to give the geode exactly this bounding box. The grid tests
    // need the box alone, not a real model.
    view.updatePointCloudGeode(geode, makeCloud({{{low.x(), low.y(), low.z()}, {high.x(), high.y(), high.z()}}, false, {}}),
                               false, false, nullptr);
    return geode;
}

TEST(ViewGrid, AnchorsUnderTheModelThroughTheCurrentModelMatrix)
{
    LitView v;
    osg::ref_ptr<osg::Geode> model = boxGeode(*v.view, {0, 0, -10}, {100, 40, 10});
    v.view->setGridVisible(true, model);
    nl::MeshPlane* plane = v.view->meshPlane();
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->scale(), 10);
    // Under the model group a model point (a, b, c) stands at world (a, -c, b). The box therefore
    // spans x 0 to 100, y -10 to 10 and z 0 to 40, and the offset is its middle in x and y at its
    // lowest z. The longest edge, 100, gives scale 10.
    EXPECT_LT((plane->offset() - osg::Vec3f(50, 0, 0)).length(), 1e-4f);
    // Axis lines at the offset, ten units apart.
    const auto* axisX = static_cast<const osg::Vec3Array*>(plane->geometry(3)->getVertexArray());
    EXPECT_LT(((*axisX)[100] - osg::Vec3f(50, 0, 0)).length(), 1e-4f);
    // Neighbouring vertices on the axis are 100 world units apart, ten times the scale.
    EXPECT_LT(((*axisX)[101] - osg::Vec3f(150, 0, 0)).length(), 1e-4f);

    // The container turned the model group: world = model.
    v.view->modelGroup()->setMatrix(osg::Matrixd::identity());
    // The grid is placed when this is called. With the identity matrix the box keeps its model
    // coordinates, so the offset becomes the middle (50, 20) at the lowest z, -10.
    v.view->adjustMeshPlane(model);
    EXPECT_LT((plane->offset() - osg::Vec3f(50, 20, -10)).length(), 1e-4f);

    // The whole scene: world box 2100 wide gives scale 1000.
    boxGeode(*v.view, {-1000, 0, 0}, {1100, 1, 1});
    v.view->adjustMeshPlane(nullptr);
    EXPECT_EQ(plane->scale(), 1000);

    // An empty geode leaves scale and offset.
    const osg::Vec3f before = plane->offset();
    // A new node has no points and so no valid box to measure; the call must return without
    // touching the plane.
    v.view->adjustMeshPlane(v.view->addNode());
    EXPECT_EQ(plane->offset(), before);
    EXPECT_EQ(plane->scale(), 1000);
}

TEST(ViewGrid, ShiftAloneRecentresOnceAndShowingKeepsOneGeode)
{
    LitView v;
    v.view->setGridVisible(true, nullptr);
    nl::MeshPlane* plane = v.view->meshPlane();
    // The pointer is kept through the test, so re-centring has to rewrite this array in place,
    // while the values to compare with are copied out of it.
    const auto* fine = static_cast<const osg::Vec3Array*>(plane->geometry(0)->getVertexArray());
    ASSERT_EQ(fine->size(), 4002u * 201u);
    const osg::Vec3f first = (*fine)[0];
    v.lookFrom({500, -10, 0});  // the eye moved 500 units along x

    auto key = [&](osgGA::GUIEventAdapter::EventType type, int k) {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(type);
        ea->setKey(k);
        // The event goes straight to the plane, past the viewer's queue, so no traversal can
        // disturb the camera set by lookFrom.
        plane->handle(*ea, *v.view->viewer());
    };
    using E = osgGA::GUIEventAdapter;
    // The eye has already moved, so a re-centring at any of these four events would show in the
    // first vertex. The other key pressed in between must cancel the pending Shift.
    key(E::KEYDOWN, E::KEY_Shift_L);
    key(E::KEYDOWN, 'a');
    key(E::KEYUP, 'a');
    key(E::KEYUP, E::KEY_Shift_L);
    EXPECT_EQ((*fine)[0], first);  // Shift with another key: no re-centring
    key(E::KEYDOWN, E::KEY_Shift_R);
    key(E::KEYUP, E::KEY_Shift_R);
    EXPECT_NEAR((*fine)[0].x(), first.x() + 500, 1e-3);
    const osg::Vec3f moved = (*fine)[0];
    key(E::KEYUP, E::KEY_Shift_R);  // once only
    // The eye goes back to x = 0 before another key is released: if the Shift press were still
    // pending, the grid would follow and the first vertex would change.
    v.lookFrom({0, -10, 0});
    key(E::KEYUP, 'b');
    EXPECT_EQ((*fine)[0], moved);

    // Each hide has to undo what the show before it added; otherwise geodes and handlers would
    // pile up and one key would be handled several times.
    for (int i = 0; i < 3; ++i) {
        v.view->setGridVisible(false, nullptr);
        v.view->setGridVisible(true, nullptr);
    }
    int geodes = 0;
    for (unsigned i = 0; i < v.view->rootNode()->getNumChildren(); ++i) {
        geodes += v.view->rootNode()->getChild(i) == plane->geode() ? 1 : 0;
    }
    EXPECT_EQ(geodes, 1);
    const auto& handlers = v.view->viewer()->getEventHandlers();
    EXPECT_EQ(std::count(handlers.begin(), handlers.end(), plane), 1);
    v.view->setGridVisible(false, nullptr);
    // Hiding drops the geode but not the plane object itself, which the view still holds, so the
    // pointer stays usable.
    EXPECT_EQ(plane->geode(), nullptr);
}

} // namespace
