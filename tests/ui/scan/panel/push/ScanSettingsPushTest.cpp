// The settings push against simulated scanners: the camera writes and device
// commands each scanner receives, the distance limits, serialisation of
// pushes, the owner's wait and the report of refused settings.

#include "ScanPushRules.h"
#include "ScanPanelTimings.h"
#include "ScanFrameHandler.h"
#include "ScanSettingsPush.h"

#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"
#include "KxError.h"
#include "KxSim.h"
#include "RecordingScan.h"
#include "ScanManager.h"
#include "SimDeviceText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each device test connects a CameraManager to a simulated scanner, pushes one set of settings to
// it and compares what the scanner then received with an expected list of text lines. The order
// matters: connect() builds the camera, the scan manager and the push, mark() notes how many
// writes the scanner has had, and writesSince() turns the later ones into text after run() or
// start(). Timings, simulator and frame sizes are static state that outlives a test's objects, so
// the fixture resets the first two around each test. Two further tests check the distance and
// firmware rules with no device at all.
constexpr const char* kKey = "326c90f57efde026";
// The edition's own scanner (0L1), the companion family (0M1) and a
// scanner of the KEV 3 series (0A8).
constexpr const char* kOwnSerial = "TST20240100060L11";
constexpr const char* kCompanionSerial = "TST20240100070M11";
constexpr const char* kKev3Serial = "TST20240100010A81";

// Lets the fixture hand in its own engine and camera; the third constructor argument of
// ScanManager stays null. The camera is a raw pointer here, so the fixture has to keep the
// CameraManager alive longer than this object.
class PushScanManager : public ScanManager
{
public:
    PushScanManager(std::shared_ptr<nl::IScan> scan, CameraManager* camera) : ScanManager(std::move(scan), camera, nullptr)
    {
    }
};

// Where each camera write of the push lands on the device: a camera
// property, or an extension record of which the first words (-1: one byte)
// are compared.
struct Route
{
    // Stream and property are the push's own numbering and form the start of the text line. An
    // extension write is recorded with a negative stream, so its stream in the text can come only
    // from this table.
    int stream;
    int property;
    // Compared with the recorded number of a write on stream 0. For example {0, 12, 2, 0, 0} turns
    // a write of 16000 to camera property 2 into "0,12: 16000".
    int cameraProperty;  // -1: an extension
    // Looked at only when cameraProperty is negative; the camera routes leave it 0.
    int extension;
    // Camera routes leave this 0, because their single value comes from the record's value field
    // and not from its bytes.
    int words;
};
// The first matching row wins, so no two rows may share a camera property or an extension number.
// A new kind of write needs a row here before a test can expect it by its push numbers.
const Route kRoutes[] = {
    {0, 0, 1, 0, 0},  {0, 1, 0, 0, 0},      {0, 12, 2, 0, 0},     {0, 4, -1, 10, -1},  {0, 6, -1, 1799, 2},
    {0, 7, -1, 1797, 1}, {0, 8, -1, 2564, -1}, {0, 30, -1, 2827, -1}, {2, 9, -1, 2565, 1}, {2, 15, -1, 2817, 6},
    {2, 16, -1, 2831, 1},
};

// Builds the text that both the expected lists and describe() use, so the two compare as plain
// strings: line(0, 6, {150, 450}) gives "0,6: 150 450".
std::string line(int stream, int property, const std::vector<int>& values)
{
    std::string text = std::to_string(stream) + "," + std::to_string(property) + ":";
    for (int v : values) {
        text += " " + std::to_string(v);
    }
    return text;
}

// Reads four bytes in the host's byte order. An offset that would run past the end gives 0, so a
// record that is too short shows zeros in the text instead of reading outside the vector.
std::int32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // Copied with memcpy because the bytes at this offset need not be aligned for a 32-bit
    // integer.
    std::int32_t v = 0;
    if (offset + 4 <= bytes.size()) {
        std::memcpy(&v, bytes.data() + offset, 4);
    }
    return v;
}

