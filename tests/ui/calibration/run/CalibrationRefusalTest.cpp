// Refusals of the calibration run on the simulated laser scanner through the
// real camera manager, the calibration camera manager, the run model and
// the calibration back end. Each case leaves the unit's parameter files as
// they were: frames without a board (away or blurred) are tested but end no
// pose and store nothing; a calibration of 3 of the 15 poses fails; a
// truncated unit file sends the run to the crude path and the accuracy
// check refuses, naming it; a scanner unplugged during a check is torn
// down as the window does it.

#include "CalibRoadFixture.h"
#include "CalibRunSupport.h"
#include "CalibStepHand.h"
#include "RunLog.h"

#include "CalibSharedTables.h"
#include "CalibrationCameraMgr.h"
#include "CalibStepGuides.h"
#include "CalibrationScannerModel.h"
#include "CameraManager.h"

#include "CalibBoardRender.h"
#include "CalibPoses.h"
#include "KxError.h"
#include "KxSim.h"
#include "TestSupport.h"

#include <QDir>
#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

using namespace calibrun;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStepLimitMs = 90000;
constexpr int kComputeLimitMs = 300000;
// Frames without a board tested before the test looks, and how long they
// may take.
constexpr std::size_t kRefusedFrames = 6;
constexpr int kRefusedFramesLimitMs = 30000;
// A board blurred this much (Gaussian sigma, pixels) is not found (at the
// check's pose it is found up to a sigma of about 4, lost from about 6).
constexpr double kBlurPastDetection = 8.0;

// The loggers of the back end and of the run.
std::vector<std::string> runLoggers()
{
    return {"NLCalibrationMgr", "CalibrationState", "CameraCalibration", "CalibLaser", "CalibrationScannerModel",
            "CalibrationCameraMgr"};
}

// The frame files in the folders a type's captures go to.
QStringList framesOfType(const QString& unit, int type)
{
    const bool check = type == nl::CalibTypeCheck;
    QStringList folders{unit + (check ? "/check" : "/image")};
    for (int direction = 0; direction < 3; ++direction)
        folders << unit + (check ? "/laserPlane/chkD" : "/laserPlane/imgD") + QString::number(direction);
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            files << folder + "/" + name;
    }
    return files;
}

// The user's settings file of the laser scanner: the scanner's frame size
// and further sections.
bool writeSettings(const std::string& path, const char* more)
{
    if (!writeFrameSizeSettings(path, kWidth, kHeight))
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << more;
    return bool(file);
}

std::string codesText(const std::vector<int>& codes)
{
    std::string text;
    for (int code : codes)
        text += (text.empty() ? "" : " ") + std::to_string(code);
    return text;
}

class CalibrationRefusal : public RoadFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeFrameSizeSettings(settingsFilePath(), kWidth, kHeight));
        ASSERT_NO_FATAL_FAILURE(RoadFixture::SetUp());
        m_unitBefore = unitParamFiles(*m_camera);
    }

    // The window also brings the user's hand and the capture page.
    void openWindow() override
    {
        RoadFixture::openWindow();
        m_hand = std::make_unique<CalibStepHand>(*m_model, planOptics(), kSerial);
    }

    void closeWindow() override
    {
        m_hand.reset();
        RoadFixture::closeWindow();
    }

    // The board's data are known: the user skips the QR page.
    void skipBoardReading()
    {
        m_hand->hold(CalibStepHand::Hold::Away);
        m_model->resumeFramesForCapture();
        m_model->stopBoardReading();
    }

    // Captures `poses` steps of a type with the board held at each pose.
    void capture(int type, int poses)
    {
        m_hand->hold(CalibStepHand::Hold::AtPose);
        m_hand->start(type, poses);
        int ended = -1;
        while (!m_hand->done()) {
            const int before = m_hand->stepsEnded();
            if (before == ended)
                break;
            ended = before;
            nltest::waitUntil([&] { return m_hand->done() || m_hand->stepsEnded() > before; }, kStepLimitMs);
        }
        ASSERT_TRUE(m_hand->done()) << "type " << type << ": " << m_hand->stepsEnded() << " of " << poses
                                    << " poses captured; " << m_hand->frameCodes().size() << " frames tested "
                                    << m_hand->failure();
        ASSERT_TRUE(m_hand->failure().empty()) << m_hand->failure();
    }

    // The check of the captured frames: (passed, dimension passed) of
    // sigCheckEnd.
    std::pair<bool, bool> runCheck()
    {
        QSignalSpy ends(m_model.get(), &CalibrationScannerModel::sigCheckEnd);
        m_model->startWorkerThread();
        EXPECT_TRUE(nltest::waitUntil([&] { return !ends.isEmpty(); }, kComputeLimitMs)) << "no check end";
        if (ends.isEmpty())
            return {true, true};
        return {ends.front().at(2).toBool(), ends.front().at(3).toBool()};
    }

    std::unique_ptr<CalibStepHand> m_hand;
    std::map<std::string, QByteArray> m_unitBefore;
};

} // namespace

