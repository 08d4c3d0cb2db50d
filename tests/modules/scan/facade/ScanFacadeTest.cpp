/*
 * Tests the scan facade from outside: frame input, notices, life cycle, parameters, frame edits
 * and markers. A test creates an nl::Scan and either calls it bare, prepares it with initScan and
 * a property map, or puts a RecordingManager into its processor through FakeEngine. Results are
 * read from return codes, pool counts, captured log text, processor fields and the calls the
 * manager recorded. The log capture and the tracking configuration folder are shared by the whole
 * process, so tests clear the log before they look for a message and put the folder back when
 * done.
 */
#include "FacadeTestSupport.h"

#include "MemoryPool.h"
#include "Scan.h"
#include "ScanCodes.h"
#include "ScanFrameData.h"

#include "FrameExtraInfo.h"
#include "ModelParser.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

using facadetest::makeFrame;
using facadetest::RecordingManager;

namespace {

// Adds up the three classes of buffers in the pool. A buffer that was taken and given back would
// be counted here, so the tests read 0 as no buffer having been used at all.
std::size_t idleBuffers(nl::Scan& scan)
{
    return scan.pool().idleCount(0) + scan.pool().idleCount(1) + scan.pool().idleCount(2);
}

// A facade whose processor has a recording manager.
struct FakeEngine
{
    std::shared_ptr<nl::Scan> scan = nl::createScan();
    // The processor's smart pointer takes ownership in the constructor. This raw pointer is only
    // for looking at the records and is valid as long as scan lives and its manager is not
    // replaced.
    RecordingManager* manager = new RecordingManager();

    FakeEngine() { scan->processor().m_pSLAM.reset(manager); }
};

// Builds one entry of the manager's list. In these tests the state decides whether getValidFrames
// returns the entry, while the flag is passed through to the frame list.
AS::SLAM::FrameIndex frameIndex(int fusion, int frame, std::uint8_t flag, std::uint8_t state)
{
    AS::SLAM::FrameIndex index;
    index.mFusionId = fusion;
    index.mFrameId = frame;
    index.mFlag = flag;
    index.mState = state;
    return index;
}

} // namespace

// ---- Frame input ---------------------------------------------------------------

TEST(FacadeInput, EmptyDepthListTakesNothingAndKeepsNoColour)
{
    auto scan = nl::createScan();
    auto colour = makeFrame(6, 4 * 2 * 3);
    scan->inputFrames({}, colour);
    // A count of 1 means the test holds the only reference: the facade did not store the colour
    // frame to pair it with a later depth frame.
    EXPECT_EQ(colour.use_count(), 1);
    EXPECT_EQ(idleBuffers(*scan), 0u);
}

// Walks through the program formats: 0 and 7 give a filled buffer, and the other listed ones give
// null. No initScan has run, so there is no gyro trailer and the length is exactly the 16 bytes of
// the frame.
TEST(FacadeInput, OnlyDepthImagesAreCopied)
{
    struct Case
    {
        std::int32_t format;
        bool copied;
    };
    const Case cases[] = {{0, true}, {7, true}, {1, false}, {2, false}, {5, false}, {6, false}, {8, false}};
    auto scan = nl::createScan();
    for (const Case& c : cases) {
        auto frame = makeFrame(c.format, 16);
        nl::ScanFrameData* buffer = scan->copyDepthFrame(*frame);
        EXPECT_EQ(buffer != nullptr, c.copied) << c.format;
        if (buffer) {
            EXPECT_EQ(buffer->kind, nl::ScanFrameData::KindDepth);
            EXPECT_EQ(buffer->length, 16u);
            EXPECT_EQ(buffer->width, 4);
            EXPECT_EQ(buffer->height, 2);
            // The frame's time is 42.75; the buffer holds the whole part.
            EXPECT_EQ(buffer->timestamp, 42);
            EXPECT_EQ(std::memcmp(buffer->data, frame->getData(), 16), 0);
            // copyDepthFrame hands the buffer to its caller, who has to give it back to the pool.
            scan->pool().release(buffer);
        }
    }
}

// Formats 1, 2 and 5 are not accepted as depth images. Their colour partner is a good raw frame of
// 24 bytes, so a facade that copied colour before checking depth would leave a trace in the pool
// count.
TEST(FacadeInput, DroppedDepthFrameTakesNoBufferForItsColour)
{
    auto scan = nl::createScan();
    scan->inputFrame(makeFrame(1, 16), makeFrame(6, 4 * 2 * 3));
    // The list form must behave the same when every depth frame in it is refused, not just a
    // single one.
    scan->inputFrames({makeFrame(2, 16), makeFrame(5, 16)}, makeFrame(6, 4 * 2 * 3));
    EXPECT_EQ(idleBuffers(*scan), 0u);
}

TEST(FacadeInput, GyroDepthBuffersCarryTheMotionTrailer)
{
    nltest::TempDir dir;
    auto scan = nl::createScan();
    // The true switches support_gyro to "1"; this is what makes copyDepthFrame add the trailer.
    ASSERT_EQ(scan->initScan(facadetest::deviceProperties(dir.pathStd(), true), {}), 0);
    ASSERT_TRUE(scan->supportGyro());

    auto raw = std::make_shared<facadetest::FakeFrame>();
    raw->format = 3;
    // One constant byte for the image makes it easy to tell from the trailer, which is mostly
    // zero.
    raw->data.assign(16, 0xAB);
    raw->information.motion.acceleration[0] = 1.5;
    raw->information.motion.acceleration[1] = -2.25;
    raw->information.motion.timestamp = 123456.0;
    auto frame = nl::FrameData::create(raw, 0);

    nl::ScanFrameData* buffer = scan->copyDepthFrame(*frame);
    ASSERT_NE(buffer, nullptr);
    // 16 image bytes come first and the 80 trailer bytes follow directly, so the trailer starts at
    // offset 16 and the length covers both.
    ASSERT_EQ(buffer->length, 16u + 80u);
    // The record is taken as raw bytes because the trailer is checked by byte offset, not by
    // field.
    std::uint8_t motion[sizeof(kx::MotionRecord)];
    std::memcpy(motion, &raw->information.motion, sizeof(motion));
    // The expected trailer starts as zeros, so each byte not set below must be zero too. Record
    // bytes 52 to 55 go to offset 12, the integer 1 to offset 20, and the first 16 record bytes,
    // which are two doubles, to offset 36. Moving any of these offsets breaks the layout that
    // FrameExtraInfo::fromBytes reads.
    std::uint8_t expected[80] = {};
    std::memcpy(expected + 12, motion + 52, 4);
    const std::int32_t one = 1;
    std::memcpy(expected + 20, &one, 4);
    std::memcpy(expected + 36, motion, 16);
    EXPECT_EQ(std::memcmp(buffer->data + 16, expected, 80), 0);
    // Reads the trailer back through the type that consumes it. The first double of its motion
    // record must be the 1.5 put in above, which ties the byte layout to the reader. The copy with
    // memcpy avoids an unaligned read.
    const AS::SLAM::FrameExtraInfo info = AS::SLAM::FrameExtraInfo::fromBytes(buffer->data + 16);
    double acceleration0 = 0.0;
    std::memcpy(&acceleration0, info.motionRecord, sizeof(double));
    EXPECT_DOUBLE_EQ(acceleration0, 1.5);
    scan->pool().release(buffer);
}

