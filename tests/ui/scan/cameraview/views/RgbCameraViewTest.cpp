/*
 * Runs the real colour camera view against a simulated scanner reached through a real
 * CameraManager. The fixture plugs the scanner in and waits for the connection before each test,
 * so a view built in a test finds the device present. Tests then press the view's own buttons and
 * sliders, found by object name, and compare the view's state with what the simulator or the
 * manager reports. Property reads run in the background and return through posted events, so the
 * tests wait for conditions or drain the thread pool and the event queue before they judge.
 * Timings, simulator and language are shared by the whole process and have to be put back
 * afterwards.
 */
#include "RgbCameraView.h"

#include "CameraDataShow.h"
#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"
#include "KxError.h"
#include "KxSim.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "PropertyValue.h"
#include "SimDeviceText.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace rgbviewtest {

// The camera manager's access key when the settings hold none; a scanner of
// model 0A8 (series 0x90000, colour camera, fill light).
constexpr const char* kKey = "326c90f57efde026";
constexpr const char* kSerial = "TST20240100010A81";

// Owns the simulated scanner, the manager connected to it and the shortened timings. Views are not
// kept here: each test holds its own, so they are gone before TearDown destroys the manager they
// point to.
class RgbCameraViewTest : public ::testing::Test
{
protected:
    // The order matters: the old timings are saved before new ones are set, and both timings and
    // simulated device are in place before the manager is created, because it starts looking for
    // scanners on its own. A fatal failure here makes GoogleTest skip the test body but still run
    // TearDown, which copes with a null m_manager.
    void SetUp() override
    {
        m_savedTimings = CameraManagerTimings::current();
        m_savedDeviceTimings = nl::DeviceTimings::current();
        CameraManagerTimings timings;
        timings.connectRetryMs = 30;
        timings.connectRetryLimit = 2;
        timings.recoveryModeWaitMs = 30;
        timings.deviceFileMs = 1;
        CameraManagerTimings::set(timings);
        nl::DeviceTimings device;
        device.notificationRelayMs = 5;
        device.queryDeadlineMs = 100;
        device.queryRetryMs = 5;
        device.pauseAfterStartMs = 5;
        device.colourStartDelayMs = 5;
        device.depthPropertyStepMs = 1;
        device.colourManualExposureDelayMs = 5;
        nl::DeviceTimings::set(device);
        kx::sim::reset(m_emptyDir.pathStd());
        nltest::SimDeviceText text;
        text.serial = kSerial;
        text.key = kKey;
        ASSERT_EQ(kx::sim::addDevice(text.text(), m_deviceDir.pathStd(), true), kx::ErrorCode::Ok);
        m_manager = std::make_unique<CameraManager>();
        m_manager->setCameraParamDir(m_paramDir.pathStd(), 0);
        // The connection is made in the background, so the serial appears some time after
        // construction. Without this wait a view could be built too early and start out
        // disconnected.
        ASSERT_TRUE(nltest::waitUntil([&] { return m_manager->getConnectedSerial(0) == kSerial; }, 10000));
    }

    void TearDown() override
    {
        // Background reads have to finish and their posted results be delivered while the manager
        // still exists. The manager then goes before the simulator is reset and the timings are
        // restored, so it does not run on with a changed world beneath it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        m_manager.reset();
        kx::sim::reset(m_emptyDir.pathStd());
        CameraManagerTimings::set(m_savedTimings);
        nl::DeviceTimings::set(m_savedDeviceTimings);
    }

    // The view receives a raw pointer, so it must be destroyed before m_manager.
    std::unique_ptr<RgbCameraView> makeView()
    {
        return std::make_unique<RgbCameraView>(m_manager.get(), 160, 270);
    }

    static bool colourLightOn()
    {
        bool on = false;
        std::int32_t luminance = 0;
        // Asks the simulator, not the view. A failed query is recorded as a test failure here,
        // since the false returned afterwards would otherwise look like a light that is off.
        EXPECT_TRUE(kx::sim::lightState(kSerial, 1, on, luminance));
        return on;
    }