TEST_F(CalibrationRefusal, FramesWithoutABoardAreTestedButEndNoPose)
{
    openWindow();
    ASSERT_EQ(runEntry(), std::make_pair(0, -1));
    skipBoardReading();
    const QString unit = m_model->serialFolder();

    // The accuracy check's pose, the board out of view, then held there by
    // a hand shaking so much that the board is not found.
    struct Phase
    {
        const char* name;
        CalibStepHand::Hold hold;
        double blur;
    };
    const Phase phases[] = {{"out of view", CalibStepHand::Hold::Away, 0.0},
                            {"blurred", CalibStepHand::Hold::Shaking, kBlurPastDetection}};
    m_hand->hold(phases[0].hold, phases[0].blur);
    m_hand->start(nl::CalibTypeCheck, 1);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_hand->stepsStarted() > 0; }, kStepLimitMs)) << "no step started";
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        m_hand->hold(phase.hold, phase.blur);
        // Frames taken before the hand moved may still be under test.
        nltest::waitUntil([] { return false; }, 500);
        const std::size_t from = m_hand->frameCodes().size();
        const Clock::time_point start = Clock::now();
        nltest::waitUntil([&] { return m_hand->frameCodes().size() >= from + kRefusedFrames; },
                          kRefusedFramesLimitMs);
        const std::vector<int> codes(m_hand->frameCodes().begin() + from, m_hand->frameCodes().end());
        std::printf("%s: %zu frames tested in %.1f s, codes %s\n", phase.name, codes.size(),
                    std::chrono::duration<double>(Clock::now() - start).count(), codesText(codes).c_str());
        EXPECT_GE(codes.size(), kRefusedFrames) << "too few frames tested to show a refusal";
        EXPECT_TRUE(std::all_of(codes.begin(), codes.end(), [](int code) {
            return code == nl::FrameCheckResult::kOutOfRegion || code == nl::FrameCheckResult::kNoBoard;
        })) << codesText(codes);
        EXPECT_EQ(m_hand->stepsEnded(), 0);
        EXPECT_EQ(m_model->getImageIndex(), 0);
        EXPECT_TRUE(framesOfType(unit, nl::CalibTypeCheck).isEmpty())
            << framesOfType(unit, nl::CalibTypeCheck).join(", ").toStdString();
    }
    // Held still at the same pose, the board is found and the pose ends:
    // the refusals were the hand's.
    m_hand->hold(CalibStepHand::Hold::AtPose);
    EXPECT_TRUE(nltest::waitUntil([&] { return m_hand->stepsEnded() > 0; }, kStepLimitMs))
        << "the sharp board was not captured either";
    m_hand->stop();
    m_model->setCheckType(nl::CalibTypeNone, false);
    EXPECT_TRUE(unitParamFiles(*m_camera) == m_unitBefore) << "the unit's files changed";
}

TEST_F(CalibrationRefusal, CalibratingThreeOfFifteenPosesFailsAndKeepsTheParameters)
{
    openWindow();
    ASSERT_EQ(runEntry(), std::make_pair(0, -1));
    skipBoardReading();
    const QString unit = m_model->serialFolder();
    const std::map<std::string, QByteArray> seeded = folderParamFiles(unit + "/camparam");
    EXPECT_TRUE(seeded == m_unitBefore);

    ASSERT_NO_FATAL_FAILURE(capture(nl::CalibTypeCalibration, 3));
    EXPECT_FALSE(m_hand->scanEnded());
    EXPECT_EQ(m_model->getImageIndex(), 3);
    QSignalSpy ends(m_model.get(), &CalibrationScannerModel::sigCalibEnd);
    m_model->switchLaserOff();
    m_model->startCalibExec();
    ASSERT_TRUE(nltest::waitUntil([&] { return !ends.isEmpty(); }, kComputeLimitMs)) << "no calibration end";
    EXPECT_EQ(ends.size(), 1);
    EXPECT_FALSE(ends.front().at(0).toBool());
    m_hand->stop();
    m_model->setCheckType(nl::CalibTypeNone, false);
    EXPECT_TRUE(folderParamFiles(unit + "/camparam") == seeded) << "the parameters to write changed";
    EXPECT_TRUE(unitParamFiles(*m_camera) == m_unitBefore) << "the unit's files changed";
}

