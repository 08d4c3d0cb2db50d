// Frame queries, voxel sets and frame editing of the processor, against a
// manager that serves in-memory frames and records the editing calls.

#include "FakeFrameManager.h"
#include "LogCapture.h"
#include "Processor.h"

#include "Matrix4x4.h"
#include "PointCloud.h"
#include "PointVoxels.h"
#include "UtilModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using nltest::FakeFrameManager;
using nltest::LogCapture;
using Voxels = AS::PointVoxels<float>;

// side x side points on the plane z = z0, spaced by spacing, from (x0, 0).
DIZ::PointCloud planeCloud(int side, double spacing, double x0 = 0.0, double z0 = 0.0)
{
    DIZ::PointCloud cloud;
    // Points are stored with y running fastest: point number i * side + j lies at (x0 + i *
    // spacing, j * spacing). A side of 3 with spacing 0.5 gives 9 points spanning 1.0 in both
    // directions.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            cloud.InsertPoint(DIZ::Vector3(x0 + i * spacing, j * spacing, z0));
    return cloud;
}

DIZ::PointCloud pointsCloud(const std::vector<DIZ::Vector3>& points)
{
    DIZ::PointCloud cloud;
    for (const DIZ::Vector3& p : points)
        cloud.InsertPoint(p);
    return cloud;
}

// An organised width x height cloud, every cell valid.
DIZ::PointCloud gridCloud(int width, int height)
{
    DIZ::PointCloud cloud;
    cloud.SetGrid(width, height);
    // Each x equals its cell index, so no two cells hold the same point.
    for (int i = 0; i < width * height; ++i)
        cloud.SetPointCoord(i, static_cast<float>(i), 0.0f, 1.0f);
    return cloud;
}

// Takes the cloud by value: a temporary is moved in, a named cloud is copied and stays usable by
// the test.
std::shared_ptr<DIZ::PointCloud> shared(DIZ::PointCloud cloud)
{
    return std::make_shared<DIZ::PointCloud>(std::move(cloud));
}

// The tests compare at most one key from this list, so they do not depend on the order in which
// the set reports them.
std::vector<std::uint64_t> flaggedKeys(const Voxels& voxels)
{
    std::vector<std::uint64_t> keys;
    voxels.getInvalidVoxels(keys, 1);
    return keys;
}

// Narrows to float first, as the set is a PointVoxels<float>, and takes the scale from that same
// set. A key made with the scale of a set of another voxel size would not be comparable.
std::uint64_t keyOf(const Voxels& voxels, const DIZ::Vector3& p)
{
    return Voxels::Key(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                       voxels.keyScale());
}

class FramesProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor's m_pSLAM takes over the manager; fake is only a second pointer to it, for
        // scripting and reading calls.
        fake = new FakeFrameManager;
        processor.m_pSLAM.reset(fake);
        // The log capture is shared by all tests, so a line left by an earlier test could
        // otherwise satisfy a contains check.
        LogCapture::instance().clear();
    }
    // After this reset fake must not be used any more.
    void TearDown() override { processor.m_pSLAM.reset(); }

    // The first call on a fresh processor also creates the origin set, which is why tests can use
    // m_allVoxels right after it.
    bool addOrigin(int frameIndex, const DIZ::PointCloud& cloud,
                   const DIZ::Matrix4x4& pose = DIZ::Matrix4x4::Identity())
    {
        return processor.addFrameToVoxels(2, frameIndex, shared(cloud), &pose);
    }

    nl::Processor processor;
    FakeFrameManager* fake = nullptr;
    const DIZ::Matrix4x4 identity = DIZ::Matrix4x4::Identity();
};

// ---- Voxel sizes of the origin and playback sets ---------------------------

struct StoredFrameCase
{
    bool usable;
    bool readable;
    int side;        // side x side points
    double spacing;  // 0: every point invalid (no density)
};

// One row of stored frames with the sizes expected from them. Sizes are given as a closed range,
// with equal ends where the value must be exact; the playback range is not read when playbackBuilt
// is false.
struct VoxelSizeCase
{
    const char* name;
    std::vector<StoredFrameCase> frames;
    float originMin, originMax;        // origin set voxel size
    bool playbackBuilt;
    float playbackMin, playbackMax;    // playback set voxel size
    const char* playbackLog;           // a line the playback build logs, or ""
};

