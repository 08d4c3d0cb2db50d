// Entry into and exit from calibration mode, the far/near camera wait of the
// companion scanner and the laser presets, on simulated scanners.

#include "CameraMgrTestSupport.h"

#include "CalibSharedTables.h"
#include "CalibSimScanner.h"

#include "ExtensionRecord.h"
#include "KxSim.h"

#include <QSignalSpy>

#include <algorithm>
#include <functional>

using namespace cmgrtest;

namespace {

using calibtest::companionCameraChange;

class CameraMgrEntryTest : public CameraMgrTest
{
};

struct EntryCase
{
    const char* what;
    const char* serial;  // null: no scanner
    std::string extra;
    // Runs once the managers exist and before the entry's thread starts; null where the scanner
    // alone brings the result about.
    std::function<void(CameraMgrTest&, CalibrationCameraMgr&)> before;
    // Type and code are read together: code 5 comes with InitCameraParamError after the time limit
    // and with InitUserExit after a cancel.
    int type;
    int code;
};

} // namespace

TEST_F(CameraMgrEntryTest, EntryResultsByCause)
{
    const auto exitFlag = [](CameraMgrTest&, CalibrationCameraMgr& mgr) { mgr.setExitFlag(); };
    const auto noStream = [](CameraMgrTest&, CalibrationCameraMgr&) {
        kx::sim::injectFailure(kLaserSerial, kx::sim::Failure::StreamStart, -1);
    };
    // SetUp shortens the far/near limit to 150 ms, so a camera change of 60000 ms overruns it and
    // one of 20 ms fits.
    const std::vector<EntryCase> cases = {
        {"no scanner", nullptr, "", nullptr, InitDeviceError, 0},
        {"model calibration does not support", kUnsupportedSerial, "", nullptr, InitDeviceError, 1},
        // The camera change takes a minute: the wait gives up at its limit.
        {"camera change over the limit", kCompanionSerial, companionCameraChange(60000), nullptr, InitCameraParamError,
         5},
        {"cancel during the camera change", kCompanionSerial, companionCameraChange(60000), exitFlag, InitUserExit,
         5},
        // The change ends in time; the model then refuses a scanner without
        // step plans.
        {"companion camera changed, no step plans", kCompanionSerial, companionCameraChange(20), nullptr,
         InitModelError, -1},
        {"no step plans", kNoPlanSerial, "", nullptr, InitModelError, -1},
        {"stream does not start", kLaserSerial, "", noStream, InitCameraParamError, 4},
        // A cancel pressed before the entry's thread ran is not lost.
        {"cancel before the entry", kLaserSerial, "", exitFlag, InitUserExit, 5},
        {"success", kLaserSerial, "", nullptr, InitSuccess, -1},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp has already run, so each row takes that state down first and
        // starts with new managers and a new model. Neither a cancel flag nor an injected failure
        // is to be carried into the next row.
        TearDown();
        SetUp();
        if (c.serial) {
            connectScanner(c.serial, c.extra);
        } else {
            createWithoutScanner();
        }
        if (c.before) {
            c.before(*this, *m_mgr);
        }
        // runEntry also fails the test unless exactly one result was emitted, so a right result
        // followed by a second one does not pass.
        const std::pair<int, int> result = runEntry();
        EXPECT_EQ(result.first, c.type);
        EXPECT_EQ(result.second, c.code);
    }
}

TEST_F(CameraMgrEntryTest, CompanionCameraIsSwitchedToTheCameraOfTheDeviceType)
{
    connectScanner(kCompanionSerial, companionCameraChange(20));
    int err = -1;
    // Type 10 selects the near camera, 11 the far one; each is waited for.
    ASSERT_TRUE(m_mgr->convertQuendaFarNearState(10, err));
    EXPECT_EQ(m_mgr->queryCameraState(), 1);
    ASSERT_TRUE(m_mgr->convertQuendaFarNearState(11, err));
    EXPECT_EQ(m_mgr->queryCameraState(), 0);
    // Other device types are left alone.
    EXPECT_TRUE(m_mgr->convertQuendaFarNearState(16, err));
    EXPECT_EQ(m_mgr->queryCameraState(), 0);
    // With the scanner gone the state cannot be read: no camera (it read
    // as the far one).
    kx::sim::unplugDevice(kCompanionSerial);
    EXPECT_EQ(m_mgr->queryCameraState(), -1);
}