// The device's record of one write, in the push's terms.
std::string describe(const kx::sim::ReceivedWrite& w)
{
    // Device commands are tested first, since the route table has no row for them. The bytes are
    // read as a C string, so the text ends at the first zero byte.
    if (w.stream < 0 && w.number == 65535) {
        return "cmd " + std::string(reinterpret_cast<const char*>(w.bytes.data()));
    }
    for (const Route& r : kRoutes) {
        // Only writes on stream 0 can match a camera route. The rows of extensions hold -1 here,
        // which keeps them out of this branch.
        if (w.stream >= 0 && r.cameraProperty == w.number && w.stream == 0) {
            return line(r.stream, r.property, {static_cast<int>(w.value)});
        }
        if (w.stream < 0 && r.cameraProperty < 0 && r.extension == w.number) {
            std::vector<int> values;
            // A one-byte record gives its first byte as the value, or 0 when the record is empty;
            // the word loop below does not run for it, as words is -1.
            if (r.words < 0) {
                values.push_back(w.bytes.empty() ? 0 : w.bytes[0]);
            }
            // Word i starts at byte i * 4, so the route with two words reads the low distance at
            // offset 0 and the high one at offset 4. Bytes after the compared words are ignored.
            for (int i = 0; i < r.words; ++i) {
                values.push_back(wordAt(w.bytes, static_cast<std::size_t>(i) * 4));
            }
            return line(r.stream, r.property, values);
        }
    }
    // A write without a route still gets a line, such as "other 0/9", so an unexpected write makes
    // the comparison of whole lists fail instead of vanishing.
    return "other " + std::to_string(w.stream) + "/" + std::to_string(w.number);
}

// The values all differ from each other, so a write that takes the wrong field shows in the
// comparison. The expected lists repeat these numbers (150 and 450, 3000, 4, 30, 60) and must
// change with them.
ScanParamThreshold makeEntry()
{
    ScanParamThreshold e;
    e.zmin = 150;
    e.zmax = 450;
    e.zminRange = 100;
    e.zmaxRange = 600;
    e.exposure = 3000;
    e.gain = 4;
    e.gainSteps = 12;
    e.threshold = 7;
    e.multiFrameFusion = 1;
    e.laserLuminance = 60;
    e.fillLightLuminance = 30;
    e.fillLightLuminanceMax = 80;
    e.fillLightLuminanceMin = 5;
    e.previewExtractWeight = 0.5f;
    return e;
}

class ScanSettingsPushTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before anything is changed, because TearDown() puts exactly these values back.
        // Calling SetUp() twice without TearDown() between would save the short test timings as if
        // they were the real ones.
        m_savedCamera = CameraManagerTimings::current();
        m_savedDevice = nl::DeviceTimings::current();
        m_savedPush = ScanPanelTimings::current();
        CameraManagerTimings camera;
        camera.connectRetryMs = 30;
        camera.connectRetryLimit = 2;
        camera.deviceFileMs = 1;
        CameraManagerTimings::set(camera);
        nl::DeviceTimings device;
        device.notificationRelayMs = 5;
        device.queryDeadlineMs = 100;
        device.queryRetryMs = 5;
        device.pauseAfterStartMs = 5;
        device.colourStartDelayMs = 5;
        device.depthPropertyStepMs = 1;
        nl::DeviceTimings::set(device);
        // With no pauses a push ends almost at once. Tests that need one still running raise
        // writePauseMs or settleMs themselves after SetUp().
        ScanPanelTimings push;
        push.writePauseMs = 0;
        push.fillLightPauseMs = 0;
        push.frameworkFlashPauseMs = 0;
        push.settleMs = 0;
        push.cameraParamCopyPauseMs = 0;
        ScanPanelTimings::set(push);
        kx::sim::reset(m_emptyDir.pathStd());
    }

    // Runs the push down first, then the scan manager, then the camera, since the first two hold a
    // raw pointer to the camera. Only after that are the simulator and the timings reset, so no
    // live object sees them change. It also works before any connect(), when the pointers are
    // still null, which the table tests rely on.
    void TearDown() override
    {
        m_push.reset();
        m_scanManager.reset();
        m_camera.reset();
        kx::sim::reset(m_emptyDir.pathStd());
        CameraManagerTimings::set(m_savedCamera);
        nl::DeviceTimings::set(m_savedDevice);
        ScanPanelTimings::set(m_savedPush);
    }

    // Adds the scanner to the simulator, waits until the camera manager has connected it and the
    // line is quiet, then builds the objects under test. It has to come before input(), mark() and
    // any spy on m_push, because m_push does not exist until its last line.
    void connect(const std::string& serial, const std::string& firmware)
    {
        nltest::SimDeviceText text;
        text.serial = serial;
        text.key = kKey;
        text.firmware = firmware;
        ASSERT_EQ(kx::sim::addDevice(text.text(), m_dir.pathStd(), true), kx::ErrorCode::Ok);
        m_camera = std::make_unique<CameraManager>();
        // The connection is over (its own writes done) when it is announced.
        QSignalSpy connected(m_camera.get(), &CameraManager::sigScannerConnect);
        // The spy already exists at this point, so an announcement that comes during this call is
        // counted too.
        m_camera->setCameraParamDir(m_paramDir.pathStd(), 0);
        ASSERT_TRUE(nltest::waitUntil([&] { return connected.count() == 1; }));
        ASSERT_EQ(m_camera->getConnectedSerial(0), serial);
        // Set before the first mark(), which looks up the received writes by this serial.
        m_serial = serial;
        // The connection job may still program the device after announcing
        // it: wait until the device hears nothing more.
        std::size_t seen = mark();
        // Quiet means two counts at least 40 ms apart are equal. With counts of 5, 8 and 8, the
        // first round sees a change and the second ends the wait. Without this, late connection
        // writes would be counted as part of the push.
        ASSERT_TRUE(nltest::waitUntil(
            [&] {
                QThread::msleep(40);
                const std::size_t now = mark();
                const bool quiet = now == seen;
                seen = now;
                return quiet;
            },
            3000));
        // The engine is shared with the scan manager, so a test can still change its answers after
        // the connection. Accepting the scan mode is the default here; the refusal test turns it
        // to false.
        m_engine = std::make_shared<nltest::RecordingScan>();
        m_engine->setBoolResult("setScanMode", true);
        m_scanManager = std::make_shared<PushScanManager>(m_engine, m_camera.get());
        m_push = std::make_unique<ScanSettingsPush>(m_camera.get(), m_scanManager);
    }

    // Settings as the panel reads them, with the device part filled in and
    // a fixed parameter entry.
    ScanPushInput input(int pattern, int accuracy, int alignment, int object, int deviceType, int subType = 0)
    {
        ScanPushInput in;
        in.settingsRead = true;
        in.pattern = pattern;
        in.accuracy = accuracy;
        in.alignment = alignment;
        in.object = object;
        in.accuracyChanged = in.alignmentChanged = in.objectChanged = true;
        in.deviceType = deviceType;
        in.deviceSubType = subType;
        // Needs a connected device, and the device type must already be set in the input. The
        // entry is filled in afterwards, so the fixed values stand whatever this call has read.
        m_push->readDevice(in);
        in.hasEntry = true;
        in.entry = makeEntry();
        return in;
    }

    // Takes the writes from index mark to the end, oldest first, so the order in the result is the
    // order of arrival. A mark equal to the current count gives an empty list.
    std::vector<std::string> writesSince(std::size_t mark) const
    {
        const auto all = kx::sim::receivedWrites(m_serial);
        std::vector<std::string> out;
        for (std::size_t i = mark; i < all.size(); ++i) {
            out.push_back(describe(all[i]));
        }
        return out;
    }
    // The count of writes so far, which is also the index of the next one.
    std::size_t mark() const { return kx::sim::receivedWrites(m_serial).size(); }

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    nltest::TempDir m_paramDir;
    std::string m_serial;
    std::unique_ptr<CameraManager> m_camera;
    std::shared_ptr<nltest::RecordingScan> m_engine;
    std::shared_ptr<ScanManager> m_scanManager;
    std::unique_ptr<ScanSettingsPush> m_push;

private:
    // The values in force before SetUp(), kept apart from the public members so that tests do not
    // change what gets restored.
    CameraManagerTimings m_savedCamera;
    nl::DeviceTimings m_savedDevice;
    ScanPanelTimings m_savedPush;
};

} // namespace

