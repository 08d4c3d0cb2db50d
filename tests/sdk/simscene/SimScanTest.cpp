// Trajectory and the synthetic scan generator.

#include "SimTestScenes.h"

#include "CameraRig.h"
#include "LateThread.h"
#include "Renderer.h"
#include "ScenePlate.h"
#include "SyntheticScan.h"
#include "Trajectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

using namespace simtest;

namespace {

// Uses trace(R) = 1 + 2 * cos(angle) for the relative rotation R. For rigid poses the translations
// do not enter the upper 3 x 3 block of the product. The clamp matters for nearly equal poses,
// where rounding can push the cosine above 1 and acos would return NaN. A turn of 2 degrees has a
// trace of about 2.9988.
double rotationAngle(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b)
{
    const DIZ::Matrix4x4 r = a.Transposed() * b;
    const double c = std::clamp((r(0, 0) + r(1, 1) + r(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) * 180.0 / kPi;
}

} // namespace

// Walks about 6.6 seconds of path at 30 frames per second. Each step looks one frame back and one
// ahead, which is why the loop starts at 1.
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
        // Tremor from another seed need not differ at each instant, so one differing pose anywhere
        // on the path is enough.
        differs = differs || p != c.poseAt(i * dt);
        ASSERT_TRUE(p.IsRigid(1e-9));
        // Looks at the target, up to the tremor.
        const DIZ::Vector3 z(p(0, 2), p(1, 2), p(2, 2));
        // The pose maps camera to scene, so its third column is the viewing direction and its
        // translation the camera's position. Their agreement is allowed 1.5 degrees for the
        // tremor.
        const DIZ::Vector3 toTarget = (orbit.target - p.GetTranslation()).Normalized();
        EXPECT_GT(z.Dot(toTarget), std::cos(1.5 * kPi / 180.0));
        // Image "down" points roughly down in the scene.
        EXPECT_LT(p(2, 1), 0.0);
        // Frame to frame: small, smoothly varying steps.
        const DIZ::Vector3 v0 = a.positionAt(i * dt) - a.positionAt((i - 1) * dt);
        const DIZ::Vector3 v1 = a.positionAt((i + 1) * dt) - a.positionAt(i * dt);
        EXPECT_LT(v1.Length(), 15.0);
        // The change from one step to the next. Below 1 mm per frame squared at 30 frames per
        // second it means an acceleration under about 900 mm/s^2, so a jump in the path shows here
        // even if each single step stays under 15 mm.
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

// Takes the first frame, one in between and the last, and checks that index, time, pose and marker
// records agree with the generator's own trajectory and scene.
TEST(SimSyntheticScan, FramesCarryTheirGroundTruth)
{
    sim::SyntheticScan scan;
    ASSERT_EQ(scan.frameCount(), 30);
    EXPECT_EQ(scan.rig().depth.width, 320);
    EXPECT_EQ(scan.rig().colour.width, 640);

    sim::Frame f;
    // -1 and 30 are the nearest indices outside the valid range 0 to 29.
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
            // The index refers to the scene's marker list; at() throws on a bad one instead of
            // reading past the end.
            const sim::Marker& m = scan.scene().markers().at(std::size_t(o.markerIndex));
            const DIZ::Vector3 p = toCamera.TransformPoint(m.position);
            EXPECT_NEAR((p - DIZ::Vector3(o.record.x, o.record.y, o.record.z)).Length(), 0.0, 1e-9);
            EXPECT_DOUBLE_EQ(o.record.diameter, 2.0 * m.radius);
        }
        framesWithMarkers += !f.markers.empty();
    }
    // Single frames may show no marker, but if none did the loop over the records would have
    // checked nothing.
    EXPECT_GT(framesWithMarkers, 0);

    // The same frame again is identical; another frame has other noise.
    sim::Frame again = scan.frame(12);
    sim::Frame twelve = scan.frame(12);
    EXPECT_EQ(again.depth.data, twelve.depth.data);
    EXPECT_EQ(again.colour.data, twelve.colour.data);
    EXPECT_NE(scan.frameSeed(12), scan.frameSeed(13));
}

// Pins down the numbers other tests build on: the plate's top at z = 0 and its underside at -8,
// the object's height of 138, and markers confined to the ring between radius 100 and 160.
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
        // Includes the ring drawn around the marker, so that it stays on the plate as a whole.
        EXPECT_LT(r + m.radius * m.ringScale, 160.0);
    }
    DIZ::Vector3 lo, hi;
    ASSERT_TRUE(scene->mesh().GetBoundingBox(lo, hi));
    EXPECT_NEAR(hi.z, 138.0, 1.0);
    EXPECT_NEAR(lo.z, -8.0, 1e-9);
    sim::Scene::BuiltInOptions dense;
    dense.detail = 2.0;
    // Detail refines both directions of a surface, so doubling it gives four times the triangles.
    // The tolerance is 2.5 percent of that.
    EXPECT_NEAR(sim::Scene::makeBuiltIn(dense)->mesh().GetTriangleCount(), 4.0 * triangles, 0.1 * triangles);
}

