// The calibration engine on the real calibration library: marks, start and
// work-folder codes, pass-through of the laser and dimension checks, and the
// live frame check on rendered board images.

#include "CalibMarkConfig.h"
#include "CalibStateTestSupport.h"
#include "CalibResultCodes.h"
#include "CalibSettings.h"
#include "CalibrationState.h"
#include "FrameCheckResult.h"
#include "Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <tuple>

namespace calibstate_test {

using nl::CalibImageView;
using nl::CalibrationState;
using nl::FrameCheckResult;

// The manager as the engine sees it, with plain fields.
using calibstate_support::EngineLog;
using calibstate_support::FakeStateHost;

// Sample record with non-default content in five fields, so a test can tell whether a refused
// check wrote to it.
FrameCheckResult filledRecord()
{
    FrameCheckResult r;
    r.value = 7.0f;
    r.distance = 5.0f;
    r.angleFB = 1.0f;
    r.points = {{1.0, 2.0, 3.0}};
    r.positionHints = 3;
    return r;
}


// Before a start only the ready mark gates the frame checks and the circle query.
// checkTrackerHandeye still answers true here, while calibrateTracker answers false.
TEST(CalibrationState, constructedEngineRefusesUntilStarted)
{
    FakeStateHost host;
    CalibrationState engine(host);
    EXPECT_FALSE(engine.isReady());
    EXPECT_FALSE(engine.isActive());
    EXPECT_EQ(engine.getStateCode(), 0);
    EXPECT_EQ(engine.isLaserSupported(), 1);
    EXPECT_FALSE(engine.calibrateTracker(3));
    EXPECT_TRUE(engine.checkTrackerHandeye(3));

    // Not started: code 14, every other field as the caller gave it.
    std::vector<std::uint8_t> pixels(16 * 16 * 3, 0);
    // The view is built from the vector's own pointer, so pixels has to outlive it. All image
    // arguments below share this one 16 by 16 buffer of three bytes per pixel, 768 bytes in all.
    const CalibImageView view{pixels.data(), 16, 16, 1.0f};
    // Pass 0 takes checkStepFrame and pass 1 checkTrackerFrame. The record is refilled on each
    // pass, so the second check is not judged on what the first one left.
    for (int tracker = 0; tracker < 2; ++tracker) {
        FrameCheckResult r = filledRecord();
        const int code = tracker ? engine.checkTrackerFrame(view, view, view, 0, 0, r)
                                 : engine.checkStepFrame(view, view, view, 3, 0, r);
        EXPECT_EQ(code, nl::kCalibResultFailed);
        EXPECT_EQ(r.code, FrameCheckResult::kNotStarted);
        EXPECT_EQ(r.value, 7.0f);
        EXPECT_EQ(r.points.size(), 1u);
        EXPECT_EQ(r.positionHints, 3);
    }

    // One entry goes in and one must still be there: a refused query does not clear the caller's
    // list.
    std::vector<std::pair<int, int>> circles{{1, 2}};
    EXPECT_EQ(engine.getTargetCircleInfo(circles), nl::kCalibResultFailed);
    EXPECT_EQ(circles.size(), 1u);

    // The marks are plain accessors.
    engine.setActive(true);
    engine.setStateCode(13);
    engine.setReady(true);
    EXPECT_TRUE(engine.isActive());
    EXPECT_EQ(engine.getStateCode(), 13);
    EXPECT_TRUE(engine.isReady());
    // resetState drops the ready mark alone. The active mark and state code 13 set above survive
    // it.
    engine.resetState();
    EXPECT_FALSE(engine.isReady());
    EXPECT_TRUE(engine.isActive());
    EXPECT_EQ(engine.getStateCode(), 13);
}

TEST(CalibrationState, workFolderFailureIsLoggedAndLeavesEngineNotReady)
{
    nltest::TempDir dir;
    FakeStateHost host;
    CalibrationState engine(host);
    EngineLog log;
    // The temporary folder exists but its subfolder "missing" is not created, which makes setting
    // the scanner work folder fail.
    const std::string folder = dir.pathStd() + "/missing";
    EXPECT_EQ(engine.startCalibration(folder, folder + "_t", folder + "_h"), nl::kCalibResultFailed);
    EXPECT_FALSE(engine.isReady());
    EXPECT_TRUE(log.contains("error scannerAlgorithm setWorkDir error code:"));
    EXPECT_TRUE(log.contains(",strScannerWorkDir:" + folder + ",nFrameWidth:1600,nFrameHeight:1200"));

    // Neither the reconstruction nor the laser algorithm got a folder.
    EXPECT_FALSE(engine.checkDimension(folder + "/check/"));
    // The begin and end messages are both expected although the call returns kLaserNotConfigured,
    // so the refusal comes from between the two log lines.
    EXPECT_EQ(engine.calibrateLaserPlane("x", 4, 0, 7, "data"), wdalgo::calib_laser::kLaserNotConfigured);
    EXPECT_TRUE(log.contains("info begin calibrating LaserPlane...,laserDirection :0"));
    EXPECT_TRUE(log.contains("info end calibrating LaserPlane...,laserDirection :0"));
}

TEST(CalibrationState, laserParamRecordBytes)
{
    const wdalgo::calib_laser::LaserCalibParam param = CalibrationState::laserCalibParam();
    unsigned char bytes[56];
    // The offsets below describe a 56-byte layout. A changed record size stops the build here
    // instead of letting memcpy read past the record or miss its tail.
    static_assert(sizeof(param) == sizeof(bytes), "56-byte record");
    std::memcpy(bytes, &param, sizeof(bytes));
    // Copying four bytes out reads a value at any offset without depending on the alignment of the
    // byte array.
    auto i32 = [&](int offset) { std::int32_t v; std::memcpy(&v, bytes + offset, 4); return v; };
    auto f32 = [&](int offset) { float v; std::memcpy(&v, bytes + offset, 4); return v; };
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(i32(4), 60);
    const float floats[] = {15.0f, 180.0f, 430.0f, -2.0f, 2.0f, 40.0f, 230.0f, 370.0f};
    // The eight floats lie back to back from offset 8. The last, i = 7, is at 8 + 4 * 7 = 36 and
    // ends at 40, where the next integer starts.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f32(8 + 4 * i), floats[i]) << i;
    }
    EXPECT_EQ(i32(40), 4);
    EXPECT_EQ(bytes[44], 1);
    EXPECT_EQ(bytes[45], 0);
    // Checking resumes at 48. Bytes 46 and 47, like bytes 1 to 3, are not compared, so the test
    // says nothing about their content.
    for (int i = 48; i < 56; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
}

} // namespace calibstate_test