TEST(FacadeInput, ColourCopies)
{
    // The frame is 4 x 2 pixels with three bytes each, so both the raw and the compressed case
    // must report 4 * 2 * 3 = 24 bytes.
    auto scan = nl::createScan();
    // Raw colour: byte for byte.
    auto raw = makeFrame(6, 4 * 2 * 3);
    nl::ScanFrameData* buffer = scan->copyColourFrame(*raw);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->kind, nl::ScanFrameData::KindColour);
    EXPECT_EQ(buffer->length, 24u);
    EXPECT_EQ(std::memcmp(buffer->data, raw->getData(), 24), 0);
    scan->pool().release(buffer);

    // Compressed colour that does not decode: the bytes stay as they were,
    // the size is the frame's.
    auto broken = makeFrame(5, 10, 4, 2);
    // Only 10 bytes go in, yet a buffer comes back with length 24: the length follows the
    // picture's dimensions and not the input. A failed decode does not give null.
    buffer = scan->copyColourFrame(*broken);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->length, 24u);
    scan->pool().release(buffer);
}

TEST(FacadeInput, PointFilterKeepsTheDepthWindow)
{
    auto scan = nl::createScan();
    auto raw = std::make_shared<facadetest::FakeFrame>();
    raw->format = 260;
    // The z values lie on, just inside and just outside the limits. With 0 to 1000 the values
    // 1000.5 and -0.1 drop out and four points remain; the order of the rest is kept.
    raw->points = {{1, 2, 0.0}, {1, 2, 1000.0}, {1, 2, 1000.5}, {1, 2, -0.1}, {1, 2, 150.0}, {1, 2, 400.1}};
    // Markers pass the same window as points: 1000.0 stays and 1000.5 goes under the default
    // range, and both go under the narrow one.
    raw->markers = {{1, 2, 1000.0, 0, 0, 1, 6.0}, {1, 2, 1000.5, 0, 0, 1, 6.0}};
    auto frame = nl::FrameData::create(raw, 0);

    struct Case
    {
        double low;
        double high;
        std::vector<float> keptZ;
        std::size_t markers;
    };
    const Case cases[] = {
        {0.0, 1000.0, {0.0f, 1000.0f, 150.0f, 400.1f}, 1u},  // the defaults: both ends included
        {150.9, 400.2, {150.0f}, 0u},                // integer parts 150 and 400
    };
    for (const Case& c : cases) {
        // The limits are cut to whole numbers but the points are not. 150.9 becomes 150, so the
        // point at 150.0 is in; 400.2 becomes 400, so the point at 400.1 is out even though it is
        // below the limit that was asked for.
        scan->setDepthRange(c.low, c.high);
        std::vector<float> points;
        std::vector<AS::MarkerPoint> markers;
        ASSERT_TRUE(scan->filterPointFrame(*frame, points, markers));
        // Points come out as a flat list of x, y, z, three floats for each kept point.
        ASSERT_EQ(points.size(), c.keptZ.size() * 3) << c.low;
        for (std::size_t i = 0; i < c.keptZ.size(); ++i) {
            EXPECT_FLOAT_EQ(points[3 * i], 1.0f);
            EXPECT_FLOAT_EQ(points[3 * i + 2], c.keptZ[i]);
        }
        ASSERT_EQ(markers.size(), c.markers);
        if (!markers.empty()) {
            EXPECT_FLOAT_EQ(markers[0].nz, 1.0f);
            EXPECT_FLOAT_EQ(markers[0].attribute0, 6.0f);
            EXPECT_FLOAT_EQ(markers[0].attribute1, 3.0f);
        }
    }
    // The range of the last case is still set, and it is reported in its cut form.
    EXPECT_EQ(scan->depthMin(), 150);
    EXPECT_EQ(scan->depthMax(), 400);

    std::vector<float> points;
    std::vector<AS::MarkerPoint> markers;
    // Format 0 is a depth image and carries no points, so the filter refuses it by returning
    // false.
    EXPECT_FALSE(scan->filterPointFrame(*makeFrame(0), points, markers));
}

TEST(FacadeInput, DestroyingAFacadeWithQueuedFramesReturnsEveryBuffer)
{
    nltest::TempDir dir;
    auto scan = nl::createScan();
    ASSERT_EQ(scan->initScan(facadetest::deviceProperties(dir.pathStd(), false), {}), 0);
    for (int i = 0; i < 5; ++i) {
        // The sizes agree with the device properties: 160 x 100 depth with two bytes a pixel and
        // 320 x 200 colour with three. Each round gives one depth frame with colour and one
        // without, so both input paths have work when the facade goes away.
        scan->inputFrame(makeFrame(0, 160 * 100 * 2, 160, 100), makeFrame(6, 320 * 200 * 3, 320, 200));
        scan->inputFrames({makeFrame(7, 160 * 100 * 2, 160, 100)}, nullptr);
    }
    scan.reset();  // AddressSanitizer reports a buffer returned to a freed pool
}

// ---- Notice bridge ---------------------------------------------------------------