    // The auto button of the exposure page or of the white-balance page.
    static QPushButton* autoButton(QWidget& view, bool whiteBalance)
    {
        // Both automatic buttons carry the same object name, so the parent's name tells them
        // apart. The result is null when no button matches, and the callers use it without a
        // check.
        for (QPushButton* button : view.findChildren<QPushButton*>(QStringLiteral("CameraFuncAtuoBtn"))) {
            if ((button->parentWidget()->objectName() == QLatin1String("AutoWhiteBalanceBtnHolder")) == whiteBalance) {
                return button;
            }
        }
        return nullptr;
    }

    // Searches all levels below the view for a child of type T with this object name, and gives
    // null when there is none.
    template <typename T>
    static T* child(QWidget& view, const char* name)
    {
        return view.findChild<T*>(QLatin1String(name));
    }

    nltest::TempDir m_emptyDir;
    nltest::TempDir m_deviceDir;
    nltest::TempDir m_paramDir;
    std::unique_ptr<CameraManager> m_manager;

private:
    // The timings in force before SetUp. They are global, so leaving the short ones set would
    // change how later tests in the same process behave.
    CameraManagerTimings m_savedTimings;
    nl::DeviceTimings m_savedDeviceTimings;
};

TEST_F(RgbCameraViewTest, ConnectionAppliesTheScannerAndReconnectionKeepsWhiteBalance)
{
    auto view = makeView();
    // Built while the scanner is connected: applied at once.
    EXPECT_TRUE(view->isConnected());
    EXPECT_EQ(view->deviceSeries(), 0x90000);
    EXPECT_TRUE(view->isWhiteBalanceSupported());  // firmware 3.2.10 on this series
    EXPECT_TRUE(view->isLightFlashAvailable());
    EXPECT_TRUE(view->isAutoExposure());            // no project: defaults
    EXPECT_FALSE(view->isFillLightOn());
    auto* tabBar = child<QTabBar>(*view, "RgbFuncTabBar");
    ASSERT_NE(tabBar, nullptr);
    EXPECT_TRUE(tabBar->isTabEnabled(1));
    EXPECT_TRUE(view->isAutoWhiteBalance());
    auto* slider = child<QSlider>(*view, "RgbExposureSlider");
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_FALSE(slider->isEnabled());
    nl::PropertyValue range;
    // The expected bounds come from the device itself, minimum at 0 and maximum at 4, so the check
    // holds whatever range the simulator reports.
    ASSERT_EQ(m_manager->getProperty(1, 5, range, 0), 0);
    EXPECT_FLOAT_EQ(view->exposureMinimum(), range.floatAt(0));
    EXPECT_FLOAT_EQ(view->exposureMaximum(), range.floatAt(4));

    // The user switches automatic white balance off and picks a tab.
    tabBar->setCurrentIndex(1);
    autoButton(*view, true)->click();
    EXPECT_FALSE(view->isAutoWhiteBalance());

    // Unplugged: disconnected, fill light hidden, picture grey.
    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    // The unplugging reaches the view with a delay, so wait for the view's own state rather than
    // the manager's.
    ASSERT_TRUE(nltest::waitUntil([&] { return !view->isConnected(); }, 10000));
    EXPECT_EQ(view->deviceSeries(), 0);
    // The view is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the holder itself was hidden explicitly.
    EXPECT_TRUE(child<QWidget>(*view, "LightFlashBtnHolder")->isHidden());

    // The same scanner again: its white-balance choice stays.
    ASSERT_EQ(kx::sim::plugDevice(kSerial), kx::ErrorCode::Ok);
    ASSERT_TRUE(nltest::waitUntil([&] { return view->isConnected(); }, 10000));
    // A newly applied scanner starts with automatic white balance on, as checked above, so false
    // here shows that the reconnection did not fall back to the defaults.
    EXPECT_FALSE(view->isAutoWhiteBalance());
    EXPECT_EQ(tabBar->currentIndex(), 1);
    EXPECT_FALSE(child<QWidget>(*view, "LightFlashBtnHolder")->isHidden());
}

