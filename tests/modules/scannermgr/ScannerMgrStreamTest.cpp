/*
 * These tests cover how a ScannerMgr picks, starts, pauses and stops its depth and colour streams
 * on a simulated device. setStreamFormat stores a wanted format and preferred width, and a start
 * combines them with the mode, the device type and the descriptions the device offers. The choice
 * can change the stored format code, so tables of cases set the format again for each row. Where
 * rows need different devices, the simulator is emptied before each one. The last tests follow the
 * stream state through pause, resume and stop, and the resolution reported along the way.
 */
#include "ScannerMgrTestSupport.h"

#include "ScannerMgrResult.h"

#include <vector>

namespace smgrtest {
namespace {

using nl::ScannerMgrResult::DepthStopFailed;
using nl::ScannerMgrResult::Failed;
using nl::ScannerMgrResult::NotAccepted;
using nl::ScannerMgrResult::StreamStartFailed;

// Compared as a whole string with the first command the device receives, so spacing and order have
// to match exactly.
const char* const kColourCommand = "i2ctransfer -f -y 1 w4@0x60 0x38 0x0e 0x06 0x95";

class ScannerMgrStreams : public ScannerMgrTest
{
protected:
    // Starts the scanning (0) or calibration (1) stream set-up at 160 pixels.
    static std::int32_t start(nl::ScannerMgr& manager, std::int32_t mode, bool pauseAfterStart = false)
    {
        return manager.startStream(mode, pauseAfterStart, false, true, 0.0f, 1.0f, 7000.0f, 5000.0f, 160, 100);
    }
    // Width 0 is the answer while no colour stream has been started. The start value of -1 keeps
    // an unfilled output from being taken for that.
    static std::int32_t colourWidth(nl::ScannerMgr& manager)
    {
        std::int32_t width = -1;
        std::int32_t height = -1;
        EXPECT_EQ(manager.getResolution(1, width, height), 0);
        return width;
    }
};

TEST_F(ScannerMgrStreams, ChooseDepthStream)
{
    DeviceText device;
    // The order of the entries is part of the test. The first one is the fallback for an unknown
    // width, the 265 entry stands before the 800 wide one, and format 4 appears twice at width 160
    // with different rates.
    device.depthStreams = R"([{"format": 3, "width": 320, "height": 200, "fps": 10},
                              {"format": 265, "width": 640, "height": 400, "fps": 10},
                              {"format": 3, "width": 800, "height": 500, "fps": 10},
                              {"format": 3, "width": 160, "height": 100, "fps": 10},
                              {"format": 4, "width": 160, "height": 100, "fps": 10},
                              {"format": 4, "width": 160, "height": 100, "fps": 20},
                              {"format": 4, "width": 320, "height": 200, "fps": 30}])";
    addDevice(device);
    auto manager = connected();

    // The choice returns a description and may also change the manager's format code, so both are
    // expected per row.
    struct Case
    {
        const char* what;
        std::int32_t formatIndex;  // setStreamFormat before the choice
        std::int32_t preferredWidth;
        std::int32_t deviceType;
        std::int32_t connectMode;
        std::int32_t mode;
        std::int32_t width;
        StreamInfo expected;
        std::int32_t formatCodeAfter;
    };
    // In the first row width 160 is offered in format 4 at 10 and 20 fps, and 20 wins; the 30 fps
    // entry is 320 wide and does not count. Width 999 matches nothing and gives the first entry,
    // 320x200. The fixed 640x400 at 5 fps is not in the device's list at all. Index 2 means format
    // 261, which the device does not describe, so the result is width 10000 with the other fields
    // 0.
    const Case cases[] = {
        {"calibration: fastest infrared of the width", 4, 800, 15, 0, 1, 160, {4, 160, 100, 20.0f}, 3},
        {"calibration: no such width takes the first", 4, 800, 15, 0, 1, 999, {3, 320, 200, 10.0f}, 3},
        {"network type 7: fixed 640", 4, 800, 7, 1, 0, 640, {3, 640, 400, 5.0f}, 3},
        {"network type 7: 265 at the preferred width", 4, 640, 7, 1, 0, 640, {265, 640, 400, 10.0f}, 265},
        {"usb type 0: fixed 640", 4, 800, 0, 0, 0, 640, {3, 640, 400, 5.0f}, 3},
        {"preferred width ends the search, then 265 narrower", 4, 800, 15, 0, 0, 640, {265, 640, 400, 10.0f}, 265},
        {"type 23 takes no 265", 4, 800, 23, 0, 0, 640, {3, 800, 500, 10.0f}, 3},
        {"no description of the format", 2, 1600, 23, 0, 0, 640, {0, 10000, 0, 0.0f}, 261},
    };
    for (const Case& c : cases) {
        // Needed for each row, because a choice of 265 leaves the format code at 265 and would
        // otherwise carry over.
        manager->setStreamFormat(c.formatIndex, c.preferredWidth);
        // Device type and connect mode are passed as arguments, so one connected device can stand
        // for types 0, 7, 15 and 23.
        const StreamInfo got = manager->chooseDepthStream(c.deviceType, c.connectMode, c.mode, c.width);
        EXPECT_EQ(got.format, c.expected.format) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_FLOAT_EQ(got.frameRate, c.expected.frameRate) << c.what;
        EXPECT_EQ(manager->depthFormatCode(), c.formatCodeAfter) << c.what;
    }
}

