// A calibration run from end to end on the simulated laser scanner through
// the real camera manager, the calibration camera manager, the run model and
// the calibration back end: the scanner's right camera has drifted from the
// parameters it holds; the run enters calibration mode (backing the unit's
// files up), reads the board's QR code, finds the accuracy check failing,
// calibrates the poses the capture page leads through, checks and writes
// the new parameters back, and the restarted scanner holds them; a second
// run's accuracy check passes without a calibration.

#include "CalibRoadFixture.h"
#include "CalibRunSupport.h"
#include "CapturePagePlayer.h"
#include "RunLog.h"

#include "CalibFpsCheck.h"
#include "CalibSharedTables.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationScannerModel.h"
#include "CameraManager.h"

#include "CalibBoardRender.h"
#include "CalibPoses.h"
#include "CalibTruthSupport.h"
#include "CalibrationParams.h"
#include "KxError.h"
#include "KxSim.h"
#include "TestSupport.h"

#include <QDate>
#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace calibrun;

namespace {

using Clock = std::chrono::steady_clock;

// Bounds of the waits: one pose held at its place is captured well within
// the step limit; a computation ends within the computation limit.
constexpr int kQrLimitMs = 60000;
constexpr int kStepLimitMs = 90000;
constexpr int kComputeLimitMs = 600000;
constexpr int kReconnectLimitMs = 60000;
// The distance the QR page asks for (250-300 mm).
constexpr double kQrDistance = 275.0;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class CalibrationRoad : public RoadFixture
{
protected:
    // The window also counts the image sets its views showed and runs the
    // frame-rate check.
    void openWindow() override
    {
        RoadFixture::openWindow();
        QObject::connect(m_model.get(), &CalibrationScannerModel::sigReceiveFrameC, m_model.get(),
                         [this](QPixmap) { ++m_setsShown; }, Qt::DirectConnection);
        m_fps = std::make_unique<CalibFpsCheck>([this] { return m_camera->getReceivedFrameCount(); });
    }

    void closeWindow() override
    {
        m_fps.reset();
        RoadFixture::closeWindow();
    }

    std::unique_ptr<CalibFpsCheck> m_fps;
    std::atomic<std::int64_t> m_setsShown{0};
};

// What the board QR page saw: the model's messages and when it finished.
struct QrReading
{
    std::mutex mutex;
    std::vector<std::pair<QString, bool>> messages;
    Clock::time_point accepted;
    Clock::time_point finished;
    bool done = false;
};

// The number in a frame-rate line ("Calibration check fps:7 fps"); -1 for
// "--".
int fpsValue(const std::string& line)
{
    const std::string key = "Calibration check fps:";
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return -2;
    const std::string rest = line.substr(at + key.size());
    if (rest.rfind("--", 0) == 0)
        return -1;
    return std::atoi(rest.c_str());
}

template <typename T>
std::string joined(const std::vector<T>& items)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text << (i ? ", " : "") << items[i];
    return text.str();
}

} // namespace

