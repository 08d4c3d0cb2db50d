/*
 * Switches the scanner into or out of calibration mode behind a small progress dialog. enter()
 * sets m_state, shows the display for a modal call and starts the manager's routine on a worker: a
 * QThread for the entry, a std::async task for the leave. The worker's end comes back as a queued
 * signal, and m_state decides whether it still counts. A failed entry turns into a leave of its
 * own. A leave ends by the manager's signal, by an expected disconnect or by the time-out, and
 * those ways meet in finishLeave().
 */
#include "CalibScannerConnectSet.h"

#include "CalibConnectSetRules.h"
#include "CalibWizardTimings.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "Logger.h"
#include "NlMessageBox.h"
#include "ScannerInfo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

// File-local; named so that no other file of a batched build meets them.
namespace connectset {

constexpr int kScanner = 0;
// Device type of the run model when no scanner is calibrated.
constexpr int kNoDeviceType = 17;
// The message box's OK button (QMessageBox::Ok).
constexpr int kOkButton = 0x400;
// How often a leave that ended with the scanner dropping off looks whether
// its task has returned.
constexpr int kTaskPollMs = 10;

// The selectors match the object names set in initUi(); renaming a widget there drops its style
// without an error. The filled part is also styled for :disabled because the slider stays
// disabled, and the handle has no size, so it reads as a plain bar.
const char* const kStyleSheet = R"(
QLabel#calibDlgBackgroundLabel {
    background: #474747;
    color: #FFFFFF;
    margin: 0px;
}
QSlider#calibWaitCheckSlider {
    height: 6px;
    border-radius: 3px;
}
QSlider#calibWaitCheckSlider::groove:horizontal {
    height: 6px;
    border: none;
    border-radius: 3px;
    background: #858585;
}
QSlider#calibWaitCheckSlider::add-page:horizontal {
    border: none;
    border-radius: 3px;
    background: #858585;
}
QSlider#calibWaitCheckSlider::sub-page:horizontal,
QSlider#calibWaitCheckSlider::sub-page:horizontal:disabled {
    border: none;
    border-radius: 3px;
    background: #FF5557;
}
QSlider#calibWaitCheckSlider::handle:horizontal {
    width: 0px;
    height: 0px;
    background: transparent;
}
)";

// The manager's routines on a worker: the dialog is never touched there,
// and an unexpected failure still ends the operation with the manager's
// signal, so the dialog is not left waiting.
void runEntry(CalibrationCameraMgr* mgr, ScanStreamObserver* receiver, const std::shared_ptr<nl::Logger>& logger)
{
    logger->info("[calibration CalibScannerConnectSet::enter] thread begin");
    try {
        mgr->initCalibCamera(receiver);
    } catch (...) {
        // An exception must not leave the thread's function, since that would end the program. It
        // becomes the signal of a normal end, with -1 as the code, and slotCalibInitFinish() sorts
        // it by its type.
        logger->error("[calibration CalibScannerConnectSet::enter] calibration entry failed unexpectedly.");
        emit mgr->calibInitFinish(InitCameraParamError, -1);
    }
    logger->info("[calibration CalibScannerConnectSet::enter] thread end");
}

void runExit(CalibrationCameraMgr* mgr, const std::shared_ptr<nl::Logger>& logger)
{
    logger->info("[calibration CalibScannerConnectSet::enter] thread begin");
    try {
        mgr->exitCalibCamera(false);
    } catch (...) {
        // Without this catch the exception would be stored in the future: get() in
        // finishAfterLeaveTask() would rethrow it on the GUI thread, and on the usual path the
        // dialog would stay until the time-out.
        logger->error("[calibration CalibScannerConnectSet::enter] calibration exit failed unexpectedly.");
        emit mgr->calibExitFinish();
    }
    logger->info("[calibration CalibScannerConnectSet::enter] thread end");
}

} // namespace connectset

