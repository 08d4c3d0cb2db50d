// The view's scene after construction, its resize arithmetic, repaint
// requests, notifications and model programs, without an OpenGL context.
#include "ViewFixtures.h"
#include "ViewRules.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osgViewer/Viewer>

#include <cmath>
#include <thread>

namespace {

using viewtest::makeView;

// Nodes are compared by pointer and by index, so the order in which the constructor adds them is
// part of what is fixed here. Inserting a node in front of another breaks this test even if the
// picture stays the same.
TEST(ViewScene, ConstructionBuildsTheSceneInOrder)
{
    auto view = makeView();
    const auto& nodes = view->nodeList();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].get(), view->pointSpriteGeode());
    EXPECT_EQ(nodes[1].get(), view->lightSphereGeode());

    // The light sphere hangs beside the model group, not under it, so the model group's matrix
    // does not turn it. Yet it is also the second entry of the node list, which therefore mixes
    // nodes from different levels of the scene.
    osg::Group* root = view->rootNode();
    EXPECT_EQ(root->getName(), "root_node");
    ASSERT_EQ(root->getNumChildren(), 3u);
    EXPECT_EQ(root->getChild(0), view->modelGroup());
    EXPECT_EQ(root->getChild(1)->getName(), "HUDCamera");
    EXPECT_EQ(root->getChild(2), view->lightSphereGeode());
    EXPECT_EQ(view->viewer()->getSceneData(), root);
    // The HUD camera is a child in the scene graph, not a slave camera of the viewer.
    EXPECT_EQ(view->viewer()->getNumSlaves(), 0u);

    // A model point (x, y, z) is drawn at world (x, -z, y).
    const osg::Vec3d world = osg::Vec3d(1.0, 2.0, 3.0) * view->modelGroup()->getMatrix();
    EXPECT_NEAR(world.x(), 1.0, 1e-9);
    EXPECT_NEAR(world.y(), -3.0, 1e-9);
    EXPECT_NEAR(world.z(), 2.0, 1e-9);
    // Point sprite, marker group: the model group's fixed children.
    ASSERT_EQ(view->modelGroup()->getNumChildren(), 2u);
    EXPECT_EQ(view->modelGroup()->getChild(0), view->pointSpriteGeode());
    EXPECT_FALSE(view->isInitialized());
    EXPECT_NE(view->textFont(), nullptr);
}

// Each case goes through the pure layout function first and then through a fresh view, against the
// same pixel numbers. A failure in the first half points at the arithmetic, one in the second half
// alone at how the view applies it.
TEST(ViewScene, ResizeSetsViewportHudAndCubeInDevicePixels)
{
    struct Case
    {
        int w, h;
        double dpr;
        int vw, vh, cube;
    };
    // Sizes are multiplied by the pixel ratio and cut to whole pixels: 1001 * 1.25 = 1251.25 gives
    // 1251. The cube side is 130 per unit of ratio, so 1.25 gives 162.5 and then 162, not 163.
    const Case cases[] = {
        {1001, 601, 1.25, 1251, 751, 162},
        {320, 240, 1.0, 320, 240, 130},
        {640, 401, 2.0, 1280, 802, 260},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.dpr);
        const auto l = nl::view::viewportLayout(0, 0, c.w, c.h, c.dpr);
        EXPECT_EQ(l.width, c.vw);
        EXPECT_EQ(l.height, c.vh);
        EXPECT_EQ(l.cubeSide, c.cube);
        // The cube ends exactly at the far edges of the viewport; in the first case it starts at
        // 1251 - 162 = 1089 and 751 - 162 = 589.
        EXPECT_EQ(l.cubeX, c.vw - c.cube);
        EXPECT_EQ(l.cubeY, c.vh - c.cube);

        auto view = makeView();
        view->applyViewportSize(c.w, c.h, c.dpr);
        const osg::Viewport* vp = view->viewer()->getCamera()->getViewport();
        ASSERT_NE(vp, nullptr);
        EXPECT_EQ(vp->width(), c.vw);
        EXPECT_EQ(vp->height(), c.vh);
        double l2, r, b, t, n, f;
        // The call fails for a projection that is not orthographic and would leave the six values
        // unset, hence the assert. The extents equal the viewport size, so one HUD unit is one
        // device pixel.
        ASSERT_TRUE(view->hudCamera()->getProjectionMatrixAsOrtho(l2, r, b, t, n, f));
        EXPECT_NEAR(l2, 0.0, 1e-9);
        EXPECT_NEAR(r, c.vw, 1e-6);
        EXPECT_NEAR(b, 0.0, 1e-9);
        EXPECT_NEAR(t, c.vh, 1e-6);
    }
}