TEST(FacadeNotice, MapsNoticesByWorkState)
{
    // The code, value and state are the input; the rest is what toNotifyUser must return and
    // write. The same code can map differently depending on the work state.
    struct Case
    {
        std::int32_t code;
        std::int32_t value;
        int state;
        bool forwarded;
        std::int32_t kind;
        std::int32_t expectedValue;
        std::int32_t expectedCode;
    };
    // States 4, 6 and 8 each have their own group of codes, 0x1000000x, 0x1000001x and 0x1000002x.
    // In its own state a code ending in 1 gives kind 2 with value 100, one ending in 2 gives 255,
    // and one ending in 3 is held back. 0x10000000 in state 4 passes its own value on, here 42. In
    // state 3 a code is handed on as it is with kind 1, while 0x10003 in state 1 arrives with all
    // three fields zero.
    const Case cases[] = {
        {0x10000001, 7, 4, true, 2, 100, 0},
        {0x10000002, 7, 4, true, 2, 255, 0},
        {0x10000000, 42, 4, true, 2, 42, 0},
        {0x10000011, 7, 6, true, 2, 100, 0},
        {0x10000012, 7, 6, true, 2, 255, 0},
        {0x10000021, 7, 8, true, 2, 100, 0},
        {0x10000022, 7, 8, true, 2, 255, 0},
        {0x10000001, 7, 3, true, 1, 0, 0x10000001},
        {0x10003, 7, 3, true, 1, 0, 0x10003},
        {0x10003, 7, 1, true, 0, 0, 0},
        {0x10000003, 0, 4, false, 0, 0, 0},
        {0x10000013, 0, 6, false, 0, 0, 0},
        {0x10000023, 0, 8, false, 0, 0, 0},
        {0x20000001, 0, 1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        nl::notify_object notice;
        notice.code = c.code;
        notice.value = c.value;
        // A fresh object for each case keeps fields written by an earlier notice from satisfying
        // the checks of a later one.
        nl::NotifyUser out;
        ASSERT_EQ(nl::Scan::toNotifyUser(notice, c.state, out), c.forwarded) << std::hex << c.code;
        // When the notice is not forwarded, only the return value counts; the output is not
        // examined.
        if (c.forwarded) {
            EXPECT_EQ(out.kind, c.kind) << std::hex << c.code << " state " << c.state;
            EXPECT_EQ(out.value, c.expectedValue) << std::hex << c.code;
            EXPECT_EQ(out.code, c.expectedCode) << std::hex << c.code;
        }
    }

    // This code carries its payload in the data list, which must arrive complete under kind 0.
    nl::notify_object histogram;
    histogram.code = 0x20000000;
    histogram.data = {1, 2, 3};
    nl::NotifyUser out;
    ASSERT_TRUE(nl::Scan::toNotifyUser(histogram, 3, out));
    EXPECT_EQ(out.kind, 0);
    EXPECT_EQ(out.data, histogram.data);

    // This one travels in the extra field under kind 3. The output object is reused, so only the
    // fields this notice sets are checked.
    nl::notify_object gyro;
    gyro.code = 0x20000003;
    gyro.extra = 0.25f;
    ASSERT_TRUE(nl::Scan::toNotifyUser(gyro, 4, out));
    EXPECT_EQ(out.kind, 3);
    EXPECT_FLOAT_EQ(out.extra, 0.25f);
}

// Follows one notice along the whole path: onNotice maps it by the work state, the owner's
// callback gets the message and a completion to call, and the caller's own completion must have
// run once at the end.
TEST(FacadeNotice, ReachesTheOwnerAndSurvivesAnEmptyCallback)
{
    nltest::TempDir dir;
    auto scan = nl::createScan();
    std::vector<nl::NotifyUser> received;
    int ownerCompletions = 0;
    // The callback writes to locals by reference. It calls the completion it was given, and the
    // counters then show that both sides ran exactly once.
    ASSERT_EQ(scan->initScan(facadetest::deviceProperties(dir.pathStd(), false),
                             [&](nl::NotifyUser message, std::function<void()> taken) {
                                 received.push_back(message);
                                 taken();
                                 ++ownerCompletions;
                             }),
              0);
    // An empty map is refused and keeps the owner callback.
    EXPECT_EQ(scan->initScan({}, [](nl::NotifyUser, std::function<void()>) { FAIL(); }), nl::scancode::kInvalidArgument);

    // The work state is set by hand because the mapping depends on it: 0x10000001 becomes kind 2
    // with value 100 only in state 4. It goes back to 1 afterwards so that the processor is not
    // left looking busy.
    scan->processor().m_workState = 4;
    int done = 0;
    nl::notify_object notice;
    notice.code = 0x10000001;
    scan->onNotice(notice, [&] { ++done; });
    scan->processor().m_workState = 1;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, 2);
    EXPECT_EQ(received[0].value, 100);
    EXPECT_EQ(ownerCompletions, 1);
    EXPECT_EQ(done, 1);

    // The processor's own notices take the same way.
    scan->processor().m_workState = 3;
    // Posted by the processor and not through onNotice, so this shows that initScan connected the
    // two. State 3 makes it kind 1 with the code unchanged.
    scan->processor().postMessage(0x10003);
    scan->processor().m_workState = 1;
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].kind, 1);
    EXPECT_EQ(received[1].code, 0x10003);

    // An owner without a callable: the notice is dropped, the engine's
    // completion still runs.
    auto silent = nl::createScan();
    ASSERT_EQ(silent->initScan(facadetest::deviceProperties(dir.pathStd(), false), {}), 0);
    // The counter is reset because the earlier delivery already raised it to 1.
    done = 0;
    EXPECT_NO_THROW(silent->onNotice(notice, [&] { ++done; }));
    EXPECT_EQ(done, 1);
}

// ---- Life cycle ---------------------------------------------------------------

TEST(FacadeLifecycle, InitScanNeedsTheGyroProperties)
{
    // A missing or non-numeric gyro property throws std::invalid_argument. This differs from an
    // empty map, which is refused with a return code. After all three failures the work state must
    // still be 0.
    auto scan = nl::createScan();
    EXPECT_THROW(scan->initScan({{"gyro_version", "1"}}, {}), std::invalid_argument);
    EXPECT_THROW(scan->initScan({{"support_gyro", "x"}, {"gyro_version", "1"}}, {}), std::invalid_argument);
    EXPECT_THROW(scan->initScan({{"support_gyro", "1"}}, {}), std::invalid_argument);
    EXPECT_EQ(scan->processor().workState(), 0);
}

