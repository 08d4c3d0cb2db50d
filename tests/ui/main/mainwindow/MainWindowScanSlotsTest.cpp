// The main window following a scan: the phases' layouts and action states,
// the status tips with their early end, the far/near notice's waits, the
// frame counter, undo, redo and clearing of the scanned fragments, and the
// question before a scan is cancelled. Screenshots in Chinese and English go
// to artefacts/scanslots beside the test program.
#include "CameraManager.h"
#include "CommonDialog.h"
#include "FramesTipWidget.h"
#include "MainActionIds.h"
#include "NlApplication.h"
#include "NaloFrame.h"
#include "NlMainWindow.h"
#include "OperationTipsWidget.h"
#include "PartManagement.h"
#include "RecordingScan.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanSimpleWidget.h"
#include "ScanStatusTable.h"
#include "SwitchButton.h"
#include "UiLanguage.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace nlaction;

namespace {

// Runs the event loop until done() or ms have passed; done() at the end.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

void settleFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

QString scanShotsFolder()
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/scanslots"));
    QDir().mkpath(folder);
    return folder;
}

class MainWindowScanSlotsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { NlApplication::applyLook(*qApp, QString()); }
    void SetUp() override
    {
        savedPattern = CameraManager::processScanMethod();
        CameraManager::setProcessScanMethod(0);
        window = std::make_unique<NlMainWindow>(NlMainWindowServices());
        window->resize(1400, 800);
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        CameraManager::setProcessScanMethod(savedPattern);
    }

    bool tipVisible() const
    {
        return window->processStatusTipLabel() != nullptr && window->processStatusTipLabel()->isVisible();
    }
    bool enabled(int id) const { return window->action(id) != nullptr && window->action(id)->isEnabled(); }

    int savedPattern = 1;
    std::unique_ptr<NlMainWindow> window;
};

} // namespace

// A normal code soon after a tip ends it at the window's age; a later one
// leaves the tip its full time. Codes without a tip, or whose pattern does
// not fit, show nothing but are remembered.
TEST_F(MainWindowScanSlotsTest, NormalCodeEndsAFreshTipEarly)
{
    nlmain::ScanTipTimings timings;
    timings.statusTipMs = 6000;
    timings.normalCodeWindowMs = 400;
    window->setScanTipTimings(timings);

    window->slotScanStatusMessage(1, nlmain::kStatusTrackingLost);
    ASSERT_TRUE(tipVisible());
    EXPECT_EQ(window->processStatusTipLabel()->text(), QString::fromUtf8("跟踪丢失，请将扫描仪移回已扫描的区域"));
    window->slotScanStatusMessage(1, nlmain::kStatusNormal);
    EXPECT_TRUE(tipVisible()) << "ends at the window's age, not at once";
    EXPECT_TRUE(waitUntil([this] { return !tipVisible(); }, 3000)) << "still showing: the normal code was ignored";

    window->slotScanStatusMessage(1, nlmain::kStatusDataLost);
    ASSERT_TRUE(tipVisible());
    settleFor(600);
    window->slotScanStatusMessage(1, nlmain::kStatusNormal);
    settleFor(1000);
    EXPECT_TRUE(tipVisible()) << "a late normal code must not end the tip";
    window->slotScanStatusTimeout();
    EXPECT_FALSE(tipVisible());

    CameraManager::setProcessScanMethod(1);
    window->slotScanStatusMessage(1, nlmain::kStatusFewPoints);
    EXPECT_FALSE(tipVisible());
    EXPECT_EQ(window->lastStatusCode(), nlmain::kStatusFewPoints);
    window->slotScanStatusMessage(2, nlmain::kStatusTrackingLost);
    EXPECT_FALSE(tipVisible());
    EXPECT_EQ(window->lastStatusCode(), nlmain::kStatusFewPoints);
    window->slotCollageError();
    ASSERT_TRUE(tipVisible());
    EXPECT_EQ(window->processStatusTipLabel()->text(), QString::fromUtf8("拼接错误，请在重叠区域重试"));
}

