// What the scan manager hands to and takes from its engine: the parameter
// map with its immediate settings and the resolution by accuracy, engine
// notices, the continued scan, the marker list, the pass-through calls and
// the stream observer feeding frames to the engine.

#include "ScanManager.h"

#include "AlgoParameters.h"
#include "IFrameData.h"
#include "NotifyUser.h"
#include "ScanStreamImpl.h"

#include "FakeFrameData.h"
#include "RecordingScan.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Leaves the base's other two constructor arguments null, so a test supplies nothing but the
// engine.
class EngineManager : public ScanManager
{
public:
    explicit EngineManager(std::shared_ptr<nl::IScan> scan) : ScanManager(std::move(scan), nullptr, nullptr) {}
};

// The test keeps the engine under its concrete type to script answers and read the recorded calls,
// while the manager shares ownership of the same object.
struct EngineFixture
{
    std::shared_ptr<nltest::RecordingScan> scan = std::make_shared<nltest::RecordingScan>();
    // Must stay declared after the engine: members are built in declaration order, and the
    // manager's initialiser reads that pointer.
    EngineManager manager{scan};
};

TEST(ScanManagerEngineTest, ResolutionByAccuracyDeviceAndScanMode)
{
    const struct
    {
        // Matched as text, not as a number: "01" is unknown although "1" is a valid accuracy.
        const char* accuracy;
        int device;
        // Can change the infrared size alone: accuracy "0" on device 0x80000 gives 640x400 with
        // option 0 but 320x200 with option 1, the depth size staying 320x200.
        int option;
        // Matters only for some devices. With accuracy "1", device 0x200000 goes from 800x600 in
        // mode 0 to 1600x1200 in modes 3 and 4, while 0x40000 still gives 640x400 in mode 3.
        int scanMode;
        bool known;
        ScanManager::Resolution expected;
    } cases[] = {
        {"1", 0xC0000, 0, 0, true, {1, 800, 600, 800, 600}},
        {"1", 0xF0000, 1, 3, true, {1, 800, 600, 800, 600}},
        {"1", 0x200000, 0, 0, true, {1, 800, 600, 800, 600}},
        {"1", 0x200000, 0, 3, true, {1, 1600, 1200, 1600, 1200}},
        {"1", 0x200000, 0, 4, true, {1, 1600, 1200, 1600, 1200}},
        {"1", 0x40000, 0, 3, true, {1, 640, 400, 640, 400}},
        {"2", 0xD0000, 0, 0, true, {0, 400, 300, 800, 600}},
        {"0", 0xE0000, 1, 0, true, {0, 400, 300, 800, 600}},
        {"0", 0x80000, 1, 0, true, {0, 320, 200, 320, 200}},
        {"2", 0x10000, 1, 0, true, {2, 320, 200, 320, 200}},
        {"0", 0x80000, 0, 0, true, {0, 320, 200, 640, 400}},
        {"2", 0x40000, 1, 0, true, {2, 320, 200, 640, 400}},
        {"3", 0x40000, 0, 0, false, {}},
        {"01", 0x40000, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        // Numbers print in decimal, so device 0x40000 shows up in a failure message as 262144.
        const std::string what = std::string(c.accuracy) + " device " + std::to_string(c.device) + " option " +
                                 std::to_string(c.option) + " mode " + std::to_string(c.scanMode);
        // No expected field is negative, so a field the lookup forgets to write keeps its -1 and
        // fails the comparison below.
        ScanManager::Resolution r{-1, -1, -1, -1, -1};
        // A wrong answer ends the whole test here, so the sizes below are compared only after a
        // lookup that succeeded as expected.
        ASSERT_EQ(ScanManager::accuracyResolution(c.accuracy, c.device, c.option, c.scanMode, r), c.known) << what;
        if (!c.known) {
            continue;
        }
        EXPECT_EQ(r.mode, c.expected.mode) << what;
        EXPECT_EQ(r.depthWidth, c.expected.depthWidth) << what;
        EXPECT_EQ(r.depthHeight, c.expected.depthHeight) << what;
        EXPECT_EQ(r.irWidth, c.expected.irWidth) << what;
        EXPECT_EQ(r.irHeight, c.expected.irHeight) << what;
    }
}

// Each row sets one parameter and checks three things: the return value, the exact engine calls,
// and the value stored in the map.
TEST(ScanManagerEngineTest, ParameterSideEffects)
{
    const struct
    {
        const char* name;
        // Values arrive as text and are read differently per key: a clip plane is off only for
        // "0", so "00" turns it on; a ratio of "25" reaches the engine as 0.25; a depth limit that
        // is no number becomes 0.
        const char* value;
        int device;
        int option;
        // Compared as a complete list, so an unexpected extra call fails the row. Empty means the
        // engine must not be touched, as for an unknown key or an accuracy without a resolution.
        std::vector<std::string> engine; // the engine calls made
        bool result;
    } cases[] = {
        {"scan_mode", "2", 0x40000, 0, {"setScanMode(2)"}, false}, // the engine's answer
        {"marker_regist_mode", "1", 0x40000, 0, {"setMarkerRegistMode(1)"}, true},
        {"scan_texture", "1", 0x40000, 0, {"setTexture(1)"}, true},
        {"clip_plane", "0", 0x40000, 0, {"setClipPlane(false)"}, true},
        {"clip_plane", "00", 0x40000, 0, {"setClipPlane(true)"}, true},
        {"clip_plane_ratio", "25", 0x40000, 0, {"setClipPlaneRatio(0.25)"}, true},
        {"depth_zmax", "550", 0x40000, 0, {"setZmax(550)"}, true},
        {"depth_zmax", "far", 0x40000, 0, {"setZmax(0)"}, true},
        {"scan_pattern", "3", 0x40000, 0, {"setScanPattern(3)"}, true},
        {"scan_accuracy", "2", 0xD0000, 0, {"setStreamResolution(0, 400, 300, 800, 600)"}, true},
        {"scan_accuracy", "3", 0xD0000, 0, {}, true},
        {"no_such_key", "x", 0x40000, 0, {}, true},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.name) + "=" + c.value;
        // A new manager and engine per row keep recorded calls and stored values from leaking into
        // the next one.
        EngineFixture f;
        // The engine refuses the mode, so the false result in the first row can only be its answer
        // passed on; the other rows still expect true.
        f.scan->setBoolResult("setScanMode", false);
        EXPECT_EQ(f.manager.setScanParam(c.name, c.value, c.device, c.option), c.result) << what;
        EXPECT_EQ(f.scan->calls(), c.engine) << what;
        // The value is stored even if the engine refused it, the key is unknown or the accuracy
        // has no resolution.
        EXPECT_EQ(f.manager.scanParam(c.name), QString::fromLatin1(c.value)) << what;
    }

    // An accuracy writes the four sizes into the map as well.
    EngineFixture f;
    f.manager.setScanParam("scan_accuracy", "0", 0x80000, 1);
    const auto params = f.manager.scanParams();
    EXPECT_EQ(params.value("depth_width"), "320");
    EXPECT_EQ(params.value("depth_height"), "200");
    EXPECT_EQ(params.value("ir_width"), "320");
    EXPECT_EQ(params.value("ir_height"), "200");
}