TEST(FacadeLifecycle, ArgumentChecks)
{
    auto scan = nl::createScan();
    // The capture is shared between tests, so old messages are cleared before the check below that
    // a certain message is absent.
    nltest::LogCapture::instance().clear();
    EXPECT_EQ(scan->readyScan("", {{"project_name", "p"}}), nl::scancode::kInvalidArgument);
    EXPECT_EQ(scan->readyScan("/tmp", {}), nl::scancode::kInvalidArgument);
    // The project name becomes a folder below the given path. Names that are empty, go to the
    // parent or contain a separator would leave that place, so they are refused.
    for (const char* name : {"", "..", "../elsewhere", "a/b"}) {
        EXPECT_EQ(scan->readyScan("/tmp", {{"project_name", name}}), nl::scancode::kInvalidArgument) << name;
    }
    // A refused argument returns early, without the log message that a preparation that was begun
    // and then failed writes.
    EXPECT_FALSE(nltest::LogCapture::instance().contains("ready scan failed"));
    EXPECT_EQ(scan->loadSubProject("", {}, false), nl::scancode::kInvalidArgument);

    struct Case
    {
        const char* what;
        std::int32_t result;
        std::int32_t expected;
    };
    // The calls run here, in the order written, while the table is being filled; the loop below
    // only compares. Fuse values of 0 to 2 are accepted with a small tolerance: 2.0000005 and
    // -0.0000005 pass, 2.01 does not. Rollback and recover report the missing engine because this
    // facade has no manager.
    const Case cases[] = {
        {"startFuse 2.0000005", scan->startFuse(2.0000005, 1), 0},
        {"startFuse -0.0000005", scan->startFuse(-0.0000005, 1), 0},
        {"startFuse 2.01", scan->startFuse(2.01, 1), nl::scancode::kInvalidArgument},
        {"fuse 2.01", scan->fuse(2.01, 1, 0.0f, 0.0f, 0, 0.0f, false, false), nl::scancode::kInvalidArgument},
        {"startMesh detail 11", scan->startMesh(5.0, 1, 11), nl::scancode::kInvalidArgument},
        {"startMesh quality 0.5", scan->startMesh(0.5, 1, 5), nl::scancode::kInvalidArgument},
        {"mesh quality 7.1", scan->mesh(7.1, 1, 5), nl::scancode::kInvalidArgument},
        {"startTexture 1.5", scan->startTexture(1.5f), nl::scancode::kInvalidArgument},
        {"texture -0.1", scan->texture(-0.1, 0, 0), nl::scancode::kInvalidArgument},
        {"rollback without engine", scan->rollbackOneFragment(), nl::scancode::kNoEngine},
        {"recover without engine", scan->recoverOneFragment(), nl::scancode::kNoEngine},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
}

// A new 160 x 100 scan "scan1" in folder.
static nl::IScan::ParamMap lifecycleScanParams(const std::string& folder)
{
    // Mode 0, object 0 and the 160 x 100 depth size together select
    // slam_feature_general_160_100.cfg, the name the configuration tests look for. Changing one of
    // these values changes the file that is needed.
    return {{"project_path", folder}, {"project_name", "scan1"}, {"depth_width", "160"},
            {"depth_height", "100"},  {"ir_width", "160"},        {"ir_height", "100"},
            {"depth_zmax", "0"},      {"low_memory", "0"},        {"model_path", ""},
            {"non_rigid_size", "0"},  {"scan_accuracy", "1"},     {"scan_mode", "0"},
            {"scan_object", "0"},     {"scan_texture", "0"},      {"scanner_name", "KxSim"},
            {"rotate_state", "0"},    {"param_index", "0"},       {"scan_pattern", "0"},
            {"depth_scale", "0.1"},   {"scan_step", "0"}};
}

TEST(FacadeLifecycle, FailedPreparationIsReported)
{
    nltest::TempDir dir;
    const nl::IScan::ParamMap scanParams = lifecycleScanParams(dir.pathStd());

    // No tracking manager can be made: neither a new scan nor a stored one
    // may look prepared.
    auto scan = nl::createScan();
    // The factory has to be in place before readyScan, which is where a manager is needed.
    scan->processor().setManagerFactory([]() -> AS::SLAM::Manager* { return nullptr; });
    ASSERT_EQ(scan->initScan(facadetest::deviceProperties(dir.pathStd(), false), {}), 0);
    nltest::LogCapture::instance().clear();
    EXPECT_EQ(scan->readyScan(dir.pathStd(), scanParams), nl::scancode::kFailed);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("ready scan failed"));
    // A failed preparation must leave no model behind and must not reach work state 2, or the
    // caller could start a scan on nothing.
    EXPECT_EQ(scan->model(), nullptr);
    EXPECT_NE(scan->processor().workState(), 2);

    auto document = nl::createScan();
    document->processor().setManagerFactory([]() -> AS::SLAM::Manager* { return nullptr; });
    nl::IScan::ParamMap subProject = scanParams;
    // Set to "0" so that the "1" read back below can only come from loadSubProject. It forces
    // low_memory and non_rigid_size to "1" in the stored parameters, even though the load itself
    // fails.
    subProject["low_memory"] = "0";
    EXPECT_EQ(document->loadSubProject(dir.pathStd() + "/scan1", subProject, false), nl::scancode::kFailed);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("load sub project failed"));
    EXPECT_EQ(document->model(), nullptr);
    EXPECT_EQ(document->storedParams().at("low_memory"), "1");
    EXPECT_EQ(document->storedParams().at("non_rigid_size"), "1");
}

