/*
 * Exercises FrameStore, which keeps scan frames with their poses, flags, markers and camera sets
 * in a cache folder. Rendered frames are stored through addDepth or as point frames made by
 * pointFrameOf, then read back as clouds and images, often after the store was closed and opened
 * again, so that the files rather than the memory are tested. Expected clouds are built from the
 * same depth with the parser and normal helpers and compared point by point. Later tests damage
 * files on disk to see what is refused and what survives, and the last one reads while frames are
 * being replaced.
 */
#include "FrameStore.h"

#include "AiLookUtils.h"
#include "CameraParams.h"
#include "ModelProcess.h"
#include "PointVoxels.h"

#include "PointCloud.h"

#include "CameraParamFiles.h"
#include "SyntheticScan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using AS::SLAM::FrameIndex;
using AS::SLAM::FrameStore;
using AS::SLAM::StoredFrameInfo;

namespace {

// Four rendered frames of the built-in scene (160 x 100 depth, 320 x 200
// colour) and the real camera set of the rig, made once for all tests.
struct ScanData
{
    std::vector<sim::Frame> frames;
    AS::CameraParams camera;
    nltest::TempDir cameraDir;

    ScanData()
    {
        sim::SyntheticScan::Options o;
        o.depthWidth = 160;
        o.depthHeight = 100;
        o.colourWidth = 320;
        o.colourHeight = 200;
        o.frameCount = 4;
        o.frameRate = 3.0;
        o.render.infrared = false;
        sim::SyntheticScan scan(o);
        for (int i = 0; i < scan.frameCount(); ++i)
            frames.push_back(scan.frame(i));
        std::string error;
        // Failures are reported with EXPECT because the ASSERT macros return from the function,
        // which a constructor does not allow. The camera set is written first and then loaded, so
        // the tests use what comes out of real files.
        EXPECT_TRUE(sim::CameraParamFiles::writeLocalFolder(scan.rig(), cameraDir.pathStd(), "", &error)) << error;
        EXPECT_TRUE(AS::CameraParams::LoadCameraParams(cameraDir.pathStd(), camera, &error)) << error;
    }
};

const ScanData& scanData()
{
    // A local static is built on first use, so the rendering and the temporary folder start with
    // the first test that needs them.
    static ScanData data;
    return data;
}

// Fields that are not set here keep their defaults. Frames stored with this info come back with
// flag 1 and state 3, which the tests below count on as a usable and registered frame.
StoredFrameInfo infoOf(const sim::Frame& f, int fusionId, int frameId)
{
    StoredFrameInfo info;
    info.fusionId = fusionId;
    info.frameId = frameId;
    info.pose = f.pose;
    info.timestamp = f.timestamp;
    info.depthScale = 0.1f;
    return info;
}

// With colour false the image pointer is null while its size is still passed. The frame is then
// stored without a colour file.
bool addDepth(FrameStore& store, const StoredFrameInfo& info, const sim::Frame& f, bool colour = true)
{
    return store.addDepthFrame(info, f.depth.data.data(), f.depth.width, f.depth.height,
                               colour ? f.colour.data.data() : nullptr, f.colour.width, f.colour.height, 3);
}

// A device point frame: the valid points of a frame's cloud with normals
// and colours, unorganised.
DIZ::PointCloud pointFrameOf(const sim::Frame& f)
{
    AS::DepthReconstructExtraParam extra;
    // A stride of 2 in both directions thins the sensor grid before the normals are computed. The
    // grid has to stay whole until then, since ComputeNormalGrid works on it, and the invalid
    // points are dropped afterwards.
    extra.strideU = extra.strideV = 2;
    auto grid = AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &scanData().camera.getPL(), 0.1f, extra, {});
    EXPECT_TRUE(AS::ModelProcess::ComputeNormalGrid(*grid, 3, true));
    DIZ::PointCloud points(true, true);
    for (int i = 0; i < grid->GetPointCount(); ++i) {
        // Skipping invalid points gives up the grid layout. The colour carries the old grid index
        // in its low two bytes, for example i = 300 gives (44, 1, 7, 200), so lost or reordered
        // points show up in a comparison. The result depends only on the frame, so a second call
        // can serve as the expected cloud.
        if (grid->IsPointValid(i))
            points.InsertPoint(grid->GetPointCoord(i), grid->GetPointNormal(i),
                               DIZ::Color4(std::uint8_t(i), std::uint8_t(i >> 8), 7, 200));
    }
    return points;
}

// NaN never equals itself, yet two invalid points at the same place count as the same here.
bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Coordinates, normals and colours equal bit for bit (NaN = NaN).
void expectSameCloud(const DIZ::PointCloud& a, const DIZ::PointCloud& b)
{
    // A failing ASSERT leaves this helper only; the calling test goes on. The counts and
    // attributes have to agree before the loop may index both clouds.
    ASSERT_EQ(a.GetPointCount(), b.GetPointCount());
    ASSERT_EQ(a.HasNormal(), b.HasNormal());
    ASSERT_EQ(a.HasColor(), b.HasColor());
    EXPECT_EQ(a.GetGridWidth(), b.GetGridWidth());
    EXPECT_EQ(a.GetGridHeight(), b.GetGridHeight());
    // Differences are counted and reported once, as a check for each point could print thousands
    // of lines for one wrong cloud.
    int mismatches = 0;
    for (int i = 0; i < a.GetPointCount(); ++i) {
        bool same = sameFloat((*a.GetCoordXList())[i], (*b.GetCoordXList())[i]) &&
                    sameFloat((*a.GetCoordYList())[i], (*b.GetCoordYList())[i]) &&
                    sameFloat((*a.GetCoordZList())[i], (*b.GetCoordZList())[i]);
        if (a.HasNormal())
            same = same && a.GetPointNormal(i) == b.GetPointNormal(i);
        if (a.HasColor()) {
            const DIZ::Color4 ca = a.GetPointColor(i), cb = b.GetPointColor(i);
            same = same && ca.r == cb.r && ca.g == cb.g && ca.b == cb.b && ca.a == cb.a;
        }
        mismatches += same ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0);
}

