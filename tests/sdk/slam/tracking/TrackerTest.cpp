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

#include "TriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    in.D << c.distortion.k1, c.distortion.k2, c.distortion.p1, c.distortion.p2, c.distortion.k3;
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

// Frame i of a scan as the scan thread parses it (cloud with colours, grid
// normals at step 3), sampled every gridStep-th pixel.
std::unique_ptr<DIZ::PointCloud> parsedFrame(sim::SyntheticScan& scan, int i, int gridStep = 1)
{
    sim::Frame f;
    if (!scan.frame(i, f))
        return nullptr;
    const AS::CameraParams::Intrinsics pl = toIntrinsics(scan.rig().depth);
    AS::DepthReconstructExtraParam extra;
    extra.strideU = gridStep;
    extra.strideV = gridStep;
    AS::DepthReconstructTextureParam tex;
    tex.enabled = 1;
    tex.data = f.colour.data.data();
    tex.dataSize = static_cast<std::uint32_t>(f.colour.data.size());
    tex.width = f.colour.width;
    tex.height = f.colour.height;
    tex.prgb = toIntrinsics(scan.rig().colour);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            tex.rt.R(r, c) = scan.rig().depthToColour(r, c);
        tex.rt.T(r) = scan.rig().depthToColour(r, 3);
    }
    auto pc = AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &pl, static_cast<float>(scan.rig().depthScale),
                                               extra, tex);
    if (pc)
        AS::ModelProcess::ComputeNormalGrid(*pc, 3, true);
    return pc;
}

// A synthetic scan of the built-in scene without markers: depth of
// width x height (0: the synthetic default), with the depth noise given
// (below 0: the synthetic default).
sim::SyntheticScan* builtInScan(int width, int height, int frames, double depthNoise = -1.0)
{
    sim::SyntheticScan::Options o;
    if (width > 0) {
        o.depthWidth = width;
        o.depthHeight = height;
    }
    o.colourWidth = 320;
    o.colourHeight = 200;
    o.frameCount = frames;
    o.render.infrared = false;
    if (depthNoise >= 0.0)
        o.render.depthNoiseBase = depthNoise;
    o.scene.detail = 0.5;
    o.scene.markerCount = 0;
    auto* scan = new sim::SyntheticScan(o);
    scan->setThreadCount(2);
    return scan;
}

// The built-in scene seen by a sensor noisier than the synthetic default
// (by default frames leave residuals of about 0.3 mm against the model, as
// the real scanner's do).
sim::SyntheticScan* noisyScan(double noise = 0.25)
{
    return builtInScan(0, 0, 400, noise);
}

// Small synthetic scans of the built-in scene (320 x 200 and 160 x 100
// depth) and their frames as clouds.
class TrackerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scan = builtInScan(320, 200, 400);
        s_small = builtInScan(160, 100, 60);
    }
    static void TearDownTestSuite()
    {
        delete s_scan;
        s_scan = nullptr;
        delete s_small;
        s_small = nullptr;
    }

    static AS::CameraParams::Intrinsics camera() { return toIntrinsics(s_scan->rig().depth); }

    static std::unique_ptr<DIZ::PointCloud> cloud(int i) { return parsedFrame(*s_scan, i); }

    static TrackerSettings settings()
    {
        TrackerSettings s;
        s.threadCount = 2;
        s.trackLostMaxFrames = 3;
        return s;
    }

    // Tracks frame i (the first one placed at its true pose) and checks
    // the code and, for 0, the pose.
    static TrackResult trackFrame(Tracker& t, int i, int expectedCode, bool first = false,
                                  sim::SyntheticScan* scan = nullptr)
    {
        if (!scan)
            scan = s_scan;
        auto pc = parsedFrame(*scan, i);
        EXPECT_TRUE(pc);
        if (!pc)
            return TrackResult();
        const DIZ::Matrix4x4 truth = scan->pose(i);
        const TrackResult r = t.track(*pc, scan->timestamp(i), first ? &truth : nullptr);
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
    static sim::SyntheticScan* s_small;
};

sim::SyntheticScan* TrackerTest::s_scan = nullptr;
sim::SyntheticScan* TrackerTest::s_small = nullptr;