// Destroys the view while one of its property reads is blocked inside the reader, then lets the
// read finish. The result must arrive nowhere instead of reaching the deleted view.
TEST_F(RgbCameraViewTest, ReadBackInFlightNeverTouchesADestroyedView)
{
    // A read that waits until the test lets it go.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool entered = false;
        bool released = false;
    };
    auto gate = std::make_shared<Gate>();
    // Captured by reference, so the thread pool has to be drained before this test returns.
    std::atomic<int> reads{0};
    auto view = makeView();
    view->setPropertyReader([gate, &reads](int, int, nl::PropertyValue& value) -> std::int32_t {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->entered = true;
        gate->cond.notify_all();
        // Waiting gives up the mutex, which lets the test take it to set released. The condition
        // is checked first, so a read that enters after the release does not wait at all.
        gate->cond.wait(lock, [&] { return gate->released; });
        value.setFloat(0, 5000.0f);
        ++reads;
        return 0;
    });
    view->show();  // automatic exposure and white balance: both reads start
    ASSERT_TRUE(view->isExposureReadRunning());
    // Being marked as running is not enough: the read must have entered the reader, or the view
    // would be destroyed before there is anything in flight.
    ASSERT_TRUE(nltest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->entered;
    }));
    // The gate is still closed here, so a destructor that waited for the read to finish would hang
    // the test at this line.
    view.reset();
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->released = true;
    }
    // Both the exposure and the white-balance read may be waiting at the gate, so all waiters are
    // woken.
    gate->cond.notify_all();
    // First the reads finish and post their results, then the event loop delivers them. The other
    // way round, a late result would go untested.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();  // the posted results find no view
    // How many reads got as far as the reader depends on thread scheduling, so just one is
    // required.
    EXPECT_GE(reads.load(), 1);
}

TEST_F(RgbCameraViewTest, ReadBackMirrorsTheDeviceIntoTheControls)
{
    auto view = makeView();
    const float minimum = view->exposureMinimum();
    const float maximum = view->exposureMaximum();
    ASSERT_LT(minimum, maximum);
    // A quarter of the way through the device's range has to appear as 25 on the 0..100 slider,
    // which differs from the default of 50.
    const float quarter = minimum + (maximum - minimum) * 0.25f;
    auto* slider = child<QSlider>(*view, "RgbExposureSlider");
    auto* wbSlider = child<QSlider>(*view, "WhiteBalanceSlider");
    // One past the middle, so a slider that merely stood at its middle would not satisfy the wait
    // below. It is a whole number because the slider holds integers.
    const int balance = (wbSlider->minimum() + wbSlider->maximum()) / 2 + 1;
    // Stands in for the device: property 0 is the exposure, and the other one read is the white
    // balance. It is installed before show(), which starts the reads.
    view->setPropertyReader([quarter, balance](int, int property, nl::PropertyValue& value) -> std::int32_t {
        value.setFloat(0, property == 0 ? quarter : static_cast<float>(balance));
        return 0;
    });
    view->show();
    ASSERT_TRUE(nltest::waitUntil([&] { return slider->value() == 25 && wbSlider->value() == balance; }));
    EXPECT_EQ(view->findChild<QDoubleSpinBox*>()->value(), 25.0);
}

