// The calibration window as the start page opens it, on simulated scanners
// behind the real camera manager: entry through the mode dialog onto the
// board page, the exit question, leaving and entering again, the refusals,
// a scanner unplugged on the board page, and a window deleted while the
// scanner is still being switched.
#include "CalibScannerConnectSet.h"
#include "CalibSharedTables.h"
#include "CalibWizardTimings.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationCameraMgrTimings.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"
#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"

#include "AppContext.h"
#include "KxError.h"
#include "KxSim.h"
#include "NlSkin.h"

#include "DialogAnswerer.h"
#include "ShortDeviceWaits.h"
#include "SimDeviceText.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr const char* kKey = "326c90f57efde026";
// The laser scanner (0L1) with a colour camera, the companion scanner
// (0M1), a family the calibration refuses (0H3) and one without step plans
// (0A8).
constexpr const char* kLaserSerial = "TST20240100060L11";
constexpr const char* kCompanionSerial = "TST20240100080M11";
constexpr const char* kUnsupportedSerial = "TST20240100090H31";
constexpr const char* kNoPlanSerial = "TST20240100100A81";

// Answers of the exit question.
constexpr int kStay = 100;
constexpr int kLeave = 101;

// Notes which calibration windows and mode dialogs were ever shown.
class ShowWatch : public QObject
{
public:
    ShowWatch() { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

    int windowsShown = 0;
    int modeDialogsShown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (qobject_cast<CalibrationMainPage*>(watched)) {
                ++windowsShown;
            } else if (qobject_cast<CalibScannerConnectSet*>(watched)) {
                ++modeDialogsShown;
            }
        }
        return false;
    }
};

// With NALOSCAN_SHOT_DIR set, a picture of the widget.
void shoot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!dir.isEmpty() && widget) {
        widget->grab().save(QStringLiteral("%1/calibwindow-%2.png").arg(dir, name));
    }
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class CalibrationWindowRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedCameraTimings = CameraManagerTimings::current();
        savedDeviceTimings = nl::DeviceTimings::current();
        savedMgrTimings = CalibrationCameraMgrTimings::current();
        savedWizardTimings = CalibWizardTimings::current();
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
        wizard.progressTickMs = 2;
        CalibWizardTimings::set(wizard);
        CalibSharedTables::setLastCalibrationTime(QDateTime());
        kx::sim::reset(emptyDir.pathStd());
        savedSheet = qApp->styleSheet();
        NlSkin::apply(*qApp);
        startPage.resize(900, 600);
        startPage.show();
    }

    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<CalibrationMainPage*>(widget)) {
                delete widget;
            }
        }
        flushDeletes();
        EXPECT_EQ(CalibrationCameraMgr::instance(), nullptr);
        appctx::clearManagers();
        camera.reset();
        QCoreApplication::sendPostedEvents();
        kx::sim::reset(emptyDir.pathStd());
        qApp->setStyleSheet(savedSheet);
        CameraManagerTimings::set(savedCameraTimings);
        nl::DeviceTimings::set(savedDeviceTimings);
        CalibrationCameraMgrTimings::set(savedMgrTimings);
        CalibWizardTimings::set(savedWizardTimings);
    }

    // A simulated scanner, connected to the application's camera manager.
    void connectScanner(const std::string& serial, const std::string& address = std::string(),
                        const std::string& extra = std::string())
    {
        nltest::SimDeviceText device;
        device.serial = serial;
        device.key = kKey;
        device.address = address;
        device.extra = extra;
        ASSERT_EQ(kx::sim::addDevice(device.text(), deviceDir.pathStd(), true), kx::ErrorCode::Ok);
        camera = std::make_unique<CameraManager>();
        ASSERT_TRUE(nltest::waitUntil([&] { return camera->getConnectedSerial(0) == serial; }, 10000))
            << "the simulated scanner did not connect";
        appctx::Managers managers;
        managers.camera = camera.get();
        appctx::setManagers(managers);
    }

    QPushButton* closeButton(CalibrationMainPage* window) const
    {
        return window->findChild<QPushButton*>(QStringLiteral("titleCloseBtn"));
    }

    nltest::TempDir emptyDir;
    nltest::TempDir deviceDir;
    std::unique_ptr<CameraManager> camera;
    QWidget startPage;

private:
    CameraManagerTimings savedCameraTimings;
    nl::DeviceTimings savedDeviceTimings;
    CalibrationCameraMgrTimings savedMgrTimings;
    CalibWizardTimings savedWizardTimings;
    QString savedSheet;
};

} // namespace