// Every frame of the orbit stays within 2 mm / 1 degree of the truth: no
// drift at any depth resolution (160 x 100 used to drift by 0.1 mm a frame
// from grid normals that straddle depth steps), with or without the colour
// term.
TEST_F(TrackerTest, OrbitIsTrackedWithinTwoMillimetresAndOneDegree)
{
    struct Case
    {
        const char* name;
        sim::SyntheticScan* scan;
        int frames;
        float colourWeight;
    } cases[] = {
        {"320x200", s_scan, 24, 0.0f},
        {"160x100", s_small, 24, 0.0f},
        {"160x100, 60 frames", s_small, 60, 0.0f},
        {"320x200 with colour", s_scan, 24, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerSettings st = settings();
        st.colourWeight = c.colourWeight;
        Tracker t(toIntrinsics(c.scan->rig().depth), st);
        for (int i = 0; i < c.frames; ++i) {
            const TrackResult r = trackFrame(t, i, RegDepthSuccess, i == 0, c.scan);
            EXPECT_EQ(r.frameIndex, i);
            if (i == 0) {
                EXPECT_TRUE(r.keyFrame);
            }
        }
        EXPECT_EQ(t.statistics().accepted, c.frames);
        EXPECT_GT(t.statistics().keyFrames, 1);
        EXPECT_LT(t.statistics().keyFrames, c.frames);
        EXPECT_EQ(t.model().frameCount(), c.frames);
        EXPECT_GT(t.model().extractPreview()->GetPointCount(), 1000);
    }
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

// Frames the tracker never sees (dropped on the way while it was busy) or
// refuses make the time since the last accepted frame longer than a frame:
// the prediction carries the scanner's speed on for that time, so the next
// frame is found where the scanner went.
TEST_F(TrackerTest, PredictionCarriesTheSpeedOverDroppedAndRefusedFrames)
{
    Tracker t(camera(), settings());
    for (int i = 0; i < 3; ++i)
        trackFrame(t, i, RegDepthSuccess, i == 0);
    // A second of frames dropped: about 30 degrees and 220 mm on.
    trackFrame(t, 32, RegDepthSuccess);
    trackFrame(t, 33, RegDepthSuccess);
    // A frame from the far side of the object is refused; the next frame on
    // the path comes a second later.
    auto far = cloud(200);
    ASSERT_TRUE(far);
    const TrackResult refused = t.track(*far, s_scan->timestamp(34));
    EXPECT_NE(refused.code, RegDepthSuccess);
    trackFrame(t, 63, RegDepthSuccess);
    trackFrame(t, 64, RegDepthSuccess);
    EXPECT_EQ(t.statistics().accepted, 7);
}

// After a long gap at high speed the prediction starts the alignment far
// from the frame's pose (the speed carried on for many frame intervals,
// while the scanner turned another way), where it may settle in a wrong
// minimum that still matches enough points: such a frame is refused or
// placed right, never accepted at a wrong pose. The second frame of a scan
// has neither a prediction nor a known frame interval: on a busy machine the
// first frame may take a second or more, in which the scanner went a good
// way round the object, and the alignment from the first pose settles where
// the two views half overlap.
TEST_F(TrackerTest, FrameAfterALongGapIsNeverAcceptedAtAWrongPose)
{
    struct Case
    {
        int before;  // frames tracked before the gap
        int step;    // orbit frames (a degree each) per frame interval before the gap
        int gap;     // frame intervals without a frame
        int moved;   // orbit frames the scanner moved on in the gap (negative: back)
        bool found;  // the frame must be registered (at its pose)
    } cases[] = {
        // The scanner turned back: the prediction is 50 to 60 degrees off,
        // where the alignment settles about 300 mm from the truth.
        {4, 4, 8, -16, false},
        {4, 4, 8, -12, false},
        {4, 3, 10, -15, false},
        // Close enough for the alignment to find the frame, or the speed
        // kept: registered at the true pose after the check.
        {4, 4, 6, -12, true},
        {4, 4, 4, 16, true},
        {4, 6, 3, 18, true},
        // The second frame, three and four and a half seconds after the
        // first: 60 and 90 degrees on, the alignment settles 360 and 520 mm
        // off.
        {1, 1, 60, 60, false},
        {1, 1, 90, 90, false},
        // The second frame a few intervals after the first, a few degrees on.
        {1, 2, 4, 8, true},
    };
    const double interval = 1.0 / 20.0;
    const int start = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "before " << c.before << " step " << c.step << " gap " << c.gap
                                          << " moved " << c.moved);
        Tracker t(camera(), settings());
        for (int k = 0; k < c.before; ++k) {
            const int i = start + k * c.step;
            auto pc = cloud(i);
            ASSERT_TRUE(pc);
            const DIZ::Matrix4x4 truth = s_scan->pose(i);
            ASSERT_EQ(t.track(*pc, k * interval, k == 0 ? &truth : nullptr).code, RegDepthSuccess) << "frame " << k;
        }
        const int last = c.before - 1;
        const int i = start + last * c.step + c.moved;
        auto pc = cloud(i);
        ASSERT_TRUE(pc);
        const TrackResult r = t.track(*pc, (last + c.gap) * interval);
        if (c.found) {
            EXPECT_EQ(r.code, RegDepthSuccess);
        }
        if (r.code == RegDepthSuccess) {
            double mm = 0.0, deg = 0.0;
            poseError(r.pose, s_scan->pose(i), mm, deg);
            EXPECT_LT(mm, 2.0);
            EXPECT_LT(deg, 1.0);
        }
    }
}