TEST_F(RgbCameraViewTest, ChoicesSurviveReopeningTheProject)
{
    nltest::TempDir folder;
    NaloProjectManager projects;
    ASSERT_TRUE(projects.newProject(folder.path(), QStringLiteral("colour")));
    // Taken while the project is open; it is needed to open the same file again after
    // closeProject().
    const QString file = QString::fromStdString(projects.project()->filePath());
    {
        auto view = makeView();
        view->setProjectManager(&projects);
        view->loadSettingsFromProject();
        EXPECT_TRUE(view->isAutoExposure());
        autoButton(*view, false)->click();
        EXPECT_FALSE(view->isAutoExposure());
        child<QSlider>(*view, "RgbExposureSlider")->setValue(30);
        child<QPushButton>(*view, "LightFlashBtn")->click();
        EXPECT_TRUE(view->isFillLightOn());
        // The view's flag alone would not prove that the command reached the scanner, so the
        // simulated light is asked too.
        EXPECT_TRUE(colourLightOn());
    }
    EXPECT_FALSE(colourLightOn());  // the destroyed view turned it off
    projects.closeProject();

    // Without a project the defaults apply and nothing is stored.
    auto view = makeView();
    view->setProjectManager(&projects);
    view->loadSettingsFromProject();
    EXPECT_TRUE(view->isAutoExposure());
    EXPECT_EQ(child<QSlider>(*view, "RgbExposureSlider")->value(), 50);
    EXPECT_FALSE(view->isFillLightOn());

    ASSERT_TRUE(projects.openProject(file));
    // This view has just shown the defaults, automatic with the slider at 50, so manual exposure
    // at 30 can come from nowhere but the reopened project. Loading also has to switch the real
    // light on again, not merely set the flag.
    view->loadSettingsFromProject();
    EXPECT_FALSE(view->isAutoExposure());
    EXPECT_EQ(child<QSlider>(*view, "RgbExposureSlider")->value(), 30);
    EXPECT_TRUE(child<QSlider>(*view, "RgbExposureSlider")->isEnabled());
    EXPECT_TRUE(view->isFillLightOn());
    EXPECT_TRUE(colourLightOn());
}

// Follows the reads through the view's life: showing starts them, hiding or locking stops them,
// and unlocking a visible view starts them again without a new show(). The second half checks the
// exposure keys.
TEST_F(RgbCameraViewTest, ScanLocksControlsReadsAndKeys)
{
    auto view = makeView();
    QSignalSpy tips(view.get(), &RgbCameraView::sigKeyTip);
    view->show();
    EXPECT_TRUE(view->isExposureReadRunning());
    EXPECT_TRUE(view->isWhiteBalanceReadRunning());
    view->hide();
    EXPECT_FALSE(view->isExposureReadRunning());
    EXPECT_FALSE(view->isWhiteBalanceReadRunning());
    view->show();

    view->lockControls();
    EXPECT_FALSE(view->isExposureReadRunning());
    EXPECT_FALSE(view->isWhiteBalanceReadRunning());
    for (QPushButton* button : view->findChildren<QPushButton*>(QStringLiteral("CameraFuncAtuoBtn"))) {
        EXPECT_FALSE(button->isEnabled());
        // The button's own "isEnable" property has to follow its enabled state. A property that
        // was not set reads as false too, so this line alone does not prove that it exists.
        EXPECT_FALSE(button->property("isEnable").toBool());
    }
    EXPECT_FALSE(child<QSlider>(*view, "WhiteBalanceSlider")->isEnabled());
    view->adjustExposureByKey(1);
    // A locked view swallows the key without a tip, so the tips counted further down all come from
    // after the unlocking.
    EXPECT_EQ(tips.count(), 0);
    view->hide();
    view->show();  // shown during a scan: no read starts
    EXPECT_FALSE(view->isExposureReadRunning());
    EXPECT_FALSE(view->isWhiteBalanceReadRunning());
    EXPECT_TRUE(view->isAutoExposure());  // the user's choice is kept

    view->unlockControls();
    EXPECT_TRUE(view->isExposureReadRunning());
    EXPECT_TRUE(view->isWhiteBalanceReadRunning());
    // Unlocking does not simply enable everything: exposure is still automatic, so its slider
    // stays disabled.
    EXPECT_FALSE(child<QSlider>(*view, "RgbExposureSlider")->isEnabled());
    for (QPushButton* button : view->findChildren<QPushButton*>(QStringLiteral("CameraFuncAtuoBtn"))) {
        EXPECT_TRUE(button->isEnabled());
    }

    // Keys: a tip in automatic mode; in manual mode steps and limits.
    view->adjustExposureByKey(1);
    autoButton(*view, false)->click();
    auto* slider = child<QSlider>(*view, "RgbExposureSlider");
    // At the upper end the next key up changes nothing and gives the limit tip; the key down then
    // moves to 99. With the tip from automatic mode that makes the three tips checked below, in
    // this order.
    slider->setValue(100);
    view->adjustExposureByKey(1);
    EXPECT_EQ(slider->value(), 100);
    view->adjustExposureByKey(-1);
    EXPECT_EQ(slider->value(), 99);
    ASSERT_EQ(tips.count(), 3);
    EXPECT_EQ(tips.at(0).at(0).toString(), QStringLiteral("RGB相机当前处于自动曝光模式"));
    EXPECT_EQ(tips.at(1).at(0).toString(), QStringLiteral("RGB相机曝光已达最大值"));
    EXPECT_EQ(tips.at(2).at(0).toString(), QStringLiteral("减少RGB相机曝光"));
    nl::PropertyValue exposure;
    // Reads the exposure back from the device to show that the last key step was written. Position
    // 99 of 100 stands for the minimum plus 0.99 of the span.
    ASSERT_EQ(m_manager->getProperty(1, 0, exposure, 0), 0);
    // The device keeps whole microseconds.
    EXPECT_NEAR(exposure.floatValue(),
                view->exposureMinimum() + (view->exposureMaximum() - view->exposureMinimum()) * 0.99f, 1.0f);
}

