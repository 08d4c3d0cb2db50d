// The crop box (fit, corners in model coordinates, the handle's moves and
// scales through the real pick handler, hiding and refitting), the
// bounding-box outline and the click rule of the click tools, without a
// display.
#include "ViewFixtures.h"

#include "ClickGesture.h"
#include "CropBox.h"
#include "NlTranslateAxisDragger.h"
#include "PickModelHandler.h"
#include "Scale3DDragger.h"

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osg/PolygonMode>
#include <osg/ShapeDrawable>
#include <osg/ValueObject>
#include <osg/Viewport>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>

namespace {

using namespace viewtest;
using CropCornerList = std::vector<std::vector<float>>;

// The box (0, 0, 0)-(10, 20, 30) in world terms, in the corner order.
const CropCornerList kCropWorldCorners = {{0, 0, 30}, {10, 0, 30}, {10, 20, 30}, {0, 20, 30},
                               {0, 0, 0},  {10, 0, 0},  {10, 20, 0},  {0, 20, 0}};

void expectCropCorners(const CropCornerList& got, const CropCornerList& want, float tolerance = 1e-3f)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].size(), 3u) << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[i][k], want[i][k], tolerance) << "corner " << i << " axis " << k;
        }
    }
}

// Each corner taken from world terms into the frame of a model group with
// matrix m, after the world transform t.
CropCornerList cropCornersIn(const CropCornerList& corners, const osg::Matrixd& t, const osg::Matrixd& m = osg::Matrixd::identity())
{
    CropCornerList out;
    for (const auto& c : corners) {
        const osg::Vec3d p = osg::Vec3d(c[0], c[1], c[2]) * t * osg::Matrixd::inverse(m);
        out.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())});
    }
    return out;
}

