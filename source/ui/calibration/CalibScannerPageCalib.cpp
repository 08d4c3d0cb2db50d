/*
 * Runs the capture page: it shows the camera views and bars, guides the user through the steps and
 * asks what to do after a result. The model drives it by signals: slotScanEnd() starts a
 * computation, its end reaches slotCalibEnd() or slotCheckEnd(), and act() turns the answer given
 * in ask() into a new check type, a save or a page change. enterPage() connects these signals,
 * leavePage() drops them, and m_current stops slots that come late. Dialogs run nested event loops
 * in which the page may be left or deleted, hence the QPointer tests after them.
 */
#include "CalibScannerPageCalib.h"

#include "CalibCollectionComple.h"
#include "CalibCurFarNearTip.h"
#include "CalibResultTip.h"
#include "CalibSharedTables.h"
#include "CalibShowImg.h"
#include "CalibSlider.h"
#include "CalibStepBar.h"
#include "CalibStepGuides.h"
#include "CalibStepTip.h"
#include "CalibStepVideoTip.h"
#include "CalibTipLabel.h"
#include "CalibVideoTipSetting.h"
#include "CalibWaitCheckWidget.h"
#include "CalibWaitQuendaFar.h"
#include "CalibWizard.h"
#include "CalibWizardTimings.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationMainPage.h"
#include "ShowFrameInfo.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloScanGlobal.h"
#include "SwitchButton.h"

#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

using calibcapture::Action;
using calibcapture::Question;

namespace {

// Stretch factor of the page's box items.
constexpr int kStretch = 132;
// Board state code of the five-circle board.
// Device type code of the two-camera companion scanner.
constexpr int kCompanionCode = 0xe0000;
// How long "数据采集成功" stays after a capture before the next step.
constexpr int kStepMessageMs = 10;

// For these types slotFrameInfo() adds 45 degrees to the detected roll before passing it to the
// view: a roll of 10 becomes 55 for type 5 and stays 10 for type 6.
bool rotatedMarkAngle(int deviceType)
{
    return deviceType == 5 || deviceType == 12 || deviceType == 15;
}

} // namespace

CalibScannerPageCalib::CalibScannerPageCalib(CalibrationScannerModel* runModel, CalibrationMainPage* mainWindow,
                                             QWidget* parent)
    : CalibrationScannerPageBase(runModel, mainWindow, parent)
    , logger(nl::Logger::get("CalibScannerPageCalib"))
{
    initUi();
    initConnections();
    // m_clock is the time base for m_noBoard; the timer made below runs between enterPage() and
    // leavePage().
    m_clock.start();
    m_noBoardTimer = new QTimer(this);
    m_noBoardTimer->setInterval(500);
    connect(m_noBoardTimer, &QTimer::timeout, this, &CalibScannerPageCalib::showNoBoardNotice);
}

CalibScannerPageCalib::~CalibScannerPageCalib()
{
    disconnectModel();
    // waitForComputation() may be further down the stack with its loop running. Quitting the loop
    // lets that call return, and it then sees from its QPointer that the page is gone.
    if (m_waitLoop) {
        m_waitLoop->quit();
    }
    // The questions' parent is the window's mask, which may already be gone.
    if (CalibResultTip* last = m_resultDialog.data()) {
        last->close();
        delete last;
    }
}

// ---- building ----