// The far/near notice waits on timers: the slot returns before the camera
// is asked, the window keeps running meanwhile, and a failed switch asks
// nothing at all.
TEST_F(MainWindowScanSlotsTest, CameraSwitchNoticeWaitsWithoutBlocking)
{
    nlmain::ScanTipTimings timings;
    timings.cameraSwitchSettleMs = 200;
    timings.cameraNoticeDelayMs = 100;
    window->setScanTipTimings(timings);
    int reads = 0;
    window->setFarNearReader([&reads](int* state) {
        ++reads;
        *state = 1;
        return true;
    });

    window->slotSwitchCameraFinish(true);
    EXPECT_EQ(reads, 0) << "the camera was read inside the slot: the GUI thread waited";
    EXPECT_TRUE(waitUntil([&reads] { return reads == 1; }, 3000));

    window->slotSwitchCameraFinish(false);
    settleFor(500);
    EXPECT_EQ(reads, 1);
}

// Preview, scanning and finish lay the window out and set the actions as
// the phase table says; the frame counter and the hint follow.
TEST_F(MainWindowScanSlotsTest, FollowsPreviewScanningAndFinish)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        ASSERT_TRUE(nltest::useEnglish(english));

        window->slotPreviewStart();
        QCoreApplication::processEvents();
        ASSERT_NE(window->clickScanTip(), nullptr);
        EXPECT_TRUE(window->clickScanTip()->isVisible());
        EXPECT_EQ(window->clickScanTip()->text(), nlmain::scanHintText(0, false));
        EXPECT_EQ(nltest::hasHan(window->clickScanTip()->text()), !english);
        EXPECT_TRUE(enabled(ACTION_FUNC_SCAN));
        EXPECT_FALSE(enabled(ACTION_FUNC_MESHING));
        EXPECT_FALSE(enabled(ACTION_FUNC_QUICK_EDIT));
        EXPECT_TRUE(enabled(ACTION_FILE_IMPORT_SCAN_SETTINGS));
        ASSERT_NE(window->framesTip(), nullptr);
        EXPECT_TRUE(window->framesTip()->isVisible());
        window->grab().save(QDir(scanShotsFolder()).filePath(english ? "preview_en.png" : "preview_zh.png"));

        window->slotStartScanTriggered();
        window->slotScanBegin();
        window->slotScanTipLabelFrames(42, true);
        window->slotScanStatusMessage(1, nlmain::kStatusHoldSteady);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->clickScanTip()->isVisible());
        EXPECT_FALSE(enabled(ACTION_FILE_NEW_PROJECT));
        EXPECT_FALSE(enabled(ACTION_FILE_SAVE_PROJECT));
        bool counted = false;
        for (QLabel* label : window->framesTip()->findChildren<QLabel*>()) {
            counted = counted || label->text().contains(QStringLiteral("42"));
        }
        EXPECT_TRUE(counted);
        window->grab().save(QDir(scanShotsFolder()).filePath(english ? "scanning_en.png" : "scanning_zh.png"));

        window->slotScanFinish();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->framesTip()->isVisible());
        EXPECT_TRUE(enabled(ACTION_FILE_NEW_PROJECT));
        EXPECT_FALSE(enabled(ACTION_EDIT_UNDO));
        EXPECT_FALSE(window->scanUndoAvailable());
        window->slotScanStatusTimeout();
    }
    nltest::useEnglish(false);
}

// A tip on screen follows a change of language; a code without a text
// leaves it as it is.
TEST_F(MainWindowScanSlotsTest, StatusTipFollowsTheLanguage)
{
    window->slotScanStatusMessage(1, nlmain::kStatusTrackingLost);
    ASSERT_TRUE(nltest::useEnglish(true));
    window->retranslateStatusTip();
    EXPECT_FALSE(nltest::hasHan(window->processStatusTipLabel()->text()));
    ASSERT_TRUE(nltest::useEnglish(false));
    window->retranslateStatusTip();
    EXPECT_EQ(window->processStatusTipLabel()->text(), QString::fromUtf8("跟踪丢失，请将扫描仪移回已扫描的区域"));
    window->slotScanStatusMessage(1, 0x10005);
    window->retranslateStatusTip();
    EXPECT_EQ(window->processStatusTipLabel()->text(), QString::fromUtf8("跟踪丢失，请将扫描仪移回已扫描的区域"));
}