TEST(ViewScene, DiscSpriteTexels)
{
    struct Case
    {
        int row, col;
        int r, g, b, a;
    };
    // The centre is texel (16, 16). Red stays 255 while green, blue and alpha fall with the
    // distance: 255 at distance 4, 127 at 12 and 0 at 16. The corner (0, 0), about 22.6 away,
    // checks that the values stop at 0 instead of going negative.
    const Case cases[] = {
        {16, 16, 255, 255, 255, 255}, {0, 16, 255, 0, 0, 0}, {16, 28, 255, 127, 127, 127},
        {16, 20, 255, 255, 255, 255}, {0, 0, 255, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto t = nl::view::discSpriteTexel(c.row, c.col);
        EXPECT_EQ(t[0], c.r);
        EXPECT_EQ(t[1], c.g) << c.row << "," << c.col;
        EXPECT_EQ(t[2], c.b);
        EXPECT_EQ(t[3], c.a);
    }
}

// Counts the paints a widget asks Qt for.
class UpdateCounter : public QObject
{
public:
    int updates = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A request from another thread reaches the view as a queued call, which Qt delivers as a
        // MetaCall event, so both kinds count. They share one counter: a request that showed up as
        // one of each would count as two.
        if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::MetaCall) {
            ++updates;
        }
        // False passes the event on to the view. Swallowing it would leave the request unhandled,
        // and the second round of the coalescing test needs the first one handled.
        return false;
    }
};

TEST(ViewScene, RequestUpdateFollowsTheUpdateSwitch)
{
    auto view = makeView();
    UpdateCounter counter;
    // The counter is declared after the view and so destroyed before it; Qt drops a destroyed
    // event filter by itself.
    view->installEventFilter(&counter);
    view->setUpdateEnabled(false);
    EXPECT_FALSE(view->requestUpdate());
    // Posted events are delivered only when the loop turns, so without this call a count of 0
    // would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.updates, 0);
    view->setUpdateEnabled(true);
    EXPECT_TRUE(view->requestUpdate());
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.updates, 1);
}

// Paint requests from the scan's threads coalesce: however many come in
// before the GUI thread turns, one reaches it; a request after that one was
// handled gets through again.
TEST(ViewScene, RequestUpdatesFromAWorkerCoalesce)
{
    auto view = makeView();
    UpdateCounter counter;
    view->installEventFilter(&counter);
    for (int round = 1; round <= 2; ++round) {
        std::thread worker([&] {
            for (int i = 0; i < 200; ++i) {
                // Requests that are merged into a pending one return true as well; the result says
                // that updates are enabled, not that a new event was posted.
                EXPECT_TRUE(view->requestUpdate());
            }
        });
        // The join comes before the events are processed, so all 200 requests fall into one turn
        // of the GUI thread. The count is then 1 after the first round and 2 after the second, out
        // of 400 requests.
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.updates, round);
    }
}

