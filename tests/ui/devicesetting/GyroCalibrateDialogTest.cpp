// The gyro calibration dialog over a stand-in gyro and over the simulated
// scanner's IMU.
#include "CameraManagerGyroDevice.h"
#include "GyroCalibrateDialog.h"
#include "GyroCalibrationDevice.h"
#include "NlSkin.h"
#include "SimScanner.h"
#include "UiLanguage.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QMovie>

#include <vector>

namespace {

using devicesettingtest::MessageSeen;
using devicesettingtest::answerNextMessage;

// A gyro that reports the states of a script, one per poll of a phase.
class ScriptedGyro : public GyroCalibrationDevice
{
public:
    // Played from the start in each phase, since startCalibration rewinds it. A test that wants a
    // phase over at its first poll puts in {1}.
    std::vector<int> states{0, 2, -1, 1};
    // Anything but 0 makes every poll fail with this code, so a phase can never reach its end
    // state.
    std::int32_t stateResult = 0;
    std::vector<int> started;
    std::vector<int> polledPlanes;
    int stops = 0;
    std::vector<unsigned int> dates;

    std::int32_t startCalibration(int plane) override
    {
        // The planes are kept in call order, so a test can check both which planes ran and which
        // came first.
        started.push_back(plane);
        // Without the rewind the second phase would begin past the end of the script and finish on
        // its first poll.
        m_next = 0;
        return 0;
    }
    std::int32_t calibrationState(int plane, int& state) override
    {
        // Recorded before the failure check, so failed polls count too; the test of failing
        // queries waits on this count.
        polledPlanes.push_back(plane);
        // On failure neither state nor the position in the script changes.
        if (stateResult != 0) {
            return stateResult;
        }
        // Once the script is used up the answer is 1, so a phase ends even with an empty script.
        // The default script gives 0, 2, -1, 1 and then 1 for any further poll.
        state = m_next < states.size() ? states[m_next++] : 1;
        return 0;
    }
    std::int32_t stopCalibration() override
    {
        ++stops;
        return 0;
    }
    std::int32_t setCalibrationDate(unsigned int seconds) override
    {
        dates.push_back(seconds);
        return 0;
    }

private:
    std::size_t m_next = 0;
};

// The application's camera manager, counting the dates written.
class CountingGyro : public CameraManagerGyroDevice
{
public:
    using CameraManagerGyroDevice::CameraManagerGyroDevice;
    int datesWritten = 0;
    // Counts the call, then passes it on, so the date still goes the real way and the caller gets
    // the real return code.
    std::int32_t setCalibrationDate(unsigned int seconds) override
    {
        ++datesWritten;
        return CameraManagerGyroDevice::setCalibrationDate(seconds);
    }
};

// Looks the button up by object name. The callers use the result unchecked, so name must be that
// of a button the dialog has.
QPushButton* button(GyroCalibrateDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Tells the pages apart by the visibility of the finish page. isVisible() is false while a parent
// is hidden, so the dialog must be shown for the finish page to be recognised.
QWidget* currentPage(GyroCalibrateDialog& dialog)
{
    QWidget* finish = dialog.findChild<QWidget*>(QStringLiteral("gyroFinishPage"));
    return finish && finish->isVisible() ? finish : dialog.findChild<QWidget*>(QStringLiteral("gyroCalibratePage"));
}

TEST(GyroCalibrateDialog, StepsWithAScriptedGyro)
{
    auto gyro = std::make_shared<ScriptedGyro>();
    GyroCalibrateDialog dialog(22, nullptr, gyro);
    dialog.setPollInterval(5);
    dialog.show();
    EXPECT_TRUE(GyroCalibrateDialog::isRunning());
    // Even steps wait for the user and odd ones run: 0 before the first plane, 1 measuring it, 2
    // between the planes, 3 measuring the second, 4 finished.
    EXPECT_EQ(dialog.step(), 0);
    EXPECT_TRUE(dialog.horizontalAnimationFile().endsWith(QStringLiteral("/res/gif/gyro_h2.gif")));
    EXPECT_TRUE(dialog.verticalAnimationFile().endsWith(QStringLiteral("/res/gif/gyro_v2.gif")));

    button(dialog, "gyroStartBtn")->click();
    EXPECT_EQ(dialog.step(), 1);
    EXPECT_TRUE(button(dialog, "gyroStartBtn")->isHidden());
    // The start button does nothing while a phase runs.
    dialog.slotStartBtnClicked();
    EXPECT_EQ(dialog.step(), 1);
    // States 0, 2 and -1 keep the phase running; 1 ends it.
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == 2; }));
    // Four scripted states take four polls, all on the plane the phase was started with.
    EXPECT_EQ(gyro->polledPlanes, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(gyro->started, std::vector<int>{2});
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("gyroBeginHCalibrationLabel"))->isHidden());
    button(dialog, "gyroStartBtn")->click();
    EXPECT_EQ(dialog.step(), 3);
    dialog.slotStartBtnClicked();
    EXPECT_EQ(dialog.step(), 3);
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == 4; }));
    // The order matters here: plane 2 is calibrated first, then plane 0.
    EXPECT_EQ(gyro->started, (std::vector<int>{2, 0}));
    EXPECT_EQ(currentPage(dialog)->objectName(), QStringLiteral("gyroFinishPage"));
    // One date, now; no poll after the last state 1.
    ASSERT_EQ(gyro->dates.size(), 1u);
    // The minute of slack covers the time between writing the date and checking it.
    EXPECT_GE(gyro->dates[0], static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch() - 60));
    const std::size_t polls = gyro->polledPlanes.size();
    // A condition that never holds makes waitUntil use up its whole limit, which gives a poll
    // timer left running the chance to show itself.
    nltest::waitUntil([] { return false; }, 50);
    EXPECT_EQ(gyro->polledPlanes.size(), polls);
    dialog.slotStartBtnClicked();
    EXPECT_EQ(dialog.step(), 4);

    // A disconnection on the finish page changes nothing.
    dialog.slotScannerDisconnect({}, {}, ConnectModeUsb, {}, {});
    EXPECT_TRUE(dialog.isVisible());
    button(dialog, "gyroFinishBtn")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The running mark is cleared when the dialog finishes, not when the object is destroyed;
    // dialog still exists here.
    EXPECT_FALSE(GyroCalibrateDialog::isRunning());
    EXPECT_EQ(gyro->stops, 0);
    EXPECT_EQ(gyro->dates.size(), 1u);
}

