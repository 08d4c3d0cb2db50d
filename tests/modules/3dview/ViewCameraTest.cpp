// Camera homes, projection switch and the live-scan follow, on a view of
// 1000 x 600 pixels with the viewer's 30 degree perspective.
#include "ViewFixtures.h"
#include "ViewRules.h"

#include "ASGLManipulator.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace {

using namespace viewtest;

// Each test builds its own instance, so a camera or home moved in one test never carries over. The
// view exists before the constructor body runs, and the body gives it the 1000 x 600 viewport that
// the aspect ratios expected below rest on.
struct CameraView
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();

    CameraView() { view->applyViewportSize(1000, 600, 1.0); }

    // A cloud whose bounding box has the given half diagonal, centred at c.
    osg::ref_ptr<osg::Geode> addModel(float radius, const DIZ::Vector3& c = {0, 0, 0}, int points = 2)
    {
        // The points run along x only, so the half diagonal equals the radius: radius 10 with two
        // points gives x = -10 and x = 10 around c.
        std::vector<DIZ::Vector3> p;
        for (int i = 0; i < points; ++i) {
            // A single point has no span to divide by; t = 0.5 puts it exactly at c.
            const double t = points > 1 ? double(i) / (points - 1) : 0.5;
            p.push_back(c + DIZ::Vector3(-radius + 2 * radius * t, 0, 0));
        }
        auto geode = view->addNode();
        view->updatePointCloudGeode(geode, makeCloud({p, false, {}}), false, true, nullptr);
        return geode;
    }

    // Reads the home stored in the manipulator, not where the camera stands now, so it shows a new
    // home even when the camera matrix has not been updated.
    double homeDistance()
    {
        osg::Vec3d eye, centre, up;
        view->manipulator()->getHomePosition(eye, centre, up);
        return (eye - centre).length();
    }
};

