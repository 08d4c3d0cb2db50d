/*
 * Takes the scanner from its near to its far camera while a clip plays, and enables the start
 * button when that is done. run() moves the phase to Switching; a poll then waits for the switch,
 * a worker leaves calibration mode (Leaving), a second one enters it again (Entering), and the
 * phase ends at Ready. The steps advance on the GUI thread through queued signals, and each
 * handler checks the phase first, so a late or foreign signal is dropped. One timer limits the
 * whole sequence.
 */
#include "CalibWaitQuendaFar.h"

#include "CalibStepGuides.h"
#include "CalibWizardTimings.h"
#include "CalibrationScannerModel.h"
#include "VideoWidget.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "LogRecord.h"
#include "NlDefaultButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

CalibWaitQuendaFar::CalibWaitQuendaFar(CalibrationScannerModel* runModel, QWidget* parent)
    : QDialog(parent)
    , model(runModel)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(900, 612);
    pollTimer = new QTimer(this);
    pollTimer->setObjectName(QStringLiteral("farCameraPollTimer"));
    timeoutTimer = new QTimer(this);
    timeoutTimer->setObjectName(QStringLiteral("farCameraTimeoutTimer"));
    timeoutTimer->setSingleShot(true);
    initUi();
    initConnections();
}

CalibWaitQuendaFar::~CalibWaitQuendaFar()
{
    // An entry still running stops at its next test point; the worker never
    // outlives the dialog.
    if (worker.joinable() && phase == Phase::Entering) {
        // The flag must be raised before the join below, or the GUI thread would wait for the
        // whole entry. After a time-out the phase is still Entering, so this also covers an entry
        // left behind by run(). A leave in progress is waited for to its end.
        if (CalibrationCameraMgr* manager = CalibrationCameraMgr::instance()) {
            manager->setExitFlag();
        }
    }
    joinWorker();
}

void CalibWaitQuendaFar::initUi()
{
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("videoFrame"));
    frame->setFixedSize(900, 612);
    auto* dialogLayout = new QHBoxLayout(this);
    dialogLayout->setSpacing(0);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialogLayout->addWidget(frame);

    titleLabel = new QLabel(tr("操作示意"), frame);
    titleLabel->setObjectName(QStringLiteral("calibStepVideoTipLabel"));
    titleLabel->setFixedHeight(30);
    titleLabel->setAttribute(Qt::WA_TranslucentBackground);

    video = new VideoWidget(frame);
    video->setObjectName(QStringLiteral("videoFrame"));
    video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    video->setAttribute(Qt::WA_TranslucentBackground);
    video->setCropMargin(2);

    textLabel = new QLabel(frame);
    textLabel->setObjectName(QStringLiteral("calibStepVideoTipLabel"));
    textLabel->setFixedHeight(85);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    textLabel->setMargin(0);
    textLabel->setContentsMargins(0, 0, 0, 0);
    textLabel->setText(tr("将四块标定板按图中所示形状摆放，将QUENDA相机对准十字中心进行远景相机精度检测"));

    startButton = new NlDefaultButton(frame);
    startButton->setObjectName(QStringLiteral("calibStepVideoButton"));
    startButton->setFixedHeight(60);
    startButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    startButton->setText(tr("开始标定"));

    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(36, 28, 28, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(titleLabel);
    layout->addLayout(titleRow);
    auto* videoRow = new QHBoxLayout;
    videoRow->setContentsMargins(0, 0, 0, 0);
    videoRow->setSpacing(0);
    videoRow->addWidget(video);
    layout->addLayout(videoRow, 1);
    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(0);
    textRow->addSpacing(40);
    textRow->addWidget(textLabel);
    textRow->addSpacing(40);
    layout->addLayout(textRow);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    buttonRow->addStretch();
    buttonRow->addWidget(startButton);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    layout->addSpacing(40);
}