// A wrong pose where the frame half overlaps the model can match as many
// points as a right one, but leaves residuals several times those of the
// frames tracked before it (or, for the second frame of a scan, several
// times the frames' noise). Here the match-ratio check after a gap is off,
// so only the residual tells.
TEST_F(TrackerTest, PoseAfterAGapWithLargeResidualsIsRefused)
{
    struct Case
    {
        int start;   // orbit frame (a degree each) of the first frame
        int before;  // frames tracked before the gap, 3 orbit frames apart
        int moved;   // orbit frames the scanner moved on in the gap, one a frame interval
        bool found;  // the frame must be registered (at its pose)
    } cases[] = {
        // 210 degrees on, the alignment settles 145 degrees off with about
        // half its points matched and residuals six times the tracked ones.
        {60, 4, 210, false},
        // The second frame 60 degrees on: 90 degrees off, half its points
        // matched, residuals of half a millimetre.
        {200, 1, 60, false},
        // Right poses 60 degrees on, with half their points matched.
        {300, 4, 60, true},
        {300, 1, 60, true},
    };
    const double interval = 1.0 / 20.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " before " << c.before << " moved " << c.moved);
        TrackerSettings st = settings();
        st.confirmMinFitnessShare = 0.0f;
        Tracker t(camera(), st);
        for (int k = 0; k < c.before; ++k) {
            const int i = c.start + 3 * k;
            auto pc = cloud(i);
            ASSERT_TRUE(pc);
            const DIZ::Matrix4x4 truth = s_scan->pose(i);
            ASSERT_EQ(t.track(*pc, k * interval, k == 0 ? &truth : nullptr).code, RegDepthSuccess) << "frame " << k;
        }
        const int last = c.before - 1;
        const int i = (c.start + 3 * last + c.moved) % s_scan->frameCount();
        auto pc = cloud(i);
        ASSERT_TRUE(pc);
        const TrackResult r = t.track(*pc, (last + c.moved) * interval);
        if (c.found) {
            EXPECT_EQ(r.code, RegDepthSuccess);
        }
        if (r.code == RegDepthSuccess) {
            double mm = 0.0, deg = 0.0;
            poseError(r.pose, s_scan->pose(i), mm, deg);
            EXPECT_LT(mm, 2.0);
            EXPECT_LT(deg, 1.0);
        }
    }
}