// The order of a directory listing is not specified, so the names are sorted to allow comparing
// two listings. A missing folder throws.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// GoogleTest builds a new fixture for each test, so each starts with its own empty folder while
// the rendered scan is shared. The cache path lies two levels below that folder, and open() has to
// create both.
class FrameStoreTest : public ::testing::Test
{
protected:
    nltest::TempDir dir;
    std::string cache() const { return dir.pathStd() + "/project/cache"; }
    const ScanData& scan = scanData();

    // Depth frames (1, 0), (1, 1), (2, 0) with colour and point frame (2, 1).
    void fill(FrameStore& store)
    {
        // An ASSERT that fails in here ends fill() but not the test that called it.
        ASSERT_TRUE(store.open(cache()));
        ASSERT_TRUE(store.setCameraParams(0, scan.camera));
        // Frames with the same fusion id form a fragment. Removal and state changes by fragment
        // later rely on fragment 1 having two depth frames and fragment 2 having one of each kind.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(addDepth(store, infoOf(scan.frames[i], 1 + i / 2, i % 2), scan.frames[i]));
        ASSERT_TRUE(store.addPointFrame(infoOf(scan.frames[3], 2, 1), pointFrameOf(scan.frames[3])));
    }
};

TEST_F(FrameStoreTest, FramesPosesFlagsAndCameraSetsSurviveReopening)
{
    StoredFrameInfo point = infoOf(scan.frames[3], 2, 1);
    point.keyFrame = true;
    point.mark = 9;
    point.markers.resize(3);
    for (int i = 0; i < 3; ++i)
        point.markers[i] = {float(i), 2.0f, 300.0f, 0.0f, 0.0f, -1.0f, 5.0f, float(10 + i)};
    // The settings differ from the defaults on purpose, so a field that is not written to disk is
    // noticed after reopening.
    StoredFrameInfo depthInfo = infoOf(scan.frames[1], 5, 7);
    depthInfo.extra.sensorRotate = 2;
    depthInfo.extra.depthFar = 600.0f;
    depthInfo.extra.clipPlaneOn = 1;
    depthInfo.extra.clipPlane[1] = 1.0f;
    depthInfo.state = FrameIndex::kStateUnposed;
    DIZ::Matrix4x4 refined = scan.frames[0].pose * DIZ::Matrix4x4::Translation({1.5, -2.0, 0.25});
    {
        FrameStore store;
        fill(store);
        // Replacing a frame keeps one set of files for it.
        ASSERT_TRUE(addDepth(store, infoOf(scan.frames[2], 1, 0), scan.frames[2]));
        ASSERT_TRUE(addDepth(store, infoOf(scan.frames[0], 1, 0), scan.frames[0]));
        ASSERT_TRUE(store.addPointFrame(point, pointFrameOf(scan.frames[3])));
        ASSERT_TRUE(addDepth(store, depthInfo, scan.frames[1], false));
        ASSERT_TRUE(store.setFramePose(1, 0, refined));
        ASSERT_TRUE(store.setFrameValidFlag(1, 1, false, 50));
        ASSERT_TRUE(store.setFragmentState(2, FrameIndex::kStateRolledBack));
        // No frame has fusion id 4, and there is no frame (9, 9). Changing the state of something
        // unknown must fail.
        EXPECT_FALSE(store.setFragmentState(4, 1));
        EXPECT_FALSE(store.setFrameState(9, 9, 3));
        // Three depth frames have a depth and a colour file, frame (5, 7) has depth alone and the
        // point frame has one file, which makes 8. Files left behind by the replaced frames would
        // raise the number.
        EXPECT_EQ(filesIn(cache() + "/frames").size(), 3u * 2u + 1u + 1u);
    }
    // The first store is destroyed at the end of the block above, so what is read from here on
    // comes from the folder.
    FrameStore store;
    ASSERT_TRUE(store.open(cache()));
    std::vector<FrameIndex> list;
    store.getFrameIndices(list, false, false);
    struct Expected { int fusion, frame, flag, state, mark; };
    // The columns are fusion id, frame id, flag, state and mark, ordered by the two ids. State 1
    // for both frames of fragment 2 comes from the rollback and overrides the state they were
    // stored with.
    const Expected expected[] = {{1, 0, 1, 3, 0}, {1, 1, 0, 3, 50}, {2, 0, 1, 1, 0}, {2, 1, 1, 1, 9}, {5, 7, 1, 0, 0}};
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].mFusionId, expected[i].fusion);
        EXPECT_EQ(list[i].mFrameId, expected[i].frame);
        EXPECT_EQ(list[i].mFlag, expected[i].flag);
        EXPECT_EQ(list[i].mState, expected[i].state);
        EXPECT_EQ(list[i].mMark, expected[i].mark);
        EXPECT_EQ(list[i].mReserved, 0);
    }
    EXPECT_EQ(store.frameCount(), 5);
    EXPECT_EQ(store.validFrameCount(), 2);

    DIZ::Matrix4x4 pose;
    ASSERT_TRUE(store.getFramePose(1, 0, pose));
    EXPECT_EQ(pose, refined);
    ASSERT_TRUE(store.getFramePose(2, 0, pose));
    EXPECT_EQ(pose, scan.frames[2].pose);
    EXPECT_FALSE(store.getFramePose(3, 0, pose));

    StoredFrameInfo info;
    ASSERT_TRUE(store.getFrameInfo(5, 7, info));
    EXPECT_EQ(info.extra.sensorRotate, 2);
    EXPECT_EQ(info.extra.depthFar, 600.0f);
    EXPECT_EQ(info.extra.clipPlaneOn, 1);
    EXPECT_EQ(info.extra.clipPlane[1], 1.0f);
    EXPECT_EQ(info.timestamp, scan.frames[1].timestamp);
    std::vector<AS::MarkerPoint> markers;
    ASSERT_TRUE(store.getFrameMarkers(2, 1, markers));
    ASSERT_EQ(markers.size(), 3u);
    // Comparing the raw bytes covers each field of the marker, whatever its meaning.
    EXPECT_EQ(std::memcmp(markers.data(), point.markers.data(), 3 * sizeof(AS::MarkerPoint)), 0);
    ASSERT_TRUE(store.getFrameInfo(2, 1, info));
    EXPECT_TRUE(info.keyFrame);

    const auto cameras = store.getCameraParamsMap();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_TRUE(cameras.at(0).isSameAs(scan.camera));

    // Colour: JPEG keeps the image close; RGB order unless bgr.
    cv::Mat rgb, bgr;
    ASSERT_TRUE(store.getFrameRGB(1, 0, rgb, false));
    ASSERT_TRUE(store.getFrameRGB(1, 0, bgr, true));
    ASSERT_EQ(rgb.type(), CV_8UC3);
    ASSERT_EQ(rgb.cols, 320);
    ASSERT_EQ(rgb.rows, 200);
    // This matrix only wraps the rendered pixels and does not copy them. The cast is needed
    // because the constructor takes a plain pointer, and nothing is written through it.
    const cv::Mat original(200, 320, CV_8UC3, const_cast<std::uint8_t*>(scan.frames[0].colour.data.data()));
    // The sum of absolute differences divided by the number of channel values is the mean error.
    // It must stay below 4 of 255 levels, which leaves room for JPEG loss but not for swapped
    // channels or a wrong picture.
    EXPECT_LT(cv::norm(rgb, original, cv::NORM_L1) / double(rgb.total() * 3), 4.0);
    EXPECT_EQ(bgr.at<cv::Vec3b>(50, 60)[0], rgb.at<cv::Vec3b>(50, 60)[2]);
    EXPECT_FALSE(store.getFrameRGB(5, 7, rgb, false));  // stored without colour
    EXPECT_FALSE(store.getFrameRGB(2, 1, rgb, false));  // point frame

    // The point frame gives its points back as they were.
    DIZ::PointCloud cloud;
    ASSERT_TRUE(store.getFramePointCloud(2, 1, true, 1, cloud, pose));
    expectSameCloud(cloud, pointFrameOf(scan.frames[3]));
    ASSERT_TRUE(store.getFramePointCloud(2, 1, false, 1, cloud, pose));
    // Stored colours are left out when the caller does not ask for them.
    EXPECT_FALSE(cloud.HasColor());
}