TEST_F(FramesProcessor, VoxelSetSizeFollowsFirstLargeUsableFrame)
{
    // The size expected when no frame decides it, and also the smallest one in the table.
    const float small = 0.2f;
    // A frame decides the size only with more than 1000 points: a side of 31 gives 961 and is
    // passed over, a side of 40 gives 1600. The expected values fit about twice the point spacing,
    // with the spacing raised to at least 0.1: 0.01 becomes 0.1 and gives 0.2, while 1.0 gives 2.0
    // or a little more. When the density cannot be calculated, the origin set falls back to 0.2
    // but the playback set is not built.
    const VoxelSizeCase cases[] = {
        {"no frame over 1000 points", {{true, true, 10, 1.0}, {true, true, 31, 1.0}}, small, small, true, small,
         small, ""},
        {"dense frame raised to 0.1", {{true, true, 40, 0.01}}, small, small, true, small, small, ""},
        {"sparse frame", {{true, true, 40, 1.0}}, 2.0f, 2.5f, true, 2.0f, 2.5f, ""},
        {"unusable frame skipped", {{false, true, 40, 1.0}, {true, true, 40, 0.01}}, small, small, true, small,
         small, ""},
        {"first large usable frame decides", {{true, true, 40, 1.0}, {true, true, 40, 0.01}}, 2.0f, 2.5f, true,
         2.0f, 2.5f, ""},
        {"unreadable frame skipped", {{true, false, 40, 1.0}, {true, true, 40, 0.01}}, small, small, true, small,
         small, "Failed to get the current frame point cloud! mFusionId: 0, mFrameId: 0."},
        {"density failure", {{true, true, 40, 0.0}}, small, small, false, 0.0f, 0.0f,
         "Failed to calculate point density!"},
    };
    for (const VoxelSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own processor, because the origin set keeps the size it was first
        // built with.
        nl::Processor p;
        auto* manager = new FakeFrameManager;
        p.m_pSLAM.reset(manager);
        int id = 0;
        for (const StoredFrameCase& f : c.frames) {
            DIZ::PointCloud cloud = planeCloud(f.side, f.spacing);
            // Spacing 0 also puts all the points in one place; marking them invalid leaves nothing
            // to measure a density from.
            if (f.spacing == 0.0)
                for (int i = 0; i < cloud.GetPointCount(); ++i)
                    cloud.SetPointInvalid(i);
            // Ids count up from 0 within the row, which is what the expected log line of the
            // unreadable frame relies on.
            FakeFrameManager::Frame frame = FakeFrameManager::makeFrame(0, id++, std::move(cloud), f.usable);
            frame.readable = f.readable;
            manager->frames.push_back(std::move(frame));
        }
        // Cleared for each row, so a line logged by an earlier row cannot satisfy this one.
        LogCapture::instance().clear();

        const DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Identity();
        // The added cloud has a spacing of 0.5 in all rows, yet the expected size differs between
        // them: it follows the stored frames, not the cloud being added.
        EXPECT_TRUE(p.addFrameToVoxels(2, 0, shared(planeCloud(3, 0.5)), &pose));
        ASSERT_TRUE(p.m_allVoxels);
        EXPECT_EQ(p.voxelMode(), 2);
        EXPECT_GE(p.m_allVoxels->voxelSize(), c.originMin);
        EXPECT_LE(p.m_allVoxels->voxelSize(), c.originMax);
        // m_voxelSize has to agree with the set, since the frame-edit set is later built with it.
        EXPECT_EQ(p.m_voxelSize, p.m_allVoxels->voxelSize());
        ASSERT_FALSE(manager->indexQueries.empty());
        // The origin build asks for usable and registered frames. The fake lists unusable ones
        // regardless, so the row with the unusable frame passes only if the processor checks the
        // flag too.
        EXPECT_EQ(manager->indexQueries.back(), std::make_pair(true, true));
        for (int mode : manager->cloudModes)
            EXPECT_EQ(mode, 2);

        p.buildPlaybackVoxels();
        // The playback build asks for registered frames whether usable or not, yet the expected
        // sizes show that an unusable frame does not decide the size here either.
        EXPECT_EQ(manager->indexQueries.back(), std::make_pair(false, true));
        if (c.playbackLog[0] != '\0') {
            EXPECT_TRUE(LogCapture::instance().contains(c.playbackLog)) << c.playbackLog;
        }
        if (c.playbackBuilt) {
            ASSERT_TRUE(p.m_playbackVoxels);
            EXPECT_EQ(p.voxelMode(), 3);
            EXPECT_GE(p.m_playbackVoxels->voxelSize(), c.playbackMin);
            EXPECT_LE(p.m_playbackVoxels->voxelSize(), c.playbackMax);
        } else {
            EXPECT_FALSE(p.m_playbackVoxels);
            // A failed build must not switch the kind: 3 without a playback set would leave later
            // calls with nothing to work on.
            EXPECT_EQ(p.voxelMode(), 2);
        }
        // Only the first add builds the origin set.
        const std::size_t queries = manager->indexQueries.size();
        // Kind 0 is accepted both with playback current and, in the density failure row, with the
        // origin set current. The query count must not move, as a second size search would mean a
        // rebuilt set.
        EXPECT_TRUE(p.addFrameToVoxels(0, 1, shared(planeCloud(3, 0.5, 10.0)), &pose));
        EXPECT_EQ(manager->indexQueries.size(), queries);
        p.m_pSLAM.reset();
    }
}

// With no stored frames the origin set can still be built, at the fallback size, but the playback
// build gives up and must leave the current kind alone.
TEST_F(FramesProcessor, PlaybackWithEmptyFrameListKeepsCurrentKind)
{
    ASSERT_TRUE(addOrigin(0, planeCloud(3, 0.5)));
    ASSERT_EQ(processor.voxelMode(), 2);
    processor.buildPlaybackVoxels();
    EXPECT_TRUE(LogCapture::instance().contains("Failed to get the frame list!"));
    EXPECT_EQ(processor.voxelMode(), 2);
    EXPECT_FALSE(processor.m_playbackVoxels);
}