// A sensor noisier than the synthetic default (frames leave residuals of
// about 0.3 mm against the model, as the real scanner's do) on a busy
// machine: every frame comes three frame intervals after the last, so each
// is held against the checks after a gap before any frame was tracked
// without one. Right poses are taken (a fixed residual limit of a quarter
// of a millimetre refused every frame after the first), while the wrong
// pose where two views half overlap is still refused.
TEST_F(TrackerTest, NoisyFramesAfterGapsAreTakenAndWrongPosesRefused)
{
    std::unique_ptr<sim::SyntheticScan> noisy(noisyScan());
    struct Case
    {
        const char* name;
        int start;   // orbit frame (a degree each, 30 a second) of the first frame
        int step;    // orbit frames between the frames handed in
        int frames;  // frames handed in after the first
        bool found;  // they must be registered (at their poses)
    } cases[] = {
        {"every third frame", 100, 3, 8, true},
        {"every fourth frame", 300, 4, 6, true},
        // The second frame 60 degrees on: the alignment settles 60 degrees
        // off, half the frame matched, residuals of 0.6 mm.
        {"a turn of 60 degrees", 200, 60, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerSettings st;
        st.threadCount = 2;
        Tracker t(toIntrinsics(noisy->rig().depth), st);
        for (int k = 0; k <= c.frames; ++k) {
            const int i = c.start + k * c.step;
            auto pc = parsedFrame(*noisy, i);
            ASSERT_TRUE(pc);
            const DIZ::Matrix4x4 truth = noisy->pose(i);
            const TrackResult r = t.track(*pc, noisy->timestamp(i), k == 0 ? &truth : nullptr);
            if (k == 0 || c.found) {
                EXPECT_EQ(r.code, RegDepthSuccess) << "frame " << i << " fitness " << r.fitness << " rmse " << r.rmse;
                EXPECT_FALSE(r.relocalised) << "frame " << i;
            }
            if (r.code == RegDepthSuccess) {
                double mm = 0.0, deg = 0.0;
                poseError(r.pose, truth, mm, deg);
                EXPECT_LT(mm, 2.0) << "frame " << i;
                EXPECT_LT(deg, 1.0) << "frame " << i;
            }
        }
    }
}

// Residuals grow with the sensor's noise, and the noise with the distance:
// frames that come after a gap, the scanner drawn back meanwhile, leave
// residuals several times those of the frames tracked before. The limit a
// pose after a gap is held to follows the running mean of the residuals,
// but never falls below the one the frame's own noise sets (it fell to 0.2
// mm after quiet frames, refused every right pose after the next gap, and
// the scan stayed at its first frame for good).
TEST(TrackerNoiseTest, NoisierFramesAfterAGapAreTaken)
{
    std::unique_ptr<sim::SyntheticScan> quiet(noisyScan(0.0));
    std::unique_ptr<sim::SyntheticScan> noisy(noisyScan());
    TrackerSettings st;
    st.threadCount = 2;
    st.trackLostMaxFrames = 3;
    Tracker t(toIntrinsics(noisy->rig().depth), st);
    const int first = 100;
    for (int i = first; i < first + 4; ++i) {
        auto pc = parsedFrame(*quiet, i);
        ASSERT_TRUE(pc);
        const DIZ::Matrix4x4 truth = quiet->pose(i);
        const TrackResult r = t.track(*pc, quiet->timestamp(i), i == first ? &truth : nullptr);
        ASSERT_EQ(r.code, RegDepthSuccess) << "frame " << i;
    }
    // Each frame comes four intervals after the last.
    for (int i = first + 7; i <= first + 23; i += 4) {
        auto pc = parsedFrame(*noisy, i);
        ASSERT_TRUE(pc);
        const TrackResult r = t.track(*pc, noisy->timestamp(i));
        EXPECT_EQ(r.code, RegDepthSuccess) << "frame " << i << " fitness " << r.fitness << " rmse " << r.rmse;
        if (r.code == RegDepthSuccess) {
            double mm = 0.0, deg = 0.0;
            poseError(r.pose, noisy->pose(i), mm, deg);
            EXPECT_LT(mm, 2.0) << "frame " << i;
            EXPECT_LT(deg, 1.0) << "frame " << i;
        }
    }
    // The same holds for re-localisation: lost by a jump to the far side,
    // the scan resumes when the scanner comes back.
    for (int i = first + 200; i < first + 212; i += 4) {
        auto pc = parsedFrame(*noisy, i);
        ASSERT_TRUE(pc);
        EXPECT_NE(t.track(*pc, noisy->timestamp(i)).code, RegDepthSuccess) << "frame " << i;
    }
    auto back = parsedFrame(*noisy, first + 23);
    ASSERT_TRUE(back);
    const TrackResult r = t.track(*back, noisy->timestamp(first + 212));
    EXPECT_EQ(r.code, RegDepthSuccess) << "fitness " << r.fitness << " rmse " << r.rmse;
    EXPECT_TRUE(r.relocalised);
}

// A frame sampled on a coarser grid than its camera's (the manager samples
// 640-column frames every second pixel) is fused at its own grid's density:
// the next frame finds enough of the model under its points.
TEST(TrackerGridTest, FramesOnACoarserGridAreFusedDensely)
{
    std::unique_ptr<sim::SyntheticScan> scan(builtInScan(640, 400, 6));
    TrackerSettings st;
    st.threadCount = 2;
    st.icpMinInlierRatio = 0.4f;  // as the scan engine sets it
    Tracker t(toIntrinsics(scan->rig().depth), st);
    for (int i = 0; i < 6; ++i) {
        sim::Frame f;
        ASSERT_TRUE(scan->frame(i, f));
        const AS::CameraParams::Intrinsics pl = toIntrinsics(scan->rig().depth);
        AS::DepthReconstructExtraParam extra;
        extra.strideU = 2;
        extra.strideV = 2;
        AS::DepthReconstructTextureParam tex;
        auto pc = AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &pl,
                                                   static_cast<float>(scan->rig().depthScale), extra, tex);
        ASSERT_TRUE(pc);
        ASSERT_EQ(pc->GetGridWidth(), 320);
        AS::ModelProcess::ComputeNormalGrid(*pc, 3, true);
        const DIZ::Matrix4x4 truth = scan->pose(i);
        const TrackResult r = t.track(*pc, scan->timestamp(i), i == 0 ? &truth : nullptr);
        ASSERT_EQ(r.code, RegDepthSuccess) << "frame " << i << " fitness " << r.fitness << " rmse " << r.rmse;
        double mm, deg;
        poseError(r.pose, truth, mm, deg);
        EXPECT_LT(mm, 2.0) << "frame " << i;
        EXPECT_LT(deg, 1.0) << "frame " << i;
    }
}