// A 400 x 300 view whose model group holds one model with the world box
// (0, 0, 0)-(10, 20, 30): a model point (x, y, z) is drawn at (x, -z, y).
struct CropView
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    osg::ref_ptr<osg::Geode> model;

    explicit CropView(bool withModel = true)
    {
        view->applyViewportSize(400, 300, 1.0);
        takeEvents();
        if (withModel) {
            addModel();
        }
    }
    void addModel()
    {
        model = view->addNode();
        osg::Geometry* g = geometryOf(model);
        auto* points = new osg::Vec3Array;
        points->push_back({0, 0, -20});
        points->push_back({10, 30, 0});
        g->setVertexArray(points);
        g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 2));
        g->dirtyBound();
        model->dirtyBound();
    }
    // The same world box from a small cloud and a small mesh: the cloud
    // holds its smallest corner, the mesh (a small triangle at that corner,
    // in front of no handle) its largest.
    void addCloudAndMesh()
    {
        auto model = [](double x, double y, double z) { return DIZ::Vector3(x, z, -y); };
        osg::ref_ptr<osg::Geode> cloud = view->addNode();
        view->updatePointCloudGeode(cloud, makeCloud({{model(0, 20, 0), model(3, 5, 8)}, false, {}}), false, true,
                                    nullptr);
        auto mesh = std::make_shared<DIZ::TriMesh>();
        mesh->SetHasVertexNormal(true);
        mesh->InsertVertex(model(10, 0, 30), {0, 0, 1});
        mesh->InsertVertex(model(8, 1, 30), {0, 0, 1});
        mesh->InsertVertex(model(10, 2, 27), {0, 0, 1});
        mesh->InsertTriangle(0, 1, 2);
        osg::ref_ptr<osg::Geode> meshGeode = view->addNode();
        view->updateTriMeshGeode(meshGeode, mesh, nullptr, GL_FILL, false, nullptr);
    }
    nl::CubeFilter* box() { return view->cubeFilter(); }
    int boxesUnderRoot()
    {
        int n = 0;
        for (unsigned i = 0; i < view->rootNode()->getNumChildren(); ++i) {
            n += dynamic_cast<nl::CubeFilter*>(view->rootNode()->getChild(i)) != nullptr ? 1 : 0;
        }
        return n;
    }
    int pickHandlers()
    {
        const auto& handlers = view->viewer()->getEventHandlers();
        return static_cast<int>(std::count_if(handlers.begin(), handlers.end(), [](const auto& h) {
            return dynamic_cast<nl::PickModelHandler*>(h.get()) != nullptr;
        }));
    }

    // The camera on the crop box's centre from in front (-y), +z up.
    void lookAtBoxFromFront(double distance)
    {
        osg::Camera* c = view->viewer()->getCamera();
        c->setProjectionMatrixAsPerspective(30.0, 400.0 / 300.0, 1.0, 1000.0);
        c->setViewMatrixAsLookAt({5, 10 - distance, 15}, {5, 10, 15}, {0, 0, 1});
    }
    // A parallel view of the crop box's centre from the side `towardsEye`
    // points to, one pixel a tenth of a world unit.
    void lookAtBoxAlong(const osg::Vec3d& towardsEye, const osg::Vec3d& up)
    {
        osg::Camera* c = view->viewer()->getCamera();
        c->setProjectionMatrixAsOrtho(-20.0, 20.0, -15.0, 15.0, 1.0, 1000.0);
        const osg::Vec3d centre(5, 10, 15);
        c->setViewMatrixAsLookAt(centre + towardsEye * 100.0, centre, up);
    }
    osg::Matrixd toWindow()
    {
        osg::Camera* c = view->viewer()->getCamera();
        return c->getViewMatrix() * c->getProjectionMatrix() * c->getViewport()->computeWindowMatrix();
    }
    // Window position (origin bottom left) of a world point.
    osg::Vec2d windowOf(const osg::Vec3d& world)
    {
        const osg::Vec3d w = world * toWindow();
        return {w.x(), w.y()};
    }
    // The world point on the plane y = planeY under a window position.
    osg::Vec3d worldAt(const osg::Vec2d& window, double planeY)
    {
        const osg::Matrixd inverse = osg::Matrixd::inverse(toWindow());
        const osg::Vec3d a = osg::Vec3d(window.x(), window.y(), 0.0) * inverse;
        const osg::Vec3d b = osg::Vec3d(window.x(), window.y(), 1.0) * inverse;
        return a + (b - a) * ((planeY - a.y()) / (b.y() - a.y()));
    }

    osgGA::EventQueue* queue()
    {
        auto* gw = dynamic_cast<osgViewer::GraphicsWindow*>(view->viewer()->getCamera()->getGraphicsContext());
        return gw->getEventQueue();
    }
    void takeEvents()
    {
        osgGA::EventQueue::Events events;
        queue()->takeEvents(events);
    }
    // Mouse events at window positions (origin bottom left), sent the way
    // the event filter sends them (y growing downwards) and handled in the
    // viewer's event traversal.
    enum Kind { Press, Drag, Release };
    void mouse(Kind kind, const osg::Vec2d& at)
    {
        const float x = static_cast<float>(at.x());
        const float y = static_cast<float>(300.0 - at.y());
        if (kind == Press) {
            queue()->mouseButtonPress(x, y, 1);
        } else if (kind == Drag) {
            queue()->mouseMotion(x, y);
        } else {
            queue()->mouseButtonRelease(x, y, 1);
        }
        view->viewer()->advance();
        view->viewer()->eventTraversal();
    }
    CropCornerList readOnWorker()
    {
        CropCornerList out;
        std::thread worker([&] { out = view->cubeFilterPoints(); });
        worker.join();
        return out;
    }
};

TEST(ViewCropRules, CornersOfABoxAndBoxesThatBoundNothing)
{
    expectCropCorners(nl::cropBoxCorners(osg::BoundingBox(0, 0, 0, 10, 20, 30)), kCropWorldCorners, 0.0f);
    // A flat box still bounds a region.
    EXPECT_EQ(nl::cropBoxCorners(osg::BoundingBox(0, 0, 5, 10, 20, 5)).size(), 8u);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const osg::BoundingBox none[] = {
        osg::BoundingBox(),                         // nothing fitted: +-FLT_MAX, inverted
        osg::BoundingBox(1, 1, 1, 1, 1, 1),         // a single point
        osg::BoundingBox(0, 0, 0, inf, 1, 1),       // not finite
        osg::BoundingBox(nan, 0, 0, 1, 1, 1),       // not a number
        osg::BoundingBox(-FLT_MAX, 0, 0, FLT_MAX, 1, 1),  // extent beyond float
    };
    for (const auto& box : none) {
        EXPECT_TRUE(nl::cropBoxCorners(box).empty()) << box.xMin() << " " << box.xMax();
    }
}