// Another object on the built-in plate: whatever its size, units and place,
// it is scaled uniformly into the built-in object's room (within 100 mm of
// the axis, up to 138 mm high, one of them reached), centred on the axis and
// standing on the plate's top; the plate keeps the built-in scene's markers,
// markers on the object go with it, and the markers are seen along the
// scanner's path.
TEST(SimSyntheticScan, AnObjectStandsOnThePlateAmongItsMarkers)
{
    auto box = [](DIZ::TriMesh& mesh, const Vector3& lo, const Vector3& hi) {
        // Offset of this box's first corner, so that it can be appended to a mesh that already has
        // vertices.
        const int b = mesh.GetVertexCount();
        for (int k = 0; k < 8; ++k) {
            // The bits of k choose the corner: 1 for x, 2 for y, 4 for z. Corner 5 is (hi.x, lo.y,
            // hi.z). The triangles below rely on this numbering and run counterclockwise seen from
            // outside.
            mesh.InsertVertex(Vector3(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z));
        }
        const int f[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
        for (const auto& t : f) {
            mesh.InsertTriangle(b + t[0], b + t[1], b + t[2]);
        }
    };
    struct Case
    {
        const char* what;
        std::function<void(DIZ::TriMesh&)> make;
        bool byHeight;  // the height bound is reached (else the radius)
        int stray;      // vertices at the end that no triangle uses
    };
    const Case cases[] = {
        {"a unit ball far off the axis, a stray vertex beside it",
         [](DIZ::TriMesh& m) {
             addSphere(m, Vector3(500, -300, 40), 1.0, 12, 16);
             // Far away and below the ball: if it counted towards the bounds, the ball would come
             // out tiny and off centre.
             m.InsertVertex(Vector3(-1e4, 0, -1e4), Vector3(), DIZ::Color4(200, 200, 200));
         },
         true, 1},
        {"a wide slab 3 m across, coloured by face",
         [&](DIZ::TriMesh& m) {
             m.SetHasVertexColor(false);
             // Half its diagonal is sqrt(1500^2 + 500^2) = 1581 mm, so the radius bound gives a
             // scale of 0.0632 and a height of only 6.3 mm.
             box(m, Vector3(-1000, 200, -50), Vector3(2000, 1200, 50));
             m.SetHasTriangleColor(true);
         },
         false, 0},
        {"a thin column half a metre high", [&](DIZ::TriMesh& m) { box(m, Vector3(0, 0, 0), Vector3(10, 10, 500)); },
         true, 0},
        {"a flat square without height",
         [](DIZ::TriMesh& m) {
             addPlane(m, Vector3(20, 30, 5), Vector3(1, 0, 0), Vector3(0, 1, 0), 50.0, 2,
                      [](const Vector3&) { return DIZ::Color4(90, 90, 90); });
         },
         false, 0},
    };
    sim::Scene::BuiltInOptions options;
    // A coarse plate keeps the four cases quick; the marker positions compared below come from the
    // same options.
    options.detail = 0.2;
    options.markerCount = 30;
    const std::vector<sim::Marker> plateMarkers = sim::Scene::makeBuiltIn(options)->markers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DIZ::TriMesh object(false, true);
        c.make(object);
        // Leaves out the stray vertices, which must come last for this subtraction to be right.
        const int nv = object.GetVertexCount() - c.stray;
        // A marker on the object's highest vertex.
        int top = 0;
        for (int v = 0; v < nv; ++v) {
            top = object.GetVertexCoord(v).z > object.GetVertexCoord(top).z ? v : top;
        }
        sim::Marker own;
        own.position = object.GetVertexCoord(top);
        own.radius = 0.01;
        auto scene = sim::Scene::makeOnPlate(object, options, {own});
        ASSERT_TRUE(scene);
        const DIZ::TriMesh& mesh = scene->mesh();
        EXPECT_TRUE(mesh.CheckConsistency());
        EXPECT_TRUE(mesh.HasVertexNormal());
        EXPECT_EQ(mesh.HasTriangleColor(), object.HasTriangleColor());
        EXPECT_EQ(mesh.HasVertexColor(), !object.HasTriangleColor());
        DIZ::Vector3 lo, hi;
        ASSERT_TRUE(mesh.GetBoundingBox(lo, hi));
        EXPECT_NEAR(lo.z, -8.0, 1e-9) << "the plate is there, nothing below it";
        EXPECT_NEAR(std::max(-lo.x, hi.x), 160.0, 1e-3);

        // The object's used vertices are expected at the end of the combined mesh in their
        // original order, which lets vertex v be compared with first + v.
        const int first = mesh.GetVertexCount() - nv;
        double reach = 0.0;
        Vector3 least(1e9, 1e9, 1e9), most(-1e9, -1e9, -1e9);
        const Vector3 p0 = mesh.GetVertexCoord(first), q0 = object.GetVertexCoord(0);
        // One edge, between vertices 0 and 1, sets the scale that all the others must follow, so
        // these two vertices must not coincide.
        const double scale =
            (mesh.GetVertexCoord(first + 1) - p0).Length() / (object.GetVertexCoord(1) - q0).Length();
        for (int v = 0; v < nv; ++v) {
            const Vector3 p = mesh.GetVertexCoord(first + v);
            // Uniform: every vertex where one scale and one shift put it.
            EXPECT_LT((p - p0 - (object.GetVertexCoord(v) - q0) * scale).Length(), 1e-3) << v;
            least = Vector3(std::min(least.x, p.x), std::min(least.y, p.y), std::min(least.z, p.z));
            most = Vector3(std::max(most.x, p.x), std::max(most.y, p.y), std::max(most.z, p.z));
            reach = std::max(reach, std::hypot(p.x, p.y));
        }
        const double maxZ = most.z;
        EXPECT_NEAR(least.z, 0.0, 1e-3) << "stands on the plate";
        // The middle of the bounding box, not the centre of mass, lies on the axis; the two bounds
        // then add up to zero.
        EXPECT_NEAR(least.x + most.x, 0.0, 1e-3) << "centred";
        EXPECT_NEAR(least.y + most.y, 0.0, 1e-3) << "centred";
        EXPECT_LE(reach, 100.0 + 1e-3);
        EXPECT_LE(maxZ, 138.0 + 1e-3);
        // The scale is the largest that respects both bounds, so one must be met exactly. The 500
        // mm column gets 138 / 500 = 0.276 and stays within 2 mm of the axis.
        EXPECT_NEAR(c.byHeight ? maxZ : reach, c.byHeight ? 138.0 : 100.0, 1e-3);

        ASSERT_EQ(scene->markers().size(), plateMarkers.size() + 1);
        for (std::size_t i = 0; i < plateMarkers.size(); ++i) {
            EXPECT_EQ((scene->markers()[i].position - plateMarkers[i].position).Length(), 0.0);
        }
        const sim::Marker& onObject = scene->markers().back();
        EXPECT_NEAR(onObject.position.z, maxZ, 1e-3);
        // A marker's radius scales with its object, or it would no longer fit the surface it sits
        // on.
        EXPECT_NEAR(onObject.radius, 0.01 * scale, 1e-6);

        // Seen along the path around it, the plate's markers show.
        sim::Renderer renderer(scene);
        const sim::Trajectory path;
        sim::RenderSettings s;
        s.colour = false;
        for (double t : {0.0, 4.0, 8.0}) {
            sim::Frame frame;
            ASSERT_TRUE(renderer.render(sim::CameraRig::makeDefault(320, 200, 320, 200), path.poseAt(t), s, frame));
            EXPECT_GE(frame.markers.size(), 6u) << "at " << t << " s";
        }
    }

    // Objects that cannot stand anywhere.
    const DIZ::TriMesh empty;
    DIZ::TriMesh point;
    for (int k = 0; k < 3; ++k) {
        point.InsertVertex(Vector3(4, 5, 6));
    }
    point.InsertTriangle(0, 1, 2);
    DIZ::TriMesh notFinite = point;
    notFinite.SetVertexCoord(1, Vector3(std::nan(""), 0, 0));
    DIZ::TriMesh outside = point;
    outside.SetVertexCoord(1, Vector3(1, 0, 0));
    // Index 3 is one past the last of the three vertices. Moving vertex 1 first gives this mesh an
    // extent, so it cannot be refused for being a single point.
    outside.GetTriangleList()->emplace_back(0, 1, 3);
    const struct
    {
        const char* what;
        const DIZ::TriMesh* mesh;
    } refused[] = {{"no triangles", &empty}, {"one point", &point}, {"not finite", &notFinite},
                   {"a corner outside", &outside}};
    for (const auto& r : refused) {
        EXPECT_FALSE(sim::Scene::makeOnPlate(*r.mesh, options)) << r.what;
    }
}

