/*
 * Drives a calibration's device side against a simulated scanner and hands back what happened as
 * plain values. The suite prepares the program folder once; each test then gets a reset simulator
 * with one device and a camera manager connected to it. SetUp does not open the window: openWindow
 * must run before runEntry or runExit, because both work on m_mgr. Each of these makes its
 * blocking call on a worker thread while the test thread waits, and joins the worker before it
 * returns.
 */
#include "CalibRoadFixture.h"

#include "CalibRunSupport.h"

#include "CalibSharedTables.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationScannerModel.h"
#include "CameraManager.h"

#include "KxError.h"
#include "KxSim.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace calibrun {

const sim::CalibRenderer& planOptics()
{
    static const sim::CalibRenderer renderer(heldOptics().rig, sim::makeSimBoard());
    return renderer;
}

bool RoadFixture::s_programFolderReady = false;
std::string RoadFixture::s_programFolderProblem;

void RoadFixture::SetUpTestSuite()
{
    std::string why;
    // A failure is only stored here; SetUp asserts on it, so each test of the suite fails with the
    // reason.
    s_programFolderReady = prepareProgramFolder(why);
    s_programFolderProblem = why;
}

void RoadFixture::SetUp()
{
    ASSERT_TRUE(s_programFolderReady) << s_programFolderProblem;
    CalibSharedTables::setLastCalibrationTime(QDateTime());
    kx::sim::reset(m_emptyDir.pathStd());
    const std::string description = scannerDescription();
    {
        // The inner scope closes the file, and so flushes it, before addDevice is given the
        // folder.
        std::ofstream file(m_deviceDir.fileStd("calibration-scanner.json"), std::ios::binary);
        file << description;
    }
    ASSERT_EQ(kx::sim::addDevice(description, m_deviceDir.pathStd(), true), kx::ErrorCode::Ok);
    m_camera = std::make_unique<CameraManager>();
    QObject::connect(m_camera.get(), &CameraManager::sigScannerConnect, &m_context, [this] { ++m_connects; });
    QObject::connect(m_camera.get(), &CameraManager::sigScannerDisconnect, &m_context, [this] { ++m_disconnects; });
    ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0) == kSerial; }, 20000))
        << "the simulated scanner did not connect";
}

void RoadFixture::TearDown()
{
    // The model and the calibration manager hold the raw camera pointer, so they go before the
    // camera.
    closeWindow();
    m_camera.reset();
    QCoreApplication::sendPostedEvents();
    kx::sim::reset(m_emptyDir.pathStd());
}

void RoadFixture::openWindow()
{
    m_model = std::make_unique<CalibrationScannerModel>();
    m_model->setCameraManager(m_camera.get());
    m_mgr = CalibrationCameraMgr::createInstance(m_model.get(), nullptr, m_camera.get());
}

void RoadFixture::closeWindow()
{
    CalibrationCameraMgr::destroyInstance();
    m_mgr = nullptr;
    // TearDown also runs after a SetUp that stopped early, when there is no camera yet.
    if (m_camera)
        m_camera->setCalibFrameReceiver(nullptr);
    m_model.reset();
}

std::pair<int, int> RoadFixture::runEntry()
{
    std::mutex mutex;
    std::vector<std::pair<int, int>> results;
    // With a direct connection the lambda runs in the emitting thread, so the result is stored
    // before the worker ends; the mutex guards the list for that reason.
    const QMetaObject::Connection connection = QObject::connect(
        m_mgr, &CalibrationCameraMgr::calibInitFinish, m_mgr,
        [&](CalibCameraInitErrorType type, int code) {
            std::lock_guard<std::mutex> lock(mutex);
            results.emplace_back(type, code);
        },
        Qt::DirectConnection);
    m_mgr->clearExitFlag();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        m_mgr->initCalibCamera(m_model.get());
        done.store(true);
    });
    const bool ended = nltest::waitUntil([&] { return done.load(); }, kEntryLimitMs);
    // The worker refers to locals of this method and must be joined, so a late entry is told to
    // stop first.
    if (!ended)
        m_mgr->setExitFlag();
    worker.join();
    QObject::disconnect(connection);
    EXPECT_TRUE(ended) << "the entry did not end within " << kEntryLimitMs / 1000 << " s";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(results.size(), 1u) << "one result per entry";
    // The pair of -100 stands for an entry that emitted nothing.
    return results.empty() ? std::make_pair(-100, -100) : results.front();
}

std::pair<bool, bool> RoadFixture::runExit(bool keepDevice)
{
    QSignalSpy restarts(m_camera.get(), &CameraManager::sigRestart);
    std::atomic<int> finished{0};
    const QMetaObject::Connection connection = QObject::connect(
        m_mgr, &CalibrationCameraMgr::calibExitFinish, m_mgr, [&] { ++finished; }, Qt::DirectConnection);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        m_mgr->exitCalibCamera(keepDevice);
        done.store(true);
    });
    EXPECT_TRUE(nltest::waitUntil([&] { return done.load(); }, 60000)) << "the exit did not end";
    worker.join();
    QObject::disconnect(connection);
    // Exactly one signal counts: a second finish or restart gives false, just as none does.
    return {finished.load() == 1, restarts.count() == 1};
}

} // namespace calibrun