TEST_F(FramesProcessor, AddFrameRefusesMissingInputsAndSets)
{
    const auto cloud = shared(planeCloud(3, 0.5));
    EXPECT_FALSE(processor.addFrameToVoxels(2, 0, nullptr, &identity));
    EXPECT_FALSE(processor.addFrameToVoxels(2, 0, cloud, nullptr));
    EXPECT_TRUE(LogCapture::instance().contains("pc is empty or poseMat is nullptr!"));
    // The refused calls must not create the origin set as a side effect: the inputs are checked
    // before the build.
    EXPECT_FALSE(processor.m_allVoxels);
    // Frame-edit and playback sets are built explicitly; other kinds are refused.
    EXPECT_FALSE(processor.addFrameToVoxels(1, 0, cloud, &identity));
    // Kind 3 has no set yet at this point and kind 4 is not a kind at all; both end in the same
    // refusal.
    EXPECT_FALSE(processor.addFrameToVoxels(3, 0, cloud, &identity));
    EXPECT_FALSE(processor.addFrameToVoxels(4, 0, cloud, &identity));
    // The refused kind 1 add must not leave an entry behind, because that list is expected to
    // match what went into the frame-edit set.
    EXPECT_TRUE(processor.m_multiFrameClouds.empty());
    // A pose that is not a motion would put the points anywhere.
    DIZ::Matrix4x4 broken = identity;
    // One NaN element is enough to have the pose refused.
    broken(0, 3) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(processor.addFrameToVoxels(2, 0, cloud, &broken));
}

TEST_F(FramesProcessor, FramesAreAddedMovedByTheirPose)
{
    // The point at x = 0.05 lands at 5.05. With voxels of 0.2 that is a quarter of the way into
    // its cell, so float rounding cannot push it into the neighbouring voxel and change the key.
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Translation(DIZ::Vector3(5.0, 0.0, 0.0));
    ASSERT_TRUE(processor.addFrameToVoxels(2, 3, shared(pointsCloud({{0.05, 0.05, 0.05}})), &pose));
    DIZ::PointCloud merged;
    processor.extractVoxels(2, merged);
    ASSERT_EQ(merged.GetPointCount(), 1);
    EXPECT_NEAR(merged.GetPointCoord(0).x, 5.05, 1e-5);
    // extractVoxels also fills m_chosenVoxels with pairs of voxel key and flag, in step with the
    // extracted points; later flag changes address voxels by position in that list.
    ASSERT_EQ(processor.m_chosenVoxels.size(), 1u);
    EXPECT_EQ(processor.m_chosenVoxels[0].first, keyOf(*processor.m_allVoxels, {5.05, 0.05, 0.05}));
    // A missing set or an unknown kind leaves the cloud untouched.
    for (int kind : {1, 3, 7}) {
        // Starts with two points so that both clearing and appending would show in the count.
        DIZ::PointCloud untouched = pointsCloud({{9, 9, 9}, {8, 8, 8}});
        processor.extractVoxels(kind, untouched);
        EXPECT_EQ(untouched.GetPointCount(), 2) << kind;
    }
}

TEST_F(FramesProcessor, BuildsAndReleasesFollowTheKindRules)
{
    ASSERT_TRUE(addOrigin(0, planeCloud(3, 0.5)));
    EXPECT_EQ(processor.voxelMode(), 2);

    // Building the frame-edit set makes kind 1 current and takes the voxel size from m_voxelSize,
    // which the origin build above has set. Equal sizes keep the keys of both sets comparable.
    processor.buildMultiFrameVoxels();
    EXPECT_EQ(processor.voxelMode(), 1);
    ASSERT_TRUE(processor.m_frameVoxels);
    EXPECT_EQ(processor.m_frameVoxels->voxelSize(), processor.m_voxelSize);
    EXPECT_TRUE(processor.addFrameToVoxels(1, 0, shared(planeCloud(3, 0.5)), &identity));
    EXPECT_EQ(processor.m_multiFrameClouds.size(), 1u);

    // The playback build needs at least one listed frame. Nine points are too few to decide the
    // size, which does not matter here.
    fake->frames.push_back(FakeFrameManager::makeFrame(0, 0, planeCloud(3, 0.5)));
    processor.buildPlaybackVoxels();
    EXPECT_EQ(processor.voxelMode(), 3);
    EXPECT_TRUE(processor.addFrameToVoxels(3, 0, shared(planeCloud(3, 0.5)), &identity));

    // Releasing playback while the frame-edit set exists goes back to the
    // origin set, not to the frame-edit set.
    processor.releasePlaybackVoxels();
    EXPECT_EQ(processor.voxelMode(), 2);
    EXPECT_FALSE(processor.m_playbackVoxels);
    EXPECT_TRUE(processor.m_frameVoxels);

    // Rebuilding the frame-edit set starts empty.
    processor.buildMultiFrameVoxels();
    EXPECT_TRUE(processor.m_multiFrameClouds.empty());
    // The list of clouds and the voxels have to be emptied together, or a removal would work on
    // frames that the set no longer holds.
    EXPECT_EQ(processor.m_frameVoxels->voxelCount(), 0u);

    processor.releaseMultiFrameVoxels();
    EXPECT_EQ(processor.voxelMode(), 2);
    EXPECT_FALSE(processor.m_frameVoxels);

    processor.copyVoxelMap();
    // Checked before the release, so the empty copy at the end proves that releaseAllVoxels
    // dropped it and not that it was never filled.
    EXPECT_FALSE(processor.m_voxelMapCopy.empty());
    processor.releaseAllVoxels();
    EXPECT_EQ(processor.voxelMode(), 0);
    EXPECT_FALSE(processor.m_allVoxels);
    EXPECT_TRUE(processor.m_voxelMapCopy.empty());
}