void CalibScannerPageCalib::initUi()
{
    setObjectName(QStringLiteral("calibMainWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: "精度检测" or the step bar.
    auto* header = new QWidget(this);
    header->setFixedHeight(34);
    header->setAttribute(Qt::WA_TranslucentBackground);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_headerStack = new QStackedLayout(header);
    m_headerStack->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = new QLabel(header);
    m_titleLabel->setObjectName(QStringLiteral("calibTipLabel"));
    m_titleLabel->setContentsMargins(40, 0, 0, 0);
    m_titleLabel->setFixedHeight(34);
    m_stepBar = new CalibStepBar(header);
    m_stepBar->setStepCount(5);
    m_stepBar->setGap(2);
    m_stepBar->setCurrentStep(0);
    m_stepBar->setFutureColor(QColor(QStringLiteral("#474747")));
    m_stepBar->setDoneColor(QColor(QStringLiteral("#434D36")));
    m_stepBar->setCurrentColor(QColor(QStringLiteral("#FF5050")));
    m_stepBar->setFutureTextColor(QColor(QStringLiteral("#999999")));
    m_stepBar->setCurrentTextColor(QColor(QStringLiteral("#FFFFFF")));
    m_stepBar->setFutureFont(calibcapture::calibFont(1, 16));
    m_stepBar->setCurrentFont(calibcapture::calibFont(0, 16));
    m_stepBar->setFixedHeight(34);
    // The first widget added becomes the current one, so the title shows until beginCalibration()
    // switches to the step bar; enterPage() switches back.
    m_headerStack->addWidget(m_titleLabel);
    m_headerStack->addWidget(m_stepBar);
    column->addWidget(header, kStretch);

    // Second row: the video tip with its switch, then the views and the
    // guidance.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* tipSide = new QHBoxLayout;
    tipSide->setContentsMargins(0, 0, 0, 0);
    tipSide->setSpacing(0);
    m_videoTip = new CalibStepVideoTip(this);
    m_videoTip->setMinimumWidth(400);
    m_videoTip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_videoTipSwitch = new SwitchButton(this);
    m_videoTipSwitch->setObjectName(QStringLiteral("calibStepVideoTipShowBtn"));
    m_videoTipSwitch->setFixedSize(20, 52);
    m_videoTipSwitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_videoTipSwitch->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    m_videoTipSwitch->setText(QStringLiteral(">"));
    tipSide->addWidget(m_videoTip, kStretch);
    tipSide->addWidget(m_videoTipSwitch, kStretch);
    row->addLayout(tipSide, 1);

    auto* viewSide = new QVBoxLayout;
    viewSide->setContentsMargins(0, 0, 0, 0);
    viewSide->setSpacing(40);
    m_frameInfo = new ShowFrameInfo(80, 52, 12, 30, false, this);
    m_frameInfo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    m_tipLabel = new CalibTipLabel(this);
    m_tipLabel->setFixedHeight(146);
    m_tipLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    viewSide->addWidget(m_frameInfo, kStretch);
    viewSide->addWidget(m_tipLabel, kStretch);
    row->addLayout(viewSide, 2);
    column->addLayout(row);

    m_tiltSlider = m_frameInfo->tiltSlider();
    m_pitchSlider = m_frameInfo->pitchSlider();
    m_heightSlider = m_frameInfo->heightSlider();
    m_leftView = m_frameInfo->leftView();
    m_rightView = m_frameInfo->rightView();

    // The demonstration button floats over the page.
    m_stepInfoButton = new QPushButton(this);
    // In no layout: placeStepInfoButton() sets its position, and raise() below puts it above the
    // widgets created after it.
    m_stepInfoButton->setObjectName(QStringLiteral("calibShowStepInfoBtn"));
    m_stepInfoButton->setFixedHeight(48);
    m_stepInfoButton->setMinimumSize(124, 48);
    m_stepInfoButton->setIcon(QIcon(QStringLiteral(":/res/calib/tip.png")));
    m_stepInfoButton->setIconSize(QSize(24, 24));

    m_farNearTip = new CalibCurFarNearTip(this);
    m_farNearTip->setArrowPicture(QStringLiteral(":/res/calib/icon_camera_next.png"));
    m_farNearTip->hide();

    // The wait widget is a child of the window's mask; callers therefore show the mask before they
    // show its text.
    QWidget* maskParent = window ? window->maskLabel() : this;
    m_waitWidget = new CalibWaitCheckWidget(maskParent);
    m_farWaitDialog = new CalibWaitQuendaFar(model, this);
    m_wizard = new CalibWizard(model, this);
    m_stepTip = new CalibStepTip(this);

    retranslate();
    placeStepInfoButton();
    m_stepInfoButton->raise();

    if (window) {
        window->hideMask();
    }
    m_waitWidget->hide();
}

void CalibScannerPageCalib::retranslate()
{
    m_titleLabel->setText(tr("精度检测"));
    m_stepInfoButton->setText(tr("操作示意"));
    // The new text can change the button's width, on which its right-aligned position depends, so
    // the size is adjusted before the button is placed again.
    m_stepInfoButton->adjustSize();
    m_farNearTip->setFarText(tr("远景相机"));
    m_farNearTip->setNearText(tr("近景相机"));
    placeStepInfoButton();
}

void CalibScannerPageCalib::initConnections()
{
    connect(m_stepInfoButton, &QPushButton::clicked, this, &CalibScannerPageCalib::showDemonstration);
    connect(m_videoTipSwitch, &QPushButton::clicked, this,
            [this] { m_videoTipSwitch->setChoose(!m_videoTipSwitch->choose()); });
    connect(m_videoTipSwitch, &SwitchButton::chooseChanged, this, [this] {
        const bool shown = m_videoTipSwitch->choose();
        m_videoTip->setVisible(shown);
        m_videoTipSwitch->setText(shown ? QStringLiteral("<") : QStringLiteral(">"));
    });
    if (!model) {
        return;
    }
    // Whether a computation the page started has ended, also after the page
    // was left (the quit waits for it).
    connect(model, &CalibrationScannerModel::sigCheckEnd, this,
            [this](float, float, bool, bool) { onComputationEnded(Computation::Check); });
    // These connections last as long as the page, unlike those of connectModel(), and being older
    // they are served first. slotCalibEnd() and the other end slots call onComputationEnded()
    // again, which then finds None and does nothing.
    connect(model, &CalibrationScannerModel::sigCalibEnd, this,
            [this](bool, double) { onComputationEnded(Computation::Calibration); });
    connect(model, &CalibrationScannerModel::sigSaveEnd, this,
            [this](bool) { onComputationEnded(Computation::Save); });
}

// Drops the old connections first, so that entering the page twice does not deliver a signal
// twice. The list keeps the handles for disconnectModel(), which leaves the lasting connections of
// initConnections() alone.
void CalibScannerPageCalib::connectModel()
{
    disconnectModel();
    if (model) {
        using M = CalibrationScannerModel;
        using P = CalibScannerPageCalib;
        m_pageConnections = {
            connect(model, &M::sigReceiveFrameL, this, &P::slotReceiveFrameL),
            connect(model, &M::sigReceiveFrameR, this, &P::slotReceiveFrameR),
            connect(model, &M::sigReceiveFrameC, this, &P::slotReceiveFrameC),
            connect(model, &M::sigFrameInfo, this, &P::slotFrameInfo),
            connect(model, &M::sigStepStart, this, &P::slotStepStart),
            connect(model, &M::sigStepEnd, this, &P::slotStepEnd),
            connect(model, &M::sigScanEnd, this, &P::slotScanEnd),
            connect(model, &M::sigCalibEnd, this, &P::slotCalibEnd),
            connect(model, &M::sigCheckEnd, this, &P::slotCheckEnd),
            connect(model, &M::sigCheckProgress, this, &P::slotProgress),
            connect(model, &M::sigSaveEnd, this, &P::slotSaveEnd),
            connect(model, &M::sigCrudeCheckError, this, &P::slotCrudeCheckError),
            connect(model, &M::sigRGBExposureError, this, &P::slotRGBExposureError),
        };
    }
    if (CameraManager* camera = appctx::cameraManager()) {
        m_pageConnections.push_back(
            connect(camera, &CameraManager::sigScannerDisconnect, this, [this] { slotCameraDisconnect(); }));
    }
}

void CalibScannerPageCalib::disconnectModel()
{
    for (const QMetaObject::Connection& connection : m_pageConnections) {
        disconnect(connection);
    }
    m_pageConnections.clear();
}

CalibResultTip* CalibScannerPageCalib::resultDialog() const
{
    return m_resultDialog.data();
}

QWidget* CalibScannerPageCalib::currentHeader() const
{
    return m_headerStack->currentWidget();
}

// ---- entering and leaving ----

void CalibScannerPageCalib::enterPage()
{
    m_current = true;
    // The counter is shared, so a count left over from earlier use must not carry over into this
    // visit.
    calibcapture::sharedBoardFrameCounter().reset();
    m_noBoard.stop();
    m_noBoardTimer->start();
    m_headerStack->setCurrentWidget(m_titleLabel);
    m_videoTipSwitch->hide();
    m_videoTipSwitch->setChoose(false);
    // Hidden directly as well, without relying on the switch to report a change when it was
    // already off.
    m_videoTip->hide();
    m_frameInfo->updateLayout();
    m_tipLabel->setTipText(QString());
    m_frameInfo->setMoveHint(QString());
    if (!model) {
        return;
    }
    // A snapshot: settings changed on the model during the visit take effect at the next
    // enterPage().
    m_settings = model->settingsSnapshot();
    m_frameWidth = model->getCalibSetting();

    calibcapture::showBoardLayout(*m_leftView, *model, model->getStateCode());
    m_frameInfo->setSingleView(!m_settings.scannerShowRightImage);

    const std::vector<int> steps = model->stepsOfType(nl::CalibTypeCalibration);
    // Without calibration steps the bar keeps what it had, the five steps of initUi() on a first
    // visit.
    if (!steps.empty()) {
        m_stepBar->setStepCount(static_cast<int>(steps.size()));
        m_stepBar->setStepOrder(steps);
    }
    setStepNames();
    m_stepInfoButton->show();
    m_stepInfoButton->setEnabled(true);

    // Connected before the check type is set, so the slots are in place for whatever that call
    // sets off; the page may be left or gone when it returns.
    connectModel();
    QPointer<CalibScannerPageCalib> self(this);
    model->setCheckType(model->isNewAlgorithm() ? nl::CalibTypeCrude : nl::CalibTypeCheck, false);
    if (!self || !m_current) {
        return;
    }

    // The practice before the first check; the far camera of the companion
    // scanner has had it with the near one.
    if (readVideoTipShow(model->getConfigPath()) &&
        model->getDeviceType() != CalibSharedTables::kCompanionFarType) {
        m_tipLabel->setTipText(QString());
        window->showMask();
        m_wizard->start(true);
        if (!self) {
            return;
        }
        window->hideMask();
        // The page may have been left while the wizard ran; the frames are then not resumed from
        // here.
        if (m_current && model->isInitialised()) {
            model->resumeFrames();
        }
    }
}

void CalibScannerPageCalib::leavePage()
{
    // Cleared first: whatever the calls below still set off, the slots and ask() see a page that
    // is no longer current and start nothing new.
    m_current = false;
    m_noBoard.stop();
    m_noBoardTimer->stop();
    disconnectModel();
    // A question still open is answered by nobody.
    if (CalibResultTip* open = m_openQuestion.data()) {
        // Ends the exec() inside ask(). That function goes on once control is back there and stops
        // at its m_current test, so no action follows.
        open->done(CalibResultTip::ChoiceNone);
    }
    // Comes before the check type is reset, so a running computation ends under the type it was
    // started with. The lasting connections still report its end, although the page's own are
    // gone.
    waitForComputation();
    if (model) {
        model->setCheckType(nl::CalibTypeNone, false);
    }
    m_stepBar->setCurrentStep(0);
    m_tiltSlider->clearValidPos();
    m_pitchSlider->clearValidPos();
    m_heightSlider->clearValidPos();
    m_wizard->close();
    m_videoTip->stopVideo();
    m_stepTip->closeTip();
    if (window) {
        window->hideMask();
    }
    m_waitWidget->hide();
}

// ---- computations ----

void CalibScannerPageCalib::startComputation(Computation kind)
{
    // Called before the model is asked to start, so that an end reported at once is already
    // recognised.
    m_computation = kind;
}

// Accepts the end of the kind now recorded and ignores others: with Check recorded, a late
// calibration end neither clears it nor releases the wait.
void CalibScannerPageCalib::onComputationEnded(Computation kind)
{
    if (m_computation != kind) {
        return;
    }
    m_computation = Computation::None;
    if (m_waitLoop) {
        m_waitLoop->quit();
    }
}

// Holds its caller in a local event loop, so the window keeps painting, until onComputationEnded()
// or the destructor quits it. It returns at once when nothing is being computed, and a non-null
// m_waitLoop keeps a second call from waiting inside the first.
void CalibScannerPageCalib::waitForComputation()
{
    if (!isComputing() || !model || m_waitLoop) {
        return;
    }
    NL_INFO << "[calibration] leaving the capture page: waiting for the computation to end";
    if (window) {
        window->showMask();
    }
    m_waitWidget->showWithText(tr("正在结束计算，请稍等…"));
    // slotProgress() is disconnected by now and tests m_current, so progress needs a connection of
    // its own here, removed after the loop.
    const QMetaObject::Connection progress =
        connect(model, &CalibrationScannerModel::sigCheckProgress, m_waitWidget,
                [this](int percent, int) { m_waitWidget->setProgress(percent); });
    QPointer<CalibScannerPageCalib> self(this);
    QEventLoop loop;
    m_waitLoop = &loop;
    loop.exec();
    if (!self) {
        return;
    }
    // The loop is a local object; the pointer must not outlive it.
    m_waitLoop = nullptr;
    disconnect(progress);
    NL_INFO << "[calibration] the computation has ended";
}

// ---- phases ----

void CalibScannerPageCalib::beginCalibration()
{
    setStepNames();
    m_stepInfoButton->hide();
    m_videoTipSwitch->show();
    // With a single view shown, the video tip opens by itself; with two it waits for the switch.
    if (!m_settings.scannerShowRightImage) {
        m_videoTipSwitch->setChoose(true);
    }
    m_headerStack->setCurrentWidget(m_stepBar);
    m_stepBar->setCurrentStep(0);
    // Last, so that a first slotStepStart() finds the step bar chosen and reset.
    model->setCheckType(nl::CalibTypeCalibration, false);
}

void CalibScannerPageCalib::startCheck()
{
    window->showMask();
    m_waitWidget->showWithText(tr("检测完成，精度计算中…"));
    startComputation(Computation::Check);
    model->startWorkerThread();
}

// Asks the model to stop the stream and waits for sigSaveEnd; the outcome is handled in
// slotSaveEnd().
void CalibScannerPageCalib::startSave()
{
    window->showMask();
    m_waitWidget->showWithText(tr("正在写入结果，请稍等…"));
    startComputation(Computation::Save);
    model->stopStream();
}

// The type of the finished capture decides the computation: a check goes to startWorkerThread()
// and ends in slotCheckEnd(), while crude and calibration captures both go to startCalibExec() and
// end in slotCalibEnd(), which tells them apart by the model's check type.
void CalibScannerPageCalib::slotScanEnd(nl::CalibType type)
{
    m_noBoard.stop();
    if (!m_current) {
        return;
    }
    switch (type) {
    case nl::CalibTypeCheck:
        window->showMask();
        startComputation(Computation::Check);
        model->startWorkerThread();
        break;
    case nl::CalibTypeCrude:
        window->showMask();
        m_waitWidget->showWithText(tr("检测完成，精度计算中…"));
        startComputation(Computation::Calibration);
        model->startCalibExec();
        break;
    case nl::CalibTypeCalibration:
        window->showMask();
        m_waitWidget->showWithText(tr("标定中，请稍等…"));
        // act() turns the laser on again for Action::Recalibrate.
        model->switchLaserOff();
        startComputation(Computation::Calibration);
        model->startCalibExec();
        break;
    default:
        break;
    }
}

void CalibScannerPageCalib::slotCalibEnd(bool calibSuccess, double valueLC)
{
    (void)valueLC;
    onComputationEnded(Computation::Calibration);
    if (!m_current) {
        return;
    }
    switch (model->getCheckType()) {
    case nl::CalibTypeCrude:
        window->hideMask();
        m_waitWidget->hide();
        // errorCheck can override a success: a value of 1 or 2 lets the crude result pass here but
        // keeps the check in slotCheckEnd() from passing, where it must be below 1; 3 or more
        // fails both.
        if (calibSuccess && m_settings.errorCheck < 3) {
            model->restoreWorkingParams(1);
            beginCalibration();
        } else {
            window->showMask();
            ask(Question::CrudeCalibFailed);
        }
        break;
    case nl::CalibTypeCalibration: {
        window->hideMask();
        // Called whatever calibSuccess says. A successful calibration with a count of 0 has no
        // frames to be checked with and is reported as failed.
        const int checkFrames = model->reuseCalibFramesForCheck();
        if (calibSuccess && checkFrames > 0) {
            model->restoreWorkingParams(0);
            startCheck();
        } else {
            logger->info("Calib failed ,calibSuccess {} CheckFrameCount {}", calibSuccess, checkFrames);
            window->hideMask();
            m_waitWidget->hide();
            window->showMask();
            ask(Question::CalibFailed);
        }
        break;
    }
    default:
        break;
    }
}

void CalibScannerPageCalib::slotCheckEnd(float valueStd, float checkValue, bool checkSuccess, bool isDimensionSucc)
{
    // The figure (valueStd measured against checkValue, its limit) is read
    // back from the model with its unit when the failure is asked.
    (void)valueStd;
    (void)checkValue;
    onComputationEnded(Computation::Check);
    if (!m_current) {
        return;
    }
    switch (model->getCheckType()) {
    case nl::CalibTypeCheck:
        window->hideMask();
        // Three ways out: passed; not passed but with the dimensions in order, which is put to the
        // user; and dimensions off, which starts a crude check unasked. With errorCheck at 1, even
        // a successful check takes one of the last two.
        if (checkSuccess && m_settings.errorCheck < 1) {
            window->showMask();
            ask(Question::CheckPassed);
        } else if (isDimensionSucc) {
            window->showMask();
            ask(Question::CheckFailed);
        } else {
            // The dimensions are off as well: rough parameters first.
            model->setCheckType(nl::CalibTypeCrude, false);
        }
        break;
    case nl::CalibTypeCalibration:
        window->hideMask();
        m_waitWidget->hide();
        window->showMask();
        // The check after a calibration goes by checkSuccess alone; errorCheck and the dimensions
        // are not consulted.
        ask(checkSuccess ? Question::CalibCheckPassed : Question::CalibCheckFailed);
        break;
    default:
        break;
    }
}

void CalibScannerPageCalib::slotProgress(int progress, int step)
{
    (void)step;
    if (m_current && m_waitWidget->isVisible()) {
        m_waitWidget->setProgress(progress);
    }
}

void CalibScannerPageCalib::slotSaveEnd(bool bWrithOk)
{
    onComputationEnded(Computation::Save);
    if (!m_current) {
        return;
    }
    window->hideMask();
    m_waitWidget->hide();
    if (!bWrithOk) {
        // Nothing new on the scanner: no restart, no result page.
        logger->warn("[calibration] writing the calibration result to the scanner failed");
        window->showMask();
        ask(Question::SaveFailed);
        return;
    }
    // CalibScannerConnectSet reads this option through getStepOption() when it leaves calibration
    // mode, and then takes the scanner's disconnect as the end of the leave. It is set before the
    // page changes.
    model->setStepOption(true);
    window->switchPage(PageEnd);
}

void CalibScannerPageCalib::slotCrudeCheckError()
{
    if (!m_current) {
        return;
    }
    // Frames stop and the button is blocked while the message shows; the question follows in
    // askAfterCrudeCheck(). If the page is left in between, the button stays disabled until
    // enterPage() enables it.
    model->pauseFrames();
    m_stepInfoButton->setEnabled(false);
    showCollectionMessage(tr("数据采集成功"), CalibWizardTimings::current().crudeErrorMessageMs,
                          &CalibScannerPageCalib::askAfterCrudeCheck);
}

void CalibScannerPageCalib::askAfterCrudeCheck()
{
    if (!m_current) {
        return;
    }
    NL_INFO << "[calibration] params exception, ready crude check";
    window->showMask();
    QPointer<CalibScannerPageCalib> self(this);
    ask(Question::CrudeCheckError);
    if (self) {
        m_stepInfoButton->setEnabled(true);
    }
}

void CalibScannerPageCalib::slotRGBExposureError()
{
    if (!m_current) {
        return;
    }
    ask(Question::ExposureError);
}

void CalibScannerPageCalib::slotCameraDisconnect()
{
    if (!m_current) {
        return;
    }
    NL_INFO << "[calibration] scanner disconnected on the capture page";
    // The notice gets the dialog the user is working in as its parent, the step tip before the
    // wizard, so that it opens above it.
    QWidget* dialogParent = this;
    if (m_stepTip->isVisible()) {
        dialogParent = m_stepTip;
    } else if (m_wizard->isVisible()) {
        dialogParent = m_wizard;
    }
    QPointer<CalibScannerPageCalib> self(this);
    CommonDialog dialog(0, 3, tr("设备断开连接"), tr("点击确定后将退出本次标定，请连接设备后重新进入"), QString(),
                        tr("确定2"), QString(), dialogParent);
    dialog.setCloseBtnVisible(false);
    dialog.exec();
    if (self && window) {
        window->leaveCalibration();
    }
}

// ---- steps ----

void CalibScannerPageCalib::slotStepStart(nl::CalibType type, int step, const nl::CalibMarkConfig* config)
{
    (void)step;
    if (!m_current || !config) {
        return;
    }
    // The configurations of one step, ordered by index. With indexes 4, 5 and 6, the video and the
    // tip are considered at 4; at 5 and 6 the frames simply go on.
    const std::map<int, const nl::CalibMarkConfig*> group = model->getMarkConfigMap(config->step);
    m_stepBar->setCurrentStep(model->getCheckType() == nl::CalibTypeCalibration ? config->step : -1);
    setHeightTargets(*config);
    setAngleTargets(*config);

    const bool firstOfGroup = !group.empty() && group.begin()->first == config->index;
    if (!firstOfGroup) {
        updateFarNearTip();
        model->resumeFrames();
        return;
    }
    bool show = false;
    if (type == nl::CalibTypeCalibration) {
        m_videoTip->showTip(config->step, model->getDeviceType(), model->getStateCode());
        show = readVideoTipShow(model->getConfigPath());
    }
    if (!show) {
        updateFarNearTip();
        model->resumeFrames();
        return;
    }
    // Frames are held back while the tip is open and released below, unless the page was left or
    // the model is no longer initialised.
    model->pauseFrames();
    QPointer<CalibScannerPageCalib> self(this);
    showStepTip(*config);
    if (self && m_current && model->isInitialised()) {
        updateFarNearTip();
        model->resumeFrames();
    }
}

void CalibScannerPageCalib::showStepTip(const nl::CalibMarkConfig& config)
{
    m_tipLabel->setTipText(QString());
    window->showMask();
    // A copy: the configuration may change while the tip runs.
    const int stepValue = config.step;
    QPointer<CalibScannerPageCalib> self(this);
    m_stepTip->showTip(stepValue, model->getDeviceType(), model->getConfigPath(), model->getStateCode());
    if (self) {
        window->hideMask();
    }
}

void CalibScannerPageCalib::slotStepEnd(nl::CalibType type, int step, const nl::CalibMarkConfig* config, bool bEnd)
{
    (void)step;
    // The watch stops between two steps, so that time does not count as a missing board; the next
    // frame starts it again.
    m_noBoard.stop();
    if (!m_current) {
        return;
    }
    QString text = tr("数据采集成功");
    if (type == nl::CalibTypeCalibration && bEnd && config) {
        const CalibStepGuide& guide = calibStepGuideOf(model->getDeviceType(), model->getStateCode());
        // The step number indexes the guide's names; one outside the list, or an empty name, keeps
        // the general message.
        if (config->step >= 0 && config->step < static_cast<int>(guide.stepNames.size()) &&
            !guide.stepNames[static_cast<size_t>(config->step)].isEmpty()) {
            text = tr("%1姿态标定完成").arg(guide.stepNames[static_cast<size_t>(config->step)]);
        }
    }
    if (config) {
        m_heightSlider->setValidPosDone(config->index, true);
        m_frameInfo->refreshHeightLabels();
    }
    m_stepInfoButton->setEnabled(false);
    // The model moves on in onStepMessageDone(), once the message has run its time; the step bar
    // is moved on below, without that callback.
    showCollectionMessage(text, kStepMessageMs, &CalibScannerPageCalib::onStepMessageDone);
    if (config && bEnd && model->getCheckType() == nl::CalibTypeCalibration) {
        m_stepBar->setCurrentStep(model->nextStepOf(nl::CalibTypeCalibration, config->step));
    }
}

void CalibScannerPageCalib::showCollectionMessage(const QString& text, int intervalMs,
                                                  void (CalibScannerPageCalib::*then)())
{
    auto* message = new CalibCollectionComple(m_frameInfo);
    message->setAttribute(Qt::WA_DeleteOnClose);
    // The message deletes itself on close, so the callback may find it gone; the QPointer prevents
    // a second deletion.
    QPointer<CalibCollectionComple> label(message);
    message->showText(
        text,
        [this, label, then] {
            if (label) {
                label->deleteLater();
            }
            (this->*then)();
        },
        intervalMs, 0, 0);
}

void CalibScannerPageCalib::onStepMessageDone()
{
    // Comes before the m_current test, so a page left during the message does not keep a disabled
    // button.
    m_stepInfoButton->setEnabled(true);
    if (!m_current) {
        return;
    }
    model->nextStep();
}

void CalibScannerPageCalib::showDemonstration()
{
    m_tipLabel->setTipText(QString());
    model->pauseFrames();
    window->showMask();
    QPointer<CalibScannerPageCalib> self(this);
    m_wizard->start(false);
    if (!self) {
        return;
    }
    window->hideMask();
    if (model->isInitialised()) {
        model->resumeFrames();
    }
}

void CalibScannerPageCalib::setStepNames()
{
    const CalibStepGuide& guide = calibStepGuideOf(model->getDeviceType(), model->getStateCode());
    for (int i = 0; i < static_cast<int>(guide.stepNames.size()); ++i) {
        m_stepBar->setStepText(i, guide.stepNames[static_cast<size_t>(i)]);
    }
}

// ---- questions ----

void CalibScannerPageCalib::ask(Question which)
{
    calibcapture::CalibDate last;
    if (CalibrationCameraMgr* manager = CalibrationCameraMgr::instance()) {
        last.year = manager->lastCalibYear();
        last.month = manager->lastCalibMonth();
        last.day = manager->lastCalibDay();
    }
    const CalibCheckFigure measured = model->checkFigure();
    const calibcapture::CheckFigure figure{measured.measured, measured.limit, measured.millimetres};
    const calibcapture::QuestionCard card = calibcapture::question(which, model->getDeviceType(), last, figure);
    QWidget* parent = window ? window->maskLabel() : this;
    // release() gives the box up to its Qt parent; the QPointer notices if that parent takes the
    // box down with it.
    QPointer<CalibResultTip> box = CalibResultTip::create(card.title, card.text, card.rightText, card.leftText,
                                                          card.exportText, card.leftIsDefault, parent)
                                       .release();
    logger->info("[calibration] question: {}", card.title.toStdString());
    // exec() runs an event loop, so a second question, such as the exposure one, can open over the
    // first. The outer box is put back afterwards, so m_openQuestion names the one still open, for
    // leavePage() and the no-board watch.
    const QPointer<CalibResultTip> outer = m_openQuestion;
    m_openQuestion = box;
    QPointer<CalibScannerPageCalib> self(this);
    const int result = box->exec();
    // No member may be touched from here if the page is gone; the box is held by a local pointer
    // and can still be cleaned up.
    if (!self) {
        if (box) {
            box->deleteLater();
        }
        return;
    }
    m_openQuestion = outer;
    // The last answered box is kept as m_resultDialog and replaces the one before. An exposure
    // question is deleted at once, so it does not push out the result box kept there.
    if (which == Question::ExposureError) {
        delete box.data();
    } else if (box) {
        if (CalibResultTip* previous = m_resultDialog.data(); previous && previous != box) {
            delete previous;
        }
        m_resultDialog = box;
    }
    window->hideMask();
    if (!m_current) {
        return;
    }
    act(calibcapture::actionOf(card, result));
}

void CalibScannerPageCalib::act(Action action)
{
    switch (action) {
    case Action::None:
        break;
    case Action::CrudeCheck:
        model->setCheckType(nl::CalibTypeCrude, false);
        break;
    case Action::PrecisionCheck:
        model->setCheckType(nl::CalibTypeCheck, false);
        break;
    case Action::BeginCalibration:
        beginCalibration();
        break;
    case Action::Recalibrate:
        model->switchLaserOn();
        model->setCheckType(nl::CalibTypeCalibration, false);
        break;
    case Action::ExitCalibration:
        window->leaveCalibration();
        break;
    case Action::ResultPage:
        window->switchPage(PageEnd);
        break;
    case Action::SaveResult:
        startSave();
        break;
    case Action::FarCamera: {
        // The window goes to PageNone before the wait for the far camera starts. A result of 1
        // brings the capture page back; with another result this code switches no further.
        window->switchPage(PageNone);
        QPointer<CalibScannerPageCalib> self(this);
        const int ready = m_farWaitDialog->run();
        if (self && ready == 1) {
            window->switchPage(PageCalib);
        }
        break;
    }
    }
}

// ---- live feedback ----

void CalibScannerPageCalib::slotReceiveFrameL(QPixmap pixL)
{
    if (!m_current) {
        return;
    }
    watchLiveView();
    // Read before the move: afterwards pixL can no longer be relied on to hold the picture.
    const QSize size = pixL.size();
    m_leftView->setImage(std::move(pixL), size);
    const nl::CalibMarkConfig* config = model->currentMarkConfig();
    m_leftView->setTargetVisible(config != nullptr);
    if (config) {
        const QRect target = calibcapture::targetRect(model->getDeviceType(), *config, m_frameWidth);
        m_leftView->setTargetRect(target.x(), target.y(), target.width(), target.height());
    }
}

void CalibScannerPageCalib::slotReceiveFrameR(QPixmap pixR)
{
    if (!m_current) {
        return;
    }
    const QSize size = pixR.size();
    m_rightView->setImage(std::move(pixR), size);
}

void CalibScannerPageCalib::slotReceiveFrameC(QPixmap pixC)
{
    (void)pixC;
}

// Taken from the guide for the device and board state. Its result tells angleTargets() and
// angleZones() whether the configuration's angles are to be applied.
bool CalibScannerPageCalib::targetAnglesApply() const
{
    return calibStepGuideOf(model->getDeviceType(), model->getStateCode()).boardPosed;
}

// Starts the watch at the first frame and leaves a running one alone, so frames without a board do
// not restart it; recording that the board was seen is left to slotFrameInfo().
void CalibScannerPageCalib::watchLiveView()
{
    if (!m_noBoard.running()) {
        m_noBoard.restart(m_clock.elapsed());
    }
}

// Called by the 500 ms timer and by slotFrameInfo(). The timer covers the case in which frames
// stop coming, when no frame slot would run to raise the notice.
void CalibScannerPageCalib::showNoBoardNotice()
{
    if (!m_current || !model || model->isPracticeMode()) {
        return;
    }
    // While one of the page's questions is open the checks wait for the
    // answer: no frame comes, and none is missing. The watch starts again.
    if (m_openQuestion) {
        m_noBoard.restart(m_clock.elapsed());
        return;
    }
    if (!m_noBoard.noticeDue(m_clock.elapsed())) {
        return;
    }
    m_tiltSlider->setHandleVisible(false);
    m_pitchSlider->setHandleVisible(false);
    m_heightSlider->setHandleVisible(false);
    m_leftView->setBoardFound(false);
    m_tipLabel->setTipText(calibcapture::noBoardText());
    m_frameInfo->setMoveHint(QString());
}

void CalibScannerPageCalib::slotFrameInfo(nl::FrameCheckResult result)
{
    if (!m_current || model->isPracticeMode()) {
        return;
    }
    // hasFrame comes from the shared counter and its limit invalidFrameCount, while boardInFrame
    // below judges this one frame. The first governs what is shown as found, the second whether
    // this frame has a reading to use.
    const bool hasFrame =
        calibcapture::sharedBoardFrameCounter().hasBoardFrame(result.code, m_settings.invalidFrameCount);
    const int type = model->getCheckType();
    // Reconstruction counts in the precision check; for other types it is taken as good, so it
    // cannot hide the bars there.
    const bool reconOk = type == nl::CalibTypeCheck ? result.reconSuccess : true;
    const nl::CalibMarkConfig* config = model->currentMarkConfig();
    logger->debug("[calibration] tip:{}, bHasFrame: {}, bIsCrude: {}, bReconCheck: {}, invalidFrameThreshold: {}",
                  result.code, hasFrame, type == nl::CalibTypeCrude, reconOk, m_settings.invalidFrameCount);

    const bool show = reconOk && hasFrame && type != nl::CalibTypeCrude;
    m_tiltSlider->setHandleVisible(show);
    m_pitchSlider->setHandleVisible(show);
    m_heightSlider->setHandleVisible(show);

    // Only a frame that found the board has a reading; one without keeps the
    // last reading (or none) on the bars.
    const bool boardInFrame = result.code <= nl::FrameCheckResult::kOutOfRegion;
    watchLiveView();
    if (boardInFrame) {
        m_noBoard.boardSeen(m_clock.elapsed());
        // The tilt and pitch bars show how far the board is from its target, not the angle itself:
        // a target of 10 and a reading of 12 give -2. The height bar gets the distance as it is.
        const calibcapture::AngleTargets targets =
            calibcapture::angleTargets(config, config != nullptr && targetAnglesApply());
        m_tiltSlider->setValue(static_cast<float>(targets.lr) - result.angleLR);
        m_pitchSlider->setValue(static_cast<float>(targets.fb) - result.angleFB);
        m_heightSlider->setValue(result.distance);
    }

    m_leftView->setBoardFound(hasFrame);
    m_leftView->setPassed(result.code == nl::FrameCheckResult::kPassed);
    m_leftView->setError(result.code == nl::FrameCheckResult::kOutOfRegion);

    const int stateCode = model->getStateCode();
    if (stateCode != calibcapture::kFiveCircleBoard) {
        std::vector<QPoint> points;
        points.reserve(result.points.size());
        for (const nl::FrameCheckResult::Vector3& p : result.points) {
            points.emplace_back(static_cast<int>(p[0]), static_cast<int>(p[1]));
        }
        // Three times entries 2 and 3 of markLeft: a markLeft[2] of 20 gives a width of 60, and no
        // configuration gives 0.
        const int padWidth = config ? 3 * config->markLeft[2] : 0;
        const int padHeight = config ? 3 * config->markLeft[3] : 0;
        m_leftView->setDetectedPoints(points, padWidth, padHeight);
        const int deviceType = model->getDeviceType();
        m_leftView->setDetectedAngle(result.angleRoll + (rotatedMarkAngle(deviceType) ? 45.0f : 0.0f));
    }
    // The return keeps the guidance below from overwriting the notice; a frame with the board in
    // it goes past this and replaces the notice.
    if (!boardInFrame && m_noBoard.noticeDue(m_clock.elapsed())) {
        showNoBoardNotice();
        return;
    }
    m_tipLabel->setTipText(calibcapture::guidanceText(result, stateCode, type));
    m_frameInfo->setMoveHint(calibcapture::moveHintText(result));
}

void CalibScannerPageCalib::setAngleTargets(const nl::CalibMarkConfig& config)
{
    const calibcapture::AngleZones zones =
        calibcapture::angleZones(config, targetAnglesApply(), m_settings.angleMin, m_settings.angleMax);
    m_tiltSlider->addValidPos(zones.tilt.key, zones.tilt.start, zones.tilt.end, zones.tilt.visible, false, true);
    m_pitchSlider->addValidPos(zones.pitch.key, zones.pitch.start, zones.pitch.end, zones.pitch.visible, false,
                               true);
}

void CalibScannerPageCalib::setHeightTargets(const nl::CalibMarkConfig& config)
{
    const std::map<int, const nl::CalibMarkConfig*> group = model->getMarkConfigMap(config.step);
    // The zones are rebuilt at the lowest index of the step, so the done marks set by
    // slotStepEnd() last through the rest of the group.
    if (!group.empty() && group.begin()->first == config.index) {
        m_heightSlider->clearValidPos();
        const calibcapture::HeightTargets targets = calibcapture::heightTargets(group, m_settings.distance);
        for (const calibcapture::BarZone& zone : targets.zones) {
            m_heightSlider->addValidPos(zone.key, zone.start, zone.end, zone.visible, false, true);
        }
        m_heightSlider->setScale(targets.scaleMin, targets.scaleMax);
    }
    // All zones are hidden and then the current one is shown, so the last step's zone does not
    // linger; a height of 0 or less shows none.
    m_heightSlider->setAllValidPosVisible(false);
    m_heightSlider->setValidPosVisible(config.index, config.height > 0);
    m_frameInfo->refreshHeightLabels();
}

// ---- placement ----

void CalibScannerPageCalib::placeStepInfoButton()
{
    // Keeps 24 pixels to the right edge: a page 1000 wide and a button 124 wide put it at x = 852.
    m_stepInfoButton->move(width() - m_stepInfoButton->width() - 24, 58);
}

void CalibScannerPageCalib::updateFarNearTip()
{
    CameraManager* camera = appctx::cameraManager();
    const std::string serial = camera ? camera->getConnectedSerial(0) : std::string();
    if (NaloScanGlobal::deviceTypeFromSerial(QString::fromStdString(serial)) != kCompanionCode) {
        m_farNearTip->hide();
        return;
    }
    const bool far = model && !model->isNearCamera();
    m_farNearTip->setCurrentMode(far);
    const int type = model ? model->getCheckType() : 0;
    // Both check types set all three flags; a calibration sets the first for the far camera or the
    // second for the near one. With another type the parts are left as they were.
    if (type == nl::CalibTypeCheck || type == nl::CalibTypeCrude) {
        m_farNearTip->setPartsVisible(true, true, true);
    } else if (type == nl::CalibTypeCalibration) {
        m_farNearTip->setPartsVisible(far, !far, false);
    }
    m_farNearTip->setAttribute(Qt::WA_TranslucentBackground);
    m_farNearTip->move(x() + 30, 40);
    m_farNearTip->show();
    m_farNearTip->raise();
}

void CalibScannerPageCalib::resizeEvent(QResizeEvent* event)
{
    // The button and the tip are in no layout, so a resize must place them again by hand.
    placeStepInfoButton();
    updateFarNearTip();
    CalibrationScannerPageBase::resizeEvent(event);
}

void CalibScannerPageCalib::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    CalibrationScannerPageBase::changeEvent(event);
}