TEST(ScanPushRulesTest, StoredDistancesOutsideTheRangeFallBackToTheDefaults)
{
    const ScanParamThreshold entry = makeEntry();  // defaults 150-450, range 100-600
    struct Case
    {
        bool stored;
        int low, high;
        int expectLow, expectHigh;
        bool fellBack;
    };
    // Both ends of the range count as inside: 100-600 is kept. One bad end replaces both: 99-500
    // becomes 150-450 although 500 alone would do. With nothing stored the defaults are used too,
    // but fellBack stays false, as no stored value was turned down.
    const Case cases[] = {
        {false, 0, 0, 150, 450, false},   {true, 200, 500, 200, 500, false}, {true, 100, 600, 100, 600, false},
        {true, 99, 500, 150, 450, true},  {true, 200, 601, 150, 450, true},  {true, 50, 900, 150, 450, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + "-" + std::to_string(c.high));
        const scanpush::DistanceLimits limits = scanpush::chooseDistanceLimits(entry, c.stored, c.low, c.high);
        EXPECT_EQ(limits.low, c.expectLow);
        EXPECT_EQ(limits.high, c.expectHigh);
        EXPECT_EQ(limits.fellBack, c.fellBack);
    }
}

TEST(ScanPushRulesTest, FirmwareGatesAcceptEqualNewerAndIncomparableVersions)
{
    struct Case
    {
        const char* firmware;
        bool atLeast;
    };
    // Parts are compared from the left, so 2.6.20 passes with an earlier date than the gate's, and
    // 2.6.18 fails with a later one. With equal numbers the date decides: 20240904 passes,
    // 20240903 does not. The leading v makes no difference, and text with fewer parts is let
    // through.
    const Case cases[] = {
        {"v2.6.19.20240904", true}, {"2.6.19.20240904", true}, {"v2.6.20.20240101", true}, {"v3.0.0.20200101", true},
        {"v2.6.18.20250101", false}, {"v2.6.19.20240903", false}, {"v1.9.99.20991231", false},
        {"", true},  {"v2.6.19", true},  // cannot be compared
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanpush::firmwareAtLeast(c.firmware, scanpush::kCompanionFlashFirmware), c.atLeast) << c.firmware;
    }
}

// ---- the writes each scanner receives ----

struct DeviceCase
{
    // Shown by SCOPED_TRACE when a case fails, as all cases run in one test.
    const char* name;
    const char* serial;
    const char* firmware;
    int deviceType;
    int pattern, accuracy, alignment, object;
    // The whole list in order of arrival: a missing, extra or swapped write fails the case.
    std::vector<std::string> expected;
};

