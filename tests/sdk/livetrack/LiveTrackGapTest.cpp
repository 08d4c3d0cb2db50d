// Live tracking through the tracking manager's intake (frames queued with
// the device's time stamps, parsed on its worker, registered one by one)
// after a gap in the stream: frames dropped on the way while the scanner
// went on, turned back or held still. Every frame the manager accepts must
// lie within 1 mm of the true path; a frame it cannot place must be
// refused, and tracking must come back.

#include "Manager.h"

#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "ParamParser.h"
#include "RegDepthErrorCode.h"
#include "SLAMConfig.h"

#include "CameraParamFiles.h"
#include "SyntheticScan.h"

#include "Matrix4x4.h"
#include "PointCloud.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using AS::SLAM::FrameExtraInfo;
using AS::SLAM::Manager;

namespace {

// The scanner's stream: 640 x 400 depth at 20 frames per second.
constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr int kFrameMs = 50;

sim::SyntheticScan::Options scanOptions()
{
    sim::SyntheticScan::Options o;
    o.depthWidth = kWidth;
    o.depthHeight = kHeight;
    o.colourWidth = 320;
    o.colourHeight = 200;
    o.frameCount = 200;
    o.frameRate = 20.0;  // the orbit's default 30 degrees a second: 1.5 degrees a frame
    o.render.infrared = false;
    o.scene.markerCount = 0;
    return o;
}

AS::CameraParams cameraSet(const sim::SyntheticScan& scan, const std::string& folder)
{
    std::string error;
    EXPECT_TRUE(sim::CameraParamFiles::writeLocalFolder(scan.rig(), folder, std::string(), &error)) << error;
    AS::CameraParams params;
    EXPECT_TRUE(AS::CameraParams::LoadCameraParams(folder, params, &error)) << error;
    AS::CameraStreamParam stream(static_cast<float>(scan.rig().depthScale), 1e10f, 0.1f, kWidth, kHeight, kWidth,
                                 kHeight, 320, 200, 0);
    params.setStreamParam(stream);
    return params;
}

// A manager set up as a live scan of 640 x 400 frames sets it up: the
// shipped configuration of that size.
std::unique_ptr<Manager> makeManager(const std::string& projectPath, const AS::CameraParams& camera)
{
    Manager::SetConfigFolder(NALOSCAN_DATA_DIR "/slam");
    auto m = std::make_unique<Manager>();
    AS::ParamParser parser;
    AS::SLAMConfig::Param param;
    param.depthWidth = kWidth;
    param.depthHeight = kHeight;
    param.colour = false;
    EXPECT_TRUE(m->initParamParser(param, parser));
    EXPECT_TRUE(m->loadParamParser("slam_feature_general_640_400.cfg", false, "", nullptr, parser));
    EXPECT_TRUE(m->init(0, 0, projectPath, parser, "cache", "dump"));
    EXPECT_TRUE(m->setCameraParams(0, camera));
    m->setFuseColor(false);
    return m;
}

// Translation (mm) and rotation (degrees) between two poses.
void poseError(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b, double& mm, double& deg)
{
    mm = 0.0;
    double tr = 0.0;
    for (int r = 0; r < 3; ++r) {
        mm += (a(r, 3) - b(r, 3)) * (a(r, 3) - b(r, 3));
        for (int c = 0; c < 3; ++c)
            tr += a(c, r) * b(c, r);
    }
    mm = std::sqrt(mm);
    deg = std::acos(std::max(-1.0, std::min(1.0, (tr - 1.0) * 0.5))) * 180.0 / 3.14159265358979;
}

class LiveTrackGap : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_scan = new sim::SyntheticScan(scanOptions()); }
    static void TearDownTestSuite()
    {
        delete s_scan;
        s_scan = nullptr;
    }

    // Queues frame index of the path as taken at deviceMs and registers
    // it; the code of the registration, and the pose when accepted.
    static int registerFrame(Manager& m, int index, int deviceMs, DIZ::Matrix4x4& pose)
    {
        sim::Frame f;
        EXPECT_TRUE(s_scan->frame(index, f));
        FrameExtraInfo info;
        info.deviceTime = deviceMs;
        EXPECT_TRUE(m.addDepthFrameToPreloadQueueEx(f.depth.data.data(), f.depth.data.size(), nullptr, 0, info));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool taken = false;
        while (!taken && std::chrono::steady_clock::now() < deadline) {
            taken = m.addOnePointCloudFromQueue();
            if (!taken)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(taken) << "frame " << index;
        m.process();
        int error = -1;
        int count = 0;
        std::vector<AS::MarkerPoint> markers;
        m.getLastRegistedPointCloud(error, pose, markers, count, nullptr);
        return error;
    }

    static sim::SyntheticScan* s_scan;
};