// A line scanner's frame: a cross of laser lines in a 640-wide grid (too
// few points for an area frame, no normals across the lines). Placed at its
// marker pose as laser lines it is fused with every point of every line (a
// grid this wide is otherwise fused at every second cell, which drops the
// lines on odd diagonals); an empty one still fails.
TEST(TrackerLaserTest, LaserLinesAreFusedAtTheirPoseWithEveryLine)
{
    std::unique_ptr<sim::SyntheticScan> scan(builtInScan(640, 400, 1));
    auto lines = parsedFrame(*scan, 0);
    ASSERT_TRUE(lines);
    const int w = lines->GetGridWidth();
    for (int i = 0; i < lines->GetPointCount(); ++i) {
        const int r = i / w, c = i % w;
        if ((c + r) % 41 != 0 && (c - r + 4100) % 41 != 0)
            lines->SetPointInvalid(i);
    }
    AS::ModelProcess::ComputeNormalGrid(*lines, 3, true);
    DIZ::PointCloud empty = *lines;
    for (int i = 0; i < empty.GetPointCount(); ++i)
        empty.SetPointInvalid(i);
    const DIZ::Matrix4x4 truth = scan->pose(0);

    TrackerSettings st;
    st.threadCount = 2;
    Tracker t(toIntrinsics(scan->rig().depth), st);
    const struct
    {
        const char* name;
        const DIZ::PointCloud* frame;
        bool laserLines;
        int code;
    } cases[] = {
        {"as an area frame", lines.get(), false, RegDepthTooFewPoints},
        {"empty laser frame", &empty, true, RegDepthTooFewPoints},
        {"laser lines", lines.get(), true, RegDepthSuccess},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.addAtPose(*c.frame, 0.0, truth, c.laserLines).code, c.code) << c.name;
    ASSERT_EQ(t.model().frameCount(), 1);
    LiveModel every(t.model().settings());
    ASSERT_TRUE(every.addFrame(0, *lines, truth, 1));
    EXPECT_EQ(t.model().previewVoxelCount(), every.previewVoxelCount());
}