TEST_F(ScanSettingsPushTest, ScannerReceivesItsWritesInTheFixedOrder)
{
    const int F = 30;  // fill-light luminance of the entry
    const int L = 60;  // laser luminance
    // The three companion cases differ only in firmware, so their lists show what each gate adds.
    // Below the flash gate there is no 0,30 and no 2,15 write; between the gates both appear, with
    // 5000 in the 2,15 record; above the near/far gate that value is 2000 and a second 2,15 record
    // follows.
    const std::vector<DeviceCase> cases = {
        {"own scanner, cross-line, marker alignment", kOwnSerial, "v3.2.10.20250401", 0x200000, 1, 0, 1, 0,
         {line(2, 15, {0, 4, F, 0, 0, 0}), line(2, 15, {0, 6, F, 0, 0, 1000}), line(2, 15, {0, 5, F, 2500, 0, 1000}),
          line(2, 15, {0, 2, F, 2500, 0, 1000}), line(0, 12, {16000}), line(0, 0, {3000}), line(0, 1, {4}),
          line(2, 15, {2, 4, L, 0, 0, 0}), line(2, 15, {2, 5, L, 2000, 0, 0}), line(0, 6, {150, 450}),
          line(2, 15, {2, 2, 0, 0, 0, 0}), line(2, 16, {3})}},
        {"own scanner, full field, feature alignment, ordinary object", kOwnSerial, "v3.2.10.20250401", 0x200000, 0,
         0, 0, 0,
         {line(2, 15, {0, 4, F, 0, 0, 0}), line(2, 15, {0, 6, F, 0, 0, 0}), line(0, 12, {7000}), line(0, 0, {3000}),
          line(0, 1, {4}), line(0, 7, {5}), "cmd echo s 0x4010 0x1006 0 > /dev/rk_preisp_1",
          "cmd echo s 0x4010 0x1006 0 > /dev/rk_preisp_2", line(2, 9, {3}), line(0, 30, {1}),
          line(2, 15, {0, 3, 0, 0, 0, 0}), line(0, 6, {150, 450}), line(2, 15, {2, 2, 0, 0, 0, 0})}},
        {"own scanner below the flash firmware, marker, other object", kOwnSerial, "v2.1.80.20250101", 0x200000, 0,
         1, 1, 2,
         {line(2, 15, {0, 4, F, 0, 0, 0}), line(0, 12, {7000}), line(0, 0, {3000}), line(0, 1, {4}), line(0, 7, {10}),
          "cmd echo s 0x4010 0x1006 4 > /dev/rk_preisp_1", "cmd echo s 0x4010 0x1006 4 > /dev/rk_preisp_2",
          line(2, 9, {1}), line(0, 6, {150, 450}), line(2, 15, {2, 2, 0, 0, 0, 0})}},
        {"companion below the flash firmware", kCompanionSerial, "v2.6.18.20240801", 0xE0000, 0, 0, 2, 0,
         {line(0, 4, {1}), line(0, 0, {3000}), line(2, 9, {1}), line(0, 6, {150, 450}), line(0, 7, {7}),
          line(0, 8, {1})}},
        {"companion between the two gates", kCompanionSerial, "v2.6.20.20240910", 0xE0000, 0, 0, 2, 0,
         {line(0, 4, {1}), line(0, 0, {3000}), line(2, 9, {1}), line(0, 30, {0}), line(2, 15, {0, 5, 0, 5000, 0, 0}),
          line(0, 6, {150, 450}), line(0, 7, {7}), line(0, 8, {1})}},
        {"companion above the near/far gate", kCompanionSerial, "v2.6.33.20241101", 0xE0000, 0, 0, 2, 0,
         {line(0, 4, {1}), line(0, 0, {3000}), line(2, 9, {1}), line(0, 30, {0}), line(2, 15, {0, 5, 0, 2000, 0, 0}),
          line(2, 15, {0, 4, 45, 0, 0, 0}), line(0, 6, {150, 450}), line(0, 7, {7}), line(0, 8, {1})}},
        {"KEV 3 high speed, feature alignment", kKev3Serial, "v3.2.10.20240105", 0x90000, 0, 2, 0, 1,
         {line(0, 4, {1}), line(0, 0, {3000}), line(2, 9, {6}), line(0, 6, {150, 450}), line(0, 7, {7}),
          line(0, 8, {1})}},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh simulator and fresh objects, so the fixture is taken down and
        // set up by hand. The order keeps the saved timings right, and the framework's own
        // TearDown() then ends the last case.
        TearDown();
        SetUp();
        connect(c.serial, c.firmware);
        // Taken after connect(), so the writes of the connection itself stay out of the
        // comparison.
        const std::size_t start = mark();
        const ScanPushResult result = m_push->run(input(c.pattern, c.accuracy, c.alignment, c.object, c.deviceType));
        EXPECT_TRUE(result.applied);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(writesSince(start), c.expected);
        // The engine parameters go to the scan manager and not to the scanner, so they are checked
        // apart from the writes. scan_mode carries the alignment, and depth_zmax is the end of the
        // range, 600, not the default limit of 450.
        const auto params = m_scanManager->scanParams();
        EXPECT_EQ(params.value("scan_pattern"), QString::number(c.pattern));
        EXPECT_EQ(params.value("scan_mode"), QString::number(c.alignment));
        EXPECT_EQ(params.value("scan_object"), QString::number(c.object));
        EXPECT_EQ(params.value("depth_zmax"), "600");
    }
}

