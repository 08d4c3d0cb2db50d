// The calibration window as the start page opens it, on simulated scanners
// behind the real camera manager: entry through the mode dialog onto the
// board page, the exit question, leaving and entering again, the refusals
// (each ends at the start page with its one notice and sends the unit no
// calibration command; those refused before the mode dialog write nothing
// to it), a scanner unplugged on the board page, and a window deleted while
// the scanner is still being switched.
#include "CalibScannerConnectSet.h"
#include "CalibSharedTables.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationCameraMgrTimings.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"
#include "CameraManager.h"

#include "AppContext.h"
#include "KxError.h"
#include "KxSim.h"
#include "NlSkin.h"

#include "CalibSimScanner.h"
#include "CalibTestWaits.h"
#include "DialogAnswerer.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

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

// Calibration windows that are still there.
int calibrationWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += qobject_cast<CalibrationMainPage*>(widget) ? 1 : 0;
    }
    return count;
}

class CalibrationWindowRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The companion scanner's camera change may take as long as on a
        // real one.
        waits.emplace(CalibrationCameraMgrTimings().cameraStateLimitMs, 2);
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
        waits.reset();
    }

    // A simulated scanner, connected to the application's camera manager.
    void connectScanner(const std::string& serial, const std::string& extra = std::string(),
                        const std::string& address = std::string())
    {
        ASSERT_TRUE(calibtest::connectSimScanner(camera, deviceDir.pathStd(), serial, extra, address));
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
    std::optional<calibtest::CalibTestWaits> waits;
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

TEST_F(CalibrationWindowRoad, RefusedScannersEndAtTheStartPageWithTheirNotice)
{
    struct Case
    {
        const char* what;
        const char* serial;
        const char* address; // empty: USB
        const char* kind;    // the one notice: "box" (message box) or "dialog" (common dialog)
        std::vector<const char*> texts;
        bool modeDialog; // the refusal comes from the mode dialog; otherwise the unit is left untouched
    };
    const Case cases[] = {
        {"a family the calibration does not take", kUnsupportedSerial, "", "dialog", {"当前设备未支持标定"}, false},
        {"a scanner on Wi-Fi", kLaserSerial, "192.168.7.21", "box",
         {"Wi-Fi模式不支持标定", "请使用USB连接扫描仪后进行标定"}, false},
        {"a family without step plans", kNoPlanSerial, "", "box", {"当前设备未支持标定"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        connectScanner(c.serial, std::string(), c.address);
        if (HasFatalFailure()) {
            return;
        }
        const std::size_t writesBefore = kx::sim::receivedWrites(c.serial).size();
        ShowWatch shows;
        nltest::DialogAnswerer answers(QStringLiteral("calibwindow-refusal"));
        QPointer<CalibrationMainPage> window = CalibrationMainPage::openWindow(false, &startPage);
        // Deleted later: also when the refusal came outside any event loop.
        EXPECT_TRUE(nltest::waitUntil(
            [&] {
                flushDeletes();
                return window.isNull() && calibrationWindows() == 0;
            },
            30000))
            << "the window stays";
        EXPECT_EQ(shows.windowsShown, 0);
        EXPECT_TRUE(startPage.isVisible()) << "the start page is not showing";
        EXPECT_EQ(CalibrationCameraMgr::instance(), nullptr) << "the calibration camera manager stays";

        ASSERT_EQ(answers.seen().size(), 1u) << answers.texts().join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(answers.seen().front().kind, QString::fromLatin1(c.kind));
        for (const char* text : c.texts) {
            EXPECT_TRUE(answers.seen().front().texts.contains(QString::fromUtf8(text)))
                << text << " not in " << answers.seen().front().texts.toStdString();
        }
        EXPECT_EQ(shows.modeDialogsShown > 0, c.modeDialog) << shows.modeDialogsShown << " mode dialogs showed";

        if (!c.modeDialog) {
            EXPECT_EQ(kx::sim::receivedWrites(c.serial).size(), writesBefore) << "the unit was written to";
        }
        for (const std::string& command : kx::sim::receivedCommands(c.serial)) {
            EXPECT_EQ(command.find("camparam"), std::string::npos) << "a calibration command: " << command;
        }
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
    connectScanner(kCompanionSerial, calibtest::companionCameraChange(60000));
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