TEST_F(ScannerMgrStreams, StreamFormatIndexAndDepthFrameFormat)
{
    nl::ScannerMgr manager;
    // Read the two arrays in parallel: index 0 gives 4, index 4 gives 3 and index 5 gives 265.
    // Indexes 7 and -1 both end at 266. The manager is not connected, so storing a format and
    // width needs no device.
    const std::int32_t codes[] = {4, 260, 261, 262, 3, 265, 266, 266};
    const std::int32_t indices[] = {0, 1, 2, 3, 4, 5, 7, -1};
    for (int i = 0; i < 8; ++i) {
        manager.setStreamFormat(indices[i], 900);
        EXPECT_EQ(manager.depthFormatCode(), codes[i]) << indices[i];
        EXPECT_EQ(manager.preferredWidth(), 900);
    }

    addDevice();
    auto connectedManager = connected();
    struct Case
    {
        std::int32_t formatIndex;
        std::int32_t preferredWidth;
        std::int32_t frameFormat;
    };
    // Format 3 at a width other than the preferred one keeps 3; 265 at the
    // preferred width replaces it.
    for (const Case& c : {Case{4, 800, 0}, Case{4, 160, 7}, Case{5, 160, 7}, Case{1, 160, 0}}) {
        connectedManager->setStreamFormat(c.formatIndex, c.preferredWidth);
        // The start makes the choice that the frame format depends on, and the stop lets the next
        // row start again.
        ASSERT_EQ(start(*connectedManager, 0), 0);
        EXPECT_EQ(connectedManager->getDepthFrameFormat(), c.frameFormat) << c.formatIndex;
        ASSERT_EQ(connectedManager->stopStream(), 0);
    }
}

TEST_F(ScannerMgrStreams, ConnectAndStartStartsColourByTheColourDigit)
{
    struct Case
    {
        const char* modelCode;
        char digit;
        const char* firmware;
        bool colour;
        bool command;
    };
    // Colour needs the digit '1', and model 0L1 goes without it even so. The last two rows differ
    // just in firmware: 2.9.40 gets the extra command and 2.9.44 does not, while colour starts in
    // both.
    const Case cases[] = {
        {"0A8", '1', "v3.2.10.20240105", true, false},
        {"0A8", '0', "v3.2.10.20240105", false, false},
        {"0A8", 'x', "v3.2.10.20240105", false, false},  // no digit: no colour camera
        {"0L1", '1', "v3.2.10.20240105", false, false},  // type 23 streams points
        {"0A7", '1', "v2.9.40.20220101", true, true},
        {"0A7", '1', "v2.9.44.20230101", true, false},
    };
    for (const Case& c : cases) {
        // The last two rows use the same serial, so the device of the row before has to go first.
        kx::sim::reset(m_emptyDir.pathStd());
        DeviceText device;
        device.serial = serialOf(c.modelCode, c.digit);
        device.firmware = c.firmware;
        addDevice(device);
        const std::string what = device.serial + " " + c.firmware;

        // Created inside the loop, so it is destroyed before the next round empties the simulator.
        nl::ScannerMgr manager;
        float depthScale = 0.0f;
        ASSERT_EQ(manager.connectAndStart(infoOf(device.serial, "", c.firmware), std::string(), &depthScale, nullptr,
                                          false, 1.0f, 7000.0f, 5000.0f, true, 0.0f),
                  0)
            << what;
        EXPECT_GT(manager.depthStream().width, 0) << what;
        EXPECT_EQ(colourWidth(manager), c.colour ? 160 : 0) << what;
        const std::vector<std::string> commands = kx::sim::receivedCommands(device.serial);
        // The test for an empty list comes first, because front() must not be called on an empty
        // vector.
        EXPECT_EQ(!commands.empty() && commands.front() == kColourCommand, c.command) << what;
        EXPECT_FLOAT_EQ(depthScale, 0.1f) << what;  // the description's default
        std::shared_ptr<nl::IFrameData> frame;
        EXPECT_EQ(manager.getFrame(0, frame, 1000), 0) << what;
        EXPECT_EQ(manager.stopStream(), 0) << what;
    }
}