TEST(ViewCrop, FitsTheModelsAndReportsModelCoordinates)
{
    CropView v;
    EXPECT_TRUE(v.view->cubeFilterPoints().empty());  // hidden
    v.view->setCubeFilterVisible(true);
    ASSERT_NE(v.box(), nullptr);
    // Drawn in world terms around the models.
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(
        v.box()->boxGeode()->getDrawable(0)->asGeometry()->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    CropCornerList drawn;
    for (const auto& p : *vertices) {
        drawn.push_back({p.x(), p.y(), p.z()});
    }
    expectCropCorners(drawn, kCropWorldCorners);
    // Reported in the models' own frame, on the GUI thread and on others.
    const CropCornerList model = {{0, 30, 0}, {10, 30, 0}, {10, 30, -20}, {0, 30, -20},
                           {0, 0, 0},  {10, 0, 0},  {10, 0, -20},  {0, 0, -20}};
    expectCropCorners(v.view->cubeFilterPoints(), model);
    expectCropCorners(v.readOnWorker(), model);
    // The handle sits at the centre, a quarter of the diagonal in size.
    const osg::Matrixd m = v.box()->dragger()->getMatrix();
    EXPECT_NEAR((m.getTrans() - osg::Vec3d(5, 10, 15)).length(), 0.0, 1e-3);
    EXPECT_NEAR(m.getScale().x(), std::sqrt(1400.0) / 4, 1e-3);
    EXPECT_EQ(v.box()->dragger()->getNodeMask(), ~0u);
    EXPECT_FALSE(v.box()->dragger()->getHandleEvents());

    // Showing again replaces the box and its handler; hiding removes both.
    v.view->setCubeFilterVisible(true);
    EXPECT_EQ(v.boxesUnderRoot(), 1);
    EXPECT_EQ(v.pickHandlers(), 1);
    v.view->setCubeFilterVisible(false);
    EXPECT_EQ(v.box(), nullptr);
    EXPECT_EQ(v.boxesUnderRoot(), 0);
    EXPECT_EQ(v.pickHandlers(), 0);
    EXPECT_TRUE(v.view->cubeFilterPoints().empty());
    EXPECT_TRUE(v.readOnWorker().empty());
    v.view->setCubeFilterVisible(false);
    v.view->updateCubeFilter();
    v.view->setDraggerHandleEvents(true);
    EXPECT_EQ(v.boxesUnderRoot(), 0);
    EXPECT_EQ(v.pickHandlers(), 0);
}

// Without models there is nothing to crop: the box builds no geometry and
// no handle (whose size would not be finite) and reports no region.
TEST(ViewCrop, EmptySceneBuildsAndReportsNothingUntilAModelIsDrawn)
{
    CropView v(false);
    v.view->setCubeFilterVisible(true);
    ASSERT_NE(v.box(), nullptr);
    EXPECT_EQ(v.box()->getNumChildren(), 0u);
    EXPECT_TRUE(v.view->cubeFilterPoints().empty());
    EXPECT_TRUE(v.readOnWorker().empty());
    v.view->setDraggerHandleEvents(true);  // nothing to switch

    v.addModel();
    v.view->updateCubeFilter();
    EXPECT_EQ(v.box()->getNumChildren(), 2u);
    EXPECT_EQ(v.view->cubeFilterPoints().size(), 8u);
}

// The corners reported are those of the box as the user left it.
TEST(ViewCrop, CornersFollowTheHandlesMovesAndScales)
{
    CropView v;
    v.view->setCubeFilterVisible(true);
    v.lookAtBoxFromFront(40.0);
    const double q = std::sqrt(1400.0) / 4;
    const osg::Matrixd R = v.view->modelGroup()->getMatrix();

    // Drag the X arrow 40 pixels to the right: the box moves along x by
    // what lies under the pointer on the arrow's line.
    const osg::Vec2d press = v.windowOf({5 + 0.5 * q, 10, 15});
    const osg::Vec2d to = press + osg::Vec2d(40, 0);
    v.mouse(CropView::Press, press);
    ASSERT_NE(v.view->cubeFilterHandler()->activeDragger(), nullptr);
    v.mouse(CropView::Drag, to);
    v.mouse(CropView::Release, to);
    const double d = v.worldAt(to, 10).x() - v.worldAt(press, 10).x();
    EXPECT_GT(d, 1.0);
    const osg::Matrixd moved = osg::Matrixd::translate(d, 0, 0);
    expectCropCorners(v.view->cubeFilterPoints(), cropCornersIn(kCropWorldCorners, moved, R), 1e-2f);
    expectCropCorners(v.readOnWorker(), cropCornersIn(kCropWorldCorners, moved, R), 1e-2f);
    // The handle moved with the box.
    EXPECT_NEAR(v.box()->dragger()->getMatrix().getTrans().x(), 5 + d, 1e-2);

    // Then the scale handle (on its face towards the eye): 30 right and 20
    // up scale by 1.25 about the handle's far end, half a unit left of its
    // centre.
    const osg::Vec2d at = v.windowOf({5 + d + 0.1 * q, 10, 15 + 0.1 * q});
    const osg::Vec2d pressScale(std::floor(at.x()) + 0.5, std::floor(at.y()) + 0.5);
    v.mouse(CropView::Press, pressScale);
    ASSERT_NE(v.view->cubeFilterHandler()->activeDragger(), nullptr);
    v.mouse(CropView::Drag, pressScale + osg::Vec2d(30, 20));
    v.mouse(CropView::Release, pressScale + osg::Vec2d(30, 20));
    const osg::Vec3d centre(5 + d - 0.5 * q, 10, 15);
    const osg::Matrixd scaled = moved * osg::Matrixd::translate(-centre) * osg::Matrixd::scale(1.25, 1.25, 1.25) *
                                osg::Matrixd::translate(centre);
    expectCropCorners(v.readOnWorker(), cropCornersIn(kCropWorldCorners, scaled, R), 2e-2f);

    // A refit puts the box back onto the models.
    v.view->updateCubeFilter();
    expectCropCorners(v.readOnWorker(), cropCornersIn(kCropWorldCorners, osg::Matrixd::identity(), R));
}

TEST(ViewCrop, ScaleFollowsThePointersTravel)
{
    struct Case
    {
        osg::Vec2d start;  // fraction of a unit added to the press position
        osg::Vec2d travel;
        double scale;
    };
    const Case cases[] = {
        {{0.5, 0.5}, {100, 100}, 2.0},
        {{0.5, 0.5}, {50, -50}, 1.0},
        {{0.5, 0.5}, {-200, -200}, 0.001},  // never below a thousandth
        {{0.2, 0.2}, {10.7, 0.6}, 1.05},    // positions in whole units
        {{0.9, 0.9}, {-0.4, 0.0}, 1.0},
    };
    CropView v;
    v.view->setCubeFilterVisible(true);
    v.lookAtBoxFromFront(40.0);
    const double q = std::sqrt(1400.0) / 4;
    const osg::Vec2d at = v.windowOf({5 + 0.1 * q, 10, 15 + 0.1 * q});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.travel.x() << ", " << c.travel.y());
        v.view->updateCubeFilter();
        const osg::Vec2d press(std::floor(at.x()) + c.start.x(), std::floor(at.y()) + c.start.y());
        v.mouse(CropView::Press, press);
        ASSERT_NE(v.view->cubeFilterHandler()->activeDragger(), nullptr);
        v.mouse(CropView::Drag, press + c.travel);
        EXPECT_NEAR(v.box()->boxTransform()->getMatrix().getScale().x(), c.scale, 1e-6);
        v.mouse(CropView::Release, press + c.travel);
    }
}

