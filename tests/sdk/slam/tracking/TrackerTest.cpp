#include "LiveModel.h"
#include "RegDepthErrorCode.h"
#include "Tracker.h"
#include "TrackerSettings.h"

#include "AiLookUtils.h"
#include "ModelProcess.h"
#include "ParamParser.h"

#include "Matrix4x4.h"
#include "PointCloud.h"

#include "SyntheticScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace AS::SLAM;

namespace {

AS::CameraParams::Intrinsics toIntrinsics(const sim::CameraIntrinsics& c)
{
    AS::CameraParams::Intrinsics in;
    in.width = static_cast<std::uint16_t>(c.width);
    in.height = static_cast<std::uint16_t>(c.height);
    in.K << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1;
    return in;
}

// Translation (mm) and rotation (degrees) between two poses.
void poseError(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b, double& mm, double& deg)
{
    mm = 0.0;
    double tr = 0.0;
    for (int r = 0; r < 3; ++r) {
        mm += (a(r, 3) - b(r, 3)) * (a(r, 3) - b(r, 3));
        for (int c = 0; c < 3; ++c)
            tr += a(c, r) * b(c, r);  // trace(A^T B)
    }
    mm = std::sqrt(mm);
    deg = std::acos(std::max(-1.0, std::min(1.0, (tr - 1.0) * 0.5))) * 180.0 / 3.14159265358979;
}

// A small synthetic scan (320 x 200 depth) and its frames as clouds.
class TrackerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sim::SyntheticScan::Options o;
        o.depthWidth = 320;
        o.depthHeight = 200;
        o.colourWidth = 320;
        o.colourHeight = 200;
        o.frameCount = 400;
        o.render.infrared = false;
        o.scene.detail = 0.5;
        o.scene.markerCount = 0;
        s_scan = new sim::SyntheticScan(o);
        s_scan->setThreadCount(2);
    }
    static void TearDownTestSuite()
    {
        delete s_scan;
        s_scan = nullptr;
    }

    static AS::CameraParams::Intrinsics camera() { return toIntrinsics(s_scan->rig().depth); }

    // Frame i of the scan as the scan thread would parse it.
    static std::unique_ptr<DIZ::PointCloud> cloud(int i)
    {
        sim::Frame f;
        if (!s_scan->frame(i, f))
            return nullptr;
        const AS::CameraParams::Intrinsics pl = camera();
        AS::DepthReconstructExtraParam extra;
        AS::DepthReconstructTextureParam tex;
        tex.enabled = 1;
        tex.data = f.colour.data.data();
        tex.dataSize = static_cast<std::uint32_t>(f.colour.data.size());
        tex.width = f.colour.width;
        tex.height = f.colour.height;
        tex.prgb = toIntrinsics(s_scan->rig().colour);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                tex.rt.R(r, c) = s_scan->rig().depthToColour(r, c);
            tex.rt.T(r) = s_scan->rig().depthToColour(r, 3);
        }
        auto pc = AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &pl,
                                                   static_cast<float>(s_scan->rig().depthScale), extra, tex);
        if (pc)
            AS::ModelProcess::ComputeNormalGrid(*pc, 2, true);
        return pc;
    }

    static TrackerSettings settings()
    {
        TrackerSettings s;
        s.threadCount = 2;
        s.trackLostMaxFrames = 3;
        return s;
    }

    // Tracks frame i (the first one placed at its true pose) and checks
    // the code and, for 0, the pose.
    static TrackResult trackFrame(Tracker& t, int i, int expectedCode, bool first = false)
    {
        auto pc = cloud(i);
        EXPECT_TRUE(pc);
        if (!pc)
            return TrackResult();
        const DIZ::Matrix4x4 truth = s_scan->pose(i);
        const TrackResult r = t.track(*pc, s_scan->timestamp(i), first ? &truth : nullptr);
        EXPECT_EQ(r.code, expectedCode) << "frame " << i << " fitness " << r.fitness << " rmse " << r.rmse;
        if (r.code == RegDepthSuccess) {
            double mm, deg;
            poseError(r.pose, truth, mm, deg);
            EXPECT_LT(mm, 2.0) << "frame " << i;
            EXPECT_LT(deg, 1.0) << "frame " << i;
        }
        return r;
    }

    static sim::SyntheticScan* s_scan;
};

sim::SyntheticScan* TrackerTest::s_scan = nullptr;

