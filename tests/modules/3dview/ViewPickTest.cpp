// Rotation-centre picking on a 400 x 300 view whose camera stands at the
// world origin looking along +Y (into the screen), +Z up.
#include "ViewFixtures.h"

#include "ASGLManipulator.h"
#include "Matrix4x4.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osgViewer/Viewer>

namespace {

using namespace viewtest;
using GeodeMap = std::map<std::string, osg::ref_ptr<osg::Geode>>;
using CloudMap = std::map<std::string, std::shared_ptr<DIZ::PointCloud>>;

struct PickView
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    GeodeMap cloudGeodes, meshGeodes;
    CloudMap clouds;

    explicit PickView(bool orthographic)
    {
        view->resize(400, 300);
        view->applyViewportSize(400, 300, 1.0);
        osg::Camera* camera = view->viewer()->getCamera();
        if (orthographic) {
            camera->setProjectionMatrixAsOrtho(-200, 200, -150, 150, 1, 10000);
        } else {
            camera->setProjectionMatrixAsPerspective(30, 400.0 / 300.0, 1, 10000);
        }
        camera->setViewMatrixAsLookAt({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
        view->manipulator()->setCenter({7, 7, 7});
    }

    // A one-point cloud at a model point, optionally under a translation.
    void addCloud(const std::string& name, const DIZ::Vector3& modelPoint, const DIZ::Vector3& shift = {0, 0, 0})
    {
        auto cloud = makeCloud({{modelPoint - shift}, false, {}});
        auto geode = view->addNode();
        view->updatePointCloudGeode(geode, cloud, false, true, nullptr);
        if (shift != DIZ::Vector3(0, 0, 0)) {
            DIZ::Matrix4x4 m;
            m.GetValues()[3] = shift.x;
            m.GetValues()[7] = shift.y;
            m.GetValues()[11] = shift.z;
            view->setGeodeMatrix(geode, m);
        }
        cloudGeodes[name] = geode;
        clouds[name] = cloud;
    }

    osg::Vec3d pick(int x, int y)
    {
        view->pickRotationCenter(QPoint(x, y), cloudGeodes, meshGeodes, clouds);
        return view->manipulator()->getCenter();
    }
};

// World (x, y, z) is the model point (x, z, -y).
TEST(ViewPick, NearerOfTwoOverlappingPointsWinsInBothProjections)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        bool nearUnderTransform;
    };
    const Case cases[] = {{"perspective", false, false},
                          {"orthographic", true, false},
                          {"perspective, near cloud moved by its own matrix", false, true},
                          {"orthographic, near cloud moved by its own matrix", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickView v(c.orthographic);
        // Two points of one cloud on one pixel, the far one first; and the
        // near one again in a second cloud, which may have its own matrix.
        v.addCloud("a", {0, 0, -1510});
        v.clouds["a"]->Resize(2);
        v.clouds["a"]->SetPointCoord(1, DIZ::Vector3(0, 0, -1500));
        v.view->updatePointCloudGeode(v.cloudGeodes["a"], v.clouds["a"], false, true, nullptr);
        const osg::Vec3d first = v.pick(200, 150);
        EXPECT_NEAR(first.y(), 1500.0, 1e-3);
        v.view->manipulator()->setCenter({7, 7, 7});
        v.clouds["a"]->Resize(1);
        v.view->updatePointCloudGeode(v.cloudGeodes["a"], v.clouds["a"], false, true, nullptr);
        v.addCloud("b", {0, 0, -1500}, c.nearUnderTransform ? DIZ::Vector3(0, 0, -100) : DIZ::Vector3());
        const osg::Vec3d centre = v.pick(200, 150);
        EXPECT_NEAR(centre.x(), 0.0, 1e-3);
        EXPECT_NEAR(centre.y(), 1500.0, 1e-3);
        EXPECT_NEAR(centre.z(), 0.0, 1e-3);
    }
}

TEST(ViewPick, NeighbourSearchAndEmptyBackground)
{
    PickView v(false);
    // Half a pixel off the centre (a pixel is 2.68 units 1500 units away), so
    // the point lies inside the pixel at screen (200, 149).
    v.addCloud("p", {1.34, 1.34, -1500});
    EXPECT_EQ(v.pick(10, 10), osg::Vec3d(7, 7, 7));  // background: centre unchanged
    EXPECT_NEAR(v.pick(200, 149).y(), 1500.0, 1e-3);
    v.view->manipulator()->setCenter({7, 7, 7});
    EXPECT_NEAR(v.pick(201, 150).y(), 1500.0, 1e-3);  // one pixel beside
    v.view->manipulator()->setCenter({7, 7, 7});
    EXPECT_EQ(v.pick(202, 149), osg::Vec3d(7, 7, 7));  // two pixels: not found
}

osg::ref_ptr<osg::Geometry> wall(double y, double zFrom, double zTo, const std::string& name)
{
    // A wall facing the camera at world depth y; in model coordinates (the
    // geode hangs under the model group) world (x, y, z) is (x, z, -y).
    osg::ref_ptr<osg::Geometry> g =
        osg::createTexturedQuadGeometry({-500, float(zFrom), float(-y)}, {1000, 0, 0}, {0, float(zTo - zFrom), 0});
    g->setName(name);
    return g;
}

TEST(ViewPick, MeshPickPassesNamedHelpersAndKeepsScreenOrientation)
{
    PickView v(false);
    auto mesh = v.view->addNode();
    mesh->removeDrawables(0, mesh->getNumDrawables());
    mesh->addDrawable(wall(1000, 50, 400, "helper").get());  // a named helper in front
    mesh->addDrawable(wall(1500, 50, 400, "").get());        // the mesh: above the screen centre
    v.meshGeodes["m"] = mesh;
    // Screen y 60 lies above the centre (Qt counts from the top).
    const osg::Vec3d centre = v.pick(200, 60);
    EXPECT_NEAR(centre.y(), 1500.0, 1e-3);
    EXPECT_GT(centre.z(), 50.0);
    v.view->manipulator()->setCenter({7, 7, 7});
    EXPECT_EQ(v.pick(200, 240), osg::Vec3d(7, 7, 7));  // below the centre: nothing
}

} // namespace

