#include "MarkerMap.h"
#include "MarkerRegistration.h"
#include "MarkerTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using AS::MarkerPoint;
using AS::SLAM::MarkerMap;
using AS::SLAM::MarkerRegistration;
using AS::SLAM::MarkerRegResult;
using AS::SLAM::MarkerRegStatus;
using namespace markertest;

namespace {

constexpr int kFrames = 40;
constexpr double kNoise = 0.05;

struct TrackStats
{
    double worstTranslation = 0.0;
    double worstRotation = 0.0;
    int failures = 0;
    int fromPrediction = 0;
};

// Tracks frames 1 .. kFrames - 1 of the path over plate; the map starts from
// frame 0 at the identity, so frame i's true pose in the map is
// pose(0)^-1 * pose(i).
TrackStats trackPath(const std::vector<DIZ::Vector3>& plate, bool predict, MarkerMap& map)
{
    MarkerRegistration reg;
    const DIZ::Matrix4x4 origin = pathPose(0, kFrames).AffineInverse();
    const Observed first = observe(plate, pathPose(0, kFrames), kNoise, 100);
    EXPECT_EQ(MarkerRegStatus::EmptyMap, reg.registerFrame(map, first.markers).status);
    map.addFrame(0, DIZ::Matrix4x4(), first.markers);

    TrackStats s;
    DIZ::Matrix4x4 last;
    for (int i = 1; i < kFrames; ++i) {
        const Observed obs = observe(plate, pathPose(i, kFrames), kNoise, 100 + i);
        const MarkerRegResult r = reg.registerFrame(map, obs.markers, predict ? &last : nullptr);
        if (!r.ok()) {
            ++s.failures;
            ADD_FAILURE() << "frame " << i << " status " << int(r.status);
            continue;
        }
        const PoseError e = poseError(r.pose, origin * pathPose(i, kFrames));
        s.worstTranslation = std::max(s.worstTranslation, e.translation);
        s.worstRotation = std::max(s.worstRotation, e.rotation);
        s.fromPrediction += r.fromPrediction ? 1 : 0;
        EXPECT_LT(r.rmsError, 0.3) << i;
        EXPECT_GE(r.inliers, 3);
        map.addFrame(i, r.pose, obs.markers, r.matchedIds);
        last = r.pose;
    }
    return s;
}

} // namespace

// The case: marker mode tracks a featureless plane carrying markers,
// each frame both from the previous pose and without any prediction.
TEST(MarkerRegistration, TracksMarkedPlateAlongPath)
{
    const std::vector<DIZ::Vector3> plate = plateMarkers(30);
    for (bool predict : {true, false}) {
        SCOPED_TRACE(predict ? "with prediction" : "pose-free");
        MarkerMap map;
        const TrackStats s = trackPath(plate, predict, map);
        EXPECT_EQ(0, s.failures);
        EXPECT_LT(s.worstTranslation, 2.0);
        EXPECT_LT(s.worstRotation, 1.0);
        // Much better than the requirement with 0.05 mm noise.
        EXPECT_LT(s.worstTranslation, 0.5);
        // The path moves up to 9 mm and turns 4.6 degrees per frame: a few
        // frames leave the prediction radius and are found pose-free.
        if (predict)
            EXPECT_GE(s.fromPrediction, kFrames * 3 / 4);
        else
            EXPECT_EQ(0, s.fromPrediction);

        // Every fused marker lies on a plate marker (in frame 0's frame).
        const DIZ::Matrix4x4 origin = pathPose(0, kFrames).AffineInverse();
        const auto fused = map.getAllFusedMarkers();
        EXPECT_GE(fused.size(), 15u);
        for (const MarkerPoint& m : fused) {
            double nearest = 1e9;
            for (const auto& p : plate)
                nearest = std::min(nearest, (origin.TransformPoint(p) - m.position()).Length());
            EXPECT_LT(nearest, 0.3);
            EXPECT_GE(m.attribute1, 2.0f);
            EXPECT_FLOAT_EQ(5.0f, m.attribute0);
        }
    }
}