TEST(ViewScene, SelectionNotificationsEmitBySelectorKind)
{
    auto view = makeView();
    QSignalSpy picked(view.get(), &nl::ASGLWidget::signalAlignPointPicked);
    QSignalSpy points(view.get(), &nl::ASGLWidget::signalAlignPointsChanged);
    QSignalSpy selected(view.get(), &nl::ASGLWidget::signalModelSelectedChanged);
    view->onSelectionChanged(nl::kSelectorMeshHole, 1);
    view->onSelectionChanged(nl::kSelectorClick, 2);
    view->onPointPicked(nl::kSelectorShape, 0, nullptr);
    // These three calls pair a selector kind with a notification that has no signal. The shape
    // selector is silent for a picked point but does report a changed selection below.
    EXPECT_EQ(picked.count() + points.count() + selected.count(), 0);
    view->onSelectionChanged(nl::kSelectorPlaneClip, 7);
    view->onSelectionChanged(nl::kSelectorShape, 9);
    // An assert, because the lines after it index into the recorded signals. The second argument
    // of the call travels on as the signal's argument.
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(0).at(0).toUInt(), 7u);
    EXPECT_EQ(selected.at(1).at(0).toUInt(), 9u);
    // For the paint point selector the two notifications go to two different signals: a changed
    // selection to the points signal, a picked point to the picked signal.
    view->onSelectionChanged(nl::kSelectorPaintPoint, 0);
    view->onPointPicked(nl::kSelectorPaintPoint, 0, nullptr);
    EXPECT_EQ(points.count(), 1);
    EXPECT_EQ(picked.count(), 1);
}

TEST(ViewPrograms, ThreeProgramsWithTheirStagesAndEachViewItsOwn)
{
    auto a = makeView();
    auto b = makeView();
    struct Case
    {
        osg::Program* program;
        unsigned shaders;
        bool geometryStage;
    };
    const Case cases[] = {
        {a->pointCloudProgram(), 2, false}, {a->meshProgram(), 3, true}, {a->textureMeshProgram(), 3, true}};
    for (const auto& c : cases) {
        ASSERT_NE(c.program, nullptr);
        EXPECT_EQ(c.program->getNumShaders(), c.shaders);
        bool hasGeometry = false;
        for (unsigned i = 0; i < c.program->getNumShaders(); ++i) {
            EXPECT_FALSE(c.program->getShader(i)->getShaderSource().empty());
            hasGeometry |= c.program->getShader(i)->getType() == osg::Shader::GEOMETRY;
        }
        EXPECT_EQ(hasGeometry, c.geometryStage);
        // The geometry stages emit up to 3 vertices, one triangle; 1 is the value OSG gives a
        // program that sets nothing.
        EXPECT_EQ(c.program->getParameter(GL_GEOMETRY_VERTICES_OUT_EXT), c.geometryStage ? 3 : 1);
    }
    EXPECT_NE(a->meshProgram(), b->meshProgram());
    // This reference keeps the program alive once its view is gone; a raw pointer could dangle
    // after the reset.
    osg::ref_ptr<osg::Program> kept = b->meshProgram();
    b.reset();
    EXPECT_EQ(kept->getNumShaders(), 3u);
}

TEST(ViewPrograms, MissingShaderFolderKeepsEmptyStagesAndLogsEachFile)
{
    nltest::TempDir dir;
    // The log capture is shared by the whole process, so messages left by earlier tests could
    // satisfy the checks below. It has to be cleared before the view is made, since construction
    // loads the shaders.
    nltest::LogCapture::instance().clear();
    auto view = makeView(dir.pathStd());
    ASSERT_NE(view->meshProgram(), nullptr);
    EXPECT_EQ(view->meshProgram()->getNumShaders(), 3u);
    EXPECT_TRUE(view->meshProgram()->getShader(0)->getShaderSource().empty());
    // Eight files match the stage counts of the three programs: 2 + 3 + 3. One missing file does
    // not stop the others from being tried.
    for (const char* file : {"PointCloud.vert", "PointCloud.frag", "Mesh.vert", "Mesh.frag", "Mesh.geom",
                             "TextureMesh.vert", "TextureMesh.frag", "TextureMesh.geom"}) {
        EXPECT_TRUE(nltest::LogCapture::instance().contains(std::string("/shader/") + file)) << file;
    }
}

} // namespace