TEST_F(CalibrationRoad, DriftedScannerIsCalibratedWrittenBackAndPassesItsNextCheck)
{
    const Clock::time_point roadStart = Clock::now();
    PhaseTimes times;
    RunLog fpsLog({"Calibration Fps Check"}, [this] { return m_setsShown.load(); });

    // ---- first run: entry ----
    // The user's settings ask for the scanner's 800 x 600.
    ASSERT_TRUE(writeFrameSizeSettings(settingsFilePath(), kWidth, kHeight));
    openWindow();
    Clock::time_point phase = Clock::now();
    ASSERT_EQ(runEntry(), std::make_pair(0, -1));
    times.add("first run: entry (backup, calibration stream)", secondsSince(phase));
    m_fps->start();
    const std::int64_t setsAtFpsStart = m_setsShown.load();

    EXPECT_EQ(m_model->getConfigPath(), settingsFilePath());
    EXPECT_EQ(m_model->settingsSnapshot().frameWidth, kWidth);
    EXPECT_EQ(m_model->settingsSnapshot().frameHeight, kHeight);
    {
        const QByteArray settings = nltest::readAll(QString::fromStdString(settingsFilePath()));
        EXPECT_TRUE(settings.contains("frameWidth=800\n") && settings.contains("frameHeight=600\n"))
            << "the set-up keeps the frame size of the settings file:\n"
            << settings.toStdString();
    }
    const QString unit = m_model->serialFolder();
    // The unit holds the files of its undrifted optics; the entry backed
    // them up byte for byte, and seeded the set the write-back uploads.
    const std::map<std::string, QByteArray> unitBefore = unitParamFiles(*m_camera);
    EXPECT_TRUE(unitBefore == expectedParamFiles(heldOptics())) << "the unit's files are not its optics'";
    EXPECT_TRUE(folderParamFiles(unit + "/currentparam") == unitBefore) << "the backup differs from the unit";
    EXPECT_TRUE(folderParamFiles(unit + "/camparam") == unitBefore) << "the set to upload differs from the unit";
    // Readable working parameters: the run starts with the accuracy check.
    EXPECT_FALSE(m_model->isNewAlgorithm());

    // ---- board QR page ----
    phase = Clock::now();
    {
        QrReading qr;
        const QMetaObject::Connection info = QObject::connect(
            m_model.get(), &CalibrationScannerModel::sigReadingQRInfo, m_model.get(),
            [&qr](QString message, bool success) {
                std::lock_guard<std::mutex> lock(qr.mutex);
                qr.messages.emplace_back(message, success);
                if (success)
                    qr.accepted = Clock::now();
            },
            Qt::DirectConnection);
        const QMetaObject::Connection finish = QObject::connect(
            m_model.get(), &CalibrationScannerModel::sigFinishReadingQR, m_model.get(),
            [&qr] {
                std::lock_guard<std::mutex> lock(qr.mutex);
                qr.finished = Clock::now();
                qr.done = true;
            },
            Qt::DirectConnection);
        // The user holds the scanner over the board's QR code.
        ASSERT_EQ(kx::sim::setCalibrationHand(kSerial, true, sim::qrBoardPose(planOptics(), kQrDistance), 0.0),
                  kx::ErrorCode::Ok);
        m_model->resumeFramesForCapture();
        const bool read = nltest::waitUntil(
            [&qr] {
                std::lock_guard<std::mutex> lock(qr.mutex);
                return qr.done;
            },
            kQrLimitMs);
        m_model->stopBoardReading();
        QObject::disconnect(info);
        QObject::disconnect(finish);
        ASSERT_TRUE(read) << "the board's QR code was not read within " << kQrLimitMs / 1000 << " s";
        std::lock_guard<std::mutex> lock(qr.mutex);
        ASSERT_FALSE(qr.messages.empty());
        EXPECT_EQ(qr.messages.back(), std::make_pair(QStringLiteral("标定板信息已录入成功"), true));
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(qr.finished - qr.accepted).count(), 1200);
        const QByteArray code =
            nltest::readAll(QString::fromStdString(CalibrationScannerModel::calibBackupRoot() + "/code"));
        EXPECT_EQ(code.toStdString(), sim::simBoardQrText(KX::Calibration::BoardDescription{}));
    }
    times.add("first run: board QR code", secondsSince(phase));

    // ---- capture page: accuracy check, calibration, check, write-back ----
    std::map<int, int> setsOfType;
    CapturePagePlayer page(*m_model, planOptics(), kSerial);
    page.setCaptureReview([&](int type, int sets) {
        setsOfType[type] = sets;
        const std::vector<std::string> bad = badFrameFiles(unit, type, sets);
        EXPECT_TRUE(bad.empty()) << "type " << type << ", " << sets << " poses: " << testing::PrintToString(bad);
        // Checks and calibrations leave the unit as it is.
        EXPECT_TRUE(unitParamFiles(*m_camera) == unitBefore) << "the unit's files changed before the save";
    });
    // The frame-rate check logs every ten seconds: on a fast machine the
    // user waits for its first line before saving, which stops the stream.
    page.setSaveWhen([&] { return !fpsLog.containing("Calibration check fps:").empty(); });
    page.enterPage();
    const bool settled = page.run(kStepLimitMs, kComputeLimitMs);
    page.leavePage();
    times.append(page.phases());
    std::printf("first run: types %s, answers %s; %d frames tested in %.1f s of capture\n",
                joined(page.typesStarted()).c_str(), joined(page.questions()).c_str(), page.framesTested(),
                page.captureSeconds());
    ASSERT_TRUE(settled) << page.failure();
    ASSERT_EQ(page.outcome(), CapturePagePlayer::Outcome::Saved) << page.failure();

    // The accuracy check failed on the drifted optics; the poses were
    // calibrated, their check passed and the result was written.
    ASSERT_FALSE(page.checkEnds().empty());
    EXPECT_EQ(page.checkEnds().front().type, nl::CalibTypeCheck);
    EXPECT_FALSE(page.checkEnds().front().passed);
    EXPECT_EQ(page.calibEnds().at(nl::CalibTypeCalibration), true);
    EXPECT_EQ(page.checkEnds().back().type, nl::CalibTypeCalibration);
    EXPECT_TRUE(page.checkEnds().back().passed);
    EXPECT_TRUE(page.saveSucceeded());
    EXPECT_EQ(setsOfType[nl::CalibTypeCalibration], static_cast<int>(sim::type16CalibrationSteps().size()));
    const QDate calibrationDay = QDate::currentDate();

    // The new parameters describe the drifted optics within the back end's
    // tolerances.
    {
        KX::Calibration::CalibrationParams found;
        std::string why;
        ASSERT_TRUE(KX::Calibration::CalibrationParams::load((unit + "/camparam").toStdString(), found, &why)) << why;
        const calibtruth::Deviation d = calibtruth::compare(found, driftedOptics());
        std::printf("new parameters against the drifted optics: %s\n", calibtruth::describe(d).c_str());
        calibtruth::expectCalibrationTolerances(d);
    }
    const std::map<std::string, QByteArray> result = folderParamFiles(unit + "/camparam");
    // The write-back staged the files and had the unit copy them over its
    // own.
    {
        const std::vector<std::string> commands = kx::sim::receivedCommands(kSerial);
        for (const char* command : {"mkdir /tmp/camparam", "cp -rvf /tmp/camparam/* /data/camparam/", "sync"}) {
            EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
        }
    }

    // The frame-rate check logged, every ten seconds, the rate of the image
    // sets the run received: the stream's 10 a second at most. Compared
    // until the write-back stopped the stream.
    {
        const std::vector<RunLog::Line> lines = fpsLog.containing("Calibration check fps:");
        std::string values;
        int compared = 0;
        std::int64_t setsBefore = setsAtFpsStart;
        for (const RunLog::Line& line : lines) {
            const int value = fpsValue(line.text);
            values += (values.empty() ? "" : " ") + (value < 0 ? std::string("--") : std::to_string(value));
            if (line.at > page.saveStarted())
                continue;
            // The image sets the model showed in those ten seconds.
            const double shown = double(line.mark - setsBefore) / 10.0;
            setsBefore = line.mark;
            EXPECT_GE(value, 1) << line.text;
            EXPECT_LE(value, 11) << line.text;
            EXPECT_LE(std::abs(value - std::ceil(shown)), 1.0) << line.text << " against " << shown;
            ++compared;
        }
        std::printf("frame-rate lines of the first run: %s\n", values.c_str());
        EXPECT_GE(compared, 1) << "no \"Calibration check fps:\" line while the run received frames";
    }

    // ---- exit: the scanner restarts with the new parameters ----
    phase = Clock::now();
    m_fps->stop();
    const int connectsBefore = m_connects;
    const std::pair<bool, bool> exit = runExit(false);
    EXPECT_FALSE(exit.first) << "a restart ends the exit, not calibExitFinish";
    EXPECT_TRUE(exit.second) << "the scanner was not restarted";
    ASSERT_TRUE(nltest::waitUntil(
        [&] { return m_connects > connectsBefore && m_camera->getConnectedSerial(0) == kSerial; }, kReconnectLimitMs))
        << "the scanner did not come back within " << kReconnectLimitMs / 1000 << " s";
    EXPECT_GE(m_disconnects, 1);
    times.add("first run: exit, restart and reconnection", secondsSince(phase));
    const std::map<std::string, QByteArray> unitAfter = unitParamFiles(*m_camera);
    EXPECT_TRUE(unitAfter == result) << "the unit does not hold the new parameters byte for byte";
    EXPECT_FALSE(unitAfter == unitBefore);
    const QString date = m_camera->readCalibrationTime();
    EXPECT_TRUE(date.startsWith(calibrationDay.toString(QStringLiteral("yyyyMMdd"))) ||
                date.startsWith(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))
        << date.toStdString();
    closeWindow();

    // ---- second run: the accuracy check passes, nothing is calibrated ----
    openWindow();
    phase = Clock::now();
    ASSERT_EQ(runEntry(), std::make_pair(0, -1));
    times.add("second run: entry", secondsSince(phase));
    m_fps->start();
    // The entry read the unit's new calibration date.
    const QDate lastCalibration(m_mgr->lastCalibYear(), m_mgr->lastCalibMonth(), m_mgr->lastCalibDay());
    EXPECT_TRUE(lastCalibration == calibrationDay || lastCalibration == QDate::currentDate())
        << lastCalibration.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(folderParamFiles(unit + "/currentparam") == result) << "the backup holds the new parameters";
    // The board's data are known from the first run: the user skips the QR
    // page.
    ASSERT_EQ(kx::sim::setCalibrationHand(kSerial, false, DIZ::Matrix4x4::Identity(), 0.0), kx::ErrorCode::Ok);
    m_model->resumeFramesForCapture();
    m_model->stopBoardReading();

    CapturePagePlayer again(*m_model, planOptics(), kSerial);
    again.enterPage();
    const bool settledAgain = again.run(kStepLimitMs, kComputeLimitMs);
    again.leavePage();
    for (auto& [name, seconds] : again.phases().phases)
        times.add("second run: " + name, seconds);
    ASSERT_TRUE(settledAgain) << again.failure();
    EXPECT_EQ(again.outcome(), CapturePagePlayer::Outcome::Finished) << again.failure();
    EXPECT_EQ(again.typesStarted(), std::vector<int>{nl::CalibTypeCheck});
    ASSERT_EQ(again.checkEnds().size(), 1u);
    EXPECT_TRUE(again.checkEnds().front().passed);
    EXPECT_TRUE(again.calibEnds().empty());
    EXPECT_EQ(again.questions(), std::vector<std::string>{"Q5 完成2"});

    phase = Clock::now();
    m_fps->stop();
    const std::pair<bool, bool> secondExit = runExit(false);
    EXPECT_TRUE(secondExit.first);
    EXPECT_FALSE(secondExit.second) << "nothing was written: no restart";
    times.add("second run: exit", secondsSince(phase));
    EXPECT_TRUE(unitParamFiles(*m_camera) == result);

    std::printf("calibration road, %.1f s in all:\n%s", secondsSince(roadStart), times.table().c_str());
}