TEST(ScanManagerEngineTest, DefaultsAfterInitialisation)
{
    EngineFixture f;
    // Setting the scan mode returns the engine's answer, so the engine accepts it here and
    // initialisation can report 0.
    f.scan->setBoolResult("setScanMode", true);
    EXPECT_EQ(f.manager.initScanManager(nullptr), 0);
    // The whole map is compared, so a default that is added, dropped or changed must be updated
    // here too.
    const QMap<QString, QString> expected = {
        {"scan_mode", "0"},     {"non_rigid_size", "1"}, {"low_memory", "1"},     {"ir_width", "640"},
        {"ir_height", "400"},   {"depth_width", "640"},  {"depth_height", "400"}, {"rgb_align_depth", "0"},
        {"depth_zmax", "600"},  {"scan_accuracy", "1"},  {"scan_object", "0"},    {"scan_texture", "0"},
        {"rotate_state", "1"},
    };
    EXPECT_EQ(f.manager.scanParams(), expected);
    // Picking calls by method name shows that each of these settings is sent exactly once, without
    // fixing the order between different methods.
    EXPECT_EQ(f.scan->callsOf("setScanMode"), std::vector<std::string>{"setScanMode(0)"});
    EXPECT_EQ(f.scan->callsOf("setZmax"), std::vector<std::string>{"setZmax(600)"});
    EXPECT_EQ(f.scan->callsOf("setTexture"), std::vector<std::string>{"setTexture(0)"});
    EXPECT_EQ(f.scan->callsOf("setStreamResolution"),
              std::vector<std::string>{"setStreamResolution(1, 640, 400, 640, 400)"});
}