TEST_F(CalibrationWindowRoad, EntersOnTheBoardPageAsksBeforeLeavingAndEntersAgain)
{
    connectScanner(kLaserSerial);
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        if (english) {
            ASSERT_TRUE(nltest::useEnglish(true));
        }
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        // A picture of the mode dialog while it switches the scanner.
        QTimer modeShot;
        modeShot.setInterval(1);
        QObject::connect(&modeShot, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<CalibScannerConnectSet*>(QApplication::activeModalWidget())) {
                shoot(dialog, QStringLiteral("mode-") + language);
                modeShot.stop();
            }
        });
        modeShot.start();

        QPointer<CalibrationMainPage> window = CalibrationMainPage::openWindow(false, &startPage);
        modeShot.stop();
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
        EXPECT_FALSE(startPage.isVisible());
        EXPECT_EQ(window->currentPageId(), PageBoardQr);
        EXPECT_TRUE(window->runModel()->isInitialised());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Nalo Scan 5 Tovani-Calibration"));
        // A few colour frames on the board page.
        nltest::waitUntil([] { return false; }, 400);
        shoot(window, QStringLiteral("board-") + language);
        if (english) {
            for (const QString& line : nltest::widgetTexts(*window)) {
                EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
            }
        }

        // Cancel keeps the board page (the window masked meanwhile); OK
        // leaves through the mode dialog.
        QStringList question;
        bool masked = false;
        QTimer stay;
        stay.setInterval(1);
        QObject::connect(&stay, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<NlMessageBox*>(QApplication::activeModalWidget())) {
                stay.stop();
                masked = window->maskLabel()->isVisible();
                shoot(window, QStringLiteral("masked-") + language);
                shoot(box, QStringLiteral("question-") + language);
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    question << label->text();
                }
                box->slotHandleButtonClicked(kStay);
            }
        });
        stay.start();
        closeButton(window)->click();
        EXPECT_TRUE(masked);
        EXPECT_TRUE(question.contains(english ? QStringLiteral("Quit calibration") : QStringLiteral("确定退出标定")));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->currentPageId(), PageBoardQr);
        EXPECT_FALSE(window->maskLabel()->isVisible());

        nltest::DialogAnswerer answers;
        answers.queue({kLeave});
        closeButton(window)->click();
        EXPECT_TRUE(nltest::waitUntil([&] { return startPage.isVisible(); }, 30000));
        EXPECT_EQ(answers.seen().size(), 1u);
        flushDeletes();
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(CalibrationCameraMgr::instance(), nullptr);
        nltest::useEnglish(false);
    }
}

TEST_F(CalibrationWindowRoad, RefusedScannersEndAtTheStartPageWithTheirMessage)
{
    struct Case
    {
        const char* what;
        const char* serial;
        const char* address;
        const char* message;
        bool modeDialog; // the refusal comes from the mode dialog
    };
    const Case cases[] = {
        {"a family the calibration does not take", kUnsupportedSerial, "", "当前设备未支持标定", false},
        {"a scanner on Wi-Fi", kLaserSerial, "192.168.7.21", "请使用USB连接扫描仪后进行标定", false},
        {"a family without step plans", kNoPlanSerial, "", "当前设备未支持标定", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        connectScanner(c.serial, c.address);
        ShowWatch shows;
        nltest::DialogAnswerer answers(QStringLiteral("calibwindow-refusal"));
        QPointer<CalibrationMainPage> window = CalibrationMainPage::openWindow(false, &startPage);
        // Deleted later: also when the refusal came outside any event loop.
        EXPECT_TRUE(nltest::waitUntil(
            [&] {
                flushDeletes();
                return window.isNull();
            },
            20000));
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_TRUE(answers.seen().front().texts.contains(QString::fromUtf8(c.message)))
            << answers.seen().front().texts.toStdString();
        EXPECT_EQ(shows.windowsShown, 0);
        EXPECT_EQ(shows.modeDialogsShown > 0, c.modeDialog);
        EXPECT_TRUE(startPage.isVisible());
    }
}

TEST_F(CalibrationWindowRoad, ScannerUnpluggedOnTheBoardPageEndsAtTheStartPage)
{
    connectScanner(kLaserSerial);
    nltest::DialogAnswerer answers(QStringLiteral("calibwindow-unplugged"));
    QPointer<CalibrationMainPage> window = CalibrationMainPage::openWindow(false, &startPage);
    ASSERT_FALSE(window.isNull());
    ASSERT_EQ(window->currentPageId(), PageBoardQr);
    ASSERT_EQ(kx::sim::unplugDevice(kLaserSerial), kx::ErrorCode::Ok);
    EXPECT_TRUE(nltest::waitUntil(
        [&] {
            flushDeletes();
            return window.isNull() && startPage.isVisible();
        },
        20000));
    ASSERT_GE(answers.seen().size(), 1u);
    EXPECT_TRUE(answers.seen().front().texts.contains(QStringLiteral("设备断开连接")));
}

TEST_F(CalibrationWindowRoad, DeletingTheWindowWhileTheScannerIsSwitchedEndsCleanly)
{
    // The companion scanner takes a minute to change its camera: the entry
    // is still waiting when the window goes.
    CalibrationCameraMgrTimings slow = CalibrationCameraMgrTimings::current();
    slow.cameraStateLimitMs = 60000;
    CalibrationCameraMgrTimings::set(slow);
    connectScanner(kCompanionSerial, std::string(),
                   ", \"nearCamera\": {\"range\": [100, 600], \"switchMs\": 60000}");
    auto* window = new CalibrationMainPage(false, &startPage);
    window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CalibrationMainPage> guard(window);
    QTimer killer;
    killer.setInterval(20);
    QObject::connect(&killer, &QTimer::timeout, [&] {
        if (qobject_cast<CalibScannerConnectSet*>(QApplication::activeModalWidget())) {
            killer.stop();
            delete guard.data();
        }
    });
    killer.start();
    window->enterCalibration();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(CalibrationCameraMgr::instance(), nullptr);
}