TEST_F(FrameStoreTest, FrameCloudIsTheParsedDepthWithGridNormals)
{
    FrameStore store;
    ASSERT_TRUE(store.open(cache()));
    ASSERT_TRUE(store.setCameraParams(0, scan.camera));
    const sim::Frame& f = scan.frames[1];
    StoredFrameInfo info = infoOf(f, 0, 0);
    info.extra.sensorRotate = 1;
    info.extra.depthFar = 480.0f;
    info.extra.clipPlaneOn = 1;
    info.extra.clipPlane[0] = 1.0f;
    info.extra.clipPlane[3] = 30.0f;
    ASSERT_TRUE(addDepth(store, info, f));
    // Closing and opening again makes the store take the frame and its settings from disk.
    store.close();
    ASSERT_TRUE(store.open(cache()));
    cv::Mat storedRgb;
    // The colour file is lossy. The expected clouds have to be coloured from the decoded picture,
    // because the rendered original would differ slightly from what the store works with.
    ASSERT_TRUE(store.getFrameRGB(0, 0, storedRgb, false));

    struct Case { int mode; bool colour; int stride; };
    // The mode selects the stride of the cloud: modes 0 and 1 give the full grid, 2 each second
    // row and column, and 3 each third.
    for (const Case c : {Case{1, false, 1}, Case{2, true, 2}, Case{0, true, 1}, Case{3, false, 3}}) {
        SCOPED_TRACE(c.mode);
        AS::DepthReconstructExtraParam extra = info.extra;
        extra.strideU = extra.strideV = c.stride;
        AS::DepthReconstructTextureParam texture;
        if (c.colour) {
            texture.enabled = 1;
            // The texture only points into storedRgb, which therefore has to stay alive and
            // unchanged until the parse is done. The size is 320 * 200 * 3 = 192000 bytes.
            texture.data = storedRgb.data;
            texture.dataSize = std::uint32_t(storedRgb.total() * 3);
            texture.width = storedRgb.cols;
            texture.height = storedRgb.rows;
            texture.rt = scan.camera.getRT();
            texture.prgb = scan.camera.getPRGB();
        }
        auto expected = AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &scan.camera.getPL(), 0.1f, extra,
                                                         texture);
        DIZ::PointCloud cloud;
        DIZ::Matrix4x4 pose;
        if (c.stride == 1) {
            // The points alone: the same parse at the full grid without
            // normals.
            ASSERT_TRUE(store.getFramePoints(0, 0, c.colour, cloud, pose));
            EXPECT_EQ(pose, f.pose);
            expectSameCloud(cloud, *expected);
        }
        // The normals are added after the comparison with getFramePoints, because that call
        // returns a cloud without them and expectSameCloud refuses clouds whose attributes differ.
        ASSERT_TRUE(AS::ModelProcess::ComputeNormalGrid(*expected, FrameStore::kNormalGridStride, true));
        ASSERT_TRUE(store.getFramePointCloud(0, 0, c.colour, c.mode, cloud, pose));
        EXPECT_EQ(pose, f.pose);
        // Fewer points remain at larger strides, by the square of the stride: at least 500 are
        // expected at stride 1, 125 at 2 and 55 at 3. This keeps two empty clouds from passing as
        // equal.
        EXPECT_GT(cloud.GetValidPointCount(), 500 / (c.stride * c.stride));
        expectSameCloud(cloud, *expected);
    }

    // Given settings replace the stored ones: the full sensor grid.
    AS::DepthReconstructExtraParam full;
    auto expected = AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &scan.camera.getPL(), 0.1f, full, {});
    ASSERT_TRUE(AS::ModelProcess::ComputeNormalGrid(*expected, FrameStore::kNormalGridStride, true));
    DIZ::PointCloud cloud;
    DIZ::Matrix4x4 pose;
    ASSERT_TRUE(store.getFramePointCloud(0, 0, false, full, cloud, pose));
    expectSameCloud(cloud, *expected);

    // Without its camera set a depth frame cannot become a cloud.
    info.cameraIndex = 4;
    info.frameId = 1;
    // Storing the frame succeeds although its camera set is absent. The set is needed only when
    // the depth is turned into points, and the error then names the missing index.
    ASSERT_TRUE(addDepth(store, info, f));
    EXPECT_FALSE(store.getFramePointCloud(0, 1, false, 1, cloud, pose));
    EXPECT_NE(store.lastError().find("camera set 4"), std::string::npos);
}