// 160 x 100 frames sampled every second pixel (as the scan thread does):
// after frames lost on a busy machine the scanner is a few degrees on, and
// the frame must still find the model under its points at the true pose.
TEST_F(TrackerTest, CoarseGridFrameAfterAGapIsRegistered)
{
    for (int gap : {3, 6, 10}) {
        SCOPED_TRACE(::testing::Message() << "gap " << gap);
        TrackerSettings st = settings();
        st.icpMinInlierRatio = 0.4f;  // as the scan engine sets it
        Tracker t(toIntrinsics(s_small->rig().depth), st);
        for (int i : {10, 11, 12, 12 + gap, 13 + gap}) {
            auto pc = parsedFrame(*s_small, i, 2);
            ASSERT_TRUE(pc);
            ASSERT_EQ(pc->GetGridWidth(), 80);
            const DIZ::Matrix4x4 truth = s_small->pose(i);
            const TrackResult r = t.track(*pc, s_small->timestamp(i), i == 10 ? &truth : nullptr);
            ASSERT_EQ(r.code, RegDepthSuccess) << "frame " << i << " fitness " << r.fitness << " rmse " << r.rmse;
            double mm, deg;
            poseError(r.pose, truth, mm, deg);
            EXPECT_LT(mm, 2.0) << "frame " << i;
            EXPECT_LT(deg, 1.0) << "frame " << i;
        }
    }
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

// A flat floor of 600 x 600 mm (z = 0, seen from above) tiled with 12 mm
// squares of random grey: its geometry fixes only three degrees of
// freedom, its texture the other three.
std::shared_ptr<sim::Scene> texturedFloor()
{
    constexpr int n = 50;
    constexpr double cell = 12.0, half = n * cell / 2;
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->Reserve((n + 1) * (n + 1), 2 * n * n);
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c)
            mesh->InsertVertex(DIZ::Vector3(c * cell - half, r * cell - half, 0.0));
    mesh->SetHasTriangleColor(true);
    std::uint32_t state = 12345;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            state = state * 1664525u + 1013904223u;
            const auto grey = static_cast<std::uint8_t>(40 + (state >> 24) % 180);
            const int a = r * (n + 1) + c, b = a + 1, d = a + n + 1, e = d + 1;
            mesh->SetTriangleColor(mesh->InsertTriangle(a, b, e), DIZ::Color4(grey, grey, grey));
            mesh->SetTriangleColor(mesh->InsertTriangle(a, e, d), DIZ::Color4(grey, grey, grey));
        }
    }
    return std::make_shared<sim::Scene>(mesh);
}

// Gives every valid point of a parsed frame the colour camera's grey level
// at its exact (sub-pixel, bilinear) projection; pure black outside the
// image. The parser's nearest-pixel lookup snaps texture edges to the
// pixel grid, which moves with the camera and holds a colour-driven
// alignment near its start pose; sub-pixel colours keep the test on the
// colour term itself. The rig's colour camera must have no distortion.
void recolourBilinear(DIZ::PointCloud& pc, const sim::Frame& f, const sim::CameraRig& rig)
{
    const sim::CameraIntrinsics& k = rig.colour;
    for (int j = 0; j < pc.GetPointCount(); ++j) {
        const DIZ::Vector3 p = pc.GetPointCoord(j);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        const DIZ::Vector3 q = rig.depthToColour.TransformPoint(p);
        const double u = k.fx * q.x / q.z + k.cx, v = k.fy * q.y / q.z + k.cy;
        const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
        if (!(q.z > 0.0) || u0 < 0 || v0 < 0 || u0 + 1 >= k.width || v0 + 1 >= k.height) {
            pc.SetPointColor(j, DIZ::Color4());
            continue;
        }
        const double a = u - u0, b = v - v0;
        auto at = [&](int x, int y) { return double(f.colour.at(x, y, 1)); };
        const double g = (1 - a) * (1 - b) * at(u0, v0) + a * (1 - b) * at(u0 + 1, v0) +
                         (1 - a) * b * at(u0, v0 + 1) + a * b * at(u0 + 1, v0 + 1);
        const auto grey = static_cast<std::uint8_t>(std::max(1.0, std::min(255.0, std::round(g))));
        pc.SetPointColor(j, DIZ::Color4(grey, grey, grey));
    }
}