TEST_F(TrackerTest, OrbitIsTrackedWithinTwoMillimetresAndOneDegree)
{
    Tracker t(camera(), settings());
    for (int i = 0; i < 24; ++i) {
        const TrackResult r = trackFrame(t, i, RegDepthSuccess, i == 0);
        EXPECT_EQ(r.frameIndex, i);
        if (i == 0) {
            EXPECT_TRUE(r.keyFrame);
        }
    }
    EXPECT_EQ(t.statistics().accepted, 24);
    EXPECT_GT(t.statistics().keyFrames, 1);
    EXPECT_LT(t.statistics().keyFrames, 24);
    EXPECT_EQ(t.model().frameCount(), 24);
    EXPECT_GT(t.model().extractPreview()->GetPointCount(), 1000);
}

TEST_F(TrackerTest, JumpLosesTrackingAndReturnResumes)
{
    Tracker t(camera(), settings());
    for (int i = 0; i < 8; ++i)
        trackFrame(t, i, RegDepthSuccess, i == 0);
    // The scanner jumps to the far side of the object for four frames.
    const int codes[] = {RegDepthFailed, RegDepthFailed, RegDepthTrackingLost, RegDepthTrackingLost};
    for (int k = 0; k < 4; ++k) {
        auto pc = cloud(200 + k);
        ASSERT_TRUE(pc);
        const TrackResult r = t.track(*pc, s_scan->timestamp(8 + k));
        EXPECT_TRUE(r.code == codes[k] || (k < 2 && r.code == RegDepthHoldSteady)) << "jump " << k << " code "
                                                                                   << r.code;
        EXPECT_EQ(r.frameIndex, -1);
    }
    EXPECT_TRUE(t.isLost());
    EXPECT_EQ(t.model().frameCount(), 8);
    // Back on the path (a few frames on): re-localised with a correct pose.
    const TrackResult back = trackFrame(t, 13, RegDepthSuccess);
    EXPECT_TRUE(back.relocalised);
    EXPECT_FALSE(t.isLost());
    trackFrame(t, 14, RegDepthSuccess);
}

TEST_F(TrackerTest, SeededModelPlacesTheFirstFrameByRelocalisation)
{
    Tracker first(camera(), settings());
    for (int i = 0; i < 10; ++i)
        trackFrame(first, i, RegDepthSuccess, i == 0);
    const auto origin = first.model().extractPreview();

    // Continue on the stored model from a start pose off by 20 degrees and
    // 30 mm: too far for the local search, so the global one must place it.
    Tracker t(camera(), settings());
    DIZ::Matrix4x4 start = s_scan->pose(12) * DIZ::Matrix4x4::Rotation(DIZ::Vector3(0, 1, 0), 20 * 3.14159265 / 180) *
                           DIZ::Matrix4x4::Translation(DIZ::Vector3(30, 0, 0));
    ASSERT_TRUE(t.setOriginCloud(*origin, &start));
    EXPECT_TRUE(t.isLost());
    const TrackResult r = trackFrame(t, 12, RegDepthSuccess);
    EXPECT_TRUE(r.relocalised);
    EXPECT_EQ(r.frameIndex, 0);
    trackFrame(t, 13, RegDepthSuccess);
}

TEST_F(TrackerTest, FrameChecksGiveTheirCodes)
{
    Tracker t(camera(), settings());
    trackFrame(t, 0, RegDepthSuccess, true);
    const AS::CameraParams::Intrinsics cam = camera();
    const int w = cam.width, h = cam.height;

    // A tilted plane filling the view, with normals towards the sensor.
    DIZ::PointCloud plane(true, false, false, true);
    plane.SetGrid(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double x = (c - cam.K(0, 2)) / cam.K(0, 0), y = (r - cam.K(1, 2)) / cam.K(1, 1);
            const double z = 400.0 / (1.0 + 0.2 * y);  // plane z + 0.2 y z = 400
            plane.SetPointCoord(r * w + c, float(x * z), float(y * z), float(z));
        }
    AS::ModelProcess::ComputeNormalGrid(plane, 2, true);

    // A frame with a few dozen valid points.
    DIZ::PointCloud sparse = *cloud(1);
    for (int i = 0; i < sparse.GetPointCount(); ++i)
        if (i % 500 != 0)
            sparse.SetPointInvalid(i);

    DIZ::PointCloud unorganised = *cloud(1);
    unorganised.ClearGrid();

    const DIZ::PointCloud good = *cloud(1);
    MotionHint shaking;
    shaking.valid = true;
    shaking.angularSpeed = 500.0;

    struct Case
    {
        const char* name;
        const DIZ::PointCloud* frame;
        const MotionHint* hint;
        int code;
    } cases[] = {
        {"plane", &plane, nullptr, RegDepthPlaneDetected},
        {"almost empty", &sparse, nullptr, RegDepthTooFewPoints},
        {"no grid", &unorganised, nullptr, RegDepthPreprocessFailed},
        {"gyro too fast", &good, &shaking, RegDepthHoldSteady},
    };
    for (const Case& c : cases) {
        const TrackResult r = t.track(*c.frame, 1.0 / 30, nullptr, c.hint);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.frameIndex, -1) << c.name;
    }
    EXPECT_EQ(t.model().frameCount(), 1);
    // Nothing above made tracking lost (one failure of three allowed).
    EXPECT_FALSE(t.isLost());
    trackFrame(t, 1, RegDepthSuccess);
}

