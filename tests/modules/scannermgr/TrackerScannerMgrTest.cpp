/*
 * These tests run a tracker and a scanner together as one pair on two simulated devices. The first
 * checks the rules for choosing a stream description on a plain list, without a device. The
 * fixture then adds both devices and connects one manager to each, and the pair manager takes the
 * two in init before its streams are started. Mode 0 streams for scanning, with sets of tracker,
 * scanner and colour frames, and mode 1 for calibration, with infrared pairs.
 */
#include "TrackerScannerMgr.h"

#include "FrameData.h"
#include "IScannerMgr.h"
#include "ScannerInfo.h"

#include "DepthCamera.h"
#include "KxSim.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace R = nl::TrackerScannerResult;

// Both follow the 17 character layout of serial numbers: model code 0K0 with colour digit 0 for
// the tracker, and 0L1 with digit 1 for the scanner.
constexpr const char* kTracker = "TRK20240100010K00";
constexpr const char* kScanner = "SCN20240100010L11";

// Builds the JSON text of a device. depth and colour are inserted as they are, so they must be
// valid JSON arrays; an empty colour leaves the key out and gives a device without a colour
// stream.
std::string description(const std::string& serial, const std::string& depth, const std::string& colour)
{
    std::ostringstream d;
    d << "{\"serial\": \"" << serial << "\", \"accessKey\": \"324cb782d5c6d345\", \"streams\": {\"depth\": " << depth;
    if (!colour.empty())
        d << ", \"colour\": " << colour;
    d << "}, \"scene\": {\"builtIn\": {\"detail\": 0.15, \"markers\": 8}}}";
    return d.str();
}

std::int32_t streamTypeOf(const nl::FramePtr& frame)
{
    // A dynamic_cast of a null pointer gives null, so an empty frame and a frame of another class
    // both return -1.
    auto* data = dynamic_cast<nl::FrameData*>(frame.get());
    return data ? data->streamType() : -1;
}

TEST(TrackerScannerSelection, Rules)
{
    // For format 4 at 1600 the rates are 10, 30 and 30, so the first 30 fps entry, of height 40,
    // wins; the 60 fps entry is 800 wide and does not count. For format 3 width 320 beats 640. The
    // single entry of format 1 is 12000 wide, which leaves nothing to choose.
    const std::vector<kx::StreamInfo> list = {
        {4, 1600, 40, 10.0f}, {4, 1600, 40, 30.0f}, {4, 1600, 80, 30.0f}, {4, 800, 40, 60.0f},
        {3, 640, 40, 10.0f},  {3, 320, 40, 10.0f},  {3, 320, 80, 10.0f},  {1, 12000, 40, 10.0f},
    };
    kx::StreamInfo chosen{};
    ASSERT_TRUE(nl::TrackerScannerMgr::fastestOf(list, 4, 1600, chosen));
    EXPECT_EQ(chosen.height, 40);  // highest rate, first on a tie
    EXPECT_FLOAT_EQ(chosen.frameRate, 30.0f);
    ASSERT_TRUE(nl::TrackerScannerMgr::smallestOf(list, 3, chosen));
    EXPECT_EQ(chosen.width, 320);
    EXPECT_EQ(chosen.height, 40);
    EXPECT_FALSE(nl::TrackerScannerMgr::smallestOf(list, 1, chosen));  // 10000 and wider never taken
    // Format 4 exists, but not at width 640, and no other width is taken in its place.
    EXPECT_FALSE(nl::TrackerScannerMgr::fastestOf(list, 4, 640, chosen));
}

class TrackerScannerSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kx::sim::reset(m_emptyDir.pathStd());
        // The two entries differ just in frame rate, and the tracker has no colour stream.
        ASSERT_EQ(kx::sim::addDevice(description(kTracker, R"([{"format": 4, "width": 1600, "height": 40, "fps": 30},
                                                              {"format": 4, "width": 1600, "height": 40, "fps": 60}])",
                                                 ""),
                                     m_dir.pathStd(), true),
                  kx::ErrorCode::Ok);
        // The smallest depth entry, 64x40, stands second, so taking the first one would be
        // noticed. The 640 wide infrared entry serves the calibration test.
        ASSERT_EQ(kx::sim::addDevice(description(kScanner, R"([{"format": 3, "width": 128, "height": 80, "fps": 30},
                                                              {"format": 3, "width": 64, "height": 40, "fps": 30},
                                                              {"format": 4, "width": 640, "height": 40, "fps": 30}])",
                                                 R"([{"format": 1, "width": 64, "height": 40, "fps": 30}])"),
                                     m_dir.pathStd(), true),
                  kx::ErrorCode::Ok);
        // Connected after both devices have been added, since connect() looks a device up by its
        // serial.
        m_tracker = connect(kTracker);
        m_scanner = connect(kScanner);
    }
    void TearDown() override
    {
        // The managers are released before the simulator is emptied, so the fixture does not hold
        // on to devices that are gone.
        m_tracker.reset();
        m_scanner.reset();
        kx::sim::reset(m_emptyDir.pathStd());
    }

    // Just the serial is filled in, which is enough for the simulator to find the device. The
    // manager is returned even after a failed connect, with the failure recorded under the serial.
    std::shared_ptr<nl::IScannerMgr> connect(const char* serial)
    {
        auto mgr = nl::createScannerMgr();
        nl::ScannerInfo info;
        nl::ScannerInfo::setText(info.serial, serial);
        EXPECT_EQ(mgr->connect(info, "", nullptr, nullptr), 0) << serial;
        return mgr;
    }

    // Reads the property from the camera itself, so the tests see what reached the device. The
    // start value of -1 differs from the values expected below.
    static float depthProperty(const std::shared_ptr<nl::IScannerMgr>& mgr, std::int32_t property)
    {
        float value = -1.0f;
        EXPECT_EQ(mgr->getCameraHandle()->getProperty(0, property, value), kx::ErrorCode::Ok);
        return value;
    }

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    std::shared_ptr<nl::IScannerMgr> m_tracker;
    std::shared_ptr<nl::IScannerMgr> m_scanner;
};