// Without the colour term the floor is a plane (code 10, nothing fused);
// with it every frame is registered within 2 mm / 1 degree.
TEST(TrackerColourTest, TexturedPlaneIsTrackedOnlyWithTheColourTerm)
{
    sim::Trajectory::Orbit orbit;
    orbit.target = DIZ::Vector3(0.0, 0.0, 0.0);
    orbit.distance = 380.0;
    orbit.distanceAmplitude = 20.0;
    orbit.elevation = 65.0;
    orbit.elevationAmplitude = 5.0;
    orbit.angularSpeed = 20.0;
    sim::RenderSettings render;
    render.infrared = false;
    sim::CameraRig rig = sim::CameraRig::makeDefault(160, 100, 320, 200);
    rig.colour.distortion = sim::LensDistortion();
    sim::SyntheticScan scan(texturedFloor(), rig, sim::Trajectory(orbit), 24, 30.0, render);
    scan.setThreadCount(2);
    std::vector<std::unique_ptr<DIZ::PointCloud>> frames;
    for (int i = 0; i < scan.frameCount(); ++i) {
        frames.push_back(parsedFrame(scan, i));
        ASSERT_TRUE(frames.back());
        recolourBilinear(*frames.back(), scan.frame(i), scan.rig());
    }

    for (const float weight : {0.0f, 10.0f}) {
        SCOPED_TRACE(weight);
        TrackerSettings st;
        st.threadCount = 2;
        st.colourWeight = weight;
        // No occluding edges here: no pair needs to be left out.
        st.colourMaxDifference = 1.0f;
        Tracker t(toIntrinsics(scan.rig().depth), st);
        for (int i = 0; i < scan.frameCount(); ++i) {
            const DIZ::Matrix4x4 truth = scan.pose(i);
            const TrackResult r = t.track(*frames[i], scan.timestamp(i), i == 0 ? &truth : nullptr);
            if (weight == 0.0f) {
                EXPECT_EQ(r.code, RegDepthPlaneDetected) << "frame " << i;
                continue;
            }
            ASSERT_EQ(r.code, RegDepthSuccess) << "frame " << i << " fitness " << r.fitness << " rmse " << r.rmse;
            double mm, deg;
            poseError(r.pose, truth, mm, deg);
            EXPECT_LT(mm, 2.0) << "frame " << i;
            EXPECT_LT(deg, 1.0) << "frame " << i;
        }
        EXPECT_EQ(t.model().frameCount(), weight > 0.0f ? scan.frameCount() : 0);
    }
}

TEST(TrackerSettingsTest, KeysOfTheConfigurationOverrideDefaults)
{
    AS::ParamParser p;
    ASSERT_TRUE(p.loadText("icpIterations 20\nicpMaxCorrespondenceDistance 7.5\ntrackLostMaxFrames 4\n"
                           "previewVoxelSize 1.0\nkeyFrameMinRotation 12\nicpMaxRmse oops\ncolourWeight 8\n"
                           "normalStride 2\nconfirmMaxRmseFactor 2.5\nconfirmFirstMaxRmse 0.4\n"));
    const TrackerSettings s = TrackerSettings::fromParams(p);
    EXPECT_EQ(s.icpIterations, 20);
    EXPECT_FLOAT_EQ(s.icpMaxCorrespondenceDistance, 7.5f);
    EXPECT_EQ(s.trackLostMaxFrames, 4);
    EXPECT_FLOAT_EQ(s.previewVoxelSize, 1.0f);
    EXPECT_FLOAT_EQ(s.keyFrameMinRotation, 12.0f);
    EXPECT_FLOAT_EQ(s.colourWeight, 8.0f);
    EXPECT_EQ(s.normalStride, 2);
    EXPECT_FLOAT_EQ(s.confirmMaxRmseFactor, 2.5f);
    EXPECT_FLOAT_EQ(s.confirmFirstMaxRmse, 0.4f);
    EXPECT_FLOAT_EQ(s.icpMaxRmse, TrackerSettings().icpMaxRmse);  // unreadable value keeps the default
}

} // namespace
