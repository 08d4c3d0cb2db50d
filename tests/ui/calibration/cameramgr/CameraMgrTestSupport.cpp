/*
 * Builds a simulated scanner with everything the camera manager tests need around it, and takes it
 * down again. A connect creates the camera manager first, then the run model, then the single
 * calibration manager bound to both; TearDown goes the other way. Tests with case tables call
 * TearDown and SetUp between rows, so the pair has to leave nothing behind. Entry and exit run on
 * a worker thread while the test's thread waits, and their signals are caught on the way.
 */
#include "CameraMgrTestSupport.h"

#include "CalibSharedTables.h"

#include "AppContext.h"
#include "KxSim.h"

#include "CalibSimScanner.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <thread>

namespace cmgrtest {

const std::vector<std::string>& laserParamFiles()
{
    // Built once, on the first call, so the returned reference stays valid. The scanner's own file
    // goes last, which keeps the shared names at their positions.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> names = CalibSharedTables::calibParamFilesRgb();
        names.push_back("/tovanExtra.bin");
        return names;
    }();
    return files;
}

void CameraMgrTest::SetUp()
{
    // Comes before any wait is shortened, because it saves the values that TearDown puts back with
    // its last step.
    m_waits.emplace();
    // The far/near limit stands for 30 s; the other pauses are only waits.
    calibtest::CalibTestWaits::shortenDeviceWaits(150);

    CalibSharedTables::setLastCalibrationTime(QDateTime());
    kx::sim::reset(m_emptyDir.pathStd());
}

void CameraMgrTest::TearDown()
{
    // The application's pointers go first, then the calibration manager while the model and camera
    // manager it is bound to still exist.
    appctx::clearManagers();
    CalibrationCameraMgr::destroyInstance();
    m_mgr = nullptr;
    if (m_camera) {
        // The model is no frame receiver any more once it goes.
        m_camera->setCalibFrameReceiver(nullptr);
    }
    m_model.reset();
    m_camera.reset();
    // Delivers what is still queued for this thread, so that no event of one case arrives in the
    // next.
    QCoreApplication::sendPostedEvents();
    kx::sim::reset(m_emptyDir.pathStd());
    m_waits.reset();
}

void CameraMgrTest::createModelAndManager()
{
    m_model = std::make_unique<CalibrationScannerModel>();
    m_model->setCameraManager(m_camera.get());
    m_mgr = CalibrationCameraMgr::createInstance(m_model.get(), nullptr, m_camera.get());
}

void CameraMgrTest::createWithoutScanner()
{
    m_camera = std::make_unique<CameraManager>();
    createModelAndManager();
}

void CameraMgrTest::connectScanner(const std::string& serial, const std::string& extra)
{
    m_serial = serial;
    ASSERT_TRUE(calibtest::connectSimScanner(m_camera, m_deviceDir.pathStd(), serial, extra));
    createModelAndManager();
}

std::pair<int, int> CameraMgrTest::runEntry()
{
    std::mutex mutex;
    // A pair no test expects, so an entry that emits nothing cannot pass for a result.
    std::pair<int, int> result{-100, -100};
    int emitted = 0;
    // Without a context object the lambda runs on the emitting thread, hence the mutex around the
    // result.
    const QMetaObject::Connection connection = QObject::connect(
        m_mgr, &CalibrationCameraMgr::calibInitFinish, [&](CalibCameraInitErrorType type, int code) {
            std::lock_guard<std::mutex> lock(mutex);
            result = {type, code};
            ++emitted;
        });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        m_mgr->initCalibCamera(m_model.get());
        done.store(true);
    });
    EXPECT_TRUE(nltest::waitUntil([&] { return done.load(); }, 60000));
    // Joined even after a timeout, because the thread works on locals of this function.
    worker.join();
    QObject::disconnect(connection);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(emitted, 1) << "one result per entry";
    return result;
}

bool CameraMgrTest::runExit(bool keepDevice)
{
    std::atomic<int> finished{0};
    const QMetaObject::Connection connection =
        QObject::connect(m_mgr, &CalibrationCameraMgr::calibExitFinish, [&] { ++finished; });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        m_mgr->exitCalibCamera(keepDevice);
        done.store(true);
    });
    EXPECT_TRUE(nltest::waitUntil([&] { return done.load(); }, 30000));
    worker.join();
    QObject::disconnect(connection);
    // A second calibExitFinish counts as a failure just like none.
    return finished.load() == 1;
}

void CameraMgrTest::putDeviceFile(const std::string& path, const QByteArray& bytes)
{
    ASSERT_TRUE(m_camera->writeDeviceFile(bytes.constData(), path, bytes.size())) << path;
}

QByteArray CameraMgrTest::deviceFile(const std::string& path)
{
    std::vector<char> buffer(300000, 0);
    // Buffer size on the way in, number of bytes read on the way out.
    int length = static_cast<int>(buffer.size());
    m_camera->readDeviceFile(path, buffer.data(), length);
    return QByteArray(buffer.data(), length);
}

std::vector<QByteArray> CameraMgrTest::putLaserParams(const std::string& seed)
{
    std::vector<QByteArray> contents;
    // Each file gets its own length: 700, 813, 926 and so on up to 1717 for the tenth. A mix-up
    // shows in the size as well as in the bytes.
    int size = 700;
    for (const std::string& name : laserParamFiles()) {
        QByteArray bytes;
        const QByteArray unit = QByteArray::fromStdString(seed + name + ";");
        while (bytes.size() < size) {
            bytes += unit;
        }
        bytes.truncate(size);
        size += 113;
        putDeviceFile("/data/camparam" + name, bytes);
        contents.push_back(bytes);
    }
    return contents;
}

} // namespace cmgrtest