CalibScannerConnectSet::CalibScannerConnectSet(CalibrationScannerModel* model, CalibrationMainPage* mainPage,
                                               QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , m_logger(nl::Logger::get("CalibScannerConnectSet"))
    , m_model(model)
    , m_mainPage(mainPage)
{
    // The close button asks a running entry to stop; the dialog stays.
    setCloseOnSigClose(false);
    // The order matters: initConnections() connects the two timers that initUi() creates.
    initUi();
    initConnections();
}

CalibScannerConnectSet::~CalibScannerConnectSet()
{
    // The exit flag asks the manager's routine to stop, and wait() blocks the GUI thread until it
    // has returned. Destroying a QThread that still runs is a fatal error in Qt, so the reset
    // below must come after the wait.
    if (m_entryThread && m_entryThread->isRunning()) {
        m_logger->info("[calibration CalibScannerConnectSet] dialog goes during the entry: stopping it.");
        if (CalibrationCameraMgr* mgr = CalibrationCameraMgr::instance()) {
            mgr->setExitFlag();
        }
        m_entryThread->wait();
    }
    m_entryThread.reset();
    if (m_exitFuture.valid()) {
        m_exitFuture.wait();
    }
}

void CalibScannerConnectSet::initUi()
{
    setFixedWidth(440);

    m_tipLabel = new QLabel(this);
    // The dialog's 440 less the layout's side margins of 24 each leaves 392, so these numbers have
    // to change together.
    m_tipLabel->setFixedWidth(392);
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setObjectName(QStringLiteral("calibDlgBackgroundLabel"));

    m_progressSlider = new QSlider(Qt::Horizontal, this);
    m_progressSlider->setRange(0, 100);
    m_progressSlider->setEnabled(false);
    m_progressSlider->setObjectName(QStringLiteral("calibWaitCheckSlider"));

    m_progressTimer = new QTimer(this);
    m_progressTimer->setSingleShot(false);
    m_progressTimer->setInterval(CalibWizardTimings::current().progressTickMs);

    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setSingleShot(true);

    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->addWidget(m_tipLabel);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addWidget(m_progressSlider);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(0);
    layout->addLayout(labelRow);
    layout->addSpacing(20);
    layout->addLayout(barRow);
    setContentLayout(layout);

    setStyleSheet(QString::fromUtf8(connectset::kStyleSheet));
}

void CalibScannerConnectSet::initConnections()
{
    // The manager's signals come from worker threads while the slots touch widgets, so the calls
    // are queued to the GUI thread. A queued result can arrive after the dialog has moved on,
    // which is why both slots check m_state.
    if (CalibrationCameraMgr* mgr = CalibrationCameraMgr::instance()) {
        connect(mgr, &CalibrationCameraMgr::calibInitFinish, this, &CalibScannerConnectSet::slotCalibInitFinish,
                Qt::QueuedConnection);
        connect(mgr, &CalibrationCameraMgr::calibExitFinish, this, &CalibScannerConnectSet::slotCalibExitFinish,
                Qt::QueuedConnection);
        // Direct, so the flag is set within the click itself and does not wait for an event loop.
        connect(this, &NlDialog::sigClose, mgr, &CalibrationCameraMgr::setExitFlag, Qt::DirectConnection);
    }
    if (CameraManager* cam = appctx::cameraManager()) {
        connect(cam, &CameraManager::sigScannerDisconnect, this, &CalibScannerConnectSet::slotCameraDisconnect);
    }
    connect(m_progressTimer, &QTimer::timeout, this, &CalibScannerConnectSet::advanceProgress, Qt::DirectConnection);
    connect(m_leaveTimer, &QTimer::timeout, this, &CalibScannerConnectSet::leaveTimedOut);
}

// ---- progress display ----

void CalibScannerConnectSet::showProgress(bool entering)
{
    if (entering) {
        setTitleButtons(titleButtons() | Qt::WindowCloseButtonHint);
        setTitle(tr("打开标定程序"));
        m_tipLabel->setText(tr("标定程序载入中，请稍等..."));
    } else {
        setTitleButtons(titleButtons() & ~Qt::WindowCloseButtonHint);
        setTitle(tr("退出标定程序"));
        CameraManager* cam = appctx::cameraManager();
        nl::ScannerInfo info;
        if (!cam || !cam->getOnlineDeviceInfo(info, connectset::kScanner)) {
            // The scanner's record is gone: the display stays as it is.
            return;
        }
        const int deviceType = m_model ? m_model->getDeviceType() : connectset::kNoDeviceType;
        const bool restartOnExit = m_model && m_model->getStepOption();
        m_tipLabel->setText(
            exitTipText(deviceType, restartOnExit, QString::fromStdString(nl::ScannerInfo::text(info.firmware))));
    }
    if (m_mainPage) {
        m_mainPage->showMask();
    }
    m_progressSlider->setValue(0);
    m_logger->info("timer start");
    m_progressTimer->start(CalibWizardTimings::current().progressTickMs);
    // Paints the display before the caller goes on. Waiting events are delivered too, queued
    // results included, so callers set m_state before they call showProgress().
    QCoreApplication::processEvents();
}

void CalibScannerConnectSet::stopProgress()
{
    m_logger->info("timer stop");
    m_progressTimer->stop();
    if (m_mainPage) {
        m_mainPage->hideMask();
    }
}

// The bar runs on time, not on news from the scanner: each tick computes the next value from the
// present one. When the ticks stop, the dialog stays open until the operation itself ends.
void CalibScannerConnectSet::advanceProgress()
{
    const int value = calibmode::nextProgressValue(m_progressSlider->value());
    m_progressSlider->setValue(value);
    if (calibmode::progressFinished(value)) {
        m_logger->info("timer stop");
        m_progressTimer->stop();
    }
}

QString CalibScannerConnectSet::exitTipText(int deviceType, bool restartOnExit, const QString& firmwareVersion) const
{
    switch (calibmode::exitTip(deviceType, restartOnExit, firmwareVersion.toStdString())) {
    case calibmode::ExitTip::RestartDevice:
        return tr("正在退出标定程序，请稍等…\n（退出完成之后，请重启设备）");
    case calibmode::ExitTip::ReplugAfterWait:
        return tr("正在退出标定程序，请稍等…\n（如果超过30s未退出，请重新插拔连接线重启扫描仪）");
    case calibmode::ExitTip::Plain:
        break;
    }
    return tr("正在退出标定程序，请稍等…");
}

// ---- entering and leaving ----

void CalibScannerConnectSet::enter(bool leave, bool modal)
{
    CalibrationCameraMgr* mgr = CalibrationCameraMgr::instance();
    if (!leave) {
        m_state = State::Entering;
        // Cleared before anything else: a stop pressed from here on is kept.
        if (mgr) {
            mgr->clearExitFlag();
        }
        if (modal) {
            showProgress(true);
        }
        QCoreApplication::processEvents();
        if (!mgr) {
            m_logger->error("[calibration CalibScannerConnectSet::enter] no calibration camera manager.");
            // Posted, not called: the failure must be handled after exec() has opened the dialog.
            // A direct call would close it first, and exec() would then show a dialog that nothing
            // closes any more. The slot reaches finishLeave() through leaveAfterFailure().
            QTimer::singleShot(0, this, [this] { slotCalibInitFinish(InitDeviceError, 0); });
        } else {
            ScanStreamObserver* receiver = m_model;
            std::shared_ptr<nl::Logger> logger = m_logger;
            if (m_entryThread) {
                // A thread object is never destroyed while it runs.
                m_entryThread->wait();
            }
            m_entryThread.reset(
                QThread::create([mgr, receiver, logger] { connectset::runEntry(mgr, receiver, logger); }));
            // A result that comes before exec() runs is not lost: it waits in the event queue.
            m_entryThread->start(QThread::InheritPriority);
        }
        if (modal) {
            // The last statement: exec deletes a dialog that closed with
            // Qt::WA_DeleteOnClose.
            exec();
        }
        return;
    }

    m_state = State::Leaving;
    if (modal) {
        showProgress(false);
    }
    CameraManager* cam = appctx::cameraManager();
    const std::string serial = cam ? cam->getConnectedSerial(connectset::kScanner) : std::string();
    if (!serial.empty() && mgr) {
        // The same option goes into the choice of the exit message. When it is set, the scanner
        // dropping off counts as the end of the leave, see slotCameraDisconnect().
        m_waitDisconnect = m_model && m_model->getStepOption();
        startLeaveTask(mgr);
    } else {
        m_logger->info("[calibration CalibScannerConnectSet::enter] device disconnect!");
        // The state is Leaving, so this runs finishLeave() at once: the exit signal goes out and
        // the dialog closes. Clearing modal keeps exec() from opening it again with nothing left
        // to close it.
        slotCalibExitFinish();
        modal = false;
    }
    if (modal) {
        exec();
    }
}

void CalibScannerConnectSet::startLeaveTask(CalibrationCameraMgr* mgr)
{
    if (m_exitFuture.valid()) {
        m_exitFuture.wait();
    }
    std::shared_ptr<nl::Logger> logger = m_logger;
    // launch::async is needed: a deferred task would not start until something waited for it, and
    // wait_for() in finishAfterLeaveTask() would report deferred, not ready, so the polling would
    // go on.
    m_exitFuture = std::async(std::launch::async, [mgr, logger] { connectset::runExit(mgr, logger); });
    m_leaveTimer->start(CalibWizardTimings::current().modeSwitchTimeoutMs);
}

// Reuses the same dialog: after a modal entry, the exec() in enter() keeps running until this
// leave has closed it. A dialog that is not visible gets no display here.
void CalibScannerConnectSet::leaveAfterFailure()
{
    m_state = State::Leaving;
    if (isVisible()) {
        showProgress(false);
    }
    CalibrationCameraMgr* mgr = CalibrationCameraMgr::instance();
    if (!mgr) {
        finishLeave();
        return;
    }
    startLeaveTask(mgr);
}

void CalibScannerConnectSet::slotCalibInitFinish(CalibCameraInitErrorType type, int code)
{
    if (m_state != State::Entering) {
        m_logger->info("[calibration CalibScannerConnectSet::slotCalibInitFinish] result {} ({}) ignored.",
                       static_cast<int>(type), code);
        return;
    }
    m_logger->info("[calibration CalibScannerConnectSet::slotCalibInitFinish] result {} ({}).", static_cast<int>(type),
                   code);
    const calibmode::EntryOutcome outcome = calibmode::entryOutcome(type);
    if (outcome == calibmode::EntryOutcome::Entered) {
        m_state = State::Finished;
        stopProgress();
        close();
        emit sigCalibInitFinish();
        return;
    }

    m_state = State::Reporting;
    // The notices run their own event loop; the dialog may go meanwhile.
    const QPointer<CalibScannerConnectSet> self(this);
    if (outcome == calibmode::EntryOutcome::CameraSettingFailed) {
        CommonDialog notice(0, 3, tr("设置相机参数异常"), tr("点击确定后将退出本次标定，请重新连接设备后再进入"),
                            QString(), tr("确定2"), QString(), this);
        notice.setCloseBtnVisible(false);
        notice.exec();
    } else if (outcome == calibmode::EntryOutcome::NotSupported) {
        NlMessageBox::information(this, tr("设备未支持"), tr("当前设备未支持标定"), connectset::kOkButton, 0);
    }
    if (!self) {
        return;
    }
    leaveAfterFailure();
}

void CalibScannerConnectSet::slotCalibExitFinish()
{
    if (m_state != State::Leaving) {
        m_logger->info("[calibration CalibScannerConnectSet::slotCalibExitFinish] not leaving: ignored.");
        return;
    }
    finishLeave();
}

// A disconnect in a leave that expects no restart is not taken as its end; the task's own signal
// or the time-out settles that case.
void CalibScannerConnectSet::slotCameraDisconnect()
{
    if (m_state != State::Leaving || !m_waitDisconnect) {
        return;
    }
    m_logger->info("[calibration CalibScannerConnectSet::slotCameraDisconnect] the scanner restarts.");
    finishAfterLeaveTask();
}

// Polls: a call that finds the task still running posts the next one 10 ms later, and the event
// loop runs in between. The state check ends the polling when the task's signal or the time-out
// has finished the leave first.
void CalibScannerConnectSet::finishAfterLeaveTask()
{
    if (m_state != State::Leaving) {
        return;
    }
    // The task has asked for the restart by now; it is waited for without
    // holding up the event loop.
    if (m_exitFuture.valid() && m_exitFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QTimer::singleShot(connectset::kTaskPollMs, this, &CalibScannerConnectSet::finishAfterLeaveTask);
        return;
    }
    if (m_exitFuture.valid()) {
        m_exitFuture.get();
    }
    finishLeave();
}

// Gives up on the scanner, not on the task, which may still be running; its future is kept, and
// the destructor waits for it.
void CalibScannerConnectSet::leaveTimedOut()
{
    if (m_state != State::Leaving) {
        return;
    }
    m_logger->warn(
        "[calibration CalibScannerConnectSet::leaveTimedOut] the scanner did not leave calibration mode in {} ms.",
        CalibWizardTimings::current().modeSwitchTimeoutMs);
    // A calibExitFinish that arrives while the message is open is dropped in this state; otherwise
    // the leave would be finished there and again below.
    m_state = State::Reporting;
    m_progressTimer->stop();
    const QPointer<CalibScannerConnectSet> self(this);
    NlMessageBox::information(this, tr("退出标定程序"), tr("扫描仪没有按时退出标定程序。请重新插拔连接线重启扫描仪。"),
                              connectset::kOkButton, 0);
    if (!self) {
        return;
    }
    finishLeave();
}

// Finished is set before the signal goes out, so a slot called from it, a late timer or a late
// result cannot end the leave a second time.
void CalibScannerConnectSet::finishLeave()
{
    m_state = State::Finished;
    m_leaveTimer->stop();
    stopProgress();
    emit sigCalibExitFinish();
    close();
}

// ---- events ----

void CalibScannerConnectSet::showEvent(QShowEvent* event)
{
    m_logger->info("[calibration CalibScannerConnectSet::showEvent] enter or exit calib progress show.");
    NlDialog::showEvent(event);
}

void CalibScannerConnectSet::hideEvent(QHideEvent* event)
{
    m_logger->info("[calibration CalibScannerConnectSet::hideEvent] enter or exit calib progress hide.");
    NlDialog::hideEvent(event);
}