// Every arrow, taken anywhere within its pick radius of its line (0.015 of
// the handle's size), moves the box along its own axis by exactly what lies
// under the pointer on that line; the scale handle scales it about the
// handle's far end. The box is fitted around a cloud and a mesh and seen in
// a parallel view, a pixel a tenth of a unit.
TEST(ViewCrop, EachArrowAndTheScaleHandleMoveTheBoxToExactCorners)
{
    enum Handle { X, Y, Z, Scale };
    struct Case
    {
        const char* what;
        Handle handle;
        double along;   // press on the arrow: handle units from the origin
        double off;     // and off its line, across the screen
        osg::Vec2d travel;
        osg::Vec3d move;  // expected world translation
        double scale;     // expected scale (Scale only)
        bool grabbed;
    };
    const Case cases[] = {
        {"x right", X, 0.5, 0.01, {40, 0}, {4, 0, 0}, 1, true},
        {"x, travel across the line ignored", X, 0.5, -0.01, {40, 25}, {4, 0, 0}, 1, true},
        {"x left, pressed near the pick edge", X, 0.8, -0.014, {-25, 0}, {-2.5, 0, 0}, 1, true},
        {"y right (seen from +x)", Y, 0.5, 0.01, {30, 0}, {0, 3, 0}, 1, true},
        {"y left", Y, 0.7, -0.014, {-12, -9}, {0, -1.2, 0}, 1, true},
        {"z up", Z, 0.5, 0.014, {0, 20}, {0, 0, 2}, 1, true},
        {"z down", Z, 0.4, -0.01, {-15, -35}, {0, 0, -3.5}, 1, true},
        {"beside the x arrow's pick radius", X, 0.5, 0.02, {40, 0}, {0, 0, 0}, 1, false},
        {"beside the z arrow's pick radius", Z, 0.5, -0.02, {0, 20}, {0, 0, 0}, 1, false},
        {"below the x arrow, nothing there", X, 0.5, -0.2, {40, 0}, {0, 0, 0}, 1, false},
        {"scale up", Scale, 0, 0, {30, 20}, {0, 0, 0}, 1.25, true},
        {"scale down", Scale, 0, 0, {-40, -10}, {0, 0, 0}, 0.75, true},
    };
    CropView v(false);
    v.addCloudAndMesh();
    v.view->setCubeFilterVisible(true);
    const double q = std::sqrt(1400.0) / 4;
    const osg::Vec3d centre(5, 10, 15);
    const osg::Matrixd R = v.view->modelGroup()->getMatrix();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v.view->updateCubeFilter();
        expectCropCorners(v.view->cubeFilterPoints(), cropCornersIn(kCropWorldCorners, osg::Matrixd::identity(), R));
        // The press point in world terms: on the arrow, off its line across
        // the screen; on the scale handle's face towards the eye.
        osg::Vec3d press;
        if (c.handle == Y) {
            v.lookAtBoxAlong({1, 0, 0}, {0, 0, 1});
            press = centre + osg::Vec3d(0, c.along, c.off) * q;
        } else {
            v.lookAtBoxAlong({0, -1, 0}, {0, 0, 1});
            press = centre + (c.handle == X   ? osg::Vec3d(c.along, 0, c.off)
                              : c.handle == Z ? osg::Vec3d(c.off, 0, c.along)
                                              : osg::Vec3d(0.1, 0, 0.1)) *
                                 q;
        }
        // The viewer picks through the middle of the pixel an event names,
        // counting rows from the top as height - 1 - y: half a pixel left
        // and up lands the press on the point.
        osg::Vec2d at = v.windowOf(press) + osg::Vec2d(-0.5, 0.5);
        if (c.handle == Scale) {
            // Mid-pixel, so the whole-unit travel is the travel asked for.
            at = osg::Vec2d(std::floor(at.x()) + 0.5, std::floor(at.y()) + 0.5);
        }
        v.mouse(CropView::Press, at);
        EXPECT_EQ(v.view->cubeFilterHandler()->activeDragger() != nullptr, c.grabbed);
        v.mouse(CropView::Drag, at + c.travel);
        v.mouse(CropView::Release, at + c.travel);
        const osg::Vec3d scaleCentre = centre - osg::Vec3d(0.5 * q, 0, 0);
        const osg::Matrixd moved = osg::Matrixd::translate(-scaleCentre) *
                                   osg::Matrixd::scale(c.scale, c.scale, c.scale) *
                                   osg::Matrixd::translate(scaleCentre + c.move);
        expectCropCorners(v.view->cubeFilterPoints(), cropCornersIn(kCropWorldCorners, moved, R));
    }
}

