// The calibration mode dialog on the calibration camera manager, with
// simulated scanners behind a real camera manager: entering and its
// failures, leaving (by the manager's signal, by the scanner's restart, by
// the time-out), the progress bar and the texts in both languages.

#include "CalibSimScanner.h"
#include "CameraMgrTestSupport.h"
#include "ModeBarSteps.h"

#include "CalibScannerConnectSet.h"
#include "CalibWizardTimings.h"
#include "CalibrationMainPage.h"

#include "AppContext.h"
#include "KxSim.h"
#include "NlSkin.h"

#include "DialogAnswerer.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QPointer>
#include <QSlider>
#include <QTimer>

#include <atomic>
#include <functional>

using namespace cmgrtest;

namespace {

// Entering the companion scanner waits for its camera change, which takes
// a minute: long enough to press the close button or delete the dialog.
const std::string kSlowCameraChange = calibtest::companionCameraChange(60000);

const QString kEnterTitle = QStringLiteral("打开标定程序");
const QString kEnterText = QStringLiteral("标定程序载入中，请稍等...");
const QString kLeaveTitle = QStringLiteral("退出标定程序");
const QString kLeaveText = QStringLiteral("正在退出标定程序，请稍等…");
const QString kLeaveReplugText =
    QStringLiteral("正在退出标定程序，请稍等…\n（如果超过30s未退出，请重新插拔连接线重启扫描仪）");
const QString kCameraTitle = QStringLiteral("设置相机参数异常");
const QString kCameraText = QStringLiteral("点击确定后将退出本次标定，请重新连接设备后再进入");
const QString kUnsupportedTitle = QStringLiteral("设备未支持");
const QString kUnsupportedText = QStringLiteral("当前设备未支持标定");
const QString kTimeoutText = QStringLiteral("扫描仪没有按时退出标定程序。请重新插拔连接线重启扫描仪。");

// What one dialog did, from its construction until it was deleted.
struct DialogRun
{
    int initFinish = 0;
    int exitFinish = 0;
    bool visibleAtInit = false;
    bool visibleAtExit = false;
    // The dialog's texts when sigCalibExitFinish came.
    QStringList textsAtExit;
    std::vector<int> barValues;
    // Repeating timers of the dialog still running when the bar reached 98.
    int timersRunningAt98 = -1;
    // The window's mask at the bar's first tick.
    bool maskShownWhileWorking = false;
};

QSlider* progressBar(CalibScannerConnectSet& dialog)
{
    return dialog.findChild<QSlider*>(QStringLiteral("calibWaitCheckSlider"));
}

// The test's own timers on a dialog, which go with it.
const QString kTestTimer = QStringLiteral("testPoll");

QTimer* testTimer(QObject& dialog)
{
    auto* timer = new QTimer(&dialog);
    timer->setObjectName(kTestTimer);
    return timer;
}

// The dialog's own repeating timers that run.
int runningRepeatingTimers(const QObject& dialog)
{
    int running = 0;
    for (const QTimer* t : dialog.findChildren<QTimer*>()) {
        running += t->objectName() != kTestTimer && t->isActive() && !t->isSingleShot() ? 1 : 0;
    }
    return running;
}

// The dialog is gone; a dialog closed outside an event loop is deleted by
// the deferred deletes the loop would run.
bool waitDeleted(const QPointer<CalibScannerConnectSet>& guard, int timeoutMs = 60000)
{
    return nltest::waitUntil(
        [&guard] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return guard.isNull();
        },
        timeoutMs);
}

// The dialog's message label shows exactly text.
bool messageShows(const QStringList& texts, const QString& text)
{
    return texts.filter(QStringLiteral("calibDlgBackgroundLabel: ") + text + QStringLiteral(" |")).size() == 1;
}

bool containsText(const QStringList& texts, const QString& text)
{
    for (const QString& t : texts) {
        if (t.contains(text)) {
            return true;
        }
    }
    return false;
}

class ModeDialogTest : public CameraMgrTest
{
protected:
    void SetUp() override
    {
        CameraMgrTest::SetUp();
        CalibWizardTimings timings;
        timings.progressTickMs = 1;
        // Only the time-out test waits for it.
        timings.modeSwitchTimeoutMs = 30000;
        CalibWizardTimings::set(timings);
    }