TEST(ScanManagerEngineTest, NoticesBecomeMessages)
{
    // Every ordered comparison with NaN is false, so a plain "below the limit" check does not
    // raise the low-ratio message.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        int kind;
        int code;
        int value;
        // Read for kind 3: 0.29 raises status 0x10008, while 0.3 itself raises nothing. The same
        // code sent directly as a kind 1 notice is not shown.
        float ratio;
        // A negative first element means the signal must not be emitted at all.
        int status[2];  // expected sigScanStatusMessage, {-1, -1} for none
        int process[2]; // expected sigScanProcessMessage
    } cases[] = {
        {"status 0x10008 is not shown", 1, 0x10008, 0, 0.0f, {-1, -1}, {-1, -1}},
        {"status", 1, 0x10009, 0, 0.0f, {1, 0x10009}, {-1, -1}},
        {"process", 2, 0, 100, 0.0f, {-1, -1}, {2, 100}},
        {"low ratio", 3, 0, 0, 0.29f, {1, 0x10008}, {-1, -1}},
        {"ratio 0.3", 3, 0, 0, 0.3f, {-1, -1}, {-1, -1}},
        {"ratio not a number", 3, 0, 0, nan, {-1, -1}, {-1, -1}},
        {"depth image without scanner", 0, 0, 0, 0.0f, {-1, -1}, {-1, -1}},
        {"unknown kind", 7, 1, 1, 0.0f, {-1, -1}, {-1, -1}},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        // The spies have to exist before the notice is delivered, since they record only later
        // emissions.
        QSignalSpy status(&f.manager, &ScanManager::sigScanStatusMessage);
        QSignalSpy process(&f.manager, &ScanManager::sigScanProcessMessage);
        QSignalSpy depth(&f.manager, &ScanManager::depthImageChange);
        nl::NotifyUser notice;
        notice.kind = c.kind;
        notice.code = c.code;
        notice.value = c.value;
        notice.extra = c.ratio;
        // Every notice carries bytes, so the kind 0 row expects no depth image even though data is
        // present.
        notice.data = {1, 2, 3};
        int continued = 0;
        f.manager.notifyCallback()(notice, [&] { ++continued; });
        // The continuation must run exactly once for every kind, shown or not, and before the
        // callback returns, because no event loop runs in between.
        EXPECT_EQ(continued, 1) << c.what;
        // The count is asserted first because reading entry 0 of an empty spy would be out of
        // range.
        ASSERT_EQ(status.count(), c.status[0] < 0 ? 0 : 1) << c.what;
        if (c.status[0] >= 0) {
            EXPECT_EQ(status.at(0).at(0).toInt(), c.status[0]) << c.what;
            EXPECT_EQ(status.at(0).at(1).toInt(), c.status[1]) << c.what;
        }
        ASSERT_EQ(process.count(), c.process[0] < 0 ? 0 : 1) << c.what;
        if (c.process[0] >= 0) {
            EXPECT_EQ(process.at(0).at(1).toInt(), c.process[1]) << c.what;
        }
        EXPECT_EQ(depth.count(), 0) << c.what;
    }
}