// The handle sits inside the model it crops and is drawn over it: a press on
// it takes it even where the model's surface lies nearer the eye.
TEST(ViewCrop, HandleBehindTheModelsSurfaceIsTaken)
{
    CropView v(false);
    v.addCloudAndMesh();
    // A triangle across the box's front half, between the eye and the handle,
    // inside the box (its fit stays).
    auto model = [](double x, double y, double z) { return DIZ::Vector3(x, z, -y); };
    auto wall = std::make_shared<DIZ::TriMesh>();
    wall->SetHasVertexNormal(true);
    wall->InsertVertex(model(1, 5, 9), {0, 0, 1});
    wall->InsertVertex(model(9, 5, 9), {0, 0, 1});
    wall->InsertVertex(model(5, 5, 25), {0, 0, 1});
    wall->InsertTriangle(0, 1, 2);
    osg::ref_ptr<osg::Geode> wallGeode = v.view->addNode();
    v.view->updateTriMeshGeode(wallGeode, wall, nullptr, GL_FILL, false, nullptr);
    v.view->setCubeFilterVisible(true);
    v.view->updateCubeFilter();
    const osg::Matrixd R = v.view->modelGroup()->getMatrix();
    expectCropCorners(v.view->cubeFilterPoints(), cropCornersIn(kCropWorldCorners, osg::Matrixd::identity(), R));
    v.lookAtBoxAlong({0, -1, 0}, {0, 0, 1});
    const double q = std::sqrt(1400.0) / 4;
    const osg::Vec3d centre(5, 10, 15);
    const osg::Vec2d raw = v.windowOf(centre + osg::Vec3d(0.1, 0, 0.1) * q) + osg::Vec2d(-0.5, 0.5);
    const osg::Vec2d at(std::floor(raw.x()) + 0.5, std::floor(raw.y()) + 0.5);
    v.mouse(CropView::Press, at);
    ASSERT_NE(v.view->cubeFilterHandler()->activeDragger(), nullptr);
    v.mouse(CropView::Drag, at + osg::Vec2d(30, 20));
    v.mouse(CropView::Release, at + osg::Vec2d(30, 20));
    const osg::Vec3d scaleCentre = centre - osg::Vec3d(0.5 * q, 0, 0);
    const osg::Matrixd moved = osg::Matrixd::translate(-scaleCentre) * osg::Matrixd::scale(1.25, 1.25, 1.25) *
                               osg::Matrixd::translate(scaleCentre);
    expectCropCorners(v.view->cubeFilterPoints(), cropCornersIn(kCropWorldCorners, moved, R));
}