    // The scanner (or none) behind the camera manager the dialog asks.
    void useScanner(const std::string& serial, const std::string& extra = std::string())
    {
        connectScanner(serial, extra);
    }
    void useNoScanner()
    {
        createWithoutScanner();
        appctx::Managers managers;
        managers.camera = m_camera.get();
        appctx::setManagers(managers);
    }

    // The entry's camera change may take its time.
    static void allowSlowCameraChange()
    {
        CalibrationCameraMgrTimings timings = CalibrationCameraMgrTimings::current();
        timings.cameraStateLimitMs = 30000;
        CalibrationCameraMgrTimings::set(timings);
    }

    // The companion scanner takes streamStopMs to stop its stream when it
    // leaves calibration mode; the dialog waits timeoutMs for the leave.
    static void slowLeave(int streamStopMs, int timeoutMs)
    {
        CalibrationCameraMgrTimings device = CalibrationCameraMgrTimings::current();
        device.streamStopPauseMs = streamStopMs;
        CalibrationCameraMgrTimings::set(device);
        CalibWizardTimings wizard = CalibWizardTimings::current();
        wizard.modeSwitchTimeoutMs = timeoutMs;
        CalibWizardTimings::set(wizard);
    }

    // A dialog as the flow controller makes it (deleted on close) runs
    // enter(leave, modal); prepare sees it before. Returns once the dialog
    // is deleted; leaveShot: a picture of the dialog when it reports the
    // leave's end.
    DialogRun runDialog(bool leave, bool modal, const std::function<void(CalibScannerConnectSet&)>& prepare = nullptr,
                        const QString& leaveShot = QString())
    {
        DialogRun run;
        auto* dialog = new CalibScannerConnectSet(m_model.get(), m_window, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<CalibScannerConnectSet> guard(dialog);
        QObject::connect(dialog, &CalibScannerConnectSet::sigCalibInitFinish, [&run, dialog] {
            ++run.initFinish;
            run.visibleAtInit = dialog->isVisible();
        });
        QObject::connect(dialog, &CalibScannerConnectSet::sigCalibExitFinish, [&run, dialog, leaveShot] {
            ++run.exitFinish;
            run.visibleAtExit = dialog->isVisible();
            run.textsAtExit = nltest::widgetTexts(*dialog);
            if (!leaveShot.isEmpty()) {
                dialog->grab().save(leaveShot);
            }
        });
        QObject::connect(progressBar(*dialog), &QSlider::valueChanged, [this, &run, dialog](int value) {
            if (run.barValues.empty() && m_window) {
                run.maskShownWhileWorking = !m_window->maskLabel()->isHidden();
            }
            run.barValues.push_back(value);
            if (value == 98) {
                // The timer stops in the tick that set the value.
                QTimer::singleShot(0, dialog,
                                   [&run, dialog] { run.timersRunningAt98 = runningRepeatingTimers(*dialog); });
            }
        });
        // A dialog that never ends fails the test instead of holding it.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&guard] {
            ADD_FAILURE() << "the dialog did not end";
            if (guard) {
                guard->done(0);
            }
        });
        watchdog.start(60000);
        if (prepare) {
            prepare(*dialog);
        }
        dialog->enter(leave, modal);
        EXPECT_TRUE(waitDeleted(guard)) << "the dialog is deleted";
        return run;
    }

    // Counts the manager's own signals as they are emitted (any thread).
    void countManagerSignals()
    {
        m_managerInits = 0;
        m_managerExits = 0;
        m_lastInitType = -1;
        QObject::connect(
            m_mgr, &CalibrationCameraMgr::calibInitFinish, m_mgr,
            [this](CalibCameraInitErrorType type, int) {
                m_lastInitType.store(type);
                ++m_managerInits;
            },
            Qt::DirectConnection);
        QObject::connect(
            m_mgr, &CalibrationCameraMgr::calibExitFinish, m_mgr, [this] { ++m_managerExits; }, Qt::DirectConnection);
    }

    // The window whose mask the dialogs show; none by default.
    CalibrationMainPage* m_window = nullptr;
    std::atomic<int> m_managerInits{0};
    std::atomic<int> m_managerExits{0};
    std::atomic<int> m_lastInitType{-1};
};