// The engine may hand a notice without continuation.
TEST(ScanManagerEngineTest, NoticeWithoutContinuationIsTaken)
{
    EngineFixture f;
    QSignalSpy status(&f.manager, &ScanManager::sigScanStatusMessage);
    nl::NotifyUser notice;
    notice.kind = 1;
    notice.code = 0x10009;
    // Calling an empty std::function throws std::bad_function_call, so the callback has to test it
    // first and still process the notice.
    EXPECT_NO_THROW(f.manager.notifyCallback()(notice, std::function<void()>()));
    EXPECT_EQ(status.count(), 1);
}

TEST(ScanManagerEngineTest, ContinuedScanAndMarkerList)
{
    EngineFixture f;
    QSignalSpy goOn(&f.manager, &ScanManager::sigGoOnScan);
    // Without a project the flag stays false, no signal goes out and the current sub-project
    // remains null.
    f.manager.setGoOnScan(nullptr);
    EXPECT_FALSE(f.manager.m_goOnScan.load());
    EXPECT_EQ(goOn.count(), 0);
    EXPECT_EQ(ScanManager::currentScanSubProject(), nullptr);

    const std::vector<DIZ::Vector3> three = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const std::vector<DIZ::Vector3> normals = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    f.manager.setMarkerList(2, three, normals);
    // Three points with two normals do not pair up, so the whole call is ignored: the kind stays 2
    // and the earlier three points survive.
    f.manager.setMarkerList(1, three, {normals[0], normals[1]});
    ScanMarkerList markers = f.manager.markerList();
    EXPECT_EQ(markers.kind, 2);
    ASSERT_EQ(markers.points.size(), 3u);
    EXPECT_EQ(markers.points[2].position.x, 3.0);
    EXPECT_EQ(markers.points[2].normal.y, 1.0);
    f.manager.clearMarkerList();
    // The local list is a copy, so it is fetched again to see the clearing, which empties the
    // points but keeps the kind.
    markers = f.manager.markerList();
    EXPECT_EQ(markers.kind, 2);
    EXPECT_TRUE(markers.points.empty());
}

TEST(ScanManagerEngineTest, PassThroughCalls)
{
    EngineFixture f;
    // The failure comes first, while the flag is still false, to show that a non-zero result is
    // returned unchanged and does not mark the cache as removed.
    f.scan->setIntResult("removeCache", 0x3030008);
    EXPECT_EQ(f.manager.removeCache(), 0x3030008);
    EXPECT_FALSE(f.manager.m_cacheRemoved.load());
    f.scan->setIntResult("removeCache", 0);
    EXPECT_EQ(f.manager.removeCache(), 0);
    EXPECT_TRUE(f.manager.m_cacheRemoved.load());

    // Drops the two cache calls so that the exact list below holds only what follows.
    f.scan->clearCalls();
    // The entry with two coordinates is skipped and the one with four is accepted, which leaves
    // two of the three for the engine.
    f.manager.setScanBoxFromView({{1.f, 2.f, 3.f, 9.f}, {4.f, 5.f}, {6.f, 7.f, 8.f}});
    f.manager.setDepthLimits(150.0, 420.0);
    AlgoParameters algo;
    algo.diameter = 3.0;
    f.manager.setAlgoParameters(algo);
    f.manager.setQualityScale(40);
    f.manager.applyCameraParams();
    EXPECT_EQ(f.scan->calls(), (std::vector<std::string>{"setScanBox([2])", "setDepthRange(150, 420)",
                                                         "setMarkerDetectionParams({})",
                                                         "setPreviewLaserWeightMax(40)", "setCameraParams()"}));
}

// The receive thread's frames reach the engine's inputs as they came.
class FrameCatcher : public nltest::RecordingScan
{
public:
    void inputFrame(std::shared_ptr<nl::IFrameData> depth, std::shared_ptr<nl::IFrameData> colour) override
    {
        // The base still records the call as text, which shows only "ptr" or "null"; the override
        // adds the pointers themselves.
        RecordingScan::inputFrame(depth, colour);
        frames = {depth, colour};
    }
    void inputPointFrame(std::shared_ptr<nl::IFrameData> frame) override
    {
        RecordingScan::inputPointFrame(frame);
        frames = {frame};
    }
    void inputFrames(std::vector<std::shared_ptr<nl::IFrameData>> depth,
                     std::shared_ptr<nl::IFrameData> colour) override
    {
        RecordingScan::inputFrames(depth, colour);
        frames = depth;
        // Colour goes last and is stored even when null, so two depth frames always give three
        // entries.
        frames.push_back(colour);
    }