TEST(GyroCalibrateDialog, FailedQueriesKeepPollingAndDisconnectionEnds)
{
    auto gyro = std::make_shared<ScriptedGyro>();
    gyro->stateResult = 0x302ffff;
    GyroCalibrateDialog dialog(16, nullptr, gyro);
    EXPECT_TRUE(dialog.horizontalAnimationFile().endsWith(QStringLiteral("/corbalt_gyro_h.gif")));
    dialog.setPollInterval(5);
    dialog.show();
    button(dialog, "gyroStartBtn")->click();
    // Three polls show that a failed query is followed by another one; the step must still be 1
    // afterwards.
    ASSERT_TRUE(nltest::waitUntil([&] { return gyro->polledPlanes.size() >= 3; }));
    EXPECT_EQ(dialog.step(), 1);

    MessageSeen message;
    // Has to be queued before the disconnection is reported: the slot opens a modal message, and
    // the zero timer set here answers it from inside the message's own event loop.
    answerNextMessage(message, QStringLiteral("确定"));
    dialog.slotScannerDisconnect({}, {}, ConnectModeUsb, {}, {});
    ASSERT_TRUE(message.seen);
    EXPECT_TRUE(message.texts.contains(QStringLiteral("当前设备已断开连接，请重连后再进行校准")));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(GyroCalibrateDialog::isRunning());
    // Only the window system's close request stops the scanner's calibration.
    EXPECT_EQ(gyro->stops, 0);
}