TEST_F(CalibrationRefusal, TruncatedUnitFileTakesTheCrudePathAndTheCheckRefusesNamingIt)
{
    // The unit's laser plane file lost its second half.
    QByteArray truncated = m_unitBefore.at("/Pl.bin");
    ASSERT_GT(truncated.size(), 2);
    truncated.truncate(truncated.size() / 2);
    ASSERT_TRUE(m_camera->writeDeviceFile(truncated.constData(), "/data/camparam/Pl.bin", truncated.size()));
    std::map<std::string, QByteArray> unitBefore = m_unitBefore;
    unitBefore["/Pl.bin"] = truncated;
    ASSERT_TRUE(unitParamFiles(*m_camera) == unitBefore) << "the unit does not hold the truncated file";
    // The user's settings give up on the accuracy check's frames after 5
    // failed reconstructions (30 by default).
    ASSERT_TRUE(writeSettings(settingsFilePath(), "[CrudeCheck]\nerrorFrameCount=5\n"));

    RunLog log(runLoggers());
    openWindow();
    ASSERT_EQ(runEntry(), std::make_pair(0, -1));
    const QString unit = m_model->serialFolder();
    EXPECT_TRUE(folderParamFiles(unit + "/currentparam") == unitBefore) << "the backup differs from the unit";
    EXPECT_TRUE(m_model->isNewAlgorithm()) << "unreadable working parameters take the crude path";
    EXPECT_FALSE(log.containing("Pl.bin").empty()) << "the log does not name the truncated file";
    skipBoardReading();

    // The accuracy check, the board held sharp at its pose: its frames do
    // not reconstruct with the working parameters; no pose ends and the
    // model gives up on them (the page then offers the crude calibration).
    QSignalSpy givenUp(m_model.get(), &CalibrationScannerModel::sigCrudeCheckError);
    m_hand->hold(CalibStepHand::Hold::AtPose);
    m_hand->start(nl::CalibTypeCheck, 0);
    EXPECT_TRUE(nltest::waitUntil([&] { return !givenUp.isEmpty(); }, kStepLimitMs))
        << "the model did not give up; " << m_hand->frameCodes().size() << " frames tested, codes "
        << codesText(m_hand->frameCodes());
    m_model->pauseFrames();
    // Its frames chose the new algorithm, which reads the new board: the laser scanner's step guide is
    // the built-in entry of device type 16 and board code 13.
    EXPECT_EQ(m_model->getDeviceType(), 16);
    EXPECT_EQ(m_model->getStateCode(), 13);
    fillCalibStepGuides(calibStepGuides());
    EXPECT_FALSE(calibStepGuides()[16][13].stepNames[0].isEmpty());
    std::printf("truncated Pl.bin: %zu frames tested before the model gave up, codes %s\n",
                m_hand->frameCodes().size(), codesText(m_hand->frameCodes()).c_str());
    EXPECT_EQ(m_hand->stepsEnded(), 0);
    EXPECT_TRUE(framesOfType(unit, nl::CalibTypeCheck).isEmpty())
        << framesOfType(unit, nl::CalibTypeCheck).join(", ").toStdString();

    // Asked to check nonetheless, the check refuses.
    const std::size_t linesBefore = log.lines().size();
    const std::pair<bool, bool> check = runCheck();
    EXPECT_FALSE(check.first);
    EXPECT_FALSE(check.second);
    const std::vector<RunLog::Line> lines = log.lines();
    std::string checkLog;
    for (std::size_t i = linesBefore; i < lines.size(); ++i)
        checkLog += lines[i].logger + ": " + lines[i].text + "\n";
    EXPECT_NE(checkLog.find("Pl.bin"), std::string::npos) << "the check's log does not name the file:\n"
                                                          << checkLog;
    m_hand->stop();
    m_model->setCheckType(nl::CalibTypeNone, false);
    EXPECT_TRUE(unitParamFiles(*m_camera) == unitBefore) << "the unit's files changed";
}

TEST_F(CalibrationRefusal, ScannerUnpluggedDuringACheckIsTornDownCleanly)
{
    openWindow();
    ASSERT_EQ(runEntry(), std::make_pair(0, -1));
    skipBoardReading();
    ASSERT_NO_FATAL_FAILURE(capture(nl::CalibTypeCheck, 0));

    QSignalSpy checkEnds(m_model.get(), &CalibrationScannerModel::sigCheckEnd);
    m_model->startWorkerThread();
    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    EXPECT_TRUE(nltest::waitUntil([&] { return m_disconnects.load() > 0; }, 20000)) << "no disconnect reported";
    std::printf("unplugged: the check had %s when the disconnect was reported\n",
                checkEnds.isEmpty() ? "not ended" : "ended");

    // What the window does on a disconnect: the calibration mode is left
    // (on a thread, as the window's exit runs), the model ended, the
    // calibration camera manager and the model go.
    m_hand->stop();
    runExit(false);
    m_model->uninit();
    CalibrationCameraMgr::destroyInstance();
    m_mgr = nullptr;
    m_camera->setCalibFrameReceiver(nullptr);
    m_model.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_camera->getConnectedSerial(0), "");
}