namespace {

class ScanOverRecordingEngine : public ScanManager
{
public:
    explicit ScanOverRecordingEngine(std::shared_ptr<nl::IScan> scan) : ScanManager(std::move(scan), nullptr, nullptr)
    {
    }
};

// The scan work mode over an engine that records what it is asked.
class MainWindowScanFragments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NlMainWindowServices services;
        services.scanManager = &manager;
        window = std::make_unique<NlMainWindow>(services);
        window->resize(1400, 800);
        window->show();
        window->switchWorkMode(NaloFrame::WORK_MODE_SCAN);
        QCoreApplication::processEvents();
        ASSERT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_SCAN);
    }
    void TearDown() override { window.reset(); }

    bool enabled(int id) const { return window->action(id) != nullptr && window->action(id)->isEnabled(); }
    // Presses the delete action and answers the confirmation it brings up
    // with its button "确定" (1) or "取消" (0), as the user clicks them.
    void clearAnswering(int answer)
    {
        bool asked = false;
        QTimer::singleShot(0, [&asked, answer] {
            auto* dialog = qobject_cast<CommonDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            asked = true;
            const QString text = QString::fromUtf8(answer == 1 ? "确定" : "取消");
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == text) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << text.toStdString();
            dialog->reject();
        });
        window->slotDel();
        EXPECT_TRUE(asked) << "no confirmation";
    }

    std::shared_ptr<nltest::RecordingScan> engine = std::make_shared<nltest::RecordingScan>();
    ScanOverRecordingEngine manager{engine};
    std::unique_ptr<NlMainWindow> window;
};

} // namespace

// Undo and redo in the scan take one fragment step each and wait for the
// engine's next render record (the busy flag) before the next; outside the
// scan work mode they leave the engine alone.
TEST_F(MainWindowScanFragments, UndoAndRedoTakeOneStepAtATime)
{
    engine->setBoolResult("canRollbackOneFragment", true);
    window->slotUndo();
    window->slotUndo();
    EXPECT_EQ(engine->count("rollbackOneFragment"), 1) << "a second step before the engine answered";
    EXPECT_TRUE(manager.m_fragmentBusy.load());
    EXPECT_TRUE(enabled(ACTION_EDIT_UNDO));
    EXPECT_FALSE(enabled(ACTION_EDIT_REDO));

    manager.m_fragmentBusy.store(false);  // the paused state's next record
    engine->setBoolResult("canRollbackOneFragment", false);
    engine->setBoolResult("canRecoverOneFragment", true);
    window->slotUndo();
    EXPECT_EQ(engine->count("rollbackOneFragment"), 1) << "nothing left to take back";
    window->slotRedo();
    EXPECT_EQ(engine->count("recoverOneFragment"), 1);
    EXPECT_TRUE(manager.m_fragmentBusy.load());
    EXPECT_FALSE(enabled(ACTION_EDIT_UNDO));
    EXPECT_TRUE(enabled(ACTION_EDIT_REDO));

    manager.m_fragmentBusy.store(false);
    window->switchWorkMode(NaloFrame::WORK_MODE_EDIT);
    engine->setBoolResult("canRollbackOneFragment", true);
    window->slotUndo();
    window->slotRedo();
    EXPECT_EQ(engine->count("rollbackOneFragment"), 1);
    EXPECT_EQ(engine->count("recoverOneFragment"), 1);
}

