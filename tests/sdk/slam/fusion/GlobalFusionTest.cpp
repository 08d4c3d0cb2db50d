#include "AiLookUtils.h"
#include "FusionFrame.h"
#include "GlobalFusion.h"
#include "PointCloud.h"
#include "SimFrameSource.h"
#include "SurfaceDistance.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using AS::SLAM::FusionFrame;
using AS::SLAM::FusionFrameSource;
using AS::SLAM::GlobalFusion;

namespace {

// A synthetic orbit over part of a turn, rendered once per size.
std::shared_ptr<sim::SyntheticScan> makeScan(int width, int frames, double distance = 420.0)
{
    sim::SyntheticScan::Options o;
    o.depthWidth = width;
    o.depthHeight = width * 5 / 8;
    o.colourWidth = width;
    o.colourHeight = width * 5 / 8;
    o.frameCount = frames;
    o.frameRate = 3.0;  // 10 degrees between frames
    o.orbit.distance = distance;
    o.scene.detail = 0.5;
    o.scene.markerCount = 0;
    return std::make_shared<sim::SyntheticScan>(o);
}

struct SimData
{
    std::shared_ptr<sim::SyntheticScan> scan;
    std::unique_ptr<fusetest::CachedFrameSource> depth;
    std::unique_ptr<fusetest::CachedFrameSource> points;
    std::unique_ptr<fusetest::CachedFrameSource> lines;
    std::unique_ptr<fusetest::SurfaceDistance> truth;
};

SimData& simData()
{
    static SimData d = [] {
        SimData s;
        s.scan = makeScan(160, 20);
        fusetest::SimFrameSource depth(s.scan), points(s.scan, true), lines(s.scan, true, true);
        s.depth = std::make_unique<fusetest::CachedFrameSource>(depth);
        s.points = std::make_unique<fusetest::CachedFrameSource>(points);
        s.lines = std::make_unique<fusetest::CachedFrameSource>(lines);
        s.truth = std::make_unique<fusetest::SurfaceDistance>(s.scan->scene().mesh());
        return s;
    }();
    return d;
}

class EmptySource : public FusionFrameSource
{
public:
    explicit EmptySource(int n) : m_n(n) {}
    int count() const override { return m_n; }
    bool frame(int, FusionFrame&) override { return false; }

private:
    int m_n;
};

// Point frames made by hand: each frame is a list of points in world
// coordinates (identity poses).
class ListSource : public FusionFrameSource
{
public:
    std::vector<std::vector<DIZ::Vector3>> frames;
    int count() const override { return int(frames.size()); }
    bool frame(int i, FusionFrame& out) override
    {
        out.clear();
        out.isPointFrame = true;
        out.pose = DIZ::Matrix4x4::Identity();
        out.cloud = DIZ::PointCloud();
        for (const auto& p : frames[std::size_t(i)])
            out.cloud.InsertPoint(p);
        return true;
    }
};

// Frames held in memory.
class ListOfFrames : public FusionFrameSource
{
public:
    std::vector<FusionFrame> frames;
    int count() const override { return int(frames.size()); }
    bool frame(int i, FusionFrame& out) override
    {
        out = frames[std::size_t(i)];
        return true;
    }
};

std::vector<DIZ::Vector3> gridPatch(double x0, double y0, int nx, int ny, double step, double z)
{
    std::vector<DIZ::Vector3> pts;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            pts.emplace_back(x0 + i * step, y0 + j * step, z);
    return pts;
}

int countNear(const DIZ::PointCloud& c, const DIZ::Vector3& p, double r)
{
    int n = 0;
    for (int i = 0; i < c.GetPointCount(); ++i)
        if ((c.GetPointCoord(i) - p).Length() <= r)
            ++n;
    return n;
}

} // namespace

int zeroNormals(const DIZ::PointCloud& c)
{
    int n = 0;
    for (int i = 0; i < c.GetPointCount(); ++i)
        n += c.GetPointNormal(i).LengthSquared() == 0.0 ? 1 : 0;
    return n;
}