    // Replaced by each input call, and lets a test check that the very same frame objects arrived.
    std::vector<std::shared_ptr<nl::IFrameData>> frames;
};

TEST(ScanManagerEngineTest, StreamObserverHandsFramesOn)
{
    using nltest::FakeFrameData;
    auto frame = [](int format, bool data = true) {
        auto f = std::make_shared<FakeFrameData>(format, 4, 2, std::size_t(8));
        f->nullData = !data;
        return f;
    };
    const struct
    {
        const char* what;
        // Its format picks the engine input: the three point formats go to the point input, where
        // a colour frame is left out, while depth and infrared use the ordinary one. If it is
        // missing or has no data, nothing is forwarded, even with a colour frame present.
        std::shared_ptr<FakeFrameData> depth;
        std::shared_ptr<FakeFrameData> colour;
        const char* call; // null: dropped
    } cases[] = {
        {"depth with colour", frame(nl::FrameFormat::Depth), frame(nl::FrameFormat::Colour),
         "inputFrame(ptr, ptr)"},
        {"depth without colour", frame(nl::FrameFormat::Depth), nullptr, "inputFrame(ptr, null)"},
        {"cross-line points", frame(nl::FrameFormat::PointsCrossLine), nullptr, "inputPointFrame(ptr)"},
        {"single-line points", frame(nl::FrameFormat::PointsSingleLine), frame(6), "inputPointFrame(ptr)"},
        {"parallel lines", frame(nl::FrameFormat::PointsParallelLines), nullptr, "inputPointFrame(ptr)"},
        {"infrared", frame(nl::FrameFormat::Infrared), nullptr, "inputFrame(ptr, null)"},
        {"no data", frame(nl::FrameFormat::Depth, false), nullptr, nullptr},
        {"no frame", nullptr, frame(6), nullptr},
    };
    for (const auto& c : cases) {
        auto engine = std::make_shared<FrameCatcher>();
        ScanStreamImpl observer(engine);
        observer.onFrame(std::shared_ptr<nl::IFrameData>(c.depth), std::shared_ptr<nl::IFrameData>(c.colour));
        if (!c.call) {
            EXPECT_TRUE(engine->calls().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(engine->calls(), std::vector<std::string>{c.call}) << c.what;
        ASSERT_FALSE(engine->frames.empty()) << c.what;
        EXPECT_EQ(engine->frames[0].get(), c.depth.get()) << c.what;
        // Only the ordinary input stores a second entry; a point frame arrives alone.
        if (engine->frames.size() > 1) {
            EXPECT_EQ(engine->frames[1].get(), c.colour.get()) << c.what;
        }
    }

    auto engine = std::make_shared<FrameCatcher>();
    ScanStreamImpl observer(engine);
    // An empty depth list is dropped as a whole, colour frame included.
    observer.onFrame(std::vector<std::shared_ptr<nl::IFrameData>>{}, frame(6));
    EXPECT_TRUE(engine->calls().empty());
    const auto a = frame(nl::FrameFormat::Depth);
    const auto b = frame(nl::FrameFormat::Depth);
    observer.onFrame(std::vector<std::shared_ptr<nl::IFrameData>>{a, b}, nullptr);
    EXPECT_EQ(engine->calls(), std::vector<std::string>{"inputFrames([2], null)"});
    ASSERT_EQ(engine->frames.size(), 3u);
    EXPECT_EQ(engine->frames[0].get(), a.get());
    EXPECT_EQ(engine->frames[1].get(), b.get());

    // After detaching nothing reaches the engine.
    observer.detach();
    // The earlier list call is still recorded and would otherwise hide whether detaching worked.
    engine->clearCalls();
    // This frame was accepted just before, so its absence now is due to the detaching.
    observer.onFrame(std::shared_ptr<nl::IFrameData>(a), nullptr);
    EXPECT_TRUE(engine->calls().empty());
}

} // namespace