TEST_F(ScannerMgrStreams, StartFailures)
{
    DeviceText device;
    // No colour descriptions at all; this is what makes the calibration start at the end fail.
    device.colourStreams = "[]";
    addDevice(device);
    auto manager = connected();
    // Just the first start meets this failure. The two later ones fail for reasons of their own,
    // and the last gets its depth stream running.
    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::StreamStart, 1), 0);
    EXPECT_EQ(start(*manager, 0), StreamStartFailed);  // the depth start fails

    // A depth format the device lacks: width 10000 reaches the library.
    manager->setStreamFormat(2, 800);
    EXPECT_EQ(start(*manager, 0), StreamStartFailed);
    EXPECT_EQ(manager->depthStream().width, 10000);

    // Calibration mode starts colour as well; no usable colour description
    // fails the start and leaves the depth stream running.
    manager->setStreamFormat(0, 160);
    EXPECT_EQ(start(*manager, 1), StreamStartFailed);
    std::shared_ptr<nl::IFrameData> frame;
    // A frame still arrives after the failed start, so the caller has to stop the stream even
    // though the start reported an error.
    EXPECT_EQ(manager->getFrame(0, frame, 1000), 0);
    EXPECT_EQ(manager->stopStream(), 0);
}

TEST_F(ScannerMgrStreams, ColourStreamByModeAndDigit)
{
    struct Case
    {
        char digit;
        std::int32_t mode;
        std::int32_t formatIndex;
        std::int32_t preferredWidth;
        bool colour;
    };
    // Scanning needs both conditions: the first row fails on the width 800 and the third on the
    // digit '0', while the second meets both. In calibration mode the last row gets colour without
    // either.
    const Case cases[] = {
        {'1', 0, 4, 800, false},   // scanning: colour only at the preferred width 1600
        {'1', 0, 5, 1600, true},
        {'0', 0, 5, 1600, false},
        {'0', 1, 0, 160, true},    // calibration starts colour whatever the digit
    };
    for (const Case& c : cases) {
        kx::sim::reset(m_emptyDir.pathStd());
        DeviceText device;
        device.serial = serialOf("0A8", c.digit);
        addDevice(device);
        auto manager = connected(device.serial);
        manager->setStreamFormat(c.formatIndex, c.preferredWidth);
        ASSERT_EQ(start(*manager, c.mode), 0) << c.digit << c.mode;
        // 160 is the width passed to the start, and 0 means that no colour stream was started.
        EXPECT_EQ(colourWidth(*manager), c.colour ? 160 : 0) << c.digit << c.mode;
        EXPECT_EQ(manager->stopStream(), 0);
    }
}

TEST_F(ScannerMgrStreams, PauseResumeStop)
{
    addDevice();
    auto manager = connected();
    EXPECT_EQ(manager->pauseStream(), Failed);  // nothing started
    ASSERT_EQ(start(*manager, 0, true), 0);      // paused after its start
    EXPECT_EQ(manager->pauseStream(), 0);        // no paused flag: the library is asked again
    EXPECT_EQ(manager->resumeStream(), 0);
    // Resuming a stream that already runs is an error, unlike the repeated pause above.
    EXPECT_EQ(manager->resumeStream(), Failed);
    EXPECT_EQ(manager->pauseStream(), 0);
    EXPECT_EQ(manager->resumeStream(), 0);
    const StreamInfo depth = manager->depthStream();
    EXPECT_EQ(manager->stopStream(), 0);
    // A second stop reports the depth stream, while the manager without a serial further down
    // returns Failed before it gets that far.
    EXPECT_EQ(manager->stopStream(), DepthStopFailed);
    EXPECT_EQ(manager->depthStream().width, depth.width);  // kept after the stop

    nl::ScannerMgr unconnected;
    EXPECT_EQ(unconnected.stopStream(), Failed);  // no serial
}

TEST_F(ScannerMgrStreams, Resolution)
{
    addDevice();
    auto manager = connected();
    std::int32_t width = -1;
    std::int32_t height = -1;
    EXPECT_EQ(manager->getResolution(0, width, height), 0);
    EXPECT_EQ(width, 0);  // nothing started yet
    manager->setStreamFormat(0, 160);
    ASSERT_EQ(start(*manager, 1), 0);
    EXPECT_EQ(manager->getResolution(2, width, height), NotAccepted);
    // width still holds the 0 of the first query. The refused index must not fill in the 160 of
    // the running stream.
    EXPECT_EQ(width, 0);
    EXPECT_EQ(manager->getResolution(0, width, height), 0);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 100);
    // Both are set back to 0, so the 160x100 checked next must come from the query with index 5.
    width = height = 0;
    EXPECT_EQ(manager->getResolution(5, width, height), 0);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(manager->stopStream(), 0);
}

} // namespace
} // namespace smgrtest