TEST_F(FrameStoreTest, FrameIndexSelection)
{
    FrameStore store;
    ASSERT_TRUE(store.open(cache()));
    // Each pair is flag and state of one frame. The usable filter looks at the flag and the
    // registered filter asks for state 3, so frame 1 is registered but not usable, and frame 2 is
    // the other way round.
    const std::pair<int, int> flagState[] = {{1, 3}, {0, 3}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 5; ++i) {
        StoredFrameInfo info = infoOf(scan.frames[0], 0, i);
        info.flag = std::uint8_t(flagState[i].first);
        info.state = std::uint8_t(flagState[i].second);
        ASSERT_TRUE(store.addPointFrame(info, pointFrameOf(scan.frames[0])));
    }
    struct Case { bool usable, registered; std::vector<int> frames; };
    const Case cases[] = {{false, false, {0, 1, 2, 3, 4}}, {true, false, {0, 2, 4}}, {false, true, {0, 1}},
                          {true, true, {0}}};
    for (const Case& c : cases) {
        std::vector<FrameIndex> list;
        store.getFrameIndices(list, c.usable, c.registered);
        std::vector<int> frames;
        for (const FrameIndex& f : list)
            frames.push_back(f.mFrameId);
        EXPECT_EQ(frames, c.frames) << c.usable << c.registered;
    }
    // This count is not the size of the list with both filters on, which holds frame 0 alone.
    EXPECT_EQ(store.validFrameCount(), 2);
    // Frame 3 starts with flag 0 and state 0. Once it is flagged valid and set to state 3, the
    // count rises by one.
    ASSERT_TRUE(store.setFrameValidFlag(0, 3, true, 48));
    ASSERT_TRUE(store.setFrameState(0, 3, 3));
    EXPECT_EQ(store.validFrameCount(), 3);
}

