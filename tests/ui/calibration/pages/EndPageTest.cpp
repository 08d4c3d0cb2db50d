// The result page inside the calibration window: its hint and buttons by
// the run's device type and restart flag, and the scanner dropping off.

#include "PagesWindowFixture.h"

#include "CalibScannerPageEnd.h"
#include "CalibWaitQuendaFar.h"

#include "DialogAnswerer.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace pagestest;

namespace {

// Brings the result page up for a chosen device type and restart flag through the run model; only
// the camera switch test connects a simulated scanner.
class EndPageTest : public PagesWindowTest
{
protected:
    // deviceType 10 or 11 (the companion scanner's cameras) or anything
    // else (the model's "none").
    CalibScannerPageEnd* enterEndPage(int deviceType, bool restartOnExit)
    {
        // A window opened beforehand is kept. The camera switch test needs this, because its
        // scanner must be connected before the window is built.
        if (!m_window) {
            openWindow();
        }
        if (deviceType == 10 || deviceType == 11) {
            // Initialisation stops later (no step plans for this scanner),
            // after the device type is known.
            model()->setConnectedSerial(kCompanionSerial);
            // The near camera gives type 10, the far one 11. Serial and camera are both set before
            // init(), after which the type is known.
            model()->setNearCamera(deviceType == 10);
            model()->init();
        }
        // For other numbers nothing is set up, so this passes only for the model's own default, 17
        // in these tests.
        EXPECT_EQ(model()->getDeviceType(), deviceType);
        model()->setStepOption(restartOnExit);
        m_window->switchPage(PageEnd);
        return page<CalibScannerPageEnd>();
    }

    // Matches the whole text, and the callers ask for Chinese ones, so the interface must be in
    // Chinese. The first match wins; nullptr means there is none.
    static QPushButton* button(QWidget* parent, const QString& text)
    {
        for (QPushButton* b : parent->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
};

TEST_F(EndPageTest, HintAndSwitchButtonByRestartFlagAndDeviceType)
{
    struct Case
    {
        int deviceType;
        bool restart;
        const char* hint;
        bool offersSwitch;
    };
    // Only type 10 together with the restart flag offers the switch; neither is enough alone.
    const Case cases[] = {
        {10, false, "点击完成返回启动页", false},
        {11, false, "点击完成返回启动页", false},
        {17, false, "点击完成返回启动页", false},
        {10, true, "点击完成返回启动页，QUENDA将会自动重启\n点击“切换相机”可进行远景相机的精度检测", true},
        {11, true, "点击完成返回启动页，QUENDA将会自动重启", false},
        {17, true, "点击完成返回启动页，相机将会自动重启", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.deviceType << ", restart " << c.restart);
        TearDown();
        SetUp();
        CalibScannerPageEnd* end = enterEndPage(c.deviceType, c.restart);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->findChild<QLabel*>(QStringLiteral("calibEndValueLabel"))->text(), QString::fromUtf8(c.hint));
        EXPECT_EQ(end->findChild<QLabel*>(QStringLiteral("calibEndResultLabel"))->text(), QStringLiteral("标定完成"));
        EXPECT_NE(button(end, QStringLiteral("结束")), nullptr);
        QPushButton* switchButton = button(end, QStringLiteral("切换相机"));
        ASSERT_NE(switchButton, nullptr);
        // The button exists in every row and differs only in visibility. isVisible() also needs
        // the window itself shown, which openWindow() sees to.
        EXPECT_EQ(switchButton->isVisible(), c.offersSwitch);
        EXPECT_EQ(switchButton->isEnabled(), true);
    }
}

TEST_F(EndPageTest, ScannerLostKeepsThePageButNeitherRestartsNorSwitches)
{
    CalibScannerPageEnd* end = enterEndPage(10, true);
    QLabel* hint = end->findChild<QLabel*>(QStringLiteral("calibEndValueLabel"));
    const QString hintBefore = hint->text();
    disconnectScanner();
    // Losing the scanner clears the restart flag, but the page is not filled in again: the hint
    // keeps its words and the switch button stays in place, disabled.
    EXPECT_FALSE(model()->getStepOption());
    QPushButton* switchButton = button(end, QStringLiteral("切换相机"));
    EXPECT_TRUE(switchButton->isVisible());
    EXPECT_FALSE(switchButton->isEnabled());
    EXPECT_EQ(hint->text(), hintBefore);
    EXPECT_EQ(m_window->currentPageId(), PageEnd);

    // Finish still ends the calibration.
    nltest::DialogAnswerer answerer;
    QSignalSpy runEnded(model(), &CalibrationScannerModel::sigUninit);
    button(end, QStringLiteral("结束"))->click();
    EXPECT_TRUE(nltest::waitUntil([&] { return runEnded.count() == 1; }, 20000));
}

TEST_F(EndPageTest, SwitchCameraRunsTheCapturePageAgainOnceTheFarCameraIsReady)
{
    // An ASSERT inside the helper leaves only the helper; this macro ends the test as well.
    ASSERT_NO_FATAL_FAILURE(connectCompanionScanner(200));
    openWindow();
    CalibScannerPageEnd* end = enterEndPage(10, true);
    auto* farCamera = end->findChild<CalibWaitQuendaFar*>();
    ASSERT_NE(farCamera, nullptr);
    // The user starts once the dialog offers it; meanwhile the window has
    // no current page.
    int pageWhileSwitching = -1;
    // The click below does not return until the dialog has closed, so a timer plays the user from
    // inside the dialog's event loop. Each tick with the dialog visible overwrites the page id, so
    // the last one seen is checked.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!farCamera->isVisible()) {
            return;
        }
        pageWhileSwitching = m_window->currentPageId();
        QPushButton* start = button(farCamera, QStringLiteral("开始标定"));
        if (start && start->isEnabled()) {
            start->click();
        }
    });
    user.start(10);
    button(end, QStringLiteral("切换相机"))->click();
    EXPECT_EQ(pageWhileSwitching, PageNone);
    EXPECT_EQ(m_window->currentPageId(), PageCalib);
    EXPECT_FALSE(model()->isNearCamera());
}

} // namespace