// Frames that cannot give a pose, each with its code.
TEST(MarkerRegistration, RefusesFramesWithoutAReliablePose)
{
    const std::vector<DIZ::Vector3> plate = plateMarkers(30);
    MarkerMap map;
    const auto inView = [&](const std::vector<DIZ::Vector3>& pts) {
        std::vector<MarkerPoint> out;
        for (const auto& p : pts) {
            MarkerPoint m;
            m.x = float(p.x);
            m.y = float(p.y);
            m.z = float(p.z);
            out.push_back(m);
        }
        return out;
    };
    const DIZ::Matrix4x4 pose = lookAt({0, 0, 300}, {0, 0, 0});
    const Observed all = observe(plate, pose, 0.0, 2);
    ASSERT_GE(all.markers.size(), 10u);
    map.addFrame(0, pose, all.markers);

    const std::vector<MarkerPoint> two(all.markers.begin(), all.markers.begin() + 2);
    std::vector<MarkerPoint> twoKnownThreeNew = two;
    for (int k = 0; k < 3; ++k) {
        MarkerPoint m = two[0];
        m.x += 400.0f + 37.0f * k;
        m.y += 11.0f * k * k;
        twoKnownThreeNew.push_back(m);
    }
    const std::vector<MarkerPoint> line = inView({{0, 0, 300}, {25, 0, 300}, {50, 0, 300}, {80, 0, 300}});
    // A random cloud of markers that matches no distances of the plate.
    const std::vector<MarkerPoint> stranger =
        inView({{0, 0, 300}, {13, 71, 310}, {-44, 9, 290}, {61, -33, 305}, {-17, -58, 295}});

    struct Case
    {
        const char* name;
        std::vector<MarkerPoint> markers;
        bool predict;
        MarkerRegStatus status;
        int code;
    } cases[] = {
        {"two markers", two, true, MarkerRegStatus::TooFewMarkers, 11},
        {"two of five known", twoKnownThreeNew, true, MarkerRegStatus::TooFewMarkers, 11},
        {"collinear", line, false, MarkerRegStatus::Ambiguous, 11},
        {"no match", stranger, false, MarkerRegStatus::NotFound, 8},
        {"nothing", {}, false, MarkerRegStatus::TooFewMarkers, 11},
    };
    MarkerRegistration reg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkerRegResult r = reg.registerFrame(map, c.markers, c.predict ? &pose : nullptr);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.code, r.regDepthErrorCode());
        EXPECT_EQ(c.markers.size(), r.matchedIds.size());
        for (int id : r.matchedIds)
            EXPECT_EQ(-1, id);
    }

    // A regular grid: every shift by one step explains the view as well.
    std::vector<MarkerPoint> grid;
    for (int gx = 0; gx < 6; ++gx)
        for (int gy = 0; gy < 6; ++gy) {
            MarkerPoint m;
            m.x = float(-50 + 20 * gx);
            m.y = float(-50 + 20 * gy);
            m.nz = 1.0f;
            grid.push_back(m);
        }
    MarkerMap gridMap;
    gridMap.seed(grid);
    std::vector<MarkerPoint> view;
    for (const MarkerPoint& m : grid)
        if (std::abs(m.x) < 20 && std::abs(m.y) < 20)
            view.push_back(m);
    ASSERT_EQ(4u, view.size());
    EXPECT_EQ(MarkerRegStatus::Ambiguous, reg.registerFrame(gridMap, view).status);
}

// After a jump the prediction is useless; the pose-free search finds the
// frame again, also when the wrong prediction happens to hit some markers.
TEST(MarkerRegistration, RefindsFrameAfterJump)
{
    const std::vector<DIZ::Vector3> plate = plateMarkers(30);
    MarkerMap map;
    trackPath(plate, true, map);
    const DIZ::Matrix4x4 origin = pathPose(0, kFrames).AffineInverse();
    const DIZ::Matrix4x4 stale = origin * pathPose(kFrames - 1, kFrames);

    const DIZ::Matrix4x4 jumped = DIZ::Matrix4x4::Translation({-30.0, 40.0, 0.0}) *
                                  lookAt({-60.0, -70.0, 280.0}, {-10.0, 0.0, 0.0}, {1.0, 0.3, 0.0});
    const Observed obs = observe(plate, jumped, kNoise, 77);
    ASSERT_GE(obs.markers.size(), 6u);

    MarkerRegistration reg;
    for (const DIZ::Matrix4x4* prediction : {&stale, static_cast<const DIZ::Matrix4x4*>(nullptr)}) {
        const MarkerRegResult r = reg.registerFrame(map, obs.markers, prediction);
        ASSERT_TRUE(r.ok()) << int(r.status);
        EXPECT_FALSE(r.fromPrediction);
        const PoseError e = poseError(r.pose, origin * jumped);
        EXPECT_LT(e.translation, 0.5);
        EXPECT_LT(e.rotation, 0.2);
        // The matched ids name the markers the frame really sees.
        const auto entries = map.entries();
        for (std::size_t k = 0; k < obs.markers.size(); ++k) {
            if (r.matchedIds[k] < 0)
                continue;
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const MarkerMap::Entry& e) { return e.id == r.matchedIds[k]; });
            ASSERT_NE(entries.end(), it);
            EXPECT_LT((it->position - origin.TransformPoint(plate[obs.truth[k]])).Length(), 0.3);
        }
    }
}

// Known markers seed the map: the first frame registers straight into their
// frame of reference and does not move them.
TEST(MarkerRegistration, SeededMapGivesWorldPoseForFirstFrame)
{
    const std::vector<DIZ::Vector3> plate = plateMarkers(30);
    std::vector<MarkerPoint> known;
    for (const auto& p : plate) {
        MarkerPoint m;
        m.x = float(p.x);
        m.y = float(p.y);
        m.z = float(p.z);
        m.nz = 1.0f;
        m.attribute0 = 1.0f;
        m.attribute1 = 3.0f;
        known.push_back(m);
    }
    MarkerMap map;
    ASSERT_EQ(30, map.seed(known));
    EXPECT_EQ(30u, map.getAllFusedMarkers().size());
    EXPECT_TRUE(map.getFilterMarkers().empty());

    MarkerRegistration reg;
    const DIZ::Matrix4x4 truth = pathPose(7, kFrames);
    const Observed obs = observe(plate, truth, kNoise, 9);
    const MarkerRegResult r = reg.registerFrame(map, obs.markers);
    ASSERT_TRUE(r.ok()) << int(r.status);
    EXPECT_EQ(int(obs.markers.size()), r.inliers);
    const PoseError e = poseError(r.pose, truth);
    EXPECT_LT(e.translation, 0.3);
    EXPECT_LT(e.rotation, 0.1);
    for (std::size_t k = 0; k < obs.markers.size(); ++k)
        EXPECT_EQ(obs.truth[k], r.matchedIds[k]);  // seeded ids follow the list

    const auto before = map.getAllFusedMarkers();
    map.addFrame(0, r.pose, obs.markers, r.matchedIds);
    const auto after = map.getAllFusedMarkers();
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(before[k].position(), after[k].position());
        EXPECT_EQ(3.0f, after[k].attribute1);  // seeded attributes stay
    }
    // The seeds survive the removal of the frame that saw them.
    map.removeFrame(0);
    EXPECT_EQ(30, map.size());
}