TEST(GyroCalibrateDialog, CloseRequestsAndMissingAnimations)
{
    // One gyro serves the first two dialogs, so its count of stops runs on from one to the next: 0
    // after the close button, 1 after the close request.
    auto gyro = std::make_shared<ScriptedGyro>();
    {
        GyroCalibrateDialog dialog(15, nullptr, gyro);
        dialog.show();
        dialog.findChild<QPushButton*>(QStringLiteral("gyroCloseBtn"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(gyro->stops, 0);
    }
    {
        GyroCalibrateDialog dialog(15, nullptr, gyro);
        dialog.show();
        // Sends a close event, which stops the calibration although no phase was started.
        dialog.close();
        EXPECT_EQ(gyro->stops, 1);
    }
    {
        // The hint of step 2 is still pending when the dialog goes.
        auto quick = std::make_shared<ScriptedGyro>();
        quick->states = {1};
        auto dialog = std::make_unique<GyroCalibrateDialog>(15, nullptr, quick);
        dialog->setPollInterval(1);
        dialog->show();
        button(*dialog, "gyroStartBtn")->click();
        ASSERT_TRUE(nltest::waitUntil([&] { return dialog->step() == 2; }));
        dialog.reset();
        // Runs the event loop after the dialog is destroyed, so that a late timer call into it
        // would happen inside this test.
        nltest::waitUntil([] { return false; }, 20);
    }
    // Animations without a file: no size to scale by, the label stays in
    // its frame.
    const QString missing = QCoreApplication::applicationDirPath() + QStringLiteral("/res/gif/gyro_v2.gif");
    const QString aside = missing + QStringLiteral(".aside");
    // Moved aside rather than deleted, so that the file can be put back at the end.
    ASSERT_TRUE(QFile::rename(missing, aside));
    {
        GyroCalibrateDialog dialog(15, nullptr, gyro);
        dialog.resize(900, 700);
        dialog.show();
        // Lets the pending resize and layout events take effect before the label's geometry is
        // read.
        QCoreApplication::processEvents();
        QLabel* motion = dialog.findChild<QLabel*>(QStringLiteral("gyroMotionLabel"));
        ASSERT_NE(motion, nullptr);
        EXPECT_TRUE(motion->parentWidget()->rect().contains(motion->geometry()));
        EXPECT_FALSE(motion->geometry().isEmpty());
    }
    QFile::rename(aside, missing);
}

class GyroOnSimulatedScanner : public devicesettingtest::SimScanner
{
};

TEST_F(GyroOnSimulatedScanner, BothPlanesCalibratedAndTheDateWrittenOnce)
{
    start();
    // Refers to the fixture's camera manager. As locals of the test, gyro and dialog are gone
    // before TearDown destroys that manager.
    auto gyro = std::make_shared<CountingGyro>(*m_camera);
    GyroCalibrateDialog dialog(15, nullptr, gyro);
    dialog.setPollInterval(20);
    dialog.show();
    button(dialog, "gyroStartBtn")->click();
    // The simulated calibration is set to 150 ms in start(), so the limit is generous.
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == 2; }, 5000));
    // The first plane alone must not write a date; that waits for the second.
    EXPECT_EQ(gyro->datesWritten, 0);
    button(dialog, "gyroStartBtn")->click();
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == 4; }, 5000));
    EXPECT_EQ(gyro->datesWritten, 1);
    EXPECT_GE(m_camera->getIMUCalibrationDate(), static_cast<int>(QDateTime::currentSecsSinceEpoch() - 60));

    // The scanner going away now leaves the finish page.
    ASSERT_EQ(kx::sim::unplugDevice(m_serial.toStdString()), 0);
    // First the manager has to notice the loss; the further 100 ms then give its report time to
    // reach the dialog.
    ASSERT_TRUE(nltest::waitUntil([this] { return m_camera->getConnectedSerial(0).empty(); }, 5000));
    nltest::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.step(), 4);
    EXPECT_EQ(gyro->datesWritten, 1);
    button(dialog, "gyroFinishBtn")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(GyroOnSimulatedScanner, DisconnectionWhileCalibratingEndsTheDialog)
{
    start();
    GyroCalibrateDialog dialog(15, nullptr);
    dialog.setPollInterval(20);
    dialog.show();
    button(dialog, "gyroStartBtn")->click();
    MessageSeen message;
    bool answered = false;
    // The message comes once the disconnection is reported.
    QTimer watcher;
    // The moment of the message is not known here, and a single zero timer would fire before it is
    // open. So the watcher looks for an open message and only then queues the answer, with
    // answered keeping later ticks from queuing another.
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        if (!answered && qobject_cast<CommonDialog*>(QApplication::activeModalWidget())) {
            answered = true;
            answerNextMessage(message, QStringLiteral("确定"));
        }
    });
    watcher.start(10);
    ASSERT_EQ(kx::sim::unplugDevice(m_serial.toStdString()), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return !dialog.isVisible(); }, 5000));
    EXPECT_TRUE(message.seen);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// With NALOSCAN_SHOT_DIR set: pictures of steps 0, 2 and 4 in Chinese and
// English.
TEST(GyroCalibrateDialog, Pictures)
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "no picture folder";
    }
    // The skin changes the style sheet of the whole application, so the old one is kept and set
    // again at the end.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // Declared outside the if, so the translator stays installed for the whole Chinese pass
        // and is removed before the switch to English.
        std::unique_ptr<devicesettingtest::ChineseTexts> chinese;
        if (!english) {
            chinese = std::make_unique<devicesettingtest::ChineseTexts>();
        }
        for (int step : {0, 2, 4}) {
            auto gyro = std::make_shared<ScriptedGyro>();
            gyro->states = {1};
            GyroCalibrateDialog dialog(15, nullptr, gyro);
            dialog.setPollInterval(1);
            dialog.resize(1280, 720);
            dialog.show();
            // Each round starts one phase and waits for its end. For step 4 the first round goes
            // from 0 over 1 to 2, the second from 2 over 3 to 4; for step 0 nothing is started.
            while (dialog.step() < step) {
                const int before = dialog.step();
                dialog.slotStartBtnClicked();
                nltest::waitUntil([&] { return dialog.step() > before + 1 || dialog.step() == step; });
            }
            nltest::waitUntil([] { return false; }, 200);
            dialog.grab().save(QStringLiteral("%1/gyro_step%2_%3.png")
                                   .arg(dir)
                                   .arg(step)
                                   .arg(english ? QStringLiteral("en") : QStringLiteral("zh")));
        }
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
