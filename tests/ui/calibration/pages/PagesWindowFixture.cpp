/*
 * Builds and takes down the surroundings of a calibration window: shortened waits, a reset device
 * simulation and a camera manager published through appctx. A simulated scanner, where wanted,
 * replaces that manager before the window is opened. Going down, the window goes first, then the
 * published pointer, then the manager behind it.
 */
#include "PagesWindowFixture.h"

#include "AppContext.h"
#include "KxSim.h"

#include "CalibSimScanner.h"

#include <QCoreApplication>
#include <QEvent>

namespace pagestest {

void PagesWindowTest::SetUp()
{
    m_waits.emplace();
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
    // Runs the deletions the window left to deleteLater() while the camera manager still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    appctx::clearManagers();
    m_camera.reset();
    kx::sim::reset(m_noDevices.pathStd());
    m_devices.reset();
    m_waits.reset();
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
    // The published pointer is withdrawn before its manager is destroyed; connectSimScanner() is
    // then handed the empty m_camera.
    appctx::clearManagers();
    m_camera.reset();
    calibtest::CalibTestWaits::shortenDeviceWaits(2000);
    m_devices = std::make_unique<nltest::TempDir>();
    ASSERT_TRUE(calibtest::connectSimScanner(m_camera, m_devices->pathStd(), kCompanionSerial,
                                             calibtest::companionCameraChange(switchMs)));
}

void PagesWindowTest::disconnectScanner()
{
    emit m_camera->sigScannerDisconnect(QStringLiteral("scanner"), QString::fromLatin1(kCompanionSerial), ConnectMode{},
                                        QStringLiteral("v2.3.103.20231230"), QStringLiteral("v1"));
}

} // namespace pagestest