// A scan never runs on built-in tracking values: a configuration file that
// is missing or unreadable fails the preparation of a new scan and the
// continuation of a stored one with its own code, and the check of a
// scanner's configuration reports it with the file's name. Opening a stored
// scan's results needs no configuration.
TEST(FacadeLifecycle, AMissingTrackingConfigurationIsAnError)
{
    const std::string shipped = std::string(NALOSCAN_DATA_DIR) + "/slam";
    // The folder is a setting of the whole process; its old value is kept so that it can be put
    // back at the end for the tests that follow.
    const std::string kept = nl::trackingConfigFolder();
    nltest::TempDir dir;
    nltest::TempDir empty;
    nltest::TempDir unreadable;
    // A folder with the name of the file: the path exists, but it cannot be read as a
    // configuration. This separates the unreadable case from the missing one.
    std::filesystem::create_directory(unreadable.fileStd("slam_feature_general_160_100.cfg"));
    const nl::IScan::ParamMap scanParams = lifecycleScanParams(dir.pathStd());

    for (const std::string& folder : {empty.pathStd(), unreadable.pathStd()}) {
        SCOPED_TRACE(folder);
        nl::setTrackingConfigFolder(folder);
        std::string name;
        // The check must name the file even when it fails, since the caller needs the name for its
        // message.
        EXPECT_EQ(nl::checkTrackingConfig(scanParams, &name), nl::scancode::kTrackingConfigMissing);
        EXPECT_EQ(name, "slam_feature_general_160_100.cfg");

        auto scan = nl::createScan();
        ASSERT_EQ(scan->initScan(facadetest::deviceProperties(dir.pathStd(), false), {}), 0);
        nltest::LogCapture::instance().clear();
        EXPECT_EQ(scan->readyScan(dir.pathStd(), scanParams), nl::scancode::kTrackingConfigMissing);
        EXPECT_TRUE(nltest::LogCapture::instance().contains("tracking configuration not loaded: "
                                                            "slam_feature_general_160_100.cfg"));
        EXPECT_EQ(scan->model(), nullptr);
        // The configuration is checked before a manager is kept, so a failure leaves the processor
        // without one.
        EXPECT_FALSE(scan->processor().hasManager());
        EXPECT_NE(scan->processor().workState(), 2);
        scan->exitScan();

        auto document = nl::createScan();
        // Loading only opens the results, so the same folder that made readyScan fail is no
        // obstacle here.
        EXPECT_EQ(document->loadSubProject(dir.pathStd() + "/scan1", scanParams, false), 0);
        EXPECT_NE(document->model(), nullptr);
        document->exitScan();

        // Continuing the stored scan (its cache is there now) is refused.
        ASSERT_TRUE(std::filesystem::is_directory(dir.fileStd("scan1/cache")));
        auto continued = nl::createScan();
        ASSERT_EQ(continued->initScan(facadetest::deviceProperties(dir.pathStd(), false), {}), 0);
        nltest::LogCapture::instance().clear();
        EXPECT_EQ(continued->readyScan(dir.pathStd(), scanParams), nl::scancode::kTrackingConfigMissing);
        EXPECT_TRUE(nltest::LogCapture::instance().contains("tracking configuration not loaded: "
                                                            "slam_feature_general_160_100.cfg"));
        EXPECT_NE(continued->processor().workState(), 2);
        continued->exitScan();
        // Removes the stored scan so that the next folder again begins with a new scan and not
        // with a continuation.
        std::filesystem::remove_all(dir.fileStd("scan1"));
    }

    // The shipped files: every size and kind the check is asked for here is
    // there, and a map without the keys is refused.
    nl::setTrackingConfigFolder(shipped);
    // Mode and object choose the kind of file and the two sizes form its ending: mode 1 with
    // object 3 at 640 x 400 gives slam_mark_body_640_400.cfg.
    const struct
    {
        const char* mode;
        const char* object;
        const char* size[2];
        const char* file;
    } shippedCases[] = {
        {"0", "0", {"640", "400"}, "slam_feature_general_640_400.cfg"},
        {"0", "0", {"160", "100"}, "slam_feature_general_160_100.cfg"},
        {"1", "3", {"640", "400"}, "slam_mark_body_640_400.cfg"},
        {"2", "8", {"160", "100"}, "slam_mark_tovan_reflect_160_100.cfg"},
    };
    for (const auto& c : shippedCases) {
        nl::IScan::ParamMap params = {
            {"scan_mode", c.mode}, {"scan_object", c.object}, {"depth_width", c.size[0]}, {"depth_height", c.size[1]}};
        std::string name;
        nltest::LogCapture::instance().clear();
        EXPECT_EQ(nl::checkTrackingConfig(params, &name), 0) << c.file;
        EXPECT_EQ(name, c.file);
        EXPECT_TRUE(nltest::LogCapture::instance().contains(std::string("tracking configuration loaded: ") + c.file));
    }
    // Without the depth sizes no file name can be formed, so this is an argument error and not a
    // missing file. The name output may be null.
    EXPECT_EQ(nl::checkTrackingConfig({{"scan_mode", "0"}, {"scan_object", "0"}}, nullptr),
              nl::scancode::kInvalidArgument);
    nl::setTrackingConfigFolder(kept);
}