TEST_F(TrackerTest, RemovingAFragmentRestoresTheModel)
{
    Tracker t(camera(), settings());
    for (int i = 0; i < 6; ++i)
        trackFrame(t, i, RegDepthSuccess, i == 0);
    const auto before = t.model().extractPreview();
    const std::size_t surfelsBefore = t.model().surfelCount();
    t.model().setPreviewDirty(false);

    std::vector<int> fragment;
    for (int i = 6; i < 12; ++i)
        fragment.push_back(trackFrame(t, i, RegDepthSuccess).frameIndex);
    EXPECT_GT(t.model().previewVoxelCount(), static_cast<std::size_t>(before->GetPointCount()));
    EXPECT_EQ(t.model().extractPreview(6)->GetPointCount() > 0, true);
    EXPECT_TRUE(t.model().isPreviewDirty());

    EXPECT_EQ(t.removeFrames(fragment), 6);
    EXPECT_EQ(t.removeFrames(fragment), 0);  // a second undo of the same frames changes nothing
    const auto after = t.model().extractPreview();
    ASSERT_EQ(after->GetPointCount(), before->GetPointCount());
    ASSERT_EQ(after->HasColor(), before->HasColor());
    for (int i = 0; i < after->GetPointCount(); ++i) {
        ASSERT_EQ(after->GetPointCoord(i).x, before->GetPointCoord(i).x) << i;
        ASSERT_EQ(after->GetPointCoord(i).y, before->GetPointCoord(i).y) << i;
        ASSERT_EQ(after->GetPointCoord(i).z, before->GetPointCoord(i).z) << i;
        ASSERT_EQ(after->GetPointNormal(i).z, before->GetPointNormal(i).z) << i;
        if (after->HasColor()) {
            ASSERT_EQ(after->GetPointColor(i), before->GetPointColor(i)) << i;
        }
    }
    EXPECT_EQ(t.model().surfelCount(), surfelsBefore);
    EXPECT_EQ(t.model().extractPreview(6)->GetPointCount(), 0);

    // Scanning goes on from the last frame left.
    const TrackResult r = trackFrame(t, 8, RegDepthSuccess);
    EXPECT_EQ(r.frameIndex, 12);
}

TEST(TrackerSettingsTest, KeysOfTheConfigurationOverrideDefaults)
{
    AS::ParamParser p;
    ASSERT_TRUE(p.loadText("icpIterations 20\nicpMaxCorrespondenceDistance 7.5\ntrackLostMaxFrames 4\n"
                           "previewVoxelSize 1.0\nkeyFrameMinRotation 12\nicpMaxRmse oops\n"));
    const TrackerSettings s = TrackerSettings::fromParams(p);
    EXPECT_EQ(s.icpIterations, 20);
    EXPECT_FLOAT_EQ(s.icpMaxCorrespondenceDistance, 7.5f);
    EXPECT_EQ(s.trackLostMaxFrames, 4);
    EXPECT_FLOAT_EQ(s.previewVoxelSize, 1.0f);
    EXPECT_FLOAT_EQ(s.keyFrameMinRotation, 12.0f);
    EXPECT_FLOAT_EQ(s.icpMaxRmse, TrackerSettings().icpMaxRmse);  // unreadable value keeps the default
}

} // namespace