// Presses the title bar's close button once the bar has reached 98 and the
// dialog waits for the scanner; records whether the dialog stayed.
struct CloseWhenBarStops
{
    bool pressed = false;
    bool stayedOpen = false;

    void install(CalibScannerConnectSet& dialog)
    {
        QTimer* poll = testTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, [this, poll, &dialog] {
            if (progressBar(dialog)->value() == 98 && runningRepeatingTimers(dialog) == 0) {
                poll->stop();
                dialog.slotClose();
                pressed = true;
                stayedOpen = dialog.isVisible();
            }
        });
        poll->start(2);
    }
};

} // namespace

TEST_F(ModeDialogTest, EveryFailedEntryShowsItsNoticeAndEndsLeavingCalibrationMode)
{
    struct Case
    {
        const char* what;
        const char* serial; // null: no scanner
        std::string extra;
        std::function<void()> before;
        QString noticeTitle; // empty: no notice
        QString noticeText;
    };
    const auto noStream = [] { kx::sim::injectFailure(kLaserSerial, kx::sim::Failure::StreamStart, -1); };
    const std::vector<Case> cases = {
        {"no device record", nullptr, "", nullptr, kCameraTitle, kCameraText},
        {"model calibration does not support", kUnsupportedSerial, "", nullptr, kCameraTitle, kCameraText},
        {"run model refuses the scanner", kNoPlanSerial, "", nullptr, kUnsupportedTitle, kUnsupportedText},
        {"stream does not start", kLaserSerial, "", noStream, kCameraTitle, kCameraText},
        {"user stops the entry", kCompanionSerial, kSlowCameraChange, allowSlowCameraChange, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.serial) {
            useScanner(c.serial, c.extra);
        } else {
            useNoScanner();
        }
        if (c.before) {
            c.before();
        }
        countManagerSignals();
        nltest::DialogAnswerer answerer;
        CloseWhenBarStops closer;
        const bool stop = c.noticeTitle.isEmpty();
        const DialogRun run = runDialog(false, true, [&](CalibScannerConnectSet& dialog) {
            if (stop) {
                closer.install(dialog);
            }
        });

        if (stop) {
            EXPECT_TRUE(closer.pressed);
            EXPECT_TRUE(closer.stayedOpen) << "the close button only asks the entry to stop";
            EXPECT_EQ(m_lastInitType.load(), InitUserExit);
            EXPECT_TRUE(answerer.seen().empty()) << answerer.texts().join("; ").toStdString();
        } else {
            ASSERT_EQ(answerer.seen().size(), 1u);
            EXPECT_TRUE(answerer.seen()[0].texts.contains(c.noticeTitle)) << answerer.seen()[0].texts.toStdString();
            EXPECT_TRUE(answerer.seen()[0].texts.contains(c.noticeText)) << answerer.seen()[0].texts.toStdString();
        }
        EXPECT_EQ(run.initFinish, 0) << "a failed entry never reports calibration mode";
        EXPECT_EQ(run.exitFinish, 1);
        EXPECT_TRUE(run.visibleAtExit) << "the leave is reported before the dialog closes";
        EXPECT_TRUE(containsText(run.textsAtExit, kLeaveTitle)) << run.textsAtExit.join("; ").toStdString();
        EXPECT_EQ(m_managerExits.load(), 1) << "the dialog left calibration mode through the manager";
    }
}

TEST_F(ModeDialogTest, BarClimbsTo98AndWaitsThereForTheScanner)
{
    useScanner(kCompanionSerial, kSlowCameraChange);
    allowSlowCameraChange();
    CloseWhenBarStops closer;
    const DialogRun run = runDialog(false, true, [&](CalibScannerConnectSet& dialog) { closer.install(dialog); });

    const std::vector<int> expected = modetest::barSteps();
    // Entering: the ticks from 0; the leave after the stop starts again at
    // 0.
    ASSERT_GE(run.barValues.size(), expected.size());
    EXPECT_EQ(std::vector<int>(run.barValues.begin(), run.barValues.begin() + expected.size()), expected);
    EXPECT_EQ(run.timersRunningAt98, 0) << "the bar's timer stops at 98";
}