// Clearing the scanned data asks first; a cleared scan shows no frames and
// offers nothing to undo, redo or delete; a clear the engine refused
// changes nothing and leaves the next step free.
TEST_F(MainWindowScanFragments, ClearingTheScanAsksAndReportsOnlyWhatHappened)
{
    QSignalSpy counts(&manager, &ScanManager::sigScanFrameCount);
    clearAnswering(0);
    EXPECT_FALSE(engine->called("removeCache"));

    for (int id : {ACTION_EDIT_UNDO, ACTION_EDIT_REDO, ACTION_EDIT_DELETE}) {
        window->action(id)->setEnabled(true);
    }
    engine->setIntResult("removeCache", 0x3030008);
    clearAnswering(1);
    EXPECT_EQ(engine->count("removeCache"), 1);
    EXPECT_EQ(counts.count(), 0);
    EXPECT_FALSE(manager.m_fragmentBusy.load());
    EXPECT_TRUE(enabled(ACTION_EDIT_UNDO));

    engine->setIntResult("removeCache", 0);
    clearAnswering(1);
    EXPECT_EQ(engine->count("removeCache"), 2);
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0), (QList<QVariant>{0, true}));
    EXPECT_TRUE(manager.m_cacheRemoved.load());
    EXPECT_TRUE(manager.m_fragmentBusy.load());
    for (int id : {ACTION_EDIT_UNDO, ACTION_EDIT_REDO, ACTION_EDIT_DELETE}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
}

// While a preview or a scan runs, the operation tips follow the scan kind
// the panel has active: the continuous scan's start and pause by Space.
TEST_F(MainWindowScanFragments, ScanTipsFollowThePanelsScanKind)
{
    auto* tips = window->findChild<OperationTipsWidget*>();
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(window->scanPanel()->isContinuousMode());
    for (const auto& [state, expected] : {std::pair<int, int>{ScanManager::kStatePreview, 4},
                                          std::pair<int, int>{ScanManager::kStateScanning, 6}}) {
        manager.setCurrentState(state);
        window->slotUpdateOperationTips();
        EXPECT_EQ(tips->tipsType(), expected) << "state " << state;
    }
    manager.setCurrentState(ScanManager::kStateNone);
}

namespace {

// The scan window over a scan manager the scan panel follows, as in the
// program: the panel reads the manager's state and hears its frame counts.
// The panel's state steps are recorded and move the manager's state by the
// scan's transitions; nothing runs in an engine.
class MainWindowScanCancel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NlMainWindowServices services;
        services.scanManager = manager.get();
        services.scanManagerWeak = manager;
        window = std::make_unique<NlMainWindow>(services);
        window->resize(1400, 800);
        window->show();
        window->switchWorkMode(NaloFrame::WORK_MODE_SCAN);
        QCoreApplication::processEvents();
        ScanPanel::ScanDriver driver;
        driver.switchState = [this](int step) {
            steps.push_back(step);
            const int to = manager->nextState(manager->currentState(), step);
            if (to < 0) {
                return false;
            }
            manager->setCurrentState(to == ScanManager::kStateFinish ? ScanManager::kStateNone : to);
            return true;
        };
        window->scanPanel()->setScanDriver(driver);
        answering.setInterval(20);
        QObject::connect(&answering, &QTimer::timeout, [this] { answerQuestion(); });
        answering.start();
    }
    void TearDown() override
    {
        answering.stop();
        window.reset();
    }

    // A question up is answered with the button of the text in `answer`.
    void answerQuestion()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CommonDialog*>(w);
            if (dialog == nullptr || !dialog->isVisible()) {
                continue;
            }
            ++asked;
            if (!shot.isEmpty()) {
                dialog->grab().save(QDir(scanShotsFolder()).filePath(shot));
                shot.clear();
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == answer) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << answer.toStdString();
            dialog->reject();
        }
    }

    std::shared_ptr<nltest::RecordingScan> engine = std::make_shared<nltest::RecordingScan>();
    std::shared_ptr<ScanManager> manager = std::make_shared<ScanOverRecordingEngine>(engine);
    std::unique_ptr<NlMainWindow> window;
    std::vector<int> steps;
    QTimer answering;
    QString answer;
    QString shot;
    int asked = 0;
};

} // namespace