// The fused cloud has the asked spacing and lies on the true surface, for
// both fusion paths and every kind of frame; the pitch scales the spacing.
// Every point has a normal facing the way the surface does, also those of
// point frames that bring no normals (laser lines give no direction across
// them).
TEST(GlobalFusion, FusedCloudHasPitchSpacingOnTrueSurface)
{
    enum Input { Depth, Points, Lines };
    struct Case
    {
        const char* name;
        Input input;
        int type;
        float pitch;
        double maxError;
        int minPoints;
    } cases[] = {
        {"depth TSDF 1.0", Depth, GlobalFusion::Tsdf, 1.0f, 0.3, 1000},
        {"depth TSDF 2.0", Depth, GlobalFusion::Tsdf, 2.0f, 0.3, 1000},
        {"depth strict 1.0", Depth, GlobalFusion::TsdfStrict, 1.0f, 0.3, 1000},
        {"depth voxel 2.0", Depth, GlobalFusion::Voxel, 2.0f, 0.3, 1000},
        {"points voxel 3.0", Points, GlobalFusion::Voxel, 3.0f, 0.3, 1000},
        {"points through type 1", Points, GlobalFusion::Tsdf, 3.0f, 0.3, 1000},
        {"cross lines voxel 3.0", Lines, GlobalFusion::Voxel, 3.0f, 0.3, 300},
    };
    SimData& d = simData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalFusion::Settings s;
        s.fuseType = c.type;
        s.pitch = c.pitch;
        s.extractPointFrameCount = c.input == Lines ? 1 : 2;
        GlobalFusion fusion(s);
        DIZ::PointCloud out;
        ASSERT_TRUE(fusion.run(c.input == Depth ? *d.depth : c.input == Points ? *d.points : *d.lines, out))
            << fusion.lastError();
        EXPECT_EQ(fusion.progress(), 100);
        ASSERT_GT(out.GetPointCount(), c.minPoints);
        ASSERT_TRUE(out.HasNormal());
        EXPECT_EQ(zeroNormals(out), 0);
        EXPECT_GE(d.truth->facingShare(out), 0.99);
        EXPECT_EQ(out.HasColor(), c.input == Depth);
        if (c.input != Lines) {
            const double spacing = GlobalFusion::density(out);
            EXPECT_NEAR(spacing / c.pitch, 1.0, 0.2) << spacing;
        }
        EXPECT_LT(d.truth->meanDistance(out, 2000), c.maxError);
    }
}

// Fine pitch on finer frames: 0.5 mm pitch gives 0.5 +- 0.1 mm spacing
// within 0.3 mm of the surface, and normals point to where the cameras were.
TEST(GlobalFusion, HalfMillimetrePitch)
{
    auto scan = makeScan(320, 6, 300.0);
    fusetest::SimFrameSource sim(scan);
    fusetest::CachedFrameSource source(sim);
    GlobalFusion::Settings s;
    s.pitch = 0.5f;
    GlobalFusion fusion(s);
    DIZ::PointCloud out;
    ASSERT_TRUE(fusion.run(source, out)) << fusion.lastError();
    EXPECT_NEAR(GlobalFusion::density(out), 0.5, 0.1);
    fusetest::SurfaceDistance truth(scan->scene().mesh());
    EXPECT_LT(truth.meanDistance(out, 2000), 0.3);
    // Every point was seen from some frame: its normal faces at least one
    // camera centre.
    int facing = 0, total = 0;
    for (int i = 0; i < out.GetPointCount(); i += 97, ++total) {
        const DIZ::Vector3 p = out.GetPointCoord(i), n = out.GetPointNormal(i);
        for (int f = 0; f < scan->frameCount(); ++f)
            if ((scan->pose(f).GetTranslation() - p).Dot(n) > 0.0) {
                ++facing;
                break;
            }
    }
    EXPECT_GT(facing, total * 95 / 100);
}

// Automatic pitch: the pitch follows the frames' spacing, capped by the
// given one.
TEST(GlobalFusion, AutomaticPitchFollowsFrames)
{
    SimData& d = simData();
    const double rec = GlobalFusion::recommendDensity(*d.depth);
    // 160 px over 56 degrees at about 420 mm: some 2.8 mm.
    EXPECT_NEAR(rec, 2.8, 0.6);
    for (float cap : {5.5f, 2.0f}) {
        GlobalFusion::Settings s;
        s.pitchMode = GlobalFusion::PitchAuto;
        s.pitch = cap;
        GlobalFusion fusion(s);
        DIZ::PointCloud out;
        ASSERT_TRUE(fusion.run(*d.depth, out));
        EXPECT_NEAR(fusion.usedPitch(), std::min<double>(rec, cap), 1e-5);
    }
}