TEST_F(FramesProcessor, ChosenPointFramesAreSortedAndUnique)
{
    // Voxels (size 0.2): A seen by frame 4, B by frame 2, C by frame 4, E by
    // frame 9 (not chosen).
    const DIZ::Vector3 a(0.05, 0.05, 0.05), b(1.05, 0.05, 0.05), c(2.05, 0.05, 0.05), e(3.05, 0.05, 0.05);
    // Frame 4 is added before frame 2 and owns two of the chosen voxels, so an unsorted result or
    // one with duplicates would show.
    ASSERT_TRUE(addOrigin(4, pointsCloud({a, c})));
    ASSERT_TRUE(addOrigin(2, pointsCloud({b})));
    ASSERT_TRUE(addOrigin(9, pointsCloud({e})));
    // The first three points are 0.01 away from a, b and c but in the same 0.2 voxels, so the
    // match is by voxel and not by equal coordinates. The last one lies in an empty voxel and adds
    // no frame.
    const auto chosen = shared(pointsCloud({{0.06, 0.06, 0.06}, {1.06, 0.06, 0.06}, {2.06, 0.06, 0.06},
                                            {7.0, 7.0, 7.0}}));

    // The 99 shows that the output is cleared even when nothing is found.
    std::vector<int> frames{99};
    processor.chosenPointFrames(chosen, frames);
    EXPECT_TRUE(frames.empty()) << "the search uses the copy taken by copyVoxelMap";

    processor.copyVoxelMap();
    processor.chosenPointFrames(chosen, frames);
    // The hits are frame 4 through a, 2 through b and 4 again through c, which reduces to 2, 4.
    // Frame 9 has no chosen point.
    EXPECT_EQ(frames, (std::vector<int>{2, 4}));

    // Releasing the sets also drops the copied map, so the same search finds nothing again.
    processor.releaseAllVoxels();
    processor.chosenPointFrames(chosen, frames);
    EXPECT_TRUE(frames.empty());
}

