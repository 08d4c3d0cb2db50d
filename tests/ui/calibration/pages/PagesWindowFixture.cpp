#include "PagesWindowFixture.h"

#include "AppContext.h"
#include "KxError.h"
#include "KxSim.h"
#include "ShortDeviceWaits.h"
#include "SimDeviceText.h"

#include <QCoreApplication>
#include <QEvent>

namespace pagestest {

void PagesWindowTest::SetUp()
{
    m_savedTimings = CalibWizardTimings::current();
    m_savedManagerTimings = CalibrationCameraMgrTimings::current();
    m_savedCameraTimings = CameraManagerTimings::current();
    m_savedDeviceTimings = nl::DeviceTimings::current();
    CalibWizardTimings timings;
    timings.progressTickMs = 5;
    timings.modeSwitchTimeoutMs = 5000;
    timings.qrTipMs = 400;
    timings.farCameraPollMs = 20;
    CalibWizardTimings::set(timings);
    kx::sim::reset(m_noDevices.pathStd());
    m_camera = std::make_unique<CameraManager>();
    appctx::Managers managers;
    managers.camera = m_camera.get();
    appctx::setManagers(managers);
}

void PagesWindowTest::TearDown()
{
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    appctx::clearManagers();
    m_camera.reset();
    kx::sim::reset(m_noDevices.pathStd());
    m_devices.reset();
    CalibWizardTimings::set(m_savedTimings);
    CalibrationCameraMgrTimings::set(m_savedManagerTimings);
    CameraManagerTimings::set(m_savedCameraTimings);
    nl::DeviceTimings::set(m_savedDeviceTimings);
}

void PagesWindowTest::openWindow()
{
    m_window = std::make_unique<CalibrationMainPage>(false, &m_startPage, nullptr);
    m_window->initUi();
    m_window->show();
    QCoreApplication::processEvents();
}

void PagesWindowTest::connectCompanionScanner(int switchMs)
{
    appctx::clearManagers();
    m_camera.reset();
    simtest::useShortDeviceWaits();
    CalibrationCameraMgrTimings managerTimings;
    managerTimings.cameraStatePollMs = 2;
    managerTimings.cameraStateLimitMs = 2000;
    managerTimings.lightPauseMs = 1;
    managerTimings.fileTransferPauseMs = 1;
    managerTimings.commandPauseMs = 1;
    managerTimings.streamStopPauseMs = 1;
    managerTimings.streamRestartPauseMs = 1;
    managerTimings.scanModePauseMs = 1;
    CalibrationCameraMgrTimings::set(managerTimings);
    nltest::SimDeviceText device;
    device.serial = kCompanionSerial;
    device.key = "326c90f57efde026";
    device.extra = ", \"nearCamera\": {\"range\": [100, 600], \"switchMs\": " + std::to_string(switchMs) + "}";
    m_devices = std::make_unique<nltest::TempDir>();
    ASSERT_EQ(kx::sim::addDevice(device.text(), m_devices->pathStd(), true), kx::ErrorCode::Ok);
    m_camera = std::make_unique<CameraManager>();
    appctx::Managers managers;
    managers.camera = m_camera.get();
    appctx::setManagers(managers);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0) == kCompanionSerial; }, 10000));
}

void PagesWindowTest::disconnectScanner()
{
    emit m_camera->sigScannerDisconnect(QStringLiteral("scanner"), QString::fromLatin1(kCompanionSerial), ConnectMode{},
                                        QStringLiteral("v2.3.103.20231230"), QStringLiteral("v1"));
}

} // namespace pagestest