// The camera views compare every frame with the frame sizes: a push sets
// them for the accuracy, the scanner and its pattern, or the views stay blank.
TEST_F(ScanSettingsPushTest, PushSetsTheCameraViewsFrameSizes)
{
    const struct
    {
        const char* name;
        const char* serial;
        int deviceType, pattern, accuracy, alignment;
        int depthWidth, depthHeight, imageWidth, imageHeight;
    } cases[] = {
        {"own scanner, cross-line", kOwnSerial, 0x200000, 1, 1, 1, 1600, 1200, 1600, 1200},
        {"own scanner, full field", kOwnSerial, 0x200000, 0, 1, 0, 800, 600, 800, 600},
        {"own scanner, cross-line again", kOwnSerial, 0x200000, 1, 1, 1, 1600, 1200, 1600, 1200},
        {"companion, accuracy 0", kCompanionSerial, 0xE0000, 0, 0, 2, 400, 300, 800, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        connect(c.serial, "v3.2.10.20250401");
        // The pattern is set in the frame handler before the push, as the sizes depend on it as
        // well as on the settings in the input.
        ScanFrameHandler::setScanMode(c.pattern);
        EXPECT_TRUE(m_push->run(input(c.pattern, c.accuracy, c.alignment, 0, c.deviceType)).applied);
        const ScanFrameHandler::FrameSizes sizes = ScanFrameHandler::frameSizes();
        EXPECT_EQ(sizes.depthWidth, c.depthWidth);
        EXPECT_EQ(sizes.depthHeight, c.depthHeight);
        EXPECT_EQ(sizes.imageWidth, c.imageWidth);
        EXPECT_EQ(sizes.imageHeight, c.imageHeight);
    }
    // The mode is static and outlives the fixture; the last case would otherwise leave it at 0 for
    // the tests that follow.
    ScanFrameHandler::setScanMode(1);
}

TEST_F(ScanSettingsPushTest, StoredDistancesOutsideTheRangeAreNotSentToTheScanner)
{
    connect(kKev3Serial, "v3.2.10.20240105");
    // Created after connect(), which builds the push it listens to.
    QSignalSpy limits(m_push.get(), &ScanSettingsPush::sigDistanceLimits);
    ScanPushInput in = input(0, 0, 1, 0, 0x90000);
    in.hasStoredDistances = true;
    in.storedLow = 120;
    // The low value 120 is inside the range, yet the pair is dropped as a whole: the scanner gets
    // 150 and 450.
    in.storedHigh = 700;  // above the range's 600
    const std::size_t start = mark();
    m_push->run(in);
    const auto writes = writesSince(start);
    EXPECT_NE(std::find(writes.begin(), writes.end(), line(0, 6, {150, 450})), writes.end());
    ASSERT_EQ(limits.count(), 1);
    // The range comes first, then the limits chosen from it, so a listener gets the replaced
    // values and not the stored 120 and 700.
    EXPECT_EQ(limits.at(0), (QList<QVariant>{100, 600, 150, 450, 99}));

    in.storedHigh = 500;  // inside: the stored limits hold
    // A new mark keeps the first push's distance write out of this search.
    const std::size_t next = mark();
    m_push->run(in);
    const auto again = writesSince(next);
    EXPECT_NE(std::find(again.begin(), again.end(), line(0, 6, {120, 500})), again.end());
}

TEST_F(ScanSettingsPushTest, NothingIsWrittenWithoutSettingsOrEntry)
{
    connect(kKev3Serial, "v3.2.10.20240105");
    ScanPushInput noSettings = input(0, 0, 1, 0, 0x90000);
    noSettings.settingsRead = false;
    ScanPushInput noEntry = input(0, 0, 1, 0, 0x90000);
    noEntry.hasEntry = false;
    for (const ScanPushInput& in : {noSettings, noEntry}) {
        const std::size_t start = mark();
        const ScanPushResult result = m_push->run(in);
        // A push that is skipped is not a refused one: applied is false while ok() stays true, and
        // the scanner hears nothing.
        EXPECT_FALSE(result.applied);
        EXPECT_TRUE(result.ok());
        EXPECT_TRUE(writesSince(start).empty());
    }
}

TEST_F(ScanSettingsPushTest, TwoQuickPushesRunOneAfterTheOther)
{
    ScanPanelTimings timings = ScanPanelTimings::current();
    // The pauses keep the first push busy while the second is started. If the two overlapped, the
    // order would read start, start, end, end.
    timings.writePauseMs = 15;
    timings.settleMs = 100;
    ScanPanelTimings::set(timings);
    connect(kOwnSerial, "v3.2.10.20250401");

    std::vector<std::string> order;
    QObject::connect(m_push.get(), &ScanSettingsPush::sigChangeAccStart, [&] { order.push_back("start"); });
    QObject::connect(m_push.get(), &ScanSettingsPush::sigPushFinished,
                     [&](ScanPushResult r) { order.push_back("end " + std::to_string(r.nearLimit)); });
    ScanPushInput first = input(1, 0, 1, 0, 0x200000);
    ScanPushInput second = first;
    second.hasStoredDistances = true;
    second.storedLow = 200;
    second.storedHigh = 500;
    m_push->start(first);
    m_push->start(second);
    ASSERT_TRUE(nltest::waitUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"start", "end 150", "start", "end 200"}));
}