TEST_F(FramesProcessor, PreviewExtentSamplingStep)
{
    // An outlier at index 2 is seen with step 2 but not with step 10; the
    // one at index 10 is seen by both.
    struct Case
    {
        int points;
        double expectedX;
    };
    // The two sizes sit on either side of the limit. With 10000 points the step is 2 and index 2
    // gives 100; with 10001 the step is 10, so indices 0, 10, 20 and so on are read and the
    // largest x is 50.
    const Case cases[] = {{10000, 100.0}, {10001, 50.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        DIZ::PointCloud cloud;
        for (int i = 0; i < c.points; ++i)
            cloud.InsertPoint(DIZ::Vector3(i == 2 ? 100.0 : i == 10 ? 50.0 : 0.0, 1.0, 0.0));
        processor.m_previewCacheCloud = shared(std::move(cloud));
        const DIZ::Vector3 extent = processor.previewCacheExtent();
        EXPECT_DOUBLE_EQ(extent.x, c.expectedX);
        // All the points have y = 1, so 0 shows that the result is the difference between largest
        // and smallest value, not the largest value.
        EXPECT_DOUBLE_EQ(extent.y, 0.0);
    }
    // Without a cached cloud the extent is zero rather than an error.
    processor.m_previewCacheCloud.reset();
    const DIZ::Vector3 none = processor.previewCacheExtent();
    EXPECT_EQ(none.x + none.y + none.z, 0.0);
}

// An empty index list is a failure and not an empty success, so callers can rely on having
// coordinates after true.
TEST_F(FramesProcessor, GridCoordsNeedCloudAndIndices)
{
    const DIZ::PointCloud grid = gridCloud(4, 3);
    std::vector<AS::GridCoord> coords;
    EXPECT_FALSE(processor.gridCoords(nullptr, {1}, coords));
    EXPECT_FALSE(processor.gridCoords(shared(grid), {}, coords));
}

// ---- Point frames ----------------------------------------------------------

TEST_F(FramesProcessor, PointsToCloudNormalsAndDeviceAxes)
{
    const std::string turned = "TST20240100010L1A"; // model code 0L1
    // Stops here if the serial is not recognised, because the turned rows below would then test
    // the plain device.
    ASSERT_EQ(util::modelIndexFromSerial(turned), 23);
    struct Case
    {
        const char* name;
        std::string serial;
        bool rotation;
        DIZ::Vector3 point, expected; // expected position of (3, 4, 0)-like inputs
    };
    // The turned device negates x and z and keeps y, a half turn about the y axis. The rotation
    // switch adds a quarter turn about z, taking (x, y) to (-y, x): (3, 4, 0) becomes (-3, 4, 0)
    // and then (-4, -3, 0).
    const Case cases[] = {
        {"plain device", "", false, {3, 4, 0}, {3, 4, 0}},
        {"turned device", turned, false, {3, 4, 0}, {-3, 4, 0}},
        {"turned device, rotation on", turned, true, {3, 4, 0}, {-4, -3, 0}},
        {"turned device z", turned, false, {0, 0, 2}, {0, 0, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processor.m_scannerName = c.serial;
        // This switch is static and outlives the fixture, so it is set for each row and turned off
        // again after the loop.
        nl::Processor::setGlobalRotationSwitch(c.rotation);
        // The input is a flat list with three floats per point.
        const auto cloud = processor.pointsToCloud(
            {static_cast<float>(c.point.x), static_cast<float>(c.point.y), static_cast<float>(c.point.z)});
        ASSERT_EQ(cloud->GetPointCount(), 1);
        ASSERT_TRUE(cloud->HasNormal());
        const DIZ::Vector3 p = cloud->GetPointCoord(0);
        const DIZ::Vector3 n = cloud->GetPointNormal(0);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6);
        EXPECT_NEAR(p.y, c.expected.y, 1e-6);
        EXPECT_NEAR(p.z, c.expected.z, 1e-6);
        // The normal points from the point towards the sensor.
        const double len = std::sqrt(c.expected.x * c.expected.x + c.expected.y * c.expected.y +
                                     c.expected.z * c.expected.z);
        // The sensor is at the origin, so the normal is the negated position divided by its
        // length. For (-3, 4, 0) the length is 5 and the normal (0.6, -0.8, 0). It is computed
        // from the turned position, so the axes must be turned before the normal is taken.
        EXPECT_NEAR(n.x, -c.expected.x / len, 1e-6);
        EXPECT_NEAR(n.y, -c.expected.y / len, 1e-6);
        EXPECT_NEAR(n.z, -c.expected.z / len, 1e-6);
    }
    nl::Processor::setGlobalRotationSwitch(false);
    processor.m_scannerName.clear();

    // An empty sample list still yields a cloud object, which callers may dereference.
    EXPECT_EQ(processor.pointsToCloud({})->GetPointCount(), 0);
    // A zero sample has no direction: zero normal, not NaN.
    const auto zero = processor.pointsToCloud({0, 0, 0, 1, 0, 0});
    ASSERT_EQ(zero->GetPointCount(), 2);
    const DIZ::Vector3 n0 = zero->GetPointNormal(0);
    EXPECT_EQ(n0.x, 0.0);
    EXPECT_EQ(n0.y, 0.0);
    EXPECT_EQ(n0.z, 0.0);
    // The zero sample must not disturb the one after it: (1, 0, 0) still gets its unit normal.
    EXPECT_NEAR(zero->GetPointNormal(1).x, -1.0, 1e-9);
}

// ---- Frame editing ---------------------------------------------------------

TEST_F(FramesProcessor, FrameValidFlagByte)
{
    struct Case
    {
        bool invalid;
        int reason;
        std::uint8_t mark;
    };
    // The marks fit 48 + 2 * reason cut to one byte: 0 gives 48, 1 gives 50, and 104 gives 256,
    // which wraps to 0. The mark is the same for valid and invalid; only the separate flag
    // differs.
    const Case cases[] = {{true, 0, 48}, {true, 1, 50}, {false, 0, 48}, {false, 1, 50}, {true, 104, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The record is emptied for each row, so that entry 0 is the call made by this row.
        fake->flagCalls.clear();
        EXPECT_TRUE(c.invalid ? processor.setFrameInvalid(3, 7, c.reason) : processor.setFrameValid(3, 7, c.reason));
        ASSERT_EQ(fake->flagCalls.size(), 1u);
        EXPECT_EQ(fake->flagCalls[0].fusionId, 3);
        EXPECT_EQ(fake->flagCalls[0].frameId, 7);
        EXPECT_EQ(fake->flagCalls[0].valid, !c.invalid);
        EXPECT_EQ(fake->flagCalls[0].mark, c.mark);
    }
}

TEST_F(FramesProcessor, RemoveFramePointsByIndicesGoesThroughTheFullGrid)
{
    const DIZ::PointCloud grid = gridCloud(4, 3);
    // The frame has 4 * 3 = 12 points, so its indices run from 0 to 11.
    fake->frames.push_back(FakeFrameManager::makeFrame(1, 5, grid));

    EXPECT_TRUE(processor.removeFramePointsByIndices(1, 5, {1, 6}));
    // The frame is read through the overload with reconstruction parameters, not through the one
    // with a mode.
    ASSERT_EQ(fake->extras.size(), 1u);
    const AS::DepthReconstructExtraParam& extra = fake->extras[0];
    EXPECT_EQ(extra.clipPlaneOn, 0);
    EXPECT_EQ(extra.sensorRotate, -1);
    // Together with the strides of 1 this pins the parameters for the full grid. Indices are
    // turned into coordinates by the grid width, so a thinned grid would give wrong cells.
    EXPECT_EQ(extra.strideU, 1);
    EXPECT_EQ(extra.strideV, 1);
    EXPECT_EQ(extra.depthFar, 1e10f);
    EXPECT_EQ(extra.depthNear, 0.1f);
    ASSERT_EQ(fake->gridCalls.size(), 1u);
    EXPECT_EQ(fake->gridCalls[0].fusionId, 1);
    EXPECT_EQ(fake->gridCalls[0].frameId, 5);
    // The column is index % 4 and the row index / 4: 1 gives (1, 0) and 6 gives (2, 1).
    EXPECT_EQ(fake->gridCalls[0].coords, (std::vector<AS::GridCoord>{{1, 0}, {2, 1}}));

    // An index outside the frame, or a frame that cannot be read, removes nothing.
    EXPECT_FALSE(processor.removeFramePointsByIndices(1, 5, {1, 12}));
    // Frame 6 is not stored, so the read fails before any coordinate can be worked out.
    EXPECT_FALSE(processor.removeFramePointsByIndices(1, 6, {1}));
    // Index 12 is the first one past the end. It makes the whole list fail, including the good
    // index 1, so no partial removal reaches the manager.
    EXPECT_EQ(fake->gridCalls.size(), 1u);

    fake->gridResult = false;
    // The manager's own failure is passed on. Unlike the refusals above, this call did reach the
    // manager, hence the count of 2.
    EXPECT_FALSE(processor.removeFramePointsByGrids(1, 5, {{0, 0}}));
    EXPECT_EQ(fake->gridCalls.size(), 2u);
}

TEST_F(FramesProcessor, RemoveScanFramesUnderTheStateLock)
{
    EXPECT_TRUE(processor.removeScanFrames());
    // Exactly one call has to arrive, and its result is passed through.
    EXPECT_EQ(fake->removeScanFramesCalls, 1);
}

TEST_F(FramesProcessor, VoxelFlagsByPointsSkipIndicesOutsideTheCloud)
{
    // The points are 1.0 apart, far more than the voxel size of 0.2, so each has a voxel of its
    // own and one flagged point means one flagged key.
    const DIZ::Vector3 pts[] = {{0.05, 0.05, 0.05}, {1.05, 0.05, 0.05}, {2.05, 0.05, 0.05}};
    const DIZ::PointCloud cloud = pointsCloud({pts[0], pts[1], pts[2]});
    ASSERT_TRUE(addOrigin(0, cloud));
    const auto picked = shared(cloud);

    // Valid indices are 0 to 2. The entries -1 and 3 are skipped one by one, and 1 is still
    // applied although it comes after them.
    processor.setVoxelFlagsByPoints(picked, {{-1, true}, {3, true}, {1, true}});
    EXPECT_EQ(flaggedKeys(*processor.m_allVoxels),
              (std::vector<std::uint64_t>{keyOf(*processor.m_allVoxels, pts[1])}));
    processor.setVoxelFlagsByPoints(picked, {{1, false}});
    EXPECT_TRUE(flaggedKeys(*processor.m_allVoxels).empty());

    // Frame-edit mode flags the frame-edit set only.
    processor.buildMultiFrameVoxels();
    // Building the frame-edit set made kind 1 current, so from here on the flags go to that set.
    ASSERT_TRUE(processor.addFrameToVoxels(1, 0, picked, &identity));
    processor.setVoxelFlagsByPoints(picked, {{2, true}});
    EXPECT_EQ(flaggedKeys(*processor.m_frameVoxels),
              (std::vector<std::uint64_t>{keyOf(*processor.m_frameVoxels, pts[2])}));
    EXPECT_TRUE(flaggedKeys(*processor.m_allVoxels).empty());

    // Playback mode flags nothing.
    processor.m_voxelMode = 3;
    // The kind is set by hand with no playback set built. The one flag from the step before must
    // remain and no new one may appear in either set.
    processor.setVoxelFlagsByPoints(picked, {{0, true}});
    EXPECT_EQ(flaggedKeys(*processor.m_frameVoxels).size(), 1u);
    EXPECT_TRUE(flaggedKeys(*processor.m_allVoxels).empty());
}

TEST_F(FramesProcessor, ChosenVoxelFlagRefusesIndicesOutsideTheList)
{
    ASSERT_TRUE(addOrigin(0, pointsCloud({{0.05, 0.05, 0.05}, {1.05, 0.05, 0.05}})));
    DIZ::PointCloud merged;
    // This has to come before any setChosenVoxelFlag call, as it fills the list that those
    // positions refer to.
    processor.extractVoxels(2, merged);
    ASSERT_EQ(processor.m_chosenVoxels.size(), 2u);

    processor.setChosenVoxelFlag(2, true);
    // The largest 64-bit value would pass a check that first converts it to a signed type, where
    // it becomes -1.
    processor.setChosenVoxelFlag(~std::uint64_t(0), true);
    EXPECT_TRUE(flaggedKeys(*processor.m_allVoxels).empty());

    processor.setChosenVoxelFlag(1, true);
    // The flag is written twice, in the list entry and in the origin set, and the two must stay in
    // step.
    EXPECT_EQ(processor.m_chosenVoxels[1].second, 1);
    EXPECT_EQ(flaggedKeys(*processor.m_allVoxels), (std::vector<std::uint64_t>{processor.m_chosenVoxels[1].first}));
    processor.setChosenVoxelFlag(1, false);
    EXPECT_TRUE(flaggedKeys(*processor.m_allVoxels).empty());

    processor.releaseAllVoxels();
    processor.setChosenVoxelFlag(0, true); // no origin set: nothing happens
    // The list is still there after the release, so the missing set has to be noticed before the
    // entry is changed.
    EXPECT_EQ(processor.m_chosenVoxels[0].second, 0);
}

TEST_F(FramesProcessor, RemoveFramePointsFromTheSets)
{
    // Removal finds the voxels again through the moved points, so it needs the same pose as the
    // add. The uneven offsets keep the test from passing when the pose is ignored on one side
    // only.
    const DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Translation(DIZ::Vector3(0.3, -1.7, 2.0));
    const auto a = shared(planeCloud(4, 0.37));
    // Shifted by 20 while each cloud is only about 1.1 wide, so the two frames share no voxel and
    // removing one cannot empty voxels of the other.
    const auto b = shared(planeCloud(4, 0.37, 20.0));

    // Mode 1: a frame with two entries in the frame-edit list loses both.
    processor.buildMultiFrameVoxels();
    ASSERT_TRUE(processor.addFrameToVoxels(1, 7, a, &pose));
    ASSERT_TRUE(processor.addFrameToVoxels(1, 8, b, &pose));
    ASSERT_TRUE(processor.addFrameToVoxels(1, 7, a, &pose));
    processor.removeFramePoints(1, 7, a, &pose);
    ASSERT_EQ(processor.m_multiFrameClouds.size(), 1u);
    // The remaining entry stood between the two that were removed, so a loop that erases by
    // position and skips one afterwards would show here.
    EXPECT_EQ(processor.m_multiFrameClouds[0].first, 8);

    // Mode 2 (through the current kind): the frame's points leave the origin set.
    ASSERT_TRUE(processor.addFrameToVoxels(2, 7, a, &pose));
    ASSERT_TRUE(processor.addFrameToVoxels(2, 8, b, &pose));
    // Both frames are in, so the count must fall after the first removal and reach zero after the
    // second.
    const std::size_t both = processor.m_allVoxels->voxelCount();
    processor.removeFramePoints(2, 8, b, &pose);
    EXPECT_LT(processor.m_allVoxels->voxelCount(), both);
    processor.removeFramePoints(2, 7, a, &pose);
    EXPECT_EQ(processor.m_allVoxels->voxelCount(), 0u);

    // Without a mode the current kind is used; playback here.
    fake->frames.push_back(FakeFrameManager::makeFrame(0, 0, planeCloud(3, 0.5)));
    processor.buildPlaybackVoxels();
    ASSERT_TRUE(processor.addFrameToVoxels(3, 7, a, &pose));
    // This overload takes no kind and works on the playback set, because the build above made that
    // one current.
    processor.removeFramePoints(7, a, &pose);
    EXPECT_EQ(processor.m_playbackVoxels->voxelCount(), 0u);

    ASSERT_TRUE(processor.addFrameToVoxels(3, 7, a, &pose));
    // A missing pose is logged and refused; the points stay, as their voxels cannot be found
    // without it.
    processor.removeFramePoints(3, 7, a, nullptr);
    EXPECT_TRUE(LogCapture::instance().contains("pc is nullptr or poseMat is nullptr!"));
    EXPECT_GT(processor.m_playbackVoxels->voxelCount(), 0u);
}

// ---- Removal through invalid voxels ----------------------------------------

struct InvalidVoxelCase
{
    const char* name;
    int kind;
    bool flagOrigin;          // flag a voxel of the origin set
    bool flagFrameSet;        // flag a voxel of the frame-edit set
    bool releaseOrigin;       // origin set released before the call
    // Positions in the manager's frame list, not frame ids: the list holds frames 10, 11 and 12,
    // so position 2 means frame 12.
    std::vector<int> positions;
    // Used in the order of the calls, not by position.
    std::vector<bool> frameResults;
    bool allFramesResult;
    bool expected;
    const char* log;          // "" for none
    std::vector<int> expectedFrameIds; // frame ids of the calls; -1 the all-frames call
};

TEST_F(FramesProcessor, RemoveInvalidVoxelPoints)
{
    const char* empty = "get invalid voxels is empty!";
    const char* failed = "Failed to remove point cloud through index flag!";
    // Kind 2 takes the flagged keys of the origin set and makes one call for all frames; kind 1
    // takes those of the frame-edit set and makes one call for each position. The rows with
    // nothing flagged flag the other set instead, which catches keys read from the wrong one.
    // After a failed frame the rest are still processed, but the result stays false. Positions are
    // checked before the first call: in {0, 3} not even position 0 is edited.
    const InvalidVoxelCase cases[] = {
        {"kind 3", 3, true, true, false, {0}, {}, true, false, empty, {}},
        {"kind 2 nothing flagged", 2, false, true, false, {}, {}, true, false, empty, {}},
        {"kind 2 removes every frame", 2, true, false, false, {}, {}, true, true, "", {-1}},
        {"kind 2 failure keeps the sets", 2, true, false, false, {}, {}, false, false, failed, {-1}},
        {"kind 1 nothing flagged", 1, true, false, false, {0}, {}, true, false, empty, {}},
        {"kind 1 every frame succeeds", 1, false, true, false, {0, 2}, {true, true}, true, true, "", {10, 12}},
        {"kind 1 an earlier failure is not hidden", 1, false, true, false, {0, 2}, {false, true}, true, false,
         failed, {10, 12}},
        {"kind 1 the last frame fails", 1, false, true, false, {2, 0}, {true, false}, true, false, failed,
         {12, 10}},
        {"kind 1 position out of range", 1, false, true, false, {0, 3}, {}, true, false, "", {}},
        {"kind 1 negative position", 1, false, true, false, {-1}, {}, true, false, "", {}},
        {"kind 1 without origin set", 1, false, true, true, {0}, {}, true, false, "", {}},
    };
    for (const InvalidVoxelCase& c : cases) {
        SCOPED_TRACE(c.name);
        nl::Processor p;
        auto* manager = new FakeFrameManager;
        p.m_pSLAM.reset(manager);
        const DIZ::PointCloud cloud = pointsCloud({{0.05, 0.05, 0.05}, {1.05, 0.05, 0.05}});
        const auto picked = shared(cloud);
        // Three stored frames with ids 10 to 12 at positions 0 to 2, so an id mistaken for a
        // position would be out of range.
        for (int id = 10; id < 13; ++id) {
            manager->frames.push_back(FakeFrameManager::makeFrame(0, id, cloud));
            ASSERT_TRUE(p.addFrameToVoxels(2, id - 10, picked, &identity));
        }
        // The flags go to the current set, so the origin voxel must be flagged before
        // buildMultiFrameVoxels makes the frame-edit set current.
        if (c.flagOrigin)
            p.setVoxelFlagsByPoints(picked, {{1, true}});
        p.buildMultiFrameVoxels();
        ASSERT_TRUE(p.addFrameToVoxels(1, 0, picked, &identity));
        if (c.flagFrameSet)
            p.setVoxelFlagsByPoints(picked, {{0, true}});
        // Only the set is dropped; the current kind and m_voxelSize stay, unlike after
        // releaseAllVoxels.
        if (c.releaseOrigin)
            p.m_allVoxels.reset();
        // Read before the call, which releases the sets on success.
        const float originSize = p.m_voxelSize;
        // Kind 1 is current in all the rows, so the rows for kinds 2 and 3 show that the argument
        // decides and not the current kind.
        const int modeBefore = p.voxelMode();
        manager->frameVoxelResults = c.frameResults;
        manager->allFramesResult = c.allFramesResult;
        LogCapture::instance().clear();

        EXPECT_EQ(p.removeInvalidVoxelPoints(c.positions, c.kind), c.expected);
        if (c.log[0] != '\0') {
            EXPECT_TRUE(LogCapture::instance().contains(c.log)) << c.log;
        }
        std::vector<int> frameIds;
        for (const FakeFrameManager::VoxelCall& call : manager->voxelCalls) {
            frameIds.push_back(call.frameId);
            // Keys only mean something together with the voxel size they were made with, so the
            // manager must get the size of the set.
            EXPECT_EQ(call.voxelSize, originSize);
            EXPECT_EQ(call.keys.size(), 1u);
        }
        EXPECT_EQ(frameIds, c.expectedFrameIds);
        if (c.expected) {
            // After a successful removal the voxels no longer match the edited frames, so the sets
            // are released and the kind returns to 0.
            EXPECT_FALSE(p.m_allVoxels);
            EXPECT_EQ(p.voxelMode(), 0);
        } else {
            // On failure the sets are kept, so the flags are not lost; the origin set is absent
            // only where the row had dropped it itself.
            EXPECT_EQ(static_cast<bool>(p.m_allVoxels), !c.releaseOrigin);
            EXPECT_EQ(p.voxelMode(), modeBefore);
        }
        p.m_pSLAM.reset();
    }
}

TEST_F(FramesProcessor, InvalidVoxelKeysAreTheFlaggedOnes)
{
    const DIZ::Vector3 flagged(1.05, 0.05, 0.05);
    const DIZ::PointCloud cloud = pointsCloud({{0.05, 0.05, 0.05}, flagged});
    ASSERT_TRUE(addOrigin(0, cloud));
    const std::uint64_t key = keyOf(*processor.m_allVoxels, flagged);
    processor.setVoxelFlagsByPoints(shared(cloud), {{1, true}});
    // Kind 2 ignores the positions, so an empty list is fine. It also succeeds with no stored
    // frames, as the fake answers the all-frames call from its script.
    ASSERT_TRUE(processor.removeInvalidVoxelPoints({}, 2));
    ASSERT_EQ(fake->voxelCalls.size(), 1u);
    EXPECT_EQ(fake->voxelCalls[0].keys, (std::vector<std::uint64_t>{key}));
    EXPECT_EQ(fake->voxelCalls[0].voxelSize, 0.2f);
    // The last list request drops both filters, unlike the origin build, which asks for usable and
    // registered frames.
    EXPECT_EQ(fake->indexQueries.back(), std::make_pair(false, false));
}

// ---- Without a manager -----------------------------------------------------

TEST(FramesProcessorNoManager, ManagerOperationsAnswerFalse)
{
    nl::Processor p;
    LogCapture::instance().clear();
    DIZ::PointCloud cloud;
    DIZ::Matrix4x4 pose;
    const auto points = shared(planeCloud(3, 0.5));
    EXPECT_FALSE(p.framePointCloud(0, 0, cloud, pose, 1));
    EXPECT_FALSE(p.framePose(0, 0, pose));
    EXPECT_FALSE(p.addFrameToVoxels(2, 0, points, &pose));
    EXPECT_FALSE(p.removeInvalidVoxelPoints({0}, 2));
    EXPECT_FALSE(p.removeScanFrames());
    EXPECT_FALSE(p.removeFramePointsByIndices(0, 0, {0}));
    EXPECT_FALSE(p.removeFramePointsByGrids(0, 0, {{0, 0}}));
    EXPECT_FALSE(p.setFrameValid(0, 0, 0));
    EXPECT_FALSE(p.setFrameInvalid(0, 0, 0));
    // Nine calls are refused above but only seven lines are expected, so at least two of them fail
    // without this message.
    EXPECT_EQ(LogCapture::instance().count("m_pSLAM is nullptr!"), 7);
    // Starts with two entries to show that the list is cleared and not just left alone.
    std::vector<AS::SLAM::FrameIndex> list(2);
    p.frameList(list, true);
    EXPECT_TRUE(list.empty());

    // The voxel sets do not need the manager once they exist.
    p.m_allVoxels = std::make_unique<Voxels>(0.2f, false, true, 1);
    // The set is put in place by hand because addFrameToVoxels needs the manager to build it. The
    // kind must be set as well, since the removal below takes no kind and uses the current one.
    p.m_voxelMode = 2;
    ASSERT_TRUE(p.m_allVoxels->add(0, *points, &pose));
    p.removeFramePoints(0, points, &pose);
    EXPECT_EQ(p.m_allVoxels->voxelCount(), 0u);
}

} // namespace