// Before init every library call fails and maps to the operation's code.
TEST_F(TrackerScannerSim, OperationsBeforeInit)
{
    auto mgr = nl::createTrackerScannerMgr();
    nl::FramePtr a;
    nl::FramePtr b;
    nl::FramePtr c;
    // init needs both managers. After these refusals the object is still not initialised, which
    // the calls below rely on.
    EXPECT_EQ(mgr->init(nullptr, m_scanner), R::NoObject);
    EXPECT_EQ(mgr->init(m_tracker, nullptr), R::NoObject);
    EXPECT_EQ(mgr->startStream(0), R::StreamStartFailed);
    EXPECT_EQ(mgr->startStream(1), R::StreamStartFailed);
    // Modes 0 and 1 fail here because they reach the library; mode 2 starts nothing and returns 0
    // even without init.
    EXPECT_EQ(mgr->startStream(2), 0);
    EXPECT_EQ(mgr->stopStream(), R::StopFailed);
    EXPECT_EQ(mgr->pauseStream(), R::PauseFailed);
    EXPECT_EQ(mgr->resumeStream(), R::ResumeFailed);
    EXPECT_EQ(mgr->getFramePair(a, b), R::FrameFailed);
    EXPECT_EQ(mgr->getFrameSet(a, b, c), R::FrameFailed);
    EXPECT_EQ(mgr->softTrigger(1), R::FrameFailed);
    EXPECT_FALSE(a || b || c);
}

TEST_F(TrackerScannerSim, ScanPairStreamsFrameSets)
{
    auto mgr = nl::createTrackerScannerMgr();
    ASSERT_EQ(mgr->init(m_tracker, m_scanner), 0);
    ASSERT_EQ(mgr->startStream(0), 0);
    // Several sets in a row show that the stream keeps delivering all three frames together, not
    // just once.
    for (int i = 0; i < 3; ++i) {
        nl::FramePtr tracker;
        nl::FramePtr scanner;
        nl::FramePtr colour;
        ASSERT_EQ(mgr->getFrameSet(tracker, scanner, colour), 0);
        ASSERT_TRUE(tracker && scanner && colour);
        EXPECT_EQ(tracker->getFormat(), nl::FrameFormat::Infrared);
        EXPECT_EQ(tracker->getWidth(), 1600);
        EXPECT_EQ(scanner->getFormat(), nl::FrameFormat::Depth);
        EXPECT_EQ(scanner->getWidth(), 64);  // the smallest depth description
        EXPECT_EQ(colour->getFormat(), nl::FrameFormat::Colour);
        // Tracker and scanner frames both come from stream 0 of their own device; the colour frame
        // comes from stream 1 of the scanner.
        EXPECT_EQ(streamTypeOf(tracker), 0);
        EXPECT_EQ(streamTypeOf(scanner), 0);
        EXPECT_EQ(streamTypeOf(colour), 1);
    }
    // Exposure of both devices as the scan start sets it.
    EXPECT_FLOAT_EQ(depthProperty(m_tracker, 0), 1.0f);
    EXPECT_FLOAT_EQ(depthProperty(m_tracker, 2), 22000.0f);
    EXPECT_FLOAT_EQ(depthProperty(m_tracker, 1), 20000.0f);
    // The two devices get different values in a scan. Property 2 of the scanner is 9000 here and
    // 22000 in the calibration test, so the mode decides it.
    EXPECT_FLOAT_EQ(depthProperty(m_scanner, 2), 9000.0f);
    EXPECT_FLOAT_EQ(depthProperty(m_scanner, 1), 70000.0f);

    EXPECT_EQ(mgr->pauseStream(), 0);
    EXPECT_EQ(mgr->resumeStream(), 0);
    nl::FramePtr tracker;
    nl::FramePtr scanner;
    // After the resume a plain pair can be fetched from the scan streams too, without asking for
    // the colour frame.
    EXPECT_EQ(mgr->getFramePair(tracker, scanner), 0);
    EXPECT_EQ(mgr->stopStream(), 0);
    // Stopping twice is reported as an error, and deinit still succeeds after it.
    EXPECT_EQ(mgr->stopStream(), R::StopFailed);
    EXPECT_EQ(mgr->deinit(), 0);
}

TEST_F(TrackerScannerSim, CalibrationPairStreamsInfraredFrames)
{
    auto mgr = nl::createTrackerScannerMgr();
    ASSERT_EQ(mgr->init(m_tracker, m_scanner), 0);
    ASSERT_EQ(mgr->startStream(1), 0);
    nl::FramePtr tracker;
    nl::FramePtr scanner;
    ASSERT_EQ(mgr->getFramePair(tracker, scanner), 0);
    ASSERT_TRUE(tracker && scanner);
    EXPECT_EQ(tracker->getWidth(), 1600);
    // The scanner changes from its 64 wide depth stream to the 640 wide infrared one, while the
    // tracker keeps its 1600.
    EXPECT_EQ(scanner->getWidth(), 640);
    EXPECT_EQ(scanner->getFormat(), nl::FrameFormat::Infrared);
    EXPECT_FLOAT_EQ(depthProperty(m_scanner, 2), 22000.0f);
    EXPECT_EQ(mgr->stopStream(), 0);
}

} // namespace