TEST_F(ScanSettingsPushTest, DestroyingThePushWaitsForTheRunningOne)
{
    ScanPanelTimings timings = ScanPanelTimings::current();
    timings.settleMs = 300;
    ScanPanelTimings::set(timings);
    connect(kOwnSerial, "v3.2.10.20250401");
    const std::size_t start = mark();
    m_push->start(input(1, 0, 1, 0, 0x200000));
    // Waits until the push has really begun; destroying the object before that would not test the
    // wait. The settle time of 300 ms then keeps it running when the reset comes.
    ASSERT_TRUE(nltest::waitUntil([&] { return m_scanManager->isParamsDirty(); }));
    m_push.reset();
    // The push ran to its end before the destructor returned.
    EXPECT_FALSE(m_scanManager->isParamsDirty());
    const auto writes = writesSince(start);
    // Stops the test here when nothing was written, since back() on an empty vector is undefined.
    ASSERT_FALSE(writes.empty());
    // This is the last write in the own scanner's cross-line list above, so finding it at the end
    // shows that the push was not cut short.
    EXPECT_EQ(writes.back(), line(2, 16, {3}));
    EXPECT_EQ(m_scanManager->scanParam("depth_zmax"), "600");
}

TEST_F(ScanSettingsPushTest, RefusedSettingsAreReportedNotAnsweredByARestart)
{
    connect(kOwnSerial, "v3.2.10.20250401");
    // Has to follow connect(), which creates the engine and sets this answer to true.
    m_engine->setBoolResult("setScanMode", false);
    QSignalSpy refused(m_push.get(), &ScanSettingsPush::sigPushRefused);
    QSignalSpy finished(m_push.get(), &ScanSettingsPush::sigPushFinished);
    m_push->start(input(1, 0, 1, 0, 0x200000));
    ASSERT_TRUE(nltest::waitUntil([&] { return refused.count() == 1; }));
    // The result travels as the signal's first argument. A refused mode leaves applied true,
    // because the settings were still sent.
    const ScanPushResult result = refused.at(0).at(0).value<ScanPushResult>();
    EXPECT_FALSE(result.modeAccepted);
    EXPECT_TRUE(result.applied);
    // The own scanner takes no accuracy mode: the write is refused and
    // reported, the push goes on.
    EXPECT_EQ(result.refusedWrites, (std::vector<std::string>{"0,4"}));
    EXPECT_EQ(finished.count(), 1);
    // The scanner stays connected.
    EXPECT_EQ(m_camera->getConnectedSerial(0), kOwnSerial);
}

TEST_F(ScanSettingsPushTest, CameraParameterTextIsCopiedOnlyWhenAsked)
{
    connect(kKev3Serial, "v3.2.10.20240105");
    ScanPushInput in = input(0, 0, 1, 0, 0x90000);
    // No copy path has been set yet, so this push must leave the target file absent; the second
    // push gets the path and has to create it.
    m_push->run(in);
    const QString target = m_dir.file("camparam.yaml");
    EXPECT_FALSE(QFile::exists(target));

    in.cameraParamCopyPath = target;
    m_push->run(in);
    std::vector<char> buffer(200000, 0);
    // Goes in as the size of the buffer and is used afterwards as the number of bytes read, so it
    // has to be set before the call.
    int length = static_cast<int>(buffer.size());
    m_camera->readDeviceFile("/data/camparam/camparam.yaml", buffer.data(), length);
    ASSERT_GT(length, 0);
    // Compared byte for byte with the text read straight from the device, so a shortened or
    // converted copy fails.
    EXPECT_EQ(nltest::readAll(target), QByteArray(buffer.data(), length));
}
