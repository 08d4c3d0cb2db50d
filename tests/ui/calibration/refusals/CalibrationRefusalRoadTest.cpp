// The calibration button on scanners the wizard refuses: a laser scanner on
// Wi-Fi, a family the wizard does not support, and a supported family the
// run model has no step plans for. The real window is opened as the start
// page opens it; its notices are answered; each road ends with the window
// gone and the start page showing, and the first two leave the unit as it
// was.

#include "CalibScannerConnectSet.h"
#include "CalibWizardTimings.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationCameraMgrTimings.h"
#include "CalibrationMainPage.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"

#include "DialogAnswerer.h"
#include "KxError.h"
#include "KxSim.h"
#include "ShortDeviceWaits.h"
#include "SimDeviceText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace refusals {

constexpr const char* kKey = "326c90f57efde026";
// Serial numbers by model code: the laser scanner (0L1), a family the
// wizard refuses (0H3) and a supported family without step plans (0A8).
constexpr const char* kLaserSerial = "TST20240100110L11";
constexpr const char* kUnsupportedSerial = "TST20240100120H31";
constexpr const char* kPlanlessSerial = "TST20240100130A81";

class RefusalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedCameraTimings = CameraManagerTimings::current();
        m_savedDeviceTimings = nl::DeviceTimings::current();
        m_savedMgrTimings = CalibrationCameraMgrTimings::current();
        m_savedWizardTimings = CalibWizardTimings::current();
        simtest::useShortDeviceWaits();
        CalibrationCameraMgrTimings mgr;
        mgr.cameraStatePollMs = 2;
        mgr.lightPauseMs = 1;
        mgr.fileTransferPauseMs = 1;
        mgr.commandPauseMs = 1;
        mgr.streamStopPauseMs = 1;
        mgr.streamRestartPauseMs = 1;
        mgr.scanModePauseMs = 1;
        CalibrationCameraMgrTimings::set(mgr);
        CalibWizardTimings wizard;
        wizard.progressTickMs = 5;
        CalibWizardTimings::set(wizard);
        kx::sim::reset(m_emptyDir.pathStd());
    }

    void TearDown() override
    {
        appctx::clearManagers();
        m_camera.reset();
        QCoreApplication::sendPostedEvents();
        kx::sim::reset(m_emptyDir.pathStd());
        CameraManagerTimings::set(m_savedCameraTimings);
        nl::DeviceTimings::set(m_savedDeviceTimings);
        CalibrationCameraMgrTimings::set(m_savedMgrTimings);
        CalibWizardTimings::set(m_savedWizardTimings);
    }

    // The scanner (on the network when it has an address), connected to the application's camera
    // manager.
    void connectScanner(const std::string& serial, const std::string& address)
    {
        nltest::SimDeviceText device;
        device.serial = serial;
        device.key = kKey;
        device.address = address;
        ASSERT_EQ(kx::sim::addDevice(device.text(), m_deviceDir.pathStd(), true), kx::ErrorCode::Ok);
        m_camera = std::make_unique<CameraManager>();
        ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0) == serial; }, 10000))
            << serial << " did not connect";
        appctx::Managers managers;
        managers.camera = m_camera.get();
        appctx::setManagers(managers);
    }

    nltest::TempDir m_emptyDir;
    nltest::TempDir m_deviceDir;
    std::unique_ptr<CameraManager> m_camera;

private:
    CameraManagerTimings m_savedCameraTimings;
    nl::DeviceTimings m_savedDeviceTimings;
    CalibrationCameraMgrTimings m_savedMgrTimings;
    CalibWizardTimings m_savedWizardTimings;
};

// Counts the mode dialogs that show.
class ModeDialogWatch : public QObject
{
public:
    ModeDialogWatch() { qApp->installEventFilter(this); }
    ~ModeDialogWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<CalibScannerConnectSet*>(watched)) {
            ++shown;
        }
        return false;
    }
};

// Calibration windows that are still there (deleted ones are let go first).
int calibrationWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += qobject_cast<CalibrationMainPage*>(widget) ? 1 : 0;
    }
    return count;
}

TEST_F(RefusalTest, RefusedScannersEndAtTheStartPage)
{
    struct Case
    {
        const char* what;
        const char* serial;
        std::string address;     // empty: USB
        const char* kind;        // the one notice: "box" (message box) or "dialog" (common dialog)
        const char* notice;      // a text of it
        bool modeDialog;         // it comes from the mode dialog; otherwise the unit is left untouched
    };
    const std::vector<Case> cases = {
        {"laser scanner on Wi-Fi", kLaserSerial, "192.168.7.20", "box", "Wi-Fi模式不支持标定", false},
        {"family without calibration", kUnsupportedSerial, "", "dialog", "当前设备未支持标定", false},
        {"family without step plans", kPlanlessSerial, "", "box", "当前设备未支持标定", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        connectScanner(c.serial, c.address);
        if (HasFatalFailure()) {
            return;
        }
        QWidget startPage;
        startPage.resize(1280, 800);
        startPage.show();
        const std::size_t writesBefore = kx::sim::receivedWrites(c.serial).size();
        nltest::DialogAnswerer answerer;
        ModeDialogWatch modeDialogs;

        QPointer<CalibrationMainPage> window = CalibrationMainPage::openWindow(false, &startPage);
        EXPECT_TRUE(nltest::waitUntil([] { return calibrationWindows() == 0; }, 30000)) << "the window stays";
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(startPage.isVisible()) << "the start page is not showing";
        EXPECT_EQ(CalibrationCameraMgr::instance(), nullptr) << "the calibration camera manager stays";

        ASSERT_EQ(answerer.seen().size(), 1u) << answerer.texts().join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(answerer.seen().front().kind, QString::fromLatin1(c.kind));
        EXPECT_TRUE(answerer.seen().front().texts.contains(QString::fromUtf8(c.notice)))
            << answerer.seen().front().texts.toStdString();
        EXPECT_EQ(modeDialogs.shown > 0, c.modeDialog) << modeDialogs.shown << " mode dialogs showed";

        if (!c.modeDialog) {
            EXPECT_EQ(kx::sim::receivedWrites(c.serial).size(), writesBefore) << "the unit was written to";
        }
        for (const std::string& command : kx::sim::receivedCommands(c.serial)) {
            EXPECT_EQ(command.find("camparam"), std::string::npos) << "a calibration command: " << command;
        }
    }
}

} // namespace refusals