namespace {

// Lives at namespace scope, so it is constructed before the tests run. Static objects first
// created during a test are destroyed before it, which lets its thread keep asking while they go.
nltest::LateThread g_lateThread;

} // namespace

// A device's thread may ask a held plate for its angle while the process
// ends (a turntable connected at exit).
TEST(ScenePlateDeathTest, AskedForItsAngleWhileTheProcessEnds)
{
    // In this style the child process is forked and goes straight into the statement below instead
    // of running the test program anew.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The statement runs in a child process, so the held plate, the thread and the exit leave the
    // other tests untouched.
    EXPECT_EXIT(
        {
            static int owner = 0;
            sim::ScenePlate::hold(&owner, 10.0);
            sim::ScenePlate::turnAt(&owner, 30.0, sim::ScenePlate::Clock::now());
            g_lateThread.thread = std::thread([] {
                // Asks without a pause, so that calls overlap the shutdown started by exit(0). A
                // refused angle ends the process with code 3 through _Exit, which skips the
                // remaining destructors and makes the expected code 0 fail.
                while (!g_lateThread.stop) {
                    double degrees = 0.0;
                    if (!sim::ScenePlate::angleAt(sim::ScenePlate::Clock::now(), degrees)) {
                        std::_Exit(3);
                    }
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