TEST_F(CameraMgrEntryTest, SuccessfulEntryReadsTheUnitsCalibrationDate)
{
    struct DateCase
    {
        const char* text;
        int year, month, day;
    };
    // The first eight digits give the date: 20240315101112 is read as 2024, 3 and 15. SetUp clears
    // the shared calibration time between the rows, so the zeros of the second row cannot be
    // hidden by the date of the first.
    const DateCase cases[] = {
        {"lastTime: \"20240315101112\"\n", 2024, 3, 15},
        {"lastTime: \"not a date\"\n", 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        connectScanner(kLaserSerial);
        putDeviceFile("/data/camparam/camparam.yaml", QByteArray("%YAML:1.0\n") + c.text);
        // The entry reads the date, so the file has to be on the unit before it. A text that is no
        // date does not fail the entry.
        ASSERT_EQ(runEntry(), std::make_pair(0, -1));
        EXPECT_EQ(m_mgr->lastCalibYear(), c.year);
        EXPECT_EQ(m_mgr->lastCalibMonth(), c.month);
        EXPECT_EQ(m_mgr->lastCalibDay(), c.day);
    }
}

TEST_F(CameraMgrEntryTest, ExitRestartsTheScannerOnlyWhenNewParametersWereWrittenAndTheDeviceIsLeft)
{
    struct ExitCase
    {
        bool restartNeeded;
        bool keepDevice;
        bool restarted;
    };
    // A restart needs both conditions: parameters written and the device not kept. With true and
    // true the device is kept, and the exit finishes without one.
    const ExitCase cases[] = {
        {false, false, false},
        {true, true, false},
        {true, false, true},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "restart needed " << c.restartNeeded << ", keep " << c.keepDevice);
        TearDown();
        SetUp();
        connectScanner(kLaserSerial);
        ASSERT_EQ(runEntry(), std::make_pair(0, -1));
        // The step option tells the exit that new parameters were written. It is set directly
        // here, in place of a whole calibration with its write-back.
        m_model->setStepOption(c.restartNeeded);
        // Created after the entry, so it counts the restarts of the exit alone.
        QSignalSpy restarts(m_camera.get(), &CameraManager::sigRestart);
        EXPECT_EQ(runExit(c.keepDevice), !c.restarted) << "calibExitFinish only without restart";
        EXPECT_EQ(restarts.count(), c.restarted ? 1 : 0);
        // Holds for every row: keeping the device keeps the connection, not the stream.
        EXPECT_FALSE(m_camera->isScannerReceiving()) << "the calibration stream ended";
    }
}

TEST_F(CameraMgrEntryTest, LaserPresetsWriteTheLightCommandsInOrder)
{
    connectScanner(kLaserSerial);
    // Light record: light, command, level (property extension 2817).
    const auto lightWrites = [&](std::size_t from) {
        std::vector<std::vector<std::int32_t>> writes;
        const std::vector<kx::sim::ReceivedWrite> all = kx::sim::receivedWrites(kLaserSerial);
        for (std::size_t i = from; i < all.size(); ++i) {
            // Other writes are passed over, so the test fixes the order of the light commands
            // among themselves and not their place between other traffic.
            if (all[i].stream == -1 && all[i].number == 2817) {
                kx::ExtensionRecord record;
                record.clear();
                // The copy is capped at the record's size, so a longer write cannot run past it. A
                // shorter one leaves the remaining bytes as clear() set them.
                std::copy_n(all[i].bytes.begin(), std::min(all[i].bytes.size(), kx::ExtensionRecord::kSize),
                            record.bytes);
                writes.push_back({record.int32At(0), record.int32At(4), record.int32At(8)});
            }
        }
        return writes;
    };
    std::size_t start = kx::sim::receivedWrites(kLaserSerial).size();
    m_mgr->laserOn();
    // On sends command 2 to light 2 and then level 100 to light 0. Off, below, sends command 3 to
    // light 2 and then level 1 to light 0.
    EXPECT_EQ(lightWrites(start), (std::vector<std::vector<std::int32_t>>{{2, 2, 0}, {0, 4, 100}}));
    start = kx::sim::receivedWrites(kLaserSerial).size();
    m_mgr->laserOff();
    EXPECT_EQ(lightWrites(start), (std::vector<std::vector<std::int32_t>>{{2, 3, 0}, {0, 4, 1}}));
}

TEST_F(CameraMgrEntryTest, CreateInstanceKeepsTheFirstObjectAndDestroyUnbindsTheModel)
{
    createWithoutScanner();
    CalibrationScannerModel other;
    // The second call returns the existing object and ignores its argument: the first model stays
    // bound and the other one gets no device.
    EXPECT_EQ(CalibrationCameraMgr::createInstance(&other), m_mgr);
    EXPECT_EQ(m_model->calibrationDevice(), m_mgr);
    EXPECT_EQ(other.calibrationDevice(), nullptr);
    CalibrationCameraMgr::destroyInstance();
    // The fixture's pointer would dangle after destroyInstance. TearDown calls destroyInstance
    // again, which then finds no instance.
    m_mgr = nullptr;
    EXPECT_EQ(CalibrationCameraMgr::instance(), nullptr);
    EXPECT_EQ(m_model->calibrationDevice(), nullptr);
}