// Pressed, the scale handle lights up in its pick colour (edges opaque);
// released, it takes its own colour again.
TEST(ViewCrop, ScaleHandleLightsUpWhilePressed)
{
    CropView v;
    v.view->setCubeFilterVisible(true);
    v.lookAtBoxFromFront(40.0);
    const double q = std::sqrt(1400.0) / 4;
    const osg::Vec2d at = v.windowOf({5 + 0.1 * q, 10, 15 + 0.1 * q});
    auto expectHandle = [&](const osg::Vec4& faces) {
        const auto* colours = dynamic_cast<const osg::Vec4Array*>(
            v.box()->dragger()->scaleDragger()->handleGeometry()->getColorArray());
        ASSERT_NE(colours, nullptr);
        const std::vector<osg::Vec4> c(colours->begin(), colours->end());
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[0], faces);
        EXPECT_EQ(c[1], faces);
        EXPECT_EQ(c[2], osg::Vec4(faces.r(), faces.g(), faces.b(), 1.0f));
    };
    const osg::Vec4 white(1, 1, 1, 0.3f);
    const osg::Vec4 yellow(229.0f / 255.0f, 229.0f / 255.0f, 114.0f / 255.0f, 0.3f);
    expectHandle(white);
    v.mouse(CropView::Press, at);
    expectHandle(yellow);
    v.mouse(CropView::Drag, at + osg::Vec2d(5, 5));
    expectHandle(yellow);
    v.mouse(CropView::Release, at + osg::Vec2d(5, 5));
    expectHandle(white);

    // Colours set on the handle are the ones it shows.
    const osg::Vec4 grey(0.5f, 0.5f, 0.5f, 0.4f);
    const osg::Vec4 cyan(0.0f, 0.8f, 0.8f, 0.6f);
    v.box()->dragger()->scaleDragger()->setPickColor(cyan);
    expectHandle(white);
    v.mouse(CropView::Press, at);
    expectHandle(cyan);
    v.box()->dragger()->scaleDragger()->setColor(grey);
    expectHandle(cyan);  // still pressed
    v.mouse(CropView::Release, at);
    expectHandle(grey);
}