// A scan sub-project without camera files (and so without a frame size)
// opens: its fused cloud and mesh come back, with or without the tracking
// configurations. Scanning on from its results is refused and keeps them.
TEST(FacadeLifecycle, StoredResultsOpenWithoutCameraFilesOrConfiguration)
{
    const std::string kept = nl::trackingConfigFolder();
    nltest::TempDir dir;
    nltest::TempDir empty;
    const std::string folder = dir.fileStd("scan1");
    std::filesystem::create_directory(folder);
    // Distinct counts, seven points in the cloud and two triangles in the mesh, let the checks
    // below tell that these very files were read.
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    for (int i = 0; i < 7; ++i)
        cloud->InsertPoint(DIZ::Vector3(i, 2.0 * i, 1.0), DIZ::Vector3(0.0, 0.0, 1.0));
    auto mesh = std::make_shared<DIZ::TriMesh>();
    for (int i = 0; i < 4; ++i)
        mesh->InsertVertex(DIZ::Vector3(i, i * i, 1.0));
    mesh->InsertTriangle(0, 1, 2);
    mesh->InsertTriangle(1, 2, 3);
    // The files are written under the names the loader looks for in a sub-project folder. No
    // camera files are added, which is the situation under test.
    ASSERT_TRUE(AS::ModelParser::ExportPointCloud2Ply(cloud.get(), folder + "/raw_preview.ply", false, true, ""));
    ASSERT_TRUE(AS::ModelParser::ExportPointCloud2Ply(cloud.get(), folder + "/fuse.ply", false, true, ""));
    ASSERT_TRUE(AS::ModelParser::ExportTriMesh2Ply(mesh.get(), folder + "/fuse_mesh.ply", nullptr, nullptr, false,
                                                   true, ""));
    nl::IScan::ParamMap params = lifecycleScanParams(dir.pathStd());
    // Zero sizes describe a project whose frame size is unknown. They also end up in the
    // configuration name, as slam_feature_general_0_0.cfg.
    params["depth_width"] = "0";
    params["depth_height"] = "0";
    params["ir_width"] = "0";
    params["ir_height"] = "0";
    params["scan_step"] = "3";

    for (const std::string& configs : {std::string(NALOSCAN_DATA_DIR) + "/slam", empty.pathStd()}) {
        SCOPED_TRACE(configs);
        nl::setTrackingConfigFolder(configs);
        auto document = nl::createScan();
        ASSERT_EQ(document->loadSubProject(folder, params, false), 0);
        ASSERT_NE(document->model(), nullptr);
        ASSERT_TRUE(document->getFinalPointCloud());
        EXPECT_EQ(document->getFinalPointCloud()->GetPointCount(), 7);
        ASSERT_TRUE(document->getFinalMesh());
        EXPECT_EQ(document->getFinalMesh()->GetTriangleCount(), 2);

        nltest::LogCapture::instance().clear();
        // Neither folder holds a file for size 0 x 0, so the start is refused in both rounds. The
        // refusal shows in the log and in the work state, which must not become 3.
        document->startScan();
        EXPECT_TRUE(nltest::LogCapture::instance().contains("continuing the scan refused: its tracking "
                                                            "configuration slam_feature_general_0_0.cfg"));
        EXPECT_NE(document->processor().workState(), 3);
        // Checked a second time because a start that cleared the old results before testing the
        // configuration would lose them.
        ASSERT_TRUE(document->getFinalPointCloud());
        EXPECT_EQ(document->getFinalPointCloud()->GetPointCount(), 7);
        document->exitScan();
    }
    nl::setTrackingConfigFolder(kept);
}

// Here a manager exists, so the calls get past the kNoEngine check and report that there is no
// step to undo or to bring back.
TEST(FacadeLifecycle, UndoNeedsSomethingToUndo)
{
    FakeEngine engine;
    EXPECT_EQ(engine.scan->rollbackOneFragment(), nl::scancode::kNoRollback);
    EXPECT_EQ(engine.scan->recoverOneFragment(), nl::scancode::kNoRecover);
}

// ---- Parameters ---------------------------------------------------------------

TEST(FacadeParams, SetScanParamsAppliesCompleteGroups)
{
    auto scan = nl::createScan();
    nl::Processor& p = scan->processor();
    // The four sizes count as one group. ir_height is empty, so nothing is applied, not even the
    // depth pair that is complete by itself.
    const nl::IScan::ParamMap partial = {
        {"depth_width", "320"}, {"depth_height", "200"}, {"ir_width", "320"}, {"ir_height", ""}};
    scan->setScanParams(partial);
    EXPECT_EQ(p.m_depthWidth, 0);
    EXPECT_EQ(p.m_irWidth, 0);

    scan->setScanParams({{"depth_width", "320"}, {"depth_height", "200"}, {"ir_width", "640"}, {"ir_height", "400"}});
    EXPECT_EQ(p.m_depthWidth, 320);
    EXPECT_EQ(p.m_depthHeight, 200);
    EXPECT_EQ(p.m_irWidth, 640);
    EXPECT_EQ(p.m_irHeight, 400);

    struct Case
    {
        const char* clip;
        std::uint8_t on;
    };
    // Any of the non-zero values used here means on, so "2" is stored as 1. The order 2, 0, 1
    // makes each step change the field, so a setting that was ignored would show.
    for (const Case& c : {Case{"2", 1}, Case{"0", 0}, Case{"1", 1}}) {
        scan->setScanParams({{"clip_plane", c.clip}});
        EXPECT_EQ(p.m_clipPlaneOn, c.on) << c.clip;
    }
    scan->setScanParams({{"scan_texture", "1"}});
    EXPECT_TRUE(p.textureOn());
    // Text that is not a number throws instead of being taken as 0.
    EXPECT_THROW(scan->setScanParams({{"scan_mode", "abc"}}), std::invalid_argument);
}

TEST(FacadeParams, ReportBeforePreparation)
{
    nltest::TempDir dir;
    auto scan = nl::createScan();
    nl::IScan::ParamMap out;
    // Before initScan there is nothing to report, and the call says so with its own code.
    EXPECT_EQ(scan->getScanParams(out), nl::scancode::kNoScanParams);

    ASSERT_EQ(scan->initScan(facadetest::deviceProperties(dir.pathStd(), false), {}), 0);
    // The device properties say pattern "0"; the report must show the later value 4, so the setter
    // has to update what getScanParams returns.
    scan->setScanPattern(4);
    ASSERT_EQ(scan->getScanParams(out), 0);
    // Measured values are reported as text with six decimals, while steps and sizes are plain
    // integers. A reader of the map has to expect both forms.
    EXPECT_EQ(out["frame_count"], "0.000000");
    EXPECT_EQ(out["point_pitch"], "0.000000");
    EXPECT_EQ(out["recommend_point_pitch"], "0.500000");
    EXPECT_EQ(out["scan_step"], "0");
    EXPECT_EQ(out["fuse_file_name"], "");
    EXPECT_EQ(out["mesh_file_name"], "");
    EXPECT_EQ(out["scan_pattern"], "4");
    EXPECT_EQ(out["depth_width"], "160");
    EXPECT_EQ(out["scanner_name"], "KxSim");
    // The origin model is reported too (empty for none): the sub-project
    // keeps it with the other scan parameters.
    ASSERT_EQ(out.count("model_path"), 1u);
    EXPECT_EQ(out.at("model_path"), "");
}