// One key, button or strip press must not throw a scan away: cancelling a
// scan that kept frames asks first on every road to the cancel, "取消" keeps
// the scan as it was and "确定" cancels it; a scan that kept nothing (or a
// continued one that added nothing) is cancelled at once.
TEST_F(MainWindowScanCancel, AsksBeforeThrowingKeptFramesAway)
{
    const QString keep = QString::fromUtf8("取消");
    const QString discard = QString::fromUtf8("确定");
    const std::function<void()> esc = [this] {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key_Escape);
    };
    const std::function<void()> panelButton = [this] { window->scanPanel()->scanButton(ACTION_SCAN_CANCEL)->click(); };
    const std::function<void()> stripButton = [this] {
        auto* strip = window->findChild<ScanSimpleWidget*>();
        ASSERT_NE(strip, nullptr);
        strip->cancelButton()->click();
    };
    const struct
    {
        const char* name;
        const std::function<void()>& road;
        int state;
        int frames;
        int framesAtStart; // a continued scan's frames before it went on
        QString answer;
        bool asks;
        std::vector<int> steps;
    } cases[] = {
        {"Esc in pause, kept", esc, ScanManager::kStatePause, 12, -1, keep, true, {}},
        // The scan holds still while the question is open: paused, then resumed.
        {"panel button while scanning, kept", panelButton, ScanManager::kStateScanning, 12, -1, keep, true, {1, 1}},
        {"strip in pause, kept", stripButton, ScanManager::kStatePause, 12, -1, keep, true, {}},
        {"Esc in pause, cancelled", esc, ScanManager::kStatePause, 12, -1, discard, true, {3, 0}},
        {"strip while scanning, cancelled", stripButton, ScanManager::kStateScanning, 3, -1, discard, true, {1, 3, 0}},
        {"Esc with no frames", esc, ScanManager::kStatePause, 0, -1, QString(), false, {3, 0}},
        {"panel button with no frames", panelButton, ScanManager::kStateScanning, 0, -1, QString(), false, {1, 3, 0}},
        {"continued scan that added nothing", esc, ScanManager::kStatePause, 40, 40, QString(), false, {3, 0}},
        {"continued scan that added frames", esc, ScanManager::kStatePause, 41, 40, keep, true, {}},
    };
    // A cancelled scan brings the automatic turntable's tilt back; a kept
    // one leaves the turntable where it stands.
    PartManagement* parts = PartManagement::instance();
    parts->setAccessoryConnected(PartManagement::kDualAxisTurntable, true);
    int tiltMoves = 0;
    const QMetaObject::Connection watch =
        QObject::connect(parts, &PartManagement::sigMoveAxis, [&tiltMoves](int type, int axis, float) {
            tiltMoves += type == PartManagement::kDualAxisTurntable && axis == 1 ? 1 : 0;
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tiltMoves = 0;
        manager->m_goOnScan.store(c.framesAtStart >= 0);
        manager->m_savedFrameCount.store(std::max(c.framesAtStart, 0));
        manager->setCurrentState(c.state);
        emit manager->sigScanFrameCount(c.frames, true);
        window->scanPanel()->setNewBtnState(4);
        ASSERT_TRUE(window->action(ACTION_SCAN_CANCEL)->isEnabled());
        steps.clear();
        asked = 0;
        answer = c.answer;
        shot = &c == cases ? QStringLiteral("cancel_question_zh.png") : QString();
        c.road();
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, c.asks ? 1 : 0);
        EXPECT_EQ(steps, c.steps);
        const bool kept = c.asks && c.answer == keep;
        EXPECT_EQ(tiltMoves, kept ? 0 : 1);
        if (kept) {
            EXPECT_EQ(manager->currentState(), c.state) << "a kept scan changed its state";
            EXPECT_FALSE(window->action(ACTION_SCAN_CANCEL)->isChecked());
            EXPECT_TRUE(window->action(ACTION_SCAN_CANCEL)->isEnabled()) << "a kept scan can no longer be cancelled";
        }
    }
    QObject::disconnect(watch);
    parts->setAccessoryConnected(PartManagement::kDualAxisTurntable, false);
    manager->m_goOnScan.store(false);
    manager->setCurrentState(ScanManager::kStateNone);
}