TEST(ViewCamera, HomeFitsTheModelAtLeastOneUnitWide)
{
    struct Case
    {
        float radius;
        double distance;  // 0: the home stays
    };
    // The fit is radius / sin(15 degrees), half the 30 degree opening: 1 / 0.2588 = 3.8637 and 10
    // / 0.2588 = 38.637. Radius 0.5 is treated as 1 and lands on the same 3.8637, while 0.05 is
    // too small to change the home at all.
    const Case cases[] = {{0.5f, 3.8637}, {1.0f, 3.8637}, {10.0f, 38.637}, {0.05f, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        CameraView v;
        // A known home 7 units away, which none of the fitted distances equals, so an untouched
        // home can be told from a computed one.
        v.view->manipulator()->setHomePosition({0, -7, 0}, {0, 0, 0}, {0, 0, 1});
        v.addModel(c.radius);
        v.view->home();
        EXPECT_NEAR(v.homeDistance(), c.distance > 0 ? c.distance : 7.0, 1e-3);
        osg::Vec3d eye, centre, up;
        v.view->manipulator()->getHomePosition(eye, centre, up);
        EXPECT_EQ(up, osg::Vec3d(0, 0, 1));
        EXPECT_LT(eye.y(), centre.y());
    }
}

TEST(ViewCamera, EmptySceneLeavesTheHomeAndReturnsFalseOnAWorker)
{
    CameraView v;
    // The log capture is one shared instance; without clearing it, a message left by an earlier
    // test could satisfy the check below.
    nltest::LogCapture::instance().clear();
    v.view->manipulator()->setHomePosition({0, -7, 0}, {0, 0, 0}, {0, 0, 1});
    v.view->home();
    EXPECT_TRUE(nltest::LogCapture::instance().contains(
        "osg getBound exception:an error occurred in getRenderSceneCenterAndDistance !"));
    EXPECT_NEAR(v.homeDistance(), 7.0, 1e-9);

    // Starts as true so that the false expected at the end can only come from the call on the
    // worker.
    bool result = true;
    std::thread worker([&] {
        osg::Vec3f centre;
        float distance = 0;
        result = v.view->getRenderSceneCenterAndDistance(centre, distance, true);
        // The live-scan follow on an empty scene falls back without effect.
        v.view->computeHomePositionByPointCloud(0, makeCloud({{{0, 0, 0}}, false, {}}), 1.0f, 10, 0.5f, true, 0,
                                                nullptr);
    });
    // The join must come before result is read: it is a plain bool written by the other thread.
    worker.join();
    EXPECT_FALSE(result);
}

TEST(ViewCamera, OrthographicHomeMeasuresTheModelsNotTheHelpers)
{
    CameraView v;
    v.view->setProjectionMode(true);
    double l, r, b, t, n, f;
    // The call returns false for a perspective matrix, so this assertion also proves that the
    // projection was switched.
    ASSERT_TRUE(v.view->viewer()->getCamera()->getProjectionMatrixAsOrtho(l, r, b, t, n, f));
    // With no model to measure, the half height is what the perspective would show at a distance
    // of 500: 0.26795 * 500 = 133.97.
    EXPECT_NEAR(t, std::tan(osg::DegreesToRadians(15.0)) * 500.0, 1e-3);
    v.addModel(10.0f, {5, 0, 0});
    v.view->home();
    osg::Vec3d eye, centre, up;
    v.view->manipulator()->getHomePosition(eye, centre, up);
    EXPECT_NEAR(centre.x(), 5.0, 1e-4);
    // In a parallel view the distance does not set the size on screen. The half height below does
    // that: it equals the model's radius of 10, and the half width follows from the aspect ratio
    // as 10 * 1000 / 600 = 16.67.
    EXPECT_NEAR((eye - centre).length(), 35.0, 1e-3);
    ASSERT_TRUE(v.view->viewer()->getCamera()->getProjectionMatrixAsOrtho(l, r, b, t, n, f));
    EXPECT_NEAR(t, 10.0, 1e-4);
    EXPECT_NEAR(r, 10.0 * 1000.0 / 600.0, 1e-3);
}

TEST(ViewCamera, RecoveryKeepsTheDirectionAndFramesTheModel)
{
    CameraView v;
    v.view->recoveryView();  // empty scene: no change
    v.addModel(2.0f, {0, 0, 0});
    // setByMatrix takes the camera's placement in the world, whereas lookAt builds the view
    // matrix, hence the inverse. The eye starts on +x, 30 units out, a direction the default home
    // does not use.
    v.view->manipulator()->setByMatrix(osg::Matrixd::inverse(osg::Matrixd::lookAt(osg::Vec3d(30, 0, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1))));
    // No frame runs in this test to carry the manipulator's matrix over to the camera, so it is
    // copied by hand before recoveryView reads the view.
    v.view->viewer()->getCamera()->setViewMatrix(v.view->manipulator()->getInverseMatrix());
    v.view->recoveryView();
    const osg::Vec3d eye = v.view->cameraMatrix().getTrans();
    EXPECT_NEAR(eye.x(), nl::view::fitDistance(2.0f, std::tan(osg::DegreesToRadians(15.0)), 1.0f), 1e-3);
    // Together with the x check, this shows that the eye only slid along its old line of sight
    // towards the model.
    EXPECT_NEAR(eye.y(), 0.0, 1e-6);
}

// One frame of a scan, homed on: its points (20 units across, 500 in front
// of its camera) are seen from the camera's place, framed whole, however far
// the frame lies from the rest of the scene, the view's up kept.
TEST(ViewCamera, FrameHomeLooksAlongItsCameraAndFitsItsPoints)
{
    CameraView v;
    // A scene far larger than the frame: homing on everything instead of the frame alone would
    // miss the expected distance by a wide margin.
    v.addModel(400.0f, {0, 0, 0});
    osg::ref_ptr<osg::Geode> frame = v.addModel(10.0f, {0, 0, 500});
    // OSG multiplies row vectors from the left, so the rotation applies first and the translation
    // second; the frame's camera ends up at (300, -50, 80) in the model group.
    const osg::Matrixd pose = osg::Matrixd::rotate(osg::DegreesToRadians(60.0), osg::Vec3d(0, 1, 0)) *
                              osg::Matrixd::translate(300, -50, 80);
    osg::ref_ptr<osg::MatrixTransform> wrapper = new osg::MatrixTransform(pose);
    // The frame survives its removal because the local ref_ptr still holds it. Left in place, it
    // would hang under two parents and appear both with and without the pose.
    v.view->modelGroup()->removeChild(frame.get());
    wrapper->addChild(frame.get());
    v.view->modelGroup()->addChild(wrapper.get());

    v.view->home();
    // Brings the camera itself to the home, so that the up vector read next is a real starting
    // point for the comparison at the end.
    v.view->viewer()->getCamera()->setViewMatrix(v.view->manipulator()->getInverseMatrix());
    osg::Vec3d eyeBefore, centreBefore, upBefore;
    v.view->viewer()->getCamera()->getViewMatrixAsLookAt(eyeBefore, centreBefore, upBefore, 1.0);

    v.view->homeCamByGeodeNow(frame);
    osg::Vec3d eye, centre, up;
    v.view->manipulator()->getHomePosition(eye, centre, up);
    // From the frame's own coordinates to world terms: first its pose, then the model group's
    // matrix. The frame's camera is the origin of those coordinates and its points are centred at
    // z = 500.
    const osg::Matrixd local = pose * v.view->modelGroup()->getMatrix();
    const osg::Vec3d camera = osg::Vec3d(0, 0, 0) * local;
    const osg::Vec3d middle = osg::Vec3d(0, 0, 500) * local;
    EXPECT_LT((centre - middle).length(), 1e-3);
    EXPECT_NEAR((eye - centre).length(), nl::view::fitDistance(10.0f, std::tan(osg::DegreesToRadians(15.0)), 1.0f),
                1e-2);
    // The eye lies on the way from the frame's camera to its points.
    EXPECT_NEAR((eye - camera).length() + (centre - eye).length(), (centre - camera).length(), 1e-3);
    // The view's up stays as near as the new direction allows.
    EXPECT_NEAR(up * (centre - eye), 0.0, 1e-6);
    // The product of the two unit vectors is the cosine of their angle, so up may tilt by less
    // than 60 degrees but cannot flip.
    EXPECT_GT(up * upBefore, 0.5);
}

TEST(ViewFollow, DistanceStepsLimitsAndBlending)
{
    struct Case
    {
        float d;
        int step, maximum;
        float expected;
    };
    // A step of zero or less leaves the distance unrounded, and a maximum of 0 means no limit.
    // With step 10, 123.4 becomes 120, yet 7 becomes 10 and not 0, which would put the eye on its
    // target. The maximum also holds without a step: 50 is cut to 40.
    const Case cases[] = {{123.4f, 10, 0, 120}, {123.4f, 0, 0, 123.4f}, {123.4f, -5, 0, 123.4f},
                          {7.0f, 10, 0, 10},    {123.4f, 10, 100, 100}, {50, 0, 40, 40}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(nl::view::quantiseFollowDistance(c.d, c.step, c.maximum), c.expected)
            << c.d << " step " << c.step << " max " << c.maximum;
    }
    EXPECT_FLOAT_EQ(nl::view::nextFollowDistance(5, 100, 0.5f), 100);    // old below 10
    EXPECT_FLOAT_EQ(nl::view::nextFollowDistance(200, 100, 0.5f), 100);  // jump over half
    // Neither exception applies here, so the result is blended: halfway between 120 and 100.
    EXPECT_FLOAT_EQ(nl::view::nextFollowDistance(120, 100, 0.5f), 110);
}

TEST(ViewFollow, CloudHomeWithStepZeroThresholdAndRetraction)
{
    CameraView v;
    v.addModel(20.0f, {0, 0, 0}, 200);
    auto cloud = makeCloud({{{0, 0, 0}}, false, {}});
    v.view->computeHomePositionByPointCloud(0, cloud, 1.0f, 0, 0.5f, true, 0, nullptr);
    // This is the distance the view itself keeps for the follow, not the fixture's homeDistance(),
    // which asks the manipulator. A step of 0 must not turn it into infinity or NaN.
    const float first = v.view->homeDistance();
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_NEAR(first, nl::view::fitDistance(20.0f, std::tan(osg::DegreesToRadians(15.0)), 1.0f), 1e-2);
    const osg::Vec3d eye = v.view->cameraMatrix().getTrans();

    // Within the threshold the camera stays.
    v.view->computeHomePositionByPointCloud(0, cloud, 1000.0f, 0, 0.5f, true, 0, nullptr);
    EXPECT_EQ(v.view->cameraMatrix().getTrans(), eye);

    // The slot toggles between ratios 1 and 0.5. The first call halves the eye's distance to the
    // home centre, and the second must bring it back to the place saved above.
    v.view->slotViewRetractionRatioChanged();
    EXPECT_FLOAT_EQ(v.view->retractionRatio(), 0.5f);
    EXPECT_NEAR((v.view->cameraMatrix().getTrans() - osg::Vec3d(v.view->homeCenter())).length(), first / 2, 1e-2);
    v.view->slotViewRetractionRatioChanged();
    EXPECT_FLOAT_EQ(v.view->retractionRatio(), 1.0f);
    EXPECT_LT((v.view->cameraMatrix().getTrans() - eye).length(), 1e-3);
}

TEST(ViewFollow, CloudMeanNeedsAHundredPoints)
{
    // Both sides of the limit: 99 points are ignored, 100 are used.
    for (int points : {99, 100}) {
        CameraView v;
        std::vector<DIZ::Vector3> p(points, DIZ::Vector3(0, 0, 100));
        v.view->computeHomePositionByCloudMean(makeCloud({p, false, {}}), nullptr, -1.0f, 0.5f, false);
        // Without a node the distance is 0, so only a cloud that is used moves
        // the last home sphere onto its mean (model z 100 is world y -100).
        v.view->slotViewRetractionRatioChanged();
        if (points == 100) {
            EXPECT_NEAR(v.view->homeCenter().y(), -100.0f, 1e-3);
        } else {
            // The ignored cloud leaves the centre at its initial z of 1. Had its mean been used, z
            // would be 0, since model z 100 goes into world y.
            EXPECT_NEAR(v.view->homeCenter().z(), 1.0f, 1e-3);
        }
    }
}

// Needed beside the matrix comparisons below, because comparing numbers with NaN gives no
// dependable answer.
bool finiteMatrix(const osg::Matrixd& m)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(m(r, c))) {
                return false;
            }
        }
    }
    return true;
}