// After a language switch, either way, the view reads as one built in that
// language; English shows no Han character.
TEST_F(RgbCameraViewTest, LanguageSwitchGivesTheTextsOfAFreshView)
{
    const auto texts = [](const RgbCameraView& view) {
        return nltest::widgetTexts(view).join(QLatin1Char('\n'));
    };
    const auto view = makeView();
    const QString chinese = texts(*view);
    // English first, then Chinese, so both directions are covered and the language is Chinese
    // again for the tests that follow.
    for (const bool english : {true, false}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // A null receiver means every object: pending language-change events are delivered at
        // once, without running the rest of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        const QString shown = texts(*view);
        // The fresh view is built after the switch and so takes its texts directly in the new
        // language. A text the old view forgot to translate again shows up as a difference.
        EXPECT_EQ(shown.toStdString(), texts(*makeView()).toStdString()) << (english ? "en" : "zh");
        // Checked both ways: English must contain no Han character, and Chinese must contain some,
        // which proves that the switch took place.
        EXPECT_EQ(nltest::hasHan(shown), !english) << shown.toStdString();
    }
    EXPECT_EQ(texts(*view).toStdString(), chinese.toStdString());
}

TEST_F(RgbCameraViewTest, ScreenshotsConnectedAndDisconnected)
{
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
    ASSERT_TRUE(QDir().mkpath(shots));
    for (const bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        auto view = makeView();
        view->setViewFixedWidth(200);  // the width the window gives it beside the depth view
        view->resize(200, 420);
        view->show();
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        // Feeds the frame in through the manager's own signal, so the picture is the same in each
        // run and no camera has to deliver one.
        emit m_manager->sigRbgFrame(QPixmap::fromImage(picture));
        QCoreApplication::processEvents();
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        auto* tabBar = child<QTabBar>(*view, "RgbFuncTabBar");
        const QString texts = tabBar->tabText(0) + tabBar->tabText(1) +
                              child<QLabel>(*view, "rgbViewTitleTip")->text() +
                              child<QPushButton>(*view, "LightFlashBtn")->toolTip();
        // The texts are joined, so in English a single Han character in any of them fails, while
        // in Chinese one text containing Han is enough to pass.
        EXPECT_EQ(nltest::hasHan(texts), !english) << texts.toStdString();
        EXPECT_TRUE(view->grab().save(shots + QStringLiteral("/rgbview_connected_%1.png").arg(language)));
        // Calls the slot directly instead of unplugging, so the scanner stays connected and the
        // next round's view starts out connected again.
        view->slotScannerDisconnect(QString(), QString::fromLatin1(kSerial), ConnectModeUsb, QString(), QString());
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->grab().save(shots + QStringLiteral("/rgbview_disconnected_%1.png").arg(language)));
    }
    // The loop ends in English, and the language is global, so it is set back for the tests after
    // this one.
    ASSERT_TRUE(nltest::useEnglish(false));
}

} // namespace rgbviewtest
