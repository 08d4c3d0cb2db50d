// A scanner whose description names a mesh file looks at that mesh standing
// on the built-in object's plate among the plate's markers: its infrared and
// laser point frames carry markers, and a laser-mode scan, which tracks by
// markers alone, keeps its frames.

#include "KxTestSupport.h"

#include "CameraParamFiles.h"
#include "DeviceDescription.h"
#include "FrameRenderer.h"
#include "Scene.h"
#include "SimFrame.h"
#include "TriMesh.h"

#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "Manager.h"
#include "ParamParser.h"
#include "RegDepthErrorCode.h"
#include "SLAMConfig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// Follows a mesh file from the device description to registered laser frames. The test writes a
// box as STL, parses a description that names it, builds a renderer and checks the scene and one
// infrared frame. Then laserScan renders point frames and passes them one at a time through the
// tracking manager, keeping a code for each. Renderer and manager must agree on the optics, so
// both get them from the same rig, and on the frame size, which is also the one in the
// description's streams.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A closed box from lo to hi as ASCII STL, in no particular units.
void writeBox(const std::string& file, const double lo[3], const double hi[3])
{
    // The bits of a corner number choose lo or hi: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
    // (binary 101) is hi x, lo y, hi z. Every two triangles form one face, with corners ordered so
    // that the face points outwards.
    const int f[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                          {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    std::ofstream out(file);
    out << "solid box\n";
    for (const auto& t : f) {
        // The normals are left at zero; the facing follows from the order of the vertices.
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int k : t) {
            out << "   vertex " << (k & 1 ? hi[0] : lo[0]) << " " << (k & 2 ? hi[1] : lo[1]) << " "
                << (k & 4 ? hi[2] : lo[2]) << "\n";
        }
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid box\n";
}

// A laser-mode scan: `frames` cross-line point frames stepMs apart along
// the renderer's path, registered by the tracking manager in marker mode
// (its project in folder); the registration code of each frame (0:
// registered) and the markers of the map afterwards.
struct LaserScan
{
    // Holds an entry only for frames that were processed, so a scan that broke off early is
    // shorter than the number of frames asked for.
    std::vector<int> codes;
    std::size_t mapMarkers = 0;
};

LaserScan laserScan(kx::detail::FrameRenderer& renderer, const sim::CameraRig& rig, const std::string& folder,
                    int frames, double stepMs)
{
    LaserScan scan;
    kx::detail::FrameRenderer::Exposure exposure;
    exposure.depthScale = rig.depthScale;
    // The tracking manager in marker mode, with the scanner's camera set.
    std::string error;
    // The optics are written out and loaded back, so the manager works with what the camera files
    // hold.
    if (!sim::CameraParamFiles::writeLocalFolder(rig, folder + "/camera", std::string(), &error)) {
        ADD_FAILURE() << error;
        return scan;
    }
    AS::CameraParams camera;
    if (!AS::CameraParams::LoadCameraParams(folder + "/camera", camera, &error)) {
        ADD_FAILURE() << error;
        return scan;
    }
    camera.setStreamParam(AS::CameraStreamParam(static_cast<float>(rig.depthScale), 1e10f, 0.1f, kWidth, kHeight,
                                                kWidth, kHeight, kWidth, kHeight, 0));
    AS::SLAM::Manager manager;
    AS::ParamParser parser;
    AS::SLAMConfig::Param param;
    param.depthWidth = kWidth;
    param.depthHeight = kHeight;
    param.colour = false;
    // The order matters: initParamParser prepares the parser that init takes, and the camera is
    // set on a manager already initialised. The first failure skips the remaining calls.
    if (!manager.initParamParser(param, parser) ||
        !manager.init(0, AS::SLAM::AlignMark, folder + "/project", parser, "cache", "dump") ||
        !manager.setCameraParams(0, camera)) {
        ADD_FAILURE() << "the tracking manager does not start";
        return scan;
    }
    manager.setFuseColor(false);
    manager.setAlignMode(AS::SLAM::AlignMark);

    for (int i = 0; i < frames; ++i) {
        const double ms = stepMs * i;
        kx::detail::SimFrame frame(kx::Format::PointsCrossLine, kWidth, kHeight, ms, false);
        renderer.renderDepth(frame, exposure, ms, false);
        std::vector<float> points;
        // Flattened to x, y, z in turn, so two points become six floats.
        for (const kx::PointRecord& p : frame.getPoints()) {
            points.insert(points.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
        }
        std::vector<AS::MarkerPoint> markers;
        for (const kx::MarkerRecord& r : frame.getMarkers()) {
            AS::MarkerPoint m;
            m.x = static_cast<float>(r.x);
            m.y = static_cast<float>(r.y);
            m.z = static_cast<float>(r.z);
            m.nx = static_cast<float>(r.nx);
            m.ny = static_cast<float>(r.ny);
            m.nz = static_cast<float>(r.nz);
            // The marker's diameter travels in attribute0.
            m.attribute0 = static_cast<float>(r.diameter);
            markers.push_back(m);
        }
        // A frame without points is not queued at all, because the emptiness test comes first.
        if (points.empty() || !manager.addDepthFrameToAddQueue(points, markers, AS::SLAM::FrameExtraInfo())) {
            ADD_FAILURE() << "frame " << i << " has no laser points";
            return scan;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool taken = false;
        // The queue may not hand over the cloud at once, so it is asked again every millisecond,
        // for up to 20 seconds per frame.
        while (!taken && std::chrono::steady_clock::now() < deadline) {
            taken = manager.addOnePointCloudFromQueue();
            if (!taken) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (!taken) {
            ADD_FAILURE() << "frame " << i << " is never taken";
            return scan;
        }
        // Has to run between taking the cloud and reading the result, which belongs to the last
        // cloud processed. Handling one frame completely before the next is queued keeps codes and
        // frames in step.
        manager.process();
        // Starts at -1 so that a code left unset cannot pass for 0, registered.
        int code = -1;
        int count = 0;
        DIZ::Matrix4x4 pose;
        std::vector<AS::MarkerPoint> seen;
        manager.getLastRegistedPointCloud(code, pose, seen, count, nullptr);
        scan.codes.push_back(code);
    }
    scan.mapMarkers = manager.getAllFusedMarkers().size();
    return scan;
}

TEST(MeshScene, LaserFramesOfAMeshOnThePlateRegisterByItsMarkers)
{
    nltest::TempDir dir;
    const std::string stl = dir.fileStd("box.stl");
    // A box of 2 by 1 by 1.5 units, off centre and partly below zero, so it fits the scene only
    // after being scaled and placed.
    const double lo[3] = {3.0, 4.0, -1.0}, hi[3] = {5.0, 5.0, 0.5};
    writeBox(stl, lo, hi);
    kxtest::DeviceText text;
    text.depthStreams = "[{\"format\": 3, \"width\": 320, \"height\": 200, \"fps\": 10},"
                        " {\"format\": 260, \"width\": 320, \"height\": 200, \"fps\": 10},"
                        " {\"format\": 4, \"width\": 320, \"height\": 200, \"fps\": 10}]";
    // The mesh is named without a folder and is found through the directory passed to parse. The
    // built-in part asks for the 30 markers counted below.
    text.scene = "{\"mesh\": \"box.stl\", \"builtIn\": {\"detail\": 0.15, \"markers\": 30}}";
    kx::detail::DeviceDescription description;
    std::string why;
    ASSERT_TRUE(kx::detail::DeviceDescription::parse(text.text(), dir.pathStd(), description, why)) << why;
    const auto renderer = kx::detail::FrameRenderer::create(description, why);
    ASSERT_TRUE(renderer) << why;
    EXPECT_EQ(renderer->scene()->markers().size(), 30u);
    DIZ::Vector3 low, high;
    ASSERT_TRUE(renderer->scene()->mesh().GetBoundingBox(low, high));
    // The box's own lowest point is at -1, so -8 has to come from the plate.
    EXPECT_NEAR(low.z, -8.0, 1e-6) << "the plate is in the scene";
    // As written, the box ends at z 0.5; a height above 20 is reached only by scaling.
    EXPECT_GT(high.z, 20.0) << "the box stands on it, scaled up";

    const sim::CameraRig rig = kx::detail::FrameRenderer::rigOf(description);
    kx::detail::FrameRenderer::Exposure exposure;
    exposure.depthScale = rig.depthScale;
    // The infrared frames show the markers too.
    kx::detail::SimFrame infrared(kx::Format::Infrared, kWidth, kHeight, 0.0, false);
    renderer->renderDepth(infrared, exposure, 0.0, false);
    EXPECT_GE(infrared.getMarkers().size(), 4u);

    // Ten frames 100 ms apart, at 0 to 900 ms, matching the 10 frames a second of the streams.
    const LaserScan scan = laserScan(*renderer, rig, dir.pathStd(), 10, 100.0);
    // Comparing with ten zeros checks the number of frames as well as their codes.
    EXPECT_EQ(scan.codes, std::vector<int>(10, 0)) << "every frame registered by the plate's markers";
    EXPECT_GE(scan.mapMarkers, 6u);
}

} // namespace