TEST_F(ModeDialogTest, SuccessfulEntryClosesBeforeItReportsAndLeavingReportsBeforeItCloses)
{
    useScanner(kLaserSerial);
    countManagerSignals();
    // A stop pressed during an earlier entry does not stop this one.
    m_mgr->setExitFlag();
    // The window, for its mask: it takes the manager that exists.
    CalibrationMainPage window(false, nullptr);
    m_window = &window;
    const DialogRun in = runDialog(false, true);
    EXPECT_TRUE(in.maskShownWhileWorking) << "the window is masked while the scanner works";
    EXPECT_TRUE(window.maskLabel()->isHidden());
    EXPECT_EQ(m_lastInitType.load(), InitSuccess);
    EXPECT_EQ(in.initFinish, 1);
    EXPECT_FALSE(in.visibleAtInit) << "closed before sigCalibInitFinish";
    EXPECT_EQ(in.exitFinish, 0);
    EXPECT_TRUE(m_model->isInitialised());
    EXPECT_TRUE(m_camera->isScannerReceiving()) << "calibration frames flow";

    const DialogRun out = runDialog(true, true);
    EXPECT_TRUE(out.maskShownWhileWorking);
    EXPECT_TRUE(m_window->maskLabel()->isHidden()) << "the mask goes with the dialog";
    EXPECT_EQ(out.exitFinish, 1);
    EXPECT_EQ(out.initFinish, 0);
    EXPECT_TRUE(out.visibleAtExit) << "sigCalibExitFinish before the dialog closes";
    EXPECT_TRUE(containsText(out.textsAtExit, kLeaveTitle));
    EXPECT_TRUE(messageShows(out.textsAtExit, kLeaveText)) << out.textsAtExit.join("; ").toStdString();
    EXPECT_EQ(m_managerExits.load(), 1);
    EXPECT_FALSE(m_camera->isScannerReceiving()) << "the calibration stream ended";
    m_window = nullptr;
}

TEST_F(ModeDialogTest, LeavingWithoutAConnectedScannerReportsAtOnceWithoutRunningModally)
{
    useNoScanner();
    countManagerSignals();
    auto* dialog = new CalibScannerConnectSet(m_model.get(), nullptr, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<CalibScannerConnectSet> guard(dialog);
    int exits = 0;
    QObject::connect(dialog, &CalibScannerConnectSet::sigCalibExitFinish, [&exits] { ++exits; });
    // A modal loop would hold the test: it is ended from outside.
    QTimer::singleShot(5000, dialog, [dialog] {
        ADD_FAILURE() << "the dialog ran modally";
        dialog->done(0);
    });

    dialog->enter(true, true);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(waitDeleted(guard));
    EXPECT_EQ(m_managerExits.load(), 0) << "no leave was started";
}

TEST_F(ModeDialogTest, RestartingLeaveEndsWhenTheScannerDropsOff)
{
    useScanner(kLaserSerial);
    m_model->setStepOption(true);
    countManagerSignals();
    std::atomic<int> restarts{0};
    QObject::connect(
        m_camera.get(), &CameraManager::sigRestart, m_camera.get(), [&restarts] { ++restarts; }, Qt::DirectConnection);

    const DialogRun run = runDialog(true, true);
    EXPECT_EQ(run.exitFinish, 1);
    EXPECT_TRUE(run.visibleAtExit);
    EXPECT_TRUE(messageShows(run.textsAtExit, kLeaveReplugText)) << run.textsAtExit.join("; ").toStdString();
    EXPECT_EQ(restarts.load(), 1);
    EXPECT_EQ(m_managerExits.load(), 0) << "the manager reports nothing when it restarts the scanner";
}

TEST_F(ModeDialogTest, LeaveTheScannerDoesNotFinishEndsAfterTheTimeOutWithANotice)
{
    // The companion scanner takes longer to stop its stream than the dialog
    // waits.
    useScanner(kCompanionSerial);
    slowLeave(1500, 150);
    countManagerSignals();
    nltest::DialogAnswerer answerer;

    const DialogRun run = runDialog(true, true);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains(kTimeoutText)) << answerer.seen()[0].texts.toStdString();
    EXPECT_EQ(run.exitFinish, 1) << "the window goes back to the start page";
    // The dialog went only after its leave task had returned.
    EXPECT_EQ(m_managerExits.load(), 1);
}