namespace {

// A live cloud drawn thinned: the point picked is the cloud point the picked
// vertex shows, not the point of the vertex's own number.
TEST(ViewPick, ThinnedLiveCloudPicksThePointItDraws)
{
    PickView v(false);
    // The target paint time for the fewest points a live cloud keeps: a live
    // cloud of three times that is drawn every third.
    const std::size_t least = nl::ASGLWidget::kLiveCloudMinPoints;
    v.view->notePaintCost(nl::ASGLWidget::kLivePaintTargetMs, least, least);
    // Out of sight but for run 500 (points 1500 to 1502), all three on the
    // pixel at the centre at depths 1500, 1501, 1502.
    std::vector<DIZ::Vector3> points(3 * least, DIZ::Vector3(5000, 0, -1500));
    for (int k = 0; k < 3; ++k) {
        points[1500 + k] = DIZ::Vector3(0, 0, -1500 - k);
    }
    auto cloud = makeCloud({points, false, {}});
    auto geode = v.view->addNode();
    bool installed = false;
    v.view->fillPointCloudGeodeOnWorker(geode, cloud, false, true, nullptr, {}, [&installed] { installed = true; });
    ASSERT_TRUE(nltest::waitUntil([&] { return installed; }));
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometryOf(geode)->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->size(), least);
    const osg::Vec3f shown = (*vertices)[500];
    ASSERT_EQ(shown.x(), 0.0f);
    v.cloudGeodes["live"] = geode;
    v.clouds["live"] = cloud;
    const osg::Vec3d centre = v.pick(200, 150);
    EXPECT_NEAR(centre.x(), 0.0, 1e-3);
    EXPECT_NEAR(centre.y(), -shown.z(), 1e-3);
    EXPECT_NEAR(centre.z(), shown.y(), 1e-3);
}

} // namespace