// The model group's matrix may change (a model turned into the scanner's
// frame): the corners are always those of the box in the current models'
// frame, on the GUI thread at once and on other threads from the next frame.
TEST(ViewCrop, CornersUseTheModelGroupsCurrentMatrix)
{
    CropView v;
    v.view->setCubeFilterVisible(true);
    const osg::Matrixd m = osg::Matrixd::rotate(0.3, osg::Vec3d(0, 0, 1)) * osg::Matrixd::translate(1, 2, 3) *
                           osg::Matrixd::rotate(1.5707963267948966, osg::Vec3d(1, 0, 0));
    v.view->modelGroup()->setMatrix(m);
    const CropCornerList want = cropCornersIn(kCropWorldCorners, osg::Matrixd::identity(), m);
    expectCropCorners(v.view->cubeFilterPoints(), want);
    v.view->modelGroup()->setMatrix(osg::Matrixd::identity());
    v.view->viewer()->updateTraversal();
    expectCropCorners(v.readOnWorker(), kCropWorldCorners);
}

// The scan engine reads the corners on its own thread while the GUI thread
// refits, hides and shows the box: a read sees a whole box or none.
TEST(ViewCrop, WorkerReadsWhileTheGuiRebuilds)
{
    CropView v;
    v.view->setCubeFilterVisible(true);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread worker([&] {
        while (!done) {
            const size_t n = v.view->cubeFilterPoints().size();
            torn += (n != 0 && n != 8) ? 1 : 0;
            ++reads;
        }
    });
    for (int i = 0; i < 60 || reads < 50; ++i) {
        v.view->updateCubeFilter();
        v.view->setCubeFilterVisible(i % 3 != 0);
    }
    done = true;
    worker.join();
    EXPECT_EQ(torn, 0);
}

TEST(ViewCrop, HandleSwitchAndRefitDuringADrag)
{
    CropView v;
    v.view->setCubeFilterVisible(true);
    v.view->setDraggerHandleEvents(true);
    EXPECT_TRUE(v.box()->dragger()->getHandleEvents());
    v.view->setDraggerHandleEvents(false);
    EXPECT_EQ(v.box()->dragger()->getNodeMask(), 0u);
    EXPECT_FALSE(v.box()->dragger()->getHandleEvents());
    // A hidden handle cannot be taken.
    v.lookAtBoxFromFront(40.0);
    const double q = std::sqrt(1400.0) / 4;
    const osg::Vec2d press = v.windowOf({5 + 0.5 * q, 10, 15});
    v.mouse(CropView::Press, press);
    EXPECT_EQ(v.view->cubeFilterHandler()->activeDragger(), nullptr);
    v.mouse(CropView::Release, press);
    // A refit brings the handles back, with the handle's own events off.
    v.view->updateCubeFilter();
    EXPECT_EQ(v.box()->dragger()->getNodeMask(), ~0u);
    EXPECT_FALSE(v.box()->dragger()->getHandleEvents());

    // A refit in the middle of a drag replaces the handle being dragged:
    // the drag ends there and the box stays fitted.
    v.mouse(CropView::Press, press);
    ASSERT_NE(v.view->cubeFilterHandler()->activeDragger(), nullptr);
    v.view->updateCubeFilter();
    EXPECT_EQ(v.pickHandlers(), 1);
    EXPECT_EQ(v.view->cubeFilterHandler()->activeDragger(), nullptr);
    v.mouse(CropView::Drag, press + osg::Vec2d(40, 0));
    v.mouse(CropView::Release, press + osg::Vec2d(40, 0));
    expectCropCorners(v.readOnWorker(),
                  cropCornersIn(kCropWorldCorners, osg::Matrixd::identity(), v.view->modelGroup()->getMatrix()));
}

