/*
 * These tests drive a ScannerMgr against a simulated scanner and check the ways of fetching
 * frames: single frames, depth and colour pairs, calibration pairs and triggered series. The
 * fixture adds the device, connects, sets the depth format and starts the streams in that order,
 * and the tests then fetch from the running manager. Triggered grabs switch the manager into
 * trigger mode, which stays on between calls, so the order of calls inside a test matters. Results
 * are checked through the returned code, the frames and the extension values read back from the
 * device.
 */
#include "ScannerMgrTestSupport.h"

#include "ScannerMgrResult.h"

#include <vector>

namespace smgrtest {
namespace {

using nl::FrameList;
using nl::FramePtr;
using nl::ScannerMgrResult::Failed;
using nl::ScannerMgrResult::FrameFailed;
using nl::ScannerMgrResult::NotAccepted;

// Hands each test a manager that is already streaming, so the test body can begin with the fetch
// it is about.
class ScannerMgrFrames : public ScannerMgrTest
{
protected:
    // Depth (format by index) and colour streams started.
    std::shared_ptr<nl::ScannerMgr> started(std::int32_t formatIndex = 4)
    {
        // The device has to be in the simulator before connected() looks for its serial.
        addDevice();
        auto manager = connected();
        // Preferred width 1600: the scanning set-up starts colour too.
        manager->setStreamFormat(formatIndex, 1600);
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and
        // cannot be used in a function that returns the manager.
        EXPECT_EQ(manager->startStream(0, false, false, true, 0.0f, 1.0f, 7000.0f, 5000.0f, 160, 100), 0);
        return manager;
    }
};

TEST_F(ScannerMgrFrames, SingleFramesAndPairs)
{
    auto manager = started();
    FramePtr frame;
    // An index that is not accepted is told apart from a failed fetch, and the output pointer
    // stays empty.
    EXPECT_EQ(manager->getFrame(5, frame, 500), NotAccepted);
    EXPECT_FALSE(frame);
    ASSERT_EQ(manager->getFrame(1, frame, 500), 0);
    EXPECT_EQ(frame->getFormat(), nl::FrameFormat::Colour);

    FramePtr depth;
    FramePtr colour;
    // The list starts with one frame in it, so the check for an empty list below proves that the
    // call cleared it.
    FrameList extra{frame};
    ASSERT_EQ(manager->getPairFrame(depth, colour, extra, 1000), 0);
    ASSERT_TRUE(depth);
    ASSERT_TRUE(colour);
    EXPECT_EQ(depth->getFormat(), nl::FrameFormat::Depth);
    EXPECT_EQ(colour->getFormat(), nl::FrameFormat::Colour);
    // A pair belongs together in time: both frames must carry the same timestamp.
    EXPECT_DOUBLE_EQ(depth->getTimestamp(), colour->getTimestamp());
    EXPECT_TRUE(extra.empty());  // emptied, none added by these scanners

    FramePtr calibDepth;
    FramePtr calibColour;
    ASSERT_EQ(manager->getCalibPairFrame(calibDepth, calibColour), 0);
    EXPECT_TRUE(calibDepth && calibColour);
    EXPECT_EQ(manager->stopStream(), 0);

    // Nothing running: the fetch fails and the outputs stay.
    FramePtr kept = depth;
    // kept goes in holding a frame, so a call that cleared its output on failure would be noticed
    // by the comparison that follows.
    EXPECT_EQ(manager->getFrame(0, kept, 100), FrameFailed);
    EXPECT_EQ(kept, depth);
    EXPECT_EQ(manager->getPairFrame(kept, colour, extra, 100), FrameFailed);
    EXPECT_EQ(kept, depth);
}

TEST_F(ScannerMgrFrames, PairFromALostDeviceIsReportedApart)
{
    auto manager = started();
    // The device is lost while its streams are running. The pair calls then return Failed, where a
    // stopped stream gives FrameFailed.
    ASSERT_EQ(kx::sim::unplugDevice(kSerial), 0);
    FramePtr depth;
    FramePtr colour;
    FrameList extra;
    EXPECT_EQ(manager->getPairFrame(depth, colour, extra, 200), Failed);
    EXPECT_EQ(manager->getCalibPairFrame(depth, colour), Failed);
    EXPECT_FALSE(depth);
}

TEST_F(ScannerMgrFrames, TriggeredGrabsAndTheTriggerMode)
{
    auto manager = started();
    EXPECT_FALSE(manager->triggerModeOn());

    FramePtr depth;
    FramePtr colour;
    // No call to setTriggerMode comes first: the grab turns trigger mode on by itself, and
    // extension 1 then reads 2.
    ASSERT_EQ(manager->grabFramePair(depth, colour), 0);
    EXPECT_TRUE(manager->triggerModeOn());
    EXPECT_EQ(extensionInt(*manager, 1), 2);
    ASSERT_TRUE(depth && colour);
    EXPECT_TRUE(depth->getFlag());

    // The list already holds one frame and ends with four, so the series adds three and keeps what
    // was there.
    FrameList depthList{depth};
    FramePtr seriesColour;
    ASSERT_EQ(manager->grabDepthSeries(depthList, seriesColour), 0);
    EXPECT_EQ(depthList.size(), 4u);  // appended
    EXPECT_TRUE(seriesColour);

    struct Case
    {
        std::int32_t count;
        std::size_t depthFrames;
    };
    // A count of 3 gives three depth frames and three colour entries. A count of 0 still succeeds
    // with both lists empty, and front() is not reached because the inner loop has nothing to
    // visit.
    for (const Case& c : {Case{3, 3}, Case{0, 0}}) {
        FrameList depths;
        FrameList colours;
        ASSERT_EQ(manager->grabFrameSeries(depths, colours, c.count), 0) << c.count;
        EXPECT_EQ(depths.size(), c.depthFrames) << c.count;
        ASSERT_EQ(colours.size(), static_cast<std::size_t>(c.count)) << c.count;
        for (const FramePtr& f : colours) {
            EXPECT_EQ(f, colours.front());  // one colour frame for every depth frame
        }
    }

    // The calibration pair leaves trigger mode; the device streams freely again.
    FramePtr calibDepth;
    FramePtr calibColour;
    ASSERT_EQ(manager->getCalibPairFrame(calibDepth, calibColour), 0);
    EXPECT_FALSE(manager->triggerModeOn());
    EXPECT_EQ(extensionInt(*manager, 1), 0);
    EXPECT_EQ(manager->stopStream(), 0);
}

TEST_F(ScannerMgrFrames, TriggerConfigurationOfTheTriggeredDepthFormat)
{
    auto manager = started(5);  // format 265
    ASSERT_EQ(manager->depthStream().format, 265);
    FrameList depths;
    FrameList colours;
    ASSERT_EQ(manager->grabFrameSeries(depths, colours, 2), 0);
    EXPECT_EQ(depths.size(), 2u);
    EXPECT_EQ(extensionInt(*manager, 2817, 4), 3);  // back to normal after the grab
    EXPECT_EQ(extensionInt(*manager, 19), 1);       // colour output selected last

    // Pause restores the configuration while trigger mode is on.
    kx::ExtensionRecord record;
    record.clear();
    // Writing a cleared record replaces the 3 that the grab left behind, so the 3 read after the
    // pause must come from the pause itself.
    ASSERT_EQ(manager->getCameraHandle()->setPropertyExtension(2817, &record), 0);
    EXPECT_EQ(manager->pauseStream(), 0);
    EXPECT_EQ(extensionInt(*manager, 2817, 4), 3);
    EXPECT_EQ(manager->resumeStream(), 0);
    // The grab left trigger mode on, so it is turned off before the streams are stopped.
    manager->setTriggerMode(false);
    EXPECT_EQ(manager->stopStream(), 0);
}

TEST_F(ScannerMgrFrames, FixedDepthStreamOfModelZeroPairsWithColour)
{
    // Model 0 over USB always streams depth 640x400 at 5 fps, whatever
    // depth format the panel asked for (here the laser format 260).
    DeviceText device;
    // Model code 0A3 makes this the model 0 device, the one with the fixed depth stream.
    device.serial = serialOf("0A3", '1');
    device.depthStreams = R"([{"format": 3, "width": 640, "height": 400, "fps": 5},
                               {"format": 260, "width": 160, "height": 100, "fps": 20}])";
    addDevice(device);
    auto manager = connected(device.serial);
    // Index 1 selects format 260, which the device does offer, so a width of 640 below shows that
    // the fixed stream won over the request.
    manager->setStreamFormat(1, 1600);
    ASSERT_EQ(manager->startStream(0, false, false, true, 0.0f, 1.0f, 7000.0f, 5000.0f, 1600, 1200), 0);
    EXPECT_EQ(manager->depthStream().width, 640);

    FramePtr depth;
    FramePtr colour;
    FrameList extra;
    ASSERT_EQ(manager->getPairFrame(depth, colour, extra, 1000), 0);
    EXPECT_TRUE(depth);
    EXPECT_TRUE(colour);
    EXPECT_EQ(manager->stopStream(), 0);
}

} // namespace
} // namespace smgrtest