TEST_F(FrameStoreTest, GridPointsAreRemovedForGood)
{
    FrameStore store;
    fill(store);
    // Default settings give the full sensor grid, so a grid coordinate taken from this cloud names
    // the same pixel of the stored depth image.
    AS::DepthReconstructExtraParam full;
    DIZ::PointCloud before;
    DIZ::Matrix4x4 pose;
    ASSERT_TRUE(store.getFramePointCloud(1, 1, false, full, before, pose));
    std::vector<int> indices;
    // At most 40 valid points are picked, at indices that are multiples of 7. The index only
    // grows, so there are no duplicates and the count of valid points must later fall by exactly
    // the size of the list.
    for (int i = 0; i < before.GetPointCount() && indices.size() < 40; i += 7) {
        if (before.IsPointValid(i))
            indices.push_back(i);
    }
    std::vector<AS::GridCoord> coords;
    ASSERT_TRUE(AS::ModelProcess::GetGridCoords(before, indices, coords));

    // Refused calls change nothing.
    std::vector<AS::GridCoord> outside = coords;
    // Columns run from 0 to 159 and rows from 0 to 99, so each list gets one coordinate just past
    // the edge. The valid ones in front of it must not be removed either.
    outside.push_back({160, 0});
    std::vector<AS::GridCoord> below = coords;
    below.push_back({0, 100});
    EXPECT_FALSE(store.removeFramePointByGrids(1, 1, outside));
    EXPECT_FALSE(store.removeFramePointByGrids(1, 1, below));
    EXPECT_FALSE(store.removeFramePointByGrids(1, 9, coords));
    EXPECT_FALSE(store.removeFramePointByGrids(2, 1, coords));  // point frame
    DIZ::PointCloud unchanged;
    ASSERT_TRUE(store.getFramePointCloud(1, 1, false, full, unchanged, pose));
    expectSameCloud(unchanged, before);

    ASSERT_TRUE(store.removeFramePointByGrids(1, 1, coords));
    store.close();
    ASSERT_TRUE(store.open(cache()));
    DIZ::PointCloud after;
    ASSERT_TRUE(store.getFramePointCloud(1, 1, false, full, after, pose));
    // Removed pixels stay in the grid as invalid points. The number of points and their indices
    // are the same as before, which is why both clouds can be compared by index.
    ASSERT_EQ(after.GetPointCount(), before.GetPointCount());
    const std::set<int> removed(indices.begin(), indices.end());
    int wrong = 0;
    for (int i = 0; i < after.GetPointCount(); ++i) {
        // A removed point must be invalid, and each other point must keep its z value, with NaN
        // staying NaN.
        if (removed.count(i))
            wrong += after.IsPointValid(i) ? 1 : 0;
        else
            wrong += sameFloat((*after.GetCoordZList())[i], (*before.GetCoordZList())[i]) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(after.GetValidPointCount(), before.GetValidPointCount() - int(indices.size()));
    // The old depth file is gone: one depth file per depth frame.
    int pngs = 0;
    for (const std::string& name : filesIn(cache() + "/frames"))
        pngs += name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? 1 : 0;
    EXPECT_EQ(pngs, 3);
}

// Per-voxel point counts and position sums of the stored frames (all four,
// mode 1) moved by their poses.
AS::PointVoxels<float> voxelsOf(const FrameStore& store, float size, int mode)
{
    AS::PointVoxels<float> voxels(size, false, true, 4);
    std::vector<FrameIndex> list;
    // Only registered frames are taken, which includes the four from fill() because they keep
    // their default state. The list order gives each frame its number in the voxel set.
    store.getFrameIndices(list, false, true);
    EXPECT_EQ(list.size(), 4u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        DIZ::PointCloud cloud;
        DIZ::Matrix4x4 pose;
        EXPECT_TRUE(store.getFramePointCloud(list[i].mFusionId, list[i].mFrameId, false, mode, cloud, pose));
        EXPECT_TRUE(voxels.add(int(i), cloud, &pose));
    }
    return voxels;
}

TEST_F(FrameStoreTest, InvalidVoxelPointsLeaveEveryStoredFrame)
{
    FrameStore store;
    fill(store);
    const float size = 2.0f;
    // The editing set is built from coarser clouds; removal works on the
    // full frames, so every point in a flagged voxel goes.
    AS::PointVoxels<float> edit = voxelsOf(store, size, 2);
    DIZ::PointCloud merged;
    std::vector<AS::PointVoxels<float>::VoxelEntry> entries;
    edit.extract(merged, entries);
    ASSERT_GT(entries.size(), 500u);
    // Flagging each fifth voxel leaves plenty of both kinds, so the test can check what goes and
    // what stays.
    for (std::size_t i = 0; i < entries.size(); i += 5)
        ASSERT_TRUE(edit.setFlag(entries[i].first, 1));
    std::vector<std::uint64_t> flagged;
    edit.getInvalidVoxels(flagged, 1);
    const std::unordered_set<std::uint64_t> keys(flagged.begin(), flagged.end());

    // This set is taken before the removal and serves as the reference for the voxels that are to
    // survive.
    const AS::PointVoxels<float> before = voxelsOf(store, size, 1);
    // A voxel size of zero or NaN gives no usable keys, so both calls must be refused before a
    // frame is touched. The comparison further down would show points lost here.
    EXPECT_FALSE(store.processFramesByInvalidVoxels(keys, 0.0f));
    EXPECT_FALSE(store.processFrameByInvalidVoxels(1, 0, keys, std::nanf("")));
    ASSERT_TRUE(store.processFramesByInvalidVoxels(keys, edit.voxelSize()));
    store.close();
    ASSERT_TRUE(store.open(cache()));

    const AS::PointVoxels<float> after = voxelsOf(store, size, 1);
    std::size_t kept = 0;
    for (const auto& kv : before.voxelMap()) {
        const auto found = after.voxelMap().find(kv.first);
        // A flagged voxel has to be gone completely. In the others the count and the sums must be
        // exactly equal, since the same points are added again in the same order.
        if (keys.count(kv.first)) {
            EXPECT_TRUE(found == after.voxelMap().end());
            continue;
        }
        ASSERT_TRUE(found != after.voxelMap().end());
        EXPECT_EQ(found->second.count, kv.second.count);
        EXPECT_EQ(found->second.offsetSum[0], kv.second.offsetSum[0]);
        EXPECT_EQ(found->second.offsetSum[2], kv.second.offsetSum[2]);
        ++kept;
    }
    // Equal numbers show that no voxel appeared that was not there before, for instance through
    // points that moved when a file was rewritten.
    EXPECT_EQ(after.voxelCount(), kept);
    EXPECT_GT(kept, 0u);
}

TEST_F(FrameStoreTest, OneFrameByInvalidVoxels)
{
    FrameStore store;
    fill(store);
    const float size = 2.0f;
    const AS::PointVoxels<float> before = voxelsOf(store, size, 1);
    // Every voxel of the point frame (2, 1) and of (1, 0) flagged; only the
    // processed frame loses points.
    std::unordered_set<std::uint64_t> keys;
    for (const auto& kv : before.voxelMap())
        keys.insert(kv.first);
    ASSERT_TRUE(store.processFrameByInvalidVoxels(2, 1, keys, size));
    DIZ::PointCloud cloud, other;
    DIZ::Matrix4x4 pose;
    ASSERT_TRUE(store.getFramePointCloud(2, 1, true, 1, cloud, pose));
    const DIZ::PointCloud original = pointFrameOf(scan.frames[3]);
    // Only non-keyable points could stay (none here).
    EXPECT_EQ(cloud.GetPointCount(), 0);
    ASSERT_TRUE(store.getFramePointCloud(1, 0, false, 1, other, pose));
    // Frame (1, 0) has its voxels in the key set too, but it was not named in the call.
    EXPECT_GT(other.GetValidPointCount(), 1000);
    ASSERT_TRUE(store.processFrameByInvalidVoxels(1, 0, keys, size));
    ASSERT_TRUE(store.getFramePointCloud(1, 0, false, 1, other, pose));
    EXPECT_EQ(other.GetValidPointCount(), 0);
    EXPECT_FALSE(store.processFrameByInvalidVoxels(7, 7, keys, size));
    EXPECT_GT(original.GetPointCount(), 0);
}

TEST_F(FrameStoreTest, RemovingFragmentsAndAllFrames)
{
    {
        FrameStore store;
        fill(store);
        // Removing a fragment that has no frames is reported as a failure and leaves the store as
        // it is.
        EXPECT_FALSE(store.removeFrames(3));
        ASSERT_TRUE(store.removeFrames(1));
        EXPECT_EQ(store.frameCount(), 2);
        EXPECT_EQ(filesIn(cache() + "/frames").size(), 3u);  // (2, 0) png and jpg, (2, 1) points
    }
    // A new store checks that the removal was written to disk. Otherwise the frames of fragment 1
    // would come back here.
    FrameStore store;
    ASSERT_TRUE(store.open(cache()));
    std::vector<FrameIndex> list;
    store.getFrameIndices(list, false, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mFusionId, 2);
    ASSERT_TRUE(store.removeAllFrames());
    EXPECT_EQ(store.frameCount(), 0);
    EXPECT_TRUE(filesIn(cache() + "/frames").empty());
    store.close();
    ASSERT_TRUE(store.open(cache()));
    EXPECT_EQ(store.frameCount(), 0);
    // Removing the frames does not remove the camera sets, so new depth frames can be added at
    // once without setting the camera again.
    EXPECT_EQ(store.getCameraParamsMap().size(), 1u);
    // The store goes on after the reset.
    ASSERT_TRUE(addDepth(store, infoOf(scan.frames[0], 1, 0), scan.frames[0]));
    EXPECT_EQ(store.frameCount(), 1);
}

TEST_F(FrameStoreTest, BadArgumentsAreRefused)
{
    FrameStore store;
    const sim::Frame& f = scan.frames[0];
    // The same call with the same frame is fine once the store is open, so the missing open() is
    // the reason for the refusal.
    EXPECT_FALSE(addDepth(store, infoOf(f, 0, 0), f));  // not open
    fill(store);
    StoredFrameInfo info = infoOf(f, 0, 0);
    EXPECT_FALSE(store.addDepthFrame(info, nullptr, 160, 100));
    // 80 x 200 has as many pixels as 160 x 100, so a check of the total size would miss it. Width
    // and height have to be compared one by one.
    EXPECT_FALSE(store.addDepthFrame(info, f.depth.data.data(), 80, 200));  // not the camera size
    EXPECT_FALSE(store.addDepthFrame(info, f.depth.data.data(), 160, 100, f.colour.data.data(), 320, 200, 2));
    info.depthScale = 0.0f;
    EXPECT_FALSE(addDepth(store, info, f));
    // The info is built anew after each bad value, so that each call is refused for one reason
    // only.
    info = infoOf(f, 0, 0);
    info.pose(0, 3) = std::nan("");
    EXPECT_FALSE(addDepth(store, info, f));
    info = infoOf(f, 0, 0);
    // One marker above the limit is enough for the frame to be refused as a whole.
    info.markers.resize(FrameStore::kMaxMarkers + 1);
    EXPECT_FALSE(addDepth(store, info, f));
    EXPECT_FALSE(store.setCameraParams(1, AS::CameraParams()));
    // The refused frames used the free ids (0, 0), so one that slipped through would raise the
    // count from 4 to 5.
    EXPECT_EQ(store.frameCount(), 4);
}

// ---------------------------------------------------------------- damaged files

enum class Damage { Truncate, FlipBit, Empty, HugeCount };

// Rewrites the file in place. The offset matters for HugeCount only and must point at a four-byte
// count or length field.
void damage(const std::string& path, Damage how, std::size_t countOffset = 0)
{
    std::vector<char> bytes = readFile(path);
    // The minimum size makes sure that cutting 10 bytes leaves something and that writing 4 bytes
    // at offset 8 or 16 stays inside the buffer.
    ASSERT_GT(bytes.size(), 40u);
    switch (how) {
    case Damage::Truncate: bytes.resize(bytes.size() - 10); break;
    case Damage::FlipBit: bytes[bytes.size() / 2] ^= 0x10; break;
    case Damage::Empty: bytes.clear(); break;
    case Damage::HugeCount: {
        // The value is close to the largest 32-bit number. A reader that trusted it would try to
        // reserve or read far more than the file holds.
        const std::uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(bytes.data() + countOffset, &huge, 4);
        break;
    }
    }
    writeFile(path, bytes);
}

// Returns the first match in sorted order, or an empty string if there is none. File names go on
// after the ids, so they are found by their beginning and their extension.
std::string fileOf(const std::string& folder, const std::string& prefix, const std::string& ext)
{
    for (const std::string& name : filesIn(folder)) {
        // The length test has to come before the comparison of the end: for a shorter name the
        // unsigned subtraction would wrap and compare() would throw.
        if (name.rfind(prefix, 0) == 0 && name.size() > ext.size() &&
            name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
            return folder + "/" + name;
    }
    return {};
}

TEST_F(FrameStoreTest, DamagedFrameFilesFailOnlyTheirFrame)
{
    struct Case { const char* prefix; const char* ext; Damage how; std::size_t countOffset; };
    const Case cases[] = {
        {"f1_0_", ".png", Damage::Truncate, 0}, {"f1_0_", ".png", Damage::FlipBit, 0},
        {"f1_0_", ".png", Damage::Empty, 0},    {"f1_0_", ".jpg", Damage::Truncate, 0},
        {"f1_0_", ".jpg", Damage::FlipBit, 0},  {"f1_0_", ".jpg", Damage::Empty, 0},
        {"f2_1_", ".pts", Damage::Truncate, 0}, {"f2_1_", ".pts", Damage::FlipBit, 0},
        {"f2_1_", ".pts", Damage::Empty, 0},    {"f2_1_", ".pts", Damage::HugeCount, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + c.ext + " " + std::to_string(int(c.how)));
        // Each case gets a folder of its own, so the damage of one cannot reach the next.
        nltest::TempDir caseDir;
        const std::string folder = caseDir.pathStd() + "/cache";
        FrameStore store;
        ASSERT_TRUE(store.open(folder));
        ASSERT_TRUE(store.setCameraParams(0, scan.camera));
        ASSERT_TRUE(addDepth(store, infoOf(scan.frames[0], 1, 0), scan.frames[0]));
        ASSERT_TRUE(addDepth(store, infoOf(scan.frames[1], 1, 1), scan.frames[1]));
        ASSERT_TRUE(store.addPointFrame(infoOf(scan.frames[3], 2, 1), pointFrameOf(scan.frames[3])));
        store.close();
        const std::string path = fileOf(folder + "/frames", c.prefix, c.ext);
        ASSERT_FALSE(path.empty());
        damage(path, c.how, c.countOffset);

        // Opening succeeds although a frame file is broken. The damage is noticed when that frame
        // is read.
        ASSERT_TRUE(store.open(folder));
        // The ids are single digits in the prefix: f1_0_ gives fusion 1 and frame 0.
        const int fusion = c.prefix[1] - '0', frame = c.prefix[3] - '0';
        DIZ::PointCloud cloud;
        DIZ::Matrix4x4 pose;
        cv::Mat rgb;
        if (std::string(c.ext) == ".jpg") {
            EXPECT_FALSE(store.getFrameRGB(fusion, frame, rgb, false));
            // The depth is intact: the cloud comes without colours.
            ASSERT_TRUE(store.getFramePointCloud(fusion, frame, true, 1, cloud, pose));
            EXPECT_FALSE(cloud.HasColor());
        } else {
            EXPECT_FALSE(store.getFramePointCloud(fusion, frame, true, 1, cloud, pose));
            EXPECT_FALSE(store.lastError().empty());
        }
        if (std::string(c.ext) == ".png") {
            // Editing has to read the depth first. Going on with a broken image would write a new
            // file and hide the damage.
            EXPECT_FALSE(store.removeFramePointByGrids(fusion, frame, {{1, 1}}));
            EXPECT_FALSE(store.processFrameByInvalidVoxels(fusion, frame, {1, 2, 3}, 1.0f));
        }
        // The other frames are unharmed.
        EXPECT_TRUE(store.getFramePointCloud(1, 1, true, 2, cloud, pose));
        EXPECT_TRUE(store.getFrameRGB(1, 1, rgb, false));
        // The broken frame stays listed. Only its data cannot be read.
        EXPECT_EQ(store.frameCount(), 3);
    }
}

TEST_F(FrameStoreTest, DamagedJournal)
{
    // Byte 8 of the journal is the first record; its length field is at 16.
    struct Case { Damage how; bool opens; int frames; };
    const Case cases[] = {
        {Damage::Truncate, true, 2},   // an append cut short by a crash
        {Damage::FlipBit, false, 0},   // damage inside: refused
        {Damage::Empty, false, 0},
        {Damage::HugeCount, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.how));
        nltest::TempDir caseDir;
        const std::string folder = caseDir.pathStd() + "/cache";
        const std::string journal = folder + "/" + FrameStore::kJournalName;
        FrameStore store;
        ASSERT_TRUE(store.open(folder));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store.addPointFrame(infoOf(scan.frames[i], 0, i), pointFrameOf(scan.frames[i])));
        store.close();
        // The store is closed before its journal is changed, and offset 16 is used only by the
        // HugeCount case.
        damage(journal, c.how, 16);
        const std::vector<char> damaged = readFile(journal);
        const auto filesBefore = filesIn(folder + "/frames");

        std::string error;
        ASSERT_EQ(store.open(folder, &error), c.opens) << error;
        EXPECT_EQ(store.frameCount(), c.frames);
        // The file of the frame that was lost with the cut record is still there: opening a
        // damaged cache must not delete frame files.
        EXPECT_EQ(filesIn(folder + "/frames"), filesBefore);
        if (!c.opens) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(readFile(journal), damaged);  // left as it was
            // A store that failed to open must not take new frames, or it would write to the
            // folder it has just refused.
            EXPECT_FALSE(store.addPointFrame(infoOf(scan.frames[0], 0, 5), pointFrameOf(scan.frames[0])));
            continue;
        }
        // The damaged journal is kept; the repaired one takes new frames.
        EXPECT_EQ(readFile(journal + ".damaged"), damaged);
        ASSERT_TRUE(store.addPointFrame(infoOf(scan.frames[3], 0, 3), pointFrameOf(scan.frames[3])));
        store.close();
        ASSERT_TRUE(store.open(folder));
        // Frames 0 and 1 were saved by the repair and frame 3 was added afterwards. Reopening
        // proves that the new record follows the repaired end properly.
        EXPECT_EQ(store.frameCount(), 3);
        DIZ::PointCloud cloud;
        DIZ::Matrix4x4 pose;
        EXPECT_TRUE(store.getFramePointCloud(0, 1, true, 1, cloud, pose));
        EXPECT_TRUE(store.getFramePointCloud(0, 3, true, 1, cloud, pose));
    }
}