sim::SyntheticScan* LiveTrackGap::s_scan = nullptr;

// Ten frames at 3 or 4.5 degrees a frame (twice or three times the default
// hand-held speed), then a gap of `gap` frame times in which the scanner
// moved `moved` path frames on (negative: back), then frames at the first
// speed again. Every accepted
// frame lies within 1 mm and 0.2 degrees of the truth (both paths start at
// the first frame); tracking comes back within `resumeWithin` frames.
TEST_F(LiveTrackGap, FramesAfterAGapAreRegisteredAtTheirPoseOrRefused)
{
    struct Case
    {
        const char* what;
        int step;          // path frames (1.5 degrees each) per frame time
        int gap;           // frame times without a frame
        int moved;         // path frames the scanner moved in the gap
        int resumeWithin;  // frames after the gap until one is accepted
    } cases[] = {
        {"a few frames dropped, speed kept", 2, 4, 8, 1},
        {"half a second dropped, speed kept", 2, 10, 20, 6},
        {"held still during the gap", 2, 10, 0, 3},
        {"turned back during the gap", 2, 8, -16, 12},
        {"three times the speed, a quarter second dropped", 3, 5, 15, 12},
    };
    const int first = 20;
    const int after = 14;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int step = c.step;
        nltest::TempDir dir;
        const AS::CameraParams camera = cameraSet(*s_scan, dir.pathStd() + "/param");
        std::unique_ptr<Manager> m = makeManager(dir.pathStd() + "/sub", camera);
        DIZ::Matrix4x4 start;
        DIZ::Matrix4x4 truthStartInv = s_scan->pose(first).AffineInverse();
        int time = 1000;
        int index = first;
        std::vector<std::pair<int, DIZ::Matrix4x4>> accepted;  // path frame, pose
        int firstAcceptedAfterGap = -1;
        for (int k = 0; k < 10 + after; ++k) {
            if (k == 10) {
                time += (c.gap - 1) * kFrameMs;
                index += c.moved - step;
            }
            DIZ::Matrix4x4 pose;
            const int code = registerFrame(*m, index, time, pose);
            if (k == 0) {
                ASSERT_EQ(code, AS::SLAM::RegDepthSuccess);
                start = pose.AffineInverse();
            } else if (k < 10) {
                EXPECT_EQ(code, AS::SLAM::RegDepthSuccess) << "frame " << k << " before the gap";
            }
            if (code == AS::SLAM::RegDepthSuccess) {
                accepted.emplace_back(index, start * pose);
                if (k >= 10 && firstAcceptedAfterGap < 0)
                    firstAcceptedAfterGap = k - 10;
            }
            time += kFrameMs;
            index += step;
        }
        for (const auto& a : accepted) {
            double mm = 0.0;
            double deg = 0.0;
            poseError(a.second, truthStartInv * s_scan->pose(a.first), mm, deg);
            EXPECT_LE(mm, 1.0) << "path frame " << a.first;
            EXPECT_LE(deg, 0.2) << "path frame " << a.first;
        }
        EXPECT_GE(firstAcceptedAfterGap, 0) << "tracking did not come back";
        EXPECT_LT(firstAcceptedAfterGap, c.resumeWithin);
    }
}

} // namespace