TEST(GlobalFusion, BadInputFailsCleanly)
{
    struct Case
    {
        const char* name;
        int frames;  // -1: the simulated scan
        int pitchMode;
        float pitch;
    } cases[] = {
        {"no frames", 0, GlobalFusion::PitchGiven, 0.5f},
        {"no readable frame", 5, GlobalFusion::PitchGiven, 0.5f},
        {"zero pitch", -1, GlobalFusion::PitchGiven, 0.0f},
        {"negative pitch", -1, GlobalFusion::PitchGiven, -1.0f},
        {"NaN pitch", -1, GlobalFusion::PitchGiven, std::nanf("")},
        {"pitch too fine for memory", -1, GlobalFusion::PitchGiven, 0.01f},
        {"automatic, no readable frame", 3, GlobalFusion::PitchAuto, 5.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptySource empty(std::max(0, c.frames));
        FusionFrameSource& src = c.frames < 0 ? static_cast<FusionFrameSource&>(*simData().depth) : empty;
        GlobalFusion::Settings s;
        s.pitchMode = c.pitchMode;
        s.pitch = c.pitch;
        GlobalFusion fusion(s);
        DIZ::PointCloud out;
        out.InsertPoint(1, 2, 3);
        EXPECT_FALSE(fusion.run(src, out));
        EXPECT_EQ(out.GetPointCount(), 0);
        EXPECT_FALSE(fusion.lastError().empty());
        EXPECT_EQ(fusion.progress(), 100);
    }
}

// Progress only rises while a run goes on and ends at 100, with and without
// pose refinement.
TEST(GlobalFusion, ProgressRisesToHundred)
{
    SimData& d = simData();
    GlobalFusion::Settings s;
    s.pitch = 1.0f;
    s.optimizePoses = true;
    s.keyFrameStep = 4;
    GlobalFusion fusion(s);
    for (int run = 0; run < 2; ++run) {
        fusion.resetProgress();  // what the caller does before polling a new job
        std::atomic<bool> done{false};
        std::vector<int> seen;
        std::thread watcher([&] {
            while (!done.load()) {
                seen.push_back(fusion.progress());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        DIZ::PointCloud out;
        const bool ok = fusion.run(*d.depth, out);
        done = true;
        s.optimizePoses = false;
        s.pitch = 2.0f;
        fusion.setSettings(s);
        watcher.join();
        seen.push_back(fusion.progress());
        ASSERT_TRUE(ok) << fusion.lastError();
        ASSERT_GE(seen.size(), 2u);
        int distinct = 0;
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_GE(seen[i], seen[i - 1]) << "at sample " << i;
            distinct += seen[i] != seen[i - 1];
        }
        EXPECT_EQ(seen.back(), 100);
        EXPECT_GT(distinct, 3);

    }
}

// abort() from another thread ends a running fusion with false and an empty
// result; the next run works again. The wait is generous: a loaded machine
// running the sanitizer build can take seconds for one step between two
// checks; a fusion that ignores the flag runs on far longer.
TEST(GlobalFusion, AbortEndsARunningFusion)
{
    SimData& d = simData();
    struct Case
    {
        bool optimise;  // abort while the poses are refined, or while integrating
        int abortAt;
    } cases[] = {{true, 3}, {false, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abortAt);
        GlobalFusion::Settings s;
        s.pitch = 0.5f;
        s.optimizePoses = c.optimise;
        s.keyFrameStep = 2;
        GlobalFusion fusion(s);
        DIZ::PointCloud out;
        auto job = std::async(std::launch::async, [&] { return fusion.run(*d.depth, out); });
        ASSERT_TRUE(nltest::waitUntil([&] { return fusion.progress() >= c.abortAt; }, 30000));
        fusion.abort();
        ASSERT_EQ(job.wait_for(std::chrono::seconds(15)), std::future_status::ready);
        EXPECT_FALSE(job.get());
        EXPECT_EQ(out.GetPointCount(), 0);
        EXPECT_EQ(fusion.progress(), 100);
    }
    GlobalFusion again(GlobalFusion::Settings{});
    again.abort();  // before the run: cleared when the run starts
    DIZ::PointCloud out;
    GlobalFusion::Settings coarse;
    coarse.pitch = 2.0f;
    again.setSettings(coarse);
    EXPECT_TRUE(again.run(*d.depth, out));
}

// Point input: a cell is kept when enough frames saw it and, with a
// credible ratio, when it was seen about as often as its surroundings.
TEST(GlobalFusion, PointFusionKeepsCellsSeenByEnoughFrames)
{
    const DIZ::Vector3 stray(100, 100, 100);  // one frame, far away
    const DIZ::Vector3 beside(5.0, 5.0, 0.5);  // one frame, on top of the plate
    ListSource src;
    for (int f = 0; f < 5; ++f) {
        src.frames.push_back(gridPatch(0, 0, 21, 21, 0.5, 0.0));
        if (f == 0) {
            src.frames.back().push_back(stray);
            src.frames.back().push_back(beside);
        }
    }
    struct Case
    {
        int minFrames;
        double ratio;
        bool strayKept;
        bool besideKept;
    } cases[] = {
        {1, 0.0, true, true},
        {2, 0.0, false, false},
        {5, 0.0, false, false},
        {1, 0.5, true, false},  // the stray cell has no neighbours: its own mean
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minFrames << " frames, ratio " << c.ratio);
        GlobalFusion::Settings s;
        s.fuseType = GlobalFusion::Voxel;
        s.pitch = 0.5f;
        s.extractPointFrameCount = c.minFrames;
        s.extractCredibleRatio = c.ratio;
        s.removeIsolation = false;
        GlobalFusion fusion(s);
        DIZ::PointCloud out;
        ASSERT_TRUE(fusion.run(src, out));
        EXPECT_EQ(countNear(out, stray, 0.3) == 1, c.strayKept);
        EXPECT_EQ(countNear(out, beside, 0.3) == 1, c.besideKept);
        // The plate: 21 x 21 cells, thinned to the pitch.
        EXPECT_GT(out.GetPointCount(), 300);
    }
    // Six frames: nothing reaches the count.
    GlobalFusion::Settings s;
    s.fuseType = GlobalFusion::Voxel;
    s.extractPointFrameCount = 6;
    GlobalFusion fusion(s);
    DIZ::PointCloud out;
    EXPECT_FALSE(fusion.run(src, out));
}

// Isolation removal drops a small detached cluster of the fused cloud.
TEST(GlobalFusion, IsolatedClusterRemoved)
{
    ListSource src;
    for (int f = 0; f < 2; ++f) {
        auto pts = gridPatch(0, 0, 80, 80, 0.5, 0.0);
        auto blob = gridPatch(100, 100, 3, 3, 0.5, 0.0);
        pts.insert(pts.end(), blob.begin(), blob.end());
        src.frames.push_back(pts);
    }
    for (bool remove : {false, true}) {
        GlobalFusion::Settings s;
        s.fuseType = GlobalFusion::Voxel;
        s.removeIsolation = remove;
        GlobalFusion fusion(s);
        DIZ::PointCloud out;
        ASSERT_TRUE(fusion.run(src, out));
        EXPECT_EQ(countNear(out, DIZ::Vector3(100.5, 100.5, 0), 2.0) > 0, !remove);
        EXPECT_GT(countNear(out, DIZ::Vector3(20, 20, 0), 5.0), 50);
    }
}

// A depth frame may bring the colours of its pixels in place of its colour
// image (a source that parsed the depth with it already): both paths fuse
// to the same coloured cloud.
TEST(GlobalFusion, DepthColoursStandInForTheColourImage)
{
    SimData& d = simData();
    ListOfFrames withImages, withColours;
    withImages.frames.assign(d.depth->frames.begin(), d.depth->frames.begin() + 8);
    for (const FusionFrame& f : withImages.frames) {
        ASSERT_TRUE(f.hasColour());
        AS::DepthReconstructTextureParam tex;
        tex.enabled = 1;
        tex.data = f.colour.data();
        tex.dataSize = std::uint32_t(f.colour.size());
        tex.width = f.colourWidth;
        tex.height = f.colourHeight;
        tex.channels = f.colourChannels;
        tex.maxSide = std::max(f.colourWidth, f.colourHeight);
        tex.rt = f.depthToColour;
        tex.prgb = f.colourIntrinsics;
        DIZ::PointCloud parsed;
        ASSERT_TRUE(AS::AiLookUtils::ParsePointCloud(f.depth.data(), &f.depthIntrinsics, f.depthScale,
                                                     AS::DepthReconstructExtraParam(), tex, parsed));
        FusionFrame g = f;
        g.colour.clear();
        g.colourWidth = g.colourHeight = 0;
        g.depthColours = *parsed.GetColorList();
        ASSERT_TRUE(g.hasDepthColours());
        withColours.frames.push_back(g);
    }
    for (const int type : {int(GlobalFusion::Tsdf), int(GlobalFusion::Voxel)}) {
        SCOPED_TRACE(type);
        GlobalFusion::Settings s;
        s.fuseType = type;
        s.pitch = 2.0f;
        DIZ::PointCloud a, b;
        ASSERT_TRUE(GlobalFusion(s).run(withImages, a));
        ASSERT_TRUE(GlobalFusion(s).run(withColours, b));
        ASSERT_TRUE(a.HasColor());
        ASSERT_TRUE(b.HasColor());
        ASSERT_EQ(a.GetPointCount(), b.GetPointCount());
        int differ = 0;
        for (int i = 0; i < a.GetPointCount(); ++i) {
            const DIZ::Color4 ca = a.GetPointColor(i), cb = b.GetPointColor(i);
            differ += (a.GetPointCoord(i) - b.GetPointCoord(i)).LengthSquared() > 0.0 || ca.r != cb.r ||
                              ca.g != cb.g || ca.b != cb.b
                          ? 1
                          : 0;
        }
        EXPECT_EQ(differ, 0);
    }
}

// Pose refinement pulls a disturbed pose back to where its neighbours put
// it, without moving the others much; the fused surface stays on the truth.
TEST(GlobalFusion, PoseRefinementMendsDisturbedPose)
{
    SimData& d = simData();
    fusetest::CachedFrameSource& all = *d.depth;
    const std::vector<FusionFrame> saved(all.frames.begin(), all.frames.begin() + 10);
    ListOfFrames src;
    src.frames = saved;
    const int n = src.count();
    const int bad = n / 2;
    DIZ::Matrix4x4 e = DIZ::Matrix4x4::Rotation(DIZ::Vector3(0.3, 1, 0.2), 0.006);
    e.SetTranslation(DIZ::Vector3(1.5, -1.0, 1.0));
    src.frames[std::size_t(bad)].pose = e * saved[std::size_t(bad)].pose;

    // Pose error where it matters: how far points of the object move.
    const DIZ::Vector3 probes[] = {{0, 0, 60}, {80, 0, 20}, {0, 80, 20}, {-80, -40, 100}};
    const auto error = [&](const DIZ::Matrix4x4& pose, int i) {
        const DIZ::Matrix4x4 m = pose * saved[std::size_t(i)].pose.AffineInverse();
        double sum = 0.0;
        for (const auto& p : probes)
            sum += (m.TransformPoint(p) - p).Length();
        return sum / 4;
    };

    GlobalFusion::Settings s;
    s.pitch = 1.0f;
    s.optimizePoses = true;
    s.keyFrameStep = 1;
    GlobalFusion fusion(s);
    DIZ::PointCloud out;
    ASSERT_TRUE(fusion.run(src, out)) << fusion.lastError();
    ASSERT_EQ(int(fusion.refinedPoses().size()), n);
    const double before = error(e * saved[std::size_t(bad)].pose, bad);
    const double after = error(fusion.refinedPoses()[std::size_t(bad)], bad);
    EXPECT_LT(after, 0.5 * before) << before << " -> " << after;
    for (int i = 0; i < n; ++i) {
        if (i != bad) {
            EXPECT_LT(error(fusion.refinedPoses()[std::size_t(i)], i), 1.0) << "frame " << i;
        }
    }
    EXPECT_LT(d.truth->meanDistance(out, 2000), 0.3);
}

TEST(GlobalFusion, DensityAndEstimate)
{
    DIZ::PointCloud grid;
    for (const auto& p : gridPatch(0, 0, 30, 30, 0.7, 5.0))
        grid.InsertPoint(p);
    EXPECT_NEAR(GlobalFusion::density(grid), 0.7, 1e-4);
    EXPECT_EQ(GlobalFusion::density(DIZ::PointCloud()), 0.0);

    EXPECT_EQ(GlobalFusion::estimateOptimizeAndIntegrateTime(0, 1.0f, 0.5f, 1), 0.0f);
    EXPECT_EQ(GlobalFusion::estimateOptimizeAndIntegrateTime(10, 0.0f, 0.5f, 1), 0.0f);
    EXPECT_EQ(GlobalFusion::estimateOptimizeAndIntegrateTime(10, 1.0f, 0.0f, 1), 0.0f);
    // Finer pitch and more frames take longer.
    EXPECT_GT(GlobalFusion::estimateOptimizeAndIntegrateTime(100, 0.7f, 0.3f, 1),
              GlobalFusion::estimateOptimizeAndIntegrateTime(100, 0.7f, 0.5f, 1));
    EXPECT_GT(GlobalFusion::estimateOptimizeAndIntegrateTime(200, 0.7f, 0.5f, 2),
              GlobalFusion::estimateOptimizeAndIntegrateTime(100, 0.7f, 0.5f, 2));
    EXPECT_GT(GlobalFusion::estimateOptimizeAndIntegrateTime(100, 0.7f, 0.5f, 1, true),
              GlobalFusion::estimateOptimizeAndIntegrateTime(100, 0.7f, 0.5f, 1));
}