// An organised frame marks its holes with NaN: every follow homes on the
// finite points (and markers) only, and one without any leaves the camera
// where it was.
TEST(ViewFollow, HolesOfAnOrganisedFrameNeverReachTheCamera)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DIZ::Vector3 hole(nan, nan, nan);
    using Follow = std::function<void(nl::ASGLWidget&, std::shared_ptr<DIZ::PointCloud>,
                                      const std::vector<DIZ::Vector3>&)>;
    // The first argument picks what is followed, and its meaning depends on the function: 2 is the
    // cloud alone in one and the markers alone in the other. The threshold of -1 is one no
    // distance can fall within, so it never holds the camera back.
    const std::pair<const char*, Follow> follows[] = {
        {"cloud mean", [](nl::ASGLWidget& w, std::shared_ptr<DIZ::PointCloud> c,
                          const std::vector<DIZ::Vector3>&) {
             w.computeHomePositionByPointCloud(2, c, -1.0f, 0, 0.5f, true, 0, nullptr);
         }},
        {"cloud and scene", [](nl::ASGLWidget& w, std::shared_ptr<DIZ::PointCloud> c,
                               const std::vector<DIZ::Vector3>&) {
             w.computeHomePositionByPointCloud(1, c, -1.0f, 0, 0.5f, true, 0, nullptr);
         }},
        {"cloud and markers", [](nl::ASGLWidget& w, std::shared_ptr<DIZ::PointCloud> c,
                                 const std::vector<DIZ::Vector3>& m) {
             w.computeHomePositionByPointCloudAndMarkers(1, c, m, -1.0f, 0.5f, true, 0);
         }},
        {"markers", [](nl::ASGLWidget& w, std::shared_ptr<DIZ::PointCloud> c, const std::vector<DIZ::Vector3>& m) {
             w.computeHomePositionByPointCloudAndMarkers(2, c, m, -1.0f, 0.5f, true, 0);
         }},
    };
    for (const auto& follow : follows) {
        for (const bool anyFinite : {true, false}) {
            SCOPED_TRACE(std::string(follow.first) + (anyFinite ? ", some holes" : ", only holes"));
            CameraView v;
            v.addModel(20.0f, {0, 0, 0}, 200);
            v.view->home();
            std::vector<DIZ::Vector3> points(200, hole);
            std::vector<DIZ::Vector3> markers{hole};
            if (anyFinite) {
                // Index 0 stays a hole, as does the first marker, so a follow cannot get by with
                // starting from the first entry. Indices 1, 4, ... 199 make 67 finite points out
                // of 200.
                for (std::size_t i = 1; i < points.size(); i += 3) {
                    points[i] = DIZ::Vector3(0, 0, 100);
                }
                markers.emplace_back(0, 0, 100);
            }
            const osg::Matrixd before = v.view->cameraMatrix();
            const osg::Vec3f centreBefore = v.view->homeCenter();
            follow.second(*v.view, makeCloud({points, false, {}}), markers);
            const osg::Matrixd after = v.view->cameraMatrix();
            EXPECT_TRUE(finiteMatrix(after));
            EXPECT_TRUE(std::isfinite(v.view->homeDistance()));
            if (anyFinite) {
                // The finite points lie at world y = -100, away from the scene the view was homed
                // on, so a working follow has to move.
                EXPECT_NE(after, before);
            } else {
                // Exact equality is meant: with nothing finite to follow, the camera must not be
                // written at all, not even with a recomputed matrix that differs by rounding.
                EXPECT_EQ(after, before);
                EXPECT_EQ(v.view->homeCenter(), centreBefore);
            }
        }
    }
}

} // namespace