TEST_F(ModeDialogTest, DeletingTheDialogDuringTheEntryStopsTheEntryAndWaitsForIt)
{
    useScanner(kCompanionSerial, kSlowCameraChange);
    allowSlowCameraChange();
    countManagerSignals();
    auto* dialog = new CalibScannerConnectSet(m_model.get(), nullptr, nullptr);
    dialog->enter(false, false);
    // The entry waits for the camera change.
    ASSERT_TRUE(nltest::waitUntil([this] { return m_mgr->queryCameraState() == 2; }));
    delete dialog;
    EXPECT_EQ(m_managerInits.load(), 1) << "the entry ended before the dialog went";
    EXPECT_EQ(m_lastInitType.load(), InitUserExit);
}

TEST_F(ModeDialogTest, EnteringAndLeavingShowTheirTextsInTheUsersLanguage)
{
    // The pictures with the program's look.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        TearDown();
        SetUp();
        ASSERT_TRUE(nltest::useEnglish(english));

        // Entering, stopped by the user, then leaving.
        useScanner(kCompanionSerial, kSlowCameraChange);
        allowSlowCameraChange();
        QStringList enterTexts;
        CloseWhenBarStops closer;
        const DialogRun stopped = runDialog(false, true, [&](CalibScannerConnectSet& dialog) {
            QTimer* shot = testTimer(dialog);
            QObject::connect(shot, &QTimer::timeout, [&, shot] {
                if (progressBar(dialog)->value() >= 50) {
                    shot->stop();
                    enterTexts = nltest::widgetTexts(dialog);
                    dialog.grab().save(QStringLiteral("/tmp/calibmode-enter-%1.png").arg(lang));
                    closer.install(dialog);
                }
            });
            shot->start(1);
        });

        // Leaving a scanner that restarts.
        TearDown();
        SetUp();
        ASSERT_TRUE(nltest::useEnglish(english));
        useScanner(kLaserSerial);
        m_model->setStepOption(true);
        const DialogRun leaving =
            runDialog(true, true, nullptr, QStringLiteral("/tmp/calibmode-leave-%1.png").arg(lang));

        // The notices: a camera setting that fails, a scanner the run model
        // refuses, a leave past its time-out.
        QStringList noticeTexts;
        for (int notice = 0; notice < 3; ++notice) {
            TearDown();
            SetUp();
            ASSERT_TRUE(nltest::useEnglish(english));
            nltest::DialogAnswerer answerer(QStringLiteral("calibmode-notice%1-%2").arg(notice).arg(lang));
            if (notice == 0) {
                useScanner(kLaserSerial);
                kx::sim::injectFailure(kLaserSerial, kx::sim::Failure::StreamStart, -1);
                runDialog(false, true);
            } else if (notice == 1) {
                useScanner(kNoPlanSerial);
                runDialog(false, true);
            } else {
                useScanner(kCompanionSerial);
                slowLeave(400, 100);
                runDialog(true, true);
            }
            ASSERT_EQ(answerer.seen().size(), 1u) << notice;
            noticeTexts << answerer.seen()[0].texts;
        }

        if (english) {
            for (const QStringList* texts : std::vector<const QStringList*>{&enterTexts, &stopped.textsAtExit,
                                                                            &leaving.textsAtExit, &noticeTexts}) {
                ASSERT_FALSE(texts->isEmpty());
                for (const QString& t : *texts) {
                    EXPECT_FALSE(nltest::hasHan(t)) << t.toStdString();
                }
            }
        } else {
            EXPECT_TRUE(containsText(enterTexts, kEnterTitle)) << enterTexts.join("; ").toStdString();
            EXPECT_TRUE(messageShows(enterTexts, kEnterText)) << enterTexts.join("; ").toStdString();
            EXPECT_TRUE(containsText(leaving.textsAtExit, kLeaveTitle));
            EXPECT_TRUE(messageShows(leaving.textsAtExit, kLeaveReplugText))
                << leaving.textsAtExit.join("; ").toStdString();
        }
    }
    ASSERT_TRUE(nltest::useEnglish(false));
    qApp->setStyleSheet(previousSheet);
}