void CalibWaitQuendaFar::initConnections()
{
    connect(startButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(pollTimer, &QTimer::timeout, this, &CalibWaitQuendaFar::pollCameraState);
    connect(timeoutTimer, &QTimer::timeout, this, &CalibWaitQuendaFar::onTimeout);
    if (CalibrationCameraMgr* manager = CalibrationCameraMgr::instance()) {
        // Queued because the handlers join the worker: if the signal comes from that thread, a
        // direct call would make the thread join itself.
        connect(manager, &CalibrationCameraMgr::calibExitFinish, this, &CalibWaitQuendaFar::onCalibExitFinished,
                Qt::QueuedConnection);
        connect(manager, &CalibrationCameraMgr::calibInitFinish, this, &CalibWaitQuendaFar::onCalibInitFinished,
                Qt::QueuedConnection);
    }
}

int CalibWaitQuendaFar::run()
{
    // A leave or entry left running by an earlier run that ended early
    // (scanner lost, time-out) ends first.
    joinWorker();
    const CalibWizardTimings timings = CalibWizardTimings::current();
    centerOnParent();
    startButton->setEnabled(false);
    startButton->setText(tr("切换中..."));
    // Set before the timers start, since pollCameraState does nothing in another phase.
    phase = Phase::Switching;
    timedOut = false;
    if (CalibrationCameraMgr* manager = CalibrationCameraMgr::instance()) {
        manager->switchToFarCamera();
    }
    QMetaObject::Connection disconnectHook;
    if (CameraManager* camera = appctx::cameraManager()) {
        // Hooked up for this run only and removed after exec(); a connection kept beyond it would
        // pile up with each run. When there is no camera manager the handle stays empty and
        // disconnecting it does nothing.
        disconnectHook = connect(camera, &CameraManager::sigScannerDisconnect, this, [this] { reject(); });
    }
    video->play(calibFarCameraClip());
    NL_INFO << "timer start";
    pollTimer->start(timings.farCameraPollMs);
    timeoutTimer->start(timings.farCameraTimeoutMs);

    // Runs its own event loop; the polls, finish signals and time-out are handled inside this
    // call.
    const int result = exec();

    NL_INFO << "timer stop";
    pollTimer->stop();
    timeoutTimer->stop();
    video->stop();
    disconnect(disconnectHook);
    // A leave or entry still running is waited for by the next run or the
    // destructor; its finish signal changes nothing while the dialog is
    // hidden.
    if (timedOut) {
        showTimeoutMessage();
    }
    return result;
}

void CalibWaitQuendaFar::centerOnParent()
{
    QWidget* owner = parentWidget();
    if (!owner) {
        return;
    }
    // Difference of the two centres: an owner of 1200 x 800 has its centre at (599, 399), this
    // dialog of 900 x 612 at (449, 305), which gives (150, 94). The dialog is then raised by 18,
    // to (150, 76) from the owner's corner.
    const QPoint offset = owner->rect().center() - rect().center();
    move(owner->mapToGlobal(owner->rect().topLeft() + offset) - QPoint(0, 18));
}

void CalibWaitQuendaFar::pollCameraState()
{
    CalibrationCameraMgr* manager = CalibrationCameraMgr::instance();
    // Only state 0 lets the sequence go on. With another state, or without a manager, the next
    // tick asks again until the time-out ends the run.
    if (phase != Phase::Switching || !manager || manager->queryCameraState() != 0) {
        return;
    }
    NL_INFO << "timer stop";
    // The timer stops and the phase changes before the worker starts, so a run begins the leave
    // once.
    pollTimer->stop();
    phase = Phase::Leaving;
    startWorker([manager] { manager->exitCalibCamera(true); });
}

void CalibWaitQuendaFar::onCalibExitFinished()
{
    if (!isVisible() || phase != Phase::Leaving) {
        return;
    }
    // The leave has to be over before the model is changed and the next worker starts.
    joinWorker();
    CalibrationCameraMgr* manager = CalibrationCameraMgr::instance();
    if (!manager) {
        return;
    }
    // Set before the entry begins, because that thread works with the same model.
    if (model) {
        model->setNearCamera(false);
    }
    phase = Phase::Entering;
    // An earlier time-out may have left the flag raised; it would stop the new entry as well.
    manager->clearExitFlag();
    // Copied to a local so that the worker captures the model pointer and not the dialog.
    CalibrationScannerModel* receiver = model;
    startWorker([manager, receiver] { manager->initCalibCamera(receiver); });
}

void CalibWaitQuendaFar::onCalibInitFinished()
{
    if (!isVisible() || phase != Phase::Entering) {
        return;
    }
    joinWorker();
    // Once the camera is ready the user may study the clip for any length of time.
    timeoutTimer->stop();
    phase = Phase::Ready;
    startButton->setEnabled(true);
    startButton->setText(tr("开始标定"));
}

void CalibWaitQuendaFar::onTimeout()
{
    if (!isVisible() || phase == Phase::Ready) {
        return;
    }
    NL_WARN << "[calibration CalibWaitQuendaFar] the far camera was not ready in time";
    // Asks a running entry to stop but does not join it here, which would hold up the closing of
    // the dialog.
    if (phase == Phase::Entering) {
        if (CalibrationCameraMgr* manager = CalibrationCameraMgr::instance()) {
            manager->setExitFlag();
        }
    }
    timedOut = true;
    reject();
}

void CalibWaitQuendaFar::showTimeoutMessage()
{
    CommonDialog message(0, 3, tr("切换相机失败"), tr("切换远景相机超时，请退出标定后重新尝试"), QString(),
                         tr("确定2"), QString(), parentWidget());
    message.exec();
}

void CalibWaitQuendaFar::startWorker(std::function<void()> work)
{
    // Assigning to a std::thread that is still joinable terminates the program, so the previous
    // worker is joined first.
    joinWorker();
    worker = std::thread([work = std::move(work)] {
        NL_INFO << "thread begin";
        // An exception that leaves a thread function terminates the program. Here it is logged,
        // and if no finish signal follows, the phase stays put until the time-out ends the dialog.
        try {
            work();
        } catch (const std::exception& e) {
            NL_ERROR << "[calibration CalibWaitQuendaFar] device work failed: " << e.what();
        } catch (...) {
            NL_ERROR << "[calibration CalibWaitQuendaFar] device work failed";
        }
        NL_INFO << "thread end";
    });
}

void CalibWaitQuendaFar::joinWorker()
{
    if (worker.joinable()) {
        worker.join();
    }
}