TEST(FacadeParams, PatternAndMode)
{
    auto scan = nl::createScan();
    // The flag and the input mode do not always go together: patterns 1, 2 and 3 set both, 0 and 4
    // set neither, and 5 sets the flag but keeps input mode 0. The cases alternate so that a value
    // left over from the previous one is noticed.
    struct PatternCase
    {
        int pattern;
        bool flag;
        int inputMode; // the preview reads point frames in the laser-line patterns
    };
    for (const PatternCase& c : {PatternCase{1, true, 1}, PatternCase{0, false, 0}, PatternCase{3, true, 1},
                                 PatternCase{4, false, 0}, PatternCase{2, true, 1}, PatternCase{5, true, 0}}) {
        scan->setScanPattern(c.pattern);
        EXPECT_EQ(scan->isPatternScan(), c.flag) << c.pattern;
        EXPECT_EQ(scan->processor().inputMode(), c.inputMode) << c.pattern;
    }
    // Modes 1 and 2 give align mode 1, modes 0 and 3 give 0. The mode itself is always read back
    // unchanged.
    struct ModeCase
    {
        int mode;
        int alignMode;
    };
    for (const ModeCase& c : {ModeCase{2, 1}, ModeCase{1, 1}, ModeCase{3, 0}, ModeCase{0, 0}}) {
        EXPECT_TRUE(scan->setScanMode(c.mode));  // no camera parameters: no marker set-up
        EXPECT_EQ(scan->processor().m_alignMode, c.alignMode) << c.mode;
        EXPECT_EQ(scan->getScanMode(), c.mode);
    }
}

// ---- Frames ---------------------------------------------------------------

TEST(FacadeFrames, FrameListNamesEntriesByPosition)
{
    auto plain = nl::createScan();
    std::vector<nl::FrameListInfo> out(1);
    plain->getFrameListInfos(out, false);
    EXPECT_EQ(out.size(), 1u);  // no engine: unchanged

    FakeEngine engine;
    for (int i = 0; i < 5; ++i) {
        // The manager's own ids are 100 to 104, far from the positions 0 to 4, so a mix-up of the
        // two would be seen in the checks below.
        engine.manager->frames.push_back(frameIndex(7, 100 + i, static_cast<std::uint8_t>(i % 2), 3));
    }
    // One entry is already in the list. New entries are added behind it, which gives 1 + 5 = 6,
    // and their names still start at frame_0.
    out.assign(1, nl::FrameListInfo{});
    out[0].name = "kept";
    engine.scan->getFrameListInfos(out, true);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].name, "kept");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[1 + i].name, "frame_" + std::to_string(i));
        // The list reports the position and not the manager's id; getValidFrames, in contrast,
        // returns the manager's ids.
        EXPECT_EQ(out[1 + i].frameId, i);
        EXPECT_EQ(out[1 + i].flag, i % 2);
    }
}

TEST(FacadeFrames, ValidFramesAndValidityMarks)
{
    FakeEngine engine;
    // All three flags are 1 and only the states differ. The entry with state 1 is left out, so the
    // valid ones are at positions 0 and 2.
    engine.manager->frames = {frameIndex(1, 10, 1, 3), frameIndex(1, 11, 1, 1), frameIndex(2, 12, 1, 3)};

    // Nothing listed yet: no call.
    engine.scan->setFrameValid(0, 1);
    EXPECT_TRUE(engine.manager->validCalls.empty());

    // This call also stores the list that setFrameValid and setFrameInvalid use to turn a position
    // into ids. The map's keys are positions in the full list, so a gap stays where the left-out
    // entry was.
    const std::map<int, nl::FrameListInfo> valid = engine.scan->getValidFrames();
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid.at(0).frameId, 10);
    EXPECT_EQ(valid.at(2).fusionId, 2);
    EXPECT_EQ(valid.at(2).frameId, 12);

    // Position 2 is looked up and reaches the manager as fusion 2, frame 12. The mark differs with
    // the direction: 50 when made valid, 48 when made invalid.
    engine.scan->setFrameValid(2, 1);
    engine.scan->setFrameInvalid(1, 0);
    engine.scan->setFrameValid(3, 1);  // outside the list: no call
    ASSERT_EQ(engine.manager->validCalls.size(), 2u);
    EXPECT_EQ(engine.manager->validCalls[0].fusionId, 2);
    EXPECT_EQ(engine.manager->validCalls[0].frameId, 12);
    EXPECT_TRUE(engine.manager->validCalls[0].valid);
    EXPECT_EQ(engine.manager->validCalls[0].mark, 50);
    EXPECT_FALSE(engine.manager->validCalls[1].valid);
    EXPECT_EQ(engine.manager->validCalls[1].mark, 48);
}

TEST(FacadeFrames, GridEditsCheckTheirInput)
{
    FakeEngine engine;
    engine.manager->frames = {frameIndex(1, 10, 1, 3)};
    std::vector<nl::FrameListInfo> list;
    // Fills the facade's stored list; without it position 0 would not name a frame.
    engine.scan->getFrameListInfos(list, false);

    // An empty selection is refused before the manager is asked, so no edit is recorded.
    EXPECT_FALSE(engine.scan->removeFramePointsByGrids(0, {}));
    EXPECT_TRUE(engine.manager->gridCalls.empty());
    EXPECT_TRUE(engine.scan->removeFramePointsByGrids(0, {{1, 2}, {3, 4}, {5, 6}}));
    ASSERT_EQ(engine.manager->gridCalls.size(), 1u);
    EXPECT_EQ(engine.manager->gridCalls[0].size(), 3u);
    EXPECT_EQ(engine.manager->gridCalls[0][2], (AS::GridCoord{5, 6}));

    // The output starts with an old entry to show that a failed conversion empties it. This holds
    // for a missing cloud as well as for an empty index list, so old coordinates cannot be used by
    // mistake.
    std::vector<AS::GridCoord> coords = {{9, 9}};
    EXPECT_FALSE(engine.scan->indicesToGridCoords(nullptr, {0, 1}, coords));
    EXPECT_TRUE(coords.empty());
    coords = {{9, 9}};
    EXPECT_FALSE(engine.scan->indicesToGridCoords(std::make_shared<DIZ::PointCloud>(), {}, coords));
    EXPECT_TRUE(coords.empty());
}