TEST(ViewBoxOutline, OutlinesTheModelsWorldBox)
{
    CropView v(false);
    v.view->setBoundingBoxVisible(false);  // before any show: nothing
    EXPECT_EQ(v.view->boundingBoxGeode(), nullptr);
    v.view->setBoundingBoxVisible(true);  // no models: an empty outline
    ASSERT_NE(v.view->boundingBoxGeode(), nullptr);
    EXPECT_EQ(v.view->boundingBoxGeode()->getNumDrawables(), 1u);

    v.addModel();
    v.view->setBoundingBoxVisible(true);
    v.view->setBoundingBoxVisible(true);
    int outlines = 0;
    for (unsigned i = 0; i < v.view->rootNode()->getNumChildren(); ++i) {
        outlines += v.view->rootNode()->getChild(i) == v.view->boundingBoxGeode() ? 1 : 0;
    }
    EXPECT_EQ(outlines, 1);
    osg::Geode* geode = v.view->boundingBoxGeode();
    ASSERT_EQ(geode->getNumDrawables(), 2u);
    const auto* drawable = dynamic_cast<const osg::ShapeDrawable*>(geode->getDrawable(1));
    ASSERT_NE(drawable, nullptr);
    const auto* box = dynamic_cast<const osg::Box*>(drawable->getShape());
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR((box->getCenter() - osg::Vec3f(5, 10, 15)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR((box->getHalfLengths() - osg::Vec3f(5, 10, 15)).length(), 0.0f, 1e-4f);
    EXPECT_EQ(drawable->getColor(), osg::Vec4(1.0f, 0.07f, 0.42f, 1.0f));
    const auto* mode =
        dynamic_cast<const osg::PolygonMode*>(geode->getStateSet()->getAttribute(osg::StateAttribute::POLYGONMODE));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getMode(osg::PolygonMode::FRONT_AND_BACK), osg::PolygonMode::LINE);
    EXPECT_EQ(geode->getNodeMask(), 1u);
    v.view->setBoundingBoxVisible(false);
    EXPECT_EQ(geode->getNodeMask(), 0u);
}

TEST(ViewClickRule, AClickIsAShortReleaseNotTakenByTheViewCube)
{
    struct Case
    {
        float tolerance;
        float dx, dy;
        int cubeMark;  // -1 absent, else the value the cube left
        bool pick;
    };
    constexpr float point = nl::ClickGesture::kPointTolerance;
    constexpr float exact = nl::ClickGesture::kExact;
    const Case cases[] = {
        {point, 0, 0, -1, true},   {point, 2, 0, -1, true},  {point, 1.4f, 1.4f, 0, true},
        {point, 2.1f, 0, 0, false}, {point, 0, -3, -1, false}, {point, 0, 0, 1, false},
        {point, 1, 1, 1, false},   {point, 5, 5, 1, false},
        // The click selector: a drag is no click, however short.
        {exact, 0, 0, -1, true},   {exact, 1, 0, -1, false}, {exact, 0, -1, 0, false},
        {exact, 0.25f, 0, -1, false}, {exact, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance << ": " << c.dx << ", " << c.dy
                                        << " mark " << c.cubeMark);
        osg::ref_ptr<osg::Group> view = new osg::Group;
        if (c.cubeMark >= 0) {
            view->setUserValue("isPickByBoxDragger", c.cubeMark == 1);
        }
        nl::ClickGesture gesture(c.tolerance);
        gesture.press(100, 50);
        EXPECT_EQ(gesture.release(*view, 100 + c.dx, 50 + c.dy), c.pick);
        // The mark never outlives the release, so the next click is the tool's.
        bool mark = true;
        EXPECT_TRUE(view->getUserValue("isPickByBoxDragger", mark));
        EXPECT_FALSE(mark);
        gesture.press(10, 10);
        EXPECT_TRUE(gesture.release(*view, 10, 10));
    }
    // A release without its press is no click.
    osg::ref_ptr<osg::Group> view = new osg::Group;
    nl::ClickGesture gesture(nl::ClickGesture::kPointTolerance);
    EXPECT_FALSE(gesture.release(*view, 0, 0));
}

} // namespace
