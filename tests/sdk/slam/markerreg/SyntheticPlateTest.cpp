// Marker tracking on frames of the scan simulator: a bare plane carrying
// markers, seen along a hand-held orbit (occlusion, view angle and image
// bounds decide which markers a frame reports).

#include "MarkerMap.h"
#include "MarkerRegistration.h"
#include "MarkerTestScene.h"

#include "CameraRig.h"
#include "Scene.h"
#include "SyntheticScan.h"
#include "Trajectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using AS::MarkerPoint;
using AS::SLAM::MarkerMap;
using AS::SLAM::MarkerRegistration;
using AS::SLAM::MarkerRegResult;
using namespace markertest;

// Frames 1 to 13 are registered against the map, each starting from the pose found for the frame
// before, and are then fused at the estimated pose. An error made early is therefore carried into
// the map and into later start poses, so the final limits cover drift as well as single-frame
// accuracy.
TEST(MarkerRegistration, TracksSimulatedMarkedPlane)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    const double h = 200.0;
    mesh->InsertVertex({-h, -h, 0.0});
    mesh->InsertVertex({h, -h, 0.0});
    mesh->InsertVertex({h, h, 0.0});
    mesh->InsertVertex({-h, h, 0.0});
    mesh->InsertTriangle(0, 1, 2);
    mesh->InsertTriangle(0, 2, 3);
    auto scene = std::make_shared<sim::Scene>(mesh);
    for (const DIZ::Vector3& p : plateMarkers(32, 160.0, 20.0, 11)) {
        sim::Marker m;
        m.position = p;
        scene->addMarker(m);
    }

    sim::Trajectory::Orbit orbit;
    orbit.target = {0.0, 0.0, 0.0};
    orbit.distance = 330.0;
    orbit.distanceAmplitude = 20.0;
    orbit.elevation = 62.0;
    orbit.elevationAmplitude = 6.0;
    orbit.angularSpeed = 40.0;
    sim::RenderSettings render;
    render.infrared = false;
    render.colour = false;
    const int frames = 14;
    sim::SyntheticScan scan(scene, sim::CameraRig::makeDefault(160, 100, 160, 100), sim::Trajectory(orbit), frames,
                            10.0, render);

    // The fixed seed makes the run repeatable. The lambda below holds the generator by reference,
    // so a second conversion of the same frame would draw different noise.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.05);
    const auto markersOf = [&](const sim::Frame& f) {
        std::vector<MarkerPoint> out;
        for (const auto& o : f.markers) {
            MarkerPoint m;
            m.x = float(o.record.x + noise(rng));
            m.y = float(o.record.y + noise(rng));
            m.z = float(o.record.z + noise(rng));
            m.nx = float(o.record.nx);
            m.ny = float(o.record.ny);
            m.nz = float(o.record.nz);
            // The marker's diameter travels in the point's first spare attribute; normals and
            // diameter stay exact, noise goes on the position alone.
            m.attribute0 = float(o.record.diameter);
            out.push_back(m);
        }
        return out;
    };

    // The map starts from frame 0 at its true pose, so later poses compare
    // with the simulator's directly.
    MarkerMap map;
    MarkerRegistration reg;
    sim::Frame frame;
    ASSERT_TRUE(scan.frame(0, frame));
    // Too few markers in the starting frame would make later failures look like registration
    // faults, so the test stops here instead.
    ASSERT_GE(frame.markers.size(), 8u);
    map.addFrame(0, frame.pose, markersOf(frame));
    DIZ::Matrix4x4 last = frame.pose;
    double worstT = 0.0, worstR = 0.0;
    for (int i = 1; i < frames; ++i) {
        ASSERT_TRUE(scan.frame(i, frame));
        // Converted once and kept, so that registration and the map get the same noisy points and
        // matchedIds still lines up with them.
        const std::vector<MarkerPoint> markers = markersOf(frame);
        const MarkerRegResult r = reg.registerFrame(map, markers, &last);
        ASSERT_TRUE(r.ok()) << "frame " << i << " status " << int(r.status) << " markers " << markers.size();
        const PoseError e = poseError(r.pose, frame.pose);
        worstT = std::max(worstT, e.translation);
        worstR = std::max(worstR, e.rotation);
        // matchedIds links this frame's markers to the ones already in the map.
        map.addFrame(i, r.pose, markers, r.matchedIds);
        last = r.pose;
    }
    // These limits apply to the worst of the 13 registered frames, so one bad frame cannot hide in
    // an average.
    EXPECT_LT(worstT, 2.0);
    EXPECT_LT(worstR, 1.0);
    RecordProperty("worstTranslationMm", std::to_string(worstT));
    RecordProperty("worstRotationDeg", std::to_string(worstR));
}
