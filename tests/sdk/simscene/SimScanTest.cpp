// Trajectory and the synthetic scan generator.

#include "SimTestScenes.h"

#include "SyntheticScan.h"
#include "Trajectory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace simtest;

namespace {

double rotationAngle(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b)
{
    const DIZ::Matrix4x4 r = a.Transposed() * b;
    const double c = std::clamp((r(0, 0) + r(1, 1) + r(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) * 180.0 / kPi;
}

} // namespace

TEST(SimTrajectory, SmoothDeterministicAndLookingAtTheTarget)
{
    const sim::Trajectory::Orbit orbit;
    const sim::Trajectory a(orbit), b(orbit);
    sim::Trajectory::Orbit shaken = orbit;
    shaken.seed = 11;
    const sim::Trajectory c(shaken);
    const double dt = 1.0 / 30.0;
    double largestJerk = 0.0;
    bool differs = false;
    for (int i = 1; i < 200; ++i) {
        const DIZ::Matrix4x4 p = a.poseAt(i * dt);
        EXPECT_EQ(p, b.poseAt(i * dt));
        differs = differs || p != c.poseAt(i * dt);
        ASSERT_TRUE(p.IsRigid(1e-9));
        // Looks at the target, up to the tremor.
        const DIZ::Vector3 z(p(0, 2), p(1, 2), p(2, 2));
        const DIZ::Vector3 toTarget = (orbit.target - p.GetTranslation()).Normalized();
        EXPECT_GT(z.Dot(toTarget), std::cos(1.5 * kPi / 180.0));
        // Image "down" points roughly down in the scene.
        EXPECT_LT(p(2, 1), 0.0);
        // Frame to frame: small, smoothly varying steps.
        const DIZ::Vector3 v0 = a.positionAt(i * dt) - a.positionAt((i - 1) * dt);
        const DIZ::Vector3 v1 = a.positionAt((i + 1) * dt) - a.positionAt(i * dt);
        EXPECT_LT(v1.Length(), 15.0);
        largestJerk = std::max(largestJerk, (v1 - v0).Length());
        EXPECT_LT(rotationAngle(p, a.poseAt((i + 1) * dt)), 2.0);
        const double dist = (p.GetTranslation() - orbit.target).Length();
        EXPECT_NEAR(dist, orbit.distance, orbit.distanceAmplitude + 2.0);
    }
    EXPECT_LT(largestJerk, 1.0);
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.poses(5, 30.0).size(), 5u);
    EXPECT_TRUE(a.poses(0, 30.0).empty());
}

TEST(SimSyntheticScan, FramesCarryTheirGroundTruth)
{
    sim::SyntheticScan scan;
    ASSERT_EQ(scan.frameCount(), 30);
    EXPECT_EQ(scan.rig().depth.width, 320);
    EXPECT_EQ(scan.rig().colour.width, 640);

    sim::Frame f;
    EXPECT_FALSE(scan.frame(-1, f));
    EXPECT_FALSE(scan.frame(30, f));

    int framesWithMarkers = 0;
    for (int i : {0, 12, 29}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(scan.frame(i, f));
        EXPECT_EQ(f.index, i);
        EXPECT_DOUBLE_EQ(f.timestamp, i / 30.0);
        EXPECT_EQ(f.pose, scan.pose(i));
        EXPECT_EQ(f.pose, scan.trajectory().poseAt(i / 30.0));
        ASSERT_EQ(f.depth.width, 320);
        ASSERT_EQ(f.depth.height, 200);
        ASSERT_EQ(f.infrared.data.size(), f.depth.data.size());
        ASSERT_EQ(f.colour.data.size(), 640u * 400u * 3u);
        const auto seen = std::count_if(f.depth.data.begin(), f.depth.data.end(), [](auto v) { return v > 0; });
        EXPECT_GT(seen, long(f.depth.data.size() / 3));
        // Marker records are the scene's markers in camera coordinates.
        const DIZ::Matrix4x4 toCamera = f.pose.AffineInverse();
        for (const sim::MarkerObservation& o : f.markers) {
            const sim::Marker& m = scan.scene().markers().at(std::size_t(o.markerIndex));
            const DIZ::Vector3 p = toCamera.TransformPoint(m.position);
            EXPECT_NEAR((p - DIZ::Vector3(o.record.x, o.record.y, o.record.z)).Length(), 0.0, 1e-9);
            EXPECT_DOUBLE_EQ(o.record.diameter, 2.0 * m.radius);
        }
        framesWithMarkers += !f.markers.empty();
    }
    EXPECT_GT(framesWithMarkers, 0);

    // The same frame again is identical; another frame has other noise.
    sim::Frame again = scan.frame(12);
    sim::Frame twelve = scan.frame(12);
    EXPECT_EQ(again.depth.data, twelve.depth.data);
    EXPECT_EQ(again.colour.data, twelve.colour.data);
    EXPECT_NE(scan.frameSeed(12), scan.frameSeed(13));
}

TEST(SimSyntheticScan, BuiltInSceneIsAsDescribed)
{
    auto scene = sim::Scene::makeBuiltIn();
    const int triangles = scene->mesh().GetTriangleCount();
    EXPECT_GT(triangles, 50000);
    EXPECT_LT(triangles, 200000);
    EXPECT_TRUE(scene->mesh().CheckConsistency());
    EXPECT_TRUE(scene->mesh().HasVertexColor());
    ASSERT_EQ(scene->markers().size(), 24u);
    for (const sim::Marker& m : scene->markers()) {
        EXPECT_NEAR(m.position.z, 0.0, 1e-12);
        const double r = std::hypot(m.position.x, m.position.y);
        EXPECT_GT(r, 100.0);
        EXPECT_LT(r + m.radius * m.ringScale, 160.0);
    }
    DIZ::Vector3 lo, hi;
    ASSERT_TRUE(scene->mesh().GetBoundingBox(lo, hi));
    EXPECT_NEAR(hi.z, 138.0, 1.0);
    EXPECT_NEAR(lo.z, -8.0, 1e-9);
    sim::Scene::BuiltInOptions dense;
    dense.detail = 2.0;
    EXPECT_NEAR(sim::Scene::makeBuiltIn(dense)->mesh().GetTriangleCount(), 4.0 * triangles, 0.1 * triangles);
}