TEST_F(FrameStoreTest, UnreadableCameraSetIsSetAside)
{
    {
        FrameStore store;
        fill(store);
    }
    // The block above has closed the store, so the file is damaged between two sessions.
    damage(cache() + "/cameras/0/Q.bin", Damage::Truncate);
    FrameStore store;
    ASSERT_TRUE(store.open(cache()));
    EXPECT_TRUE(store.getCameraParamsMap().empty());
    DIZ::PointCloud cloud;
    DIZ::Matrix4x4 pose;
    EXPECT_FALSE(store.getFramePointCloud(1, 0, false, 1, cloud, pose));
    // A point frame holds finished points and does not need the camera set, unlike the depth frame
    // in the check before.
    EXPECT_TRUE(store.getFramePointCloud(2, 1, false, 1, cloud, pose));
    // Setting the camera again moves the unreadable folder aside instead of overwriting it, and
    // the depth frames can be used again without being stored anew.
    ASSERT_TRUE(store.setCameraParams(0, scan.camera));
    EXPECT_TRUE(fs::exists(cache() + "/cameras/0.damaged/Q.bin"));
    EXPECT_TRUE(store.getFramePointCloud(1, 0, false, 1, cloud, pose));
}

TEST_F(FrameStoreTest, ReadersRunWhileFramesChange)
{
    FrameStore store;
    fill(store);
    // Failures in the reader are counted here and checked once after the join.
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            DIZ::PointCloud cloud;
            DIZ::Matrix4x4 pose;
            cv::Mat rgb;
            // Frame (1, 0) exists during the whole loop, so each read has to find a complete old
            // or new version. A gap between removing the old file and naming the new one would
            // count as a failure.
            if (!store.getFramePointCloud(1, 0, true, 2, cloud, pose) || !store.getFrameRGB(1, 0, rgb, true))
                ++failures;
        }
    });
    for (int i = 0; i < 6; ++i) {
        // Each round takes one pixel out, stores the frame again and sets its pose, which covers
        // three ways of changing the frame being read. EXPECT is used because leaving the test
        // here would destroy a thread that has not been joined and end the program.
        EXPECT_TRUE(store.removeFramePointByGrids(1, 0, {{std::uint32_t(10 + i), 50}}));
        EXPECT_TRUE(addDepth(store, infoOf(scan.frames[i % 3], 1, 0), scan.frames[i % 3]));
        EXPECT_TRUE(store.setFramePose(1, 0, scan.frames[i % 3].pose));
    }
    // The flag has to be set before the join, as the reader runs until it sees it.
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