TEST(FacadeFrames, FinalMeshIsADeepCopy)
{
    FakeEngine engine;
    // Made with normals and colours but without texture coordinates; the copy must have the same
    // set, not just the same counts.
    auto mesh = std::make_shared<DIZ::TriMesh>(true, true, false);
    mesh->InsertVertex({0, 0, 0}, {0, 0, 1}, DIZ::Color4());
    mesh->InsertVertex({1, 0, 0}, {0, 0, 1}, DIZ::Color4());
    mesh->InsertVertex({0, 1, 0}, {0, 0, 1}, DIZ::Color4());
    mesh->InsertTriangle(0, 1, 2);
    engine.scan->setFinalMesh(mesh);
    ASSERT_TRUE(engine.manager->finalMesh);
    // The recording manager keeps the pointer it receives, so a different address proves that the
    // facade made its own mesh. Later changes to the caller's mesh then do not reach the engine.
    EXPECT_NE(engine.manager->finalMesh, mesh);
    EXPECT_EQ(engine.manager->finalMesh->GetVertexCount(), 3);
    EXPECT_EQ(engine.manager->finalMesh->GetTriangleCount(), 1);
    EXPECT_TRUE(engine.manager->finalMesh->HasVertexNormal());
    EXPECT_TRUE(engine.manager->finalMesh->HasVertexColor());
    EXPECT_FALSE(engine.manager->finalMesh->HasVertexTexCoord());
}

// ---- Markers ---------------------------------------------------------------

TEST(FacadeMarkers, FusedMarkersNeedMatchingLists)
{
    nl::MarkerFramework out;
    // Starts at a value other than 0, so that the reset of kind is seen even when the lists do not
    // match.
    out.kind = 5;
    // Two positions but one normal: they cannot be paired, so nothing is added, not even the first
    // pair.
    nl::Scan::appendFusedMarkers({{1, 2, 3}, {4, 5, 6}}, {{0, 0, 1}}, out);
    EXPECT_EQ(out.kind, 0);
    EXPECT_TRUE(out.points.empty());

    nl::Scan::appendFusedMarkers({{1, 2, 3}}, {{0, 0, 1}}, out);
    ASSERT_EQ(out.points.size(), 1u);
    // Fused markers have no identity of their own; they get id -1 and tag 0.
    EXPECT_EQ(out.points[0].id, -1);
    EXPECT_EQ(out.points[0].tag, 0);
    EXPECT_FLOAT_EQ(out.points[0].position.z, 3.0f);

    // A facade without a manager gives an empty framework instead of failing.
    auto scan = nl::createScan();
    nl::MarkerFramework fused;
    scan->getFusedMarkers(fused);
    EXPECT_EQ(fused.kind, 0);
    EXPECT_TRUE(fused.points.empty());
}

TEST(FacadeMarkers, ExportImportRoundTrip)
{
    nltest::TempDir dir;
    auto scan = nl::createScan();
    nl::MarkerFramework framework;
    framework.kind = 0;
    // The ids and tags are non-zero on purpose, because the import is expected to replace them
    // with -1 and 0.
    framework.points = {{7, {1.5f, -2.0f, 300.25f}, {0, 0, 1}, 9}, {8, {4, 5, 6}, {0, 1, 0}, 2}};
    const std::string path = dir.fileStd("markers.mkf");
    ASSERT_TRUE(scan->exportMarkerFramework(path, framework));

    nl::MarkerFramework loaded;
    ASSERT_TRUE(scan->importMarkerFramework(path, loaded));
    EXPECT_EQ(loaded.kind, 0);
    ASSERT_EQ(loaded.points.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.points[i].id, -1);
        EXPECT_EQ(loaded.points[i].tag, 0);
        EXPECT_FLOAT_EQ(loaded.points[i].position.x, framework.points[i].position.x);
        EXPECT_FLOAT_EQ(loaded.points[i].position.z, framework.points[i].position.z);
        EXPECT_FLOAT_EQ(loaded.points[i].normal.y, framework.points[i].normal.y);
    }
    // Reads the file directly to show that the export did write tag 9. The value is dropped by
    // importMarkerFramework, not lost on the way to disk.
    AS::FrameMarkerDatasets written;
    ASSERT_TRUE(written.Import(path));
    EXPECT_TRUE(written.flag);
    EXPECT_EQ(written.markers[0].tag, 9u);

    // A failed import leaves the output alone.
    nl::MarkerFramework untouched;
    // A value that a successful import would overwrite, so a failed one that touched the output
    // would be noticed.
    untouched.kind = 3;
    EXPECT_FALSE(scan->importMarkerFramework(dir.fileStd("none.mkf"), untouched));
    EXPECT_EQ(untouched.kind, 3);
}

TEST(FacadeFrames, VoxelFlagPairsNameTheKeptPoints)
{
    FakeEngine engine;
    auto cloud = std::make_shared<DIZ::PointCloud>();
    // The two points are 1.0 apart in x and fall into different voxels, so a mark on one does not
    // touch the other.
    cloud->InsertPoint(DIZ::Vector3(0.05, 0.05, 0.05));
    cloud->InsertPoint(DIZ::Vector3(1.05, 0.05, 0.05));
    const DIZ::Matrix4x4 identity;
    // The identity matrix leaves the points where they are, which lets the voxel key below be
    // computed straight from the input coordinates.
    ASSERT_TRUE(engine.scan->addFrameToVoxels(2, 0, cloud, &identity));
    nl::Processor& processor = engine.scan->processor();
    ASSERT_TRUE(processor.m_allVoxels);

    // {index, kept}: the point given as not kept marks its voxel removed.
    engine.scan->setVoxelFlagsByPoints(cloud, {{0, true}, {1, false}});
    std::vector<std::uint64_t> removed;
    processor.m_allVoxels->getInvalidVoxels(removed, 1);
    // The key depends on the scale of the voxel set, so it is taken from the set and not assumed.
    const float scale = processor.m_allVoxels->keyScale();
    ASSERT_EQ(removed, (std::vector<std::uint64_t>{AS::PointVoxels<float>::Key(1.05f, 0.05f, 0.05f, scale)}));

    // Kept again (an undo): nothing is marked any more.
    engine.scan->setVoxelFlagsByPoints(cloud, {{1, true}});
    // The list still holds the key from before; that it ends up empty shows that getInvalidVoxels
    // replaces its output and does not append.
    processor.m_allVoxels->getInvalidVoxels(removed, 1);
    EXPECT_TRUE(removed.empty());
}
