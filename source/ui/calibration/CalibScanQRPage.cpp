/*
 * Shows live frames while the run model looks for the board's code, and turns the model's signals
 * into notices or a move to the next page. The constructor builds everything and pauses the
 * frames; enterPage() connects the signals and resumes them, and leavePage() undoes the
 * connections. The flag current is shared by the slots as a gate, so a signal that arrives after
 * leaving has no effect. Two timers share the error strip: one ends a rejected-code message, the
 * other polls for a long spell without a code. The overlays lie outside the layout and are placed
 * by hand whenever the page or picture changes.
 */
#include "CalibScanQRPage.h"

#include "AnimatedTrapezoid.h"
#include "CalibCollectionComple.h"
#include "CalibPageRules.h"
#include "CalibShowImg.h"
#include "CalibTipLabel.h"
#include "CalibWizard.h"
#include "CalibWizardTimings.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "LogRecord.h"
#include "NlDefaultButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

QString boardInstruction()
{
    return CalibScanQRPage::tr("请扫描二维码录入标定板的计量信息\n(保持扫描仪与二维码间距在250-300mm内扫描)");
}

} // namespace

CalibScanQRPage::CalibScanQRPage(CalibrationScannerModel* runModel, CalibrationMainPage* mainWindow,
                                 QWidget* parent)
    : CalibrationScannerPageBase(runModel, mainWindow, parent)
{
    initUi();
    if (model) {
        // Frames stay paused until enterPage() resumes them, so a page that is built but not yet
        // entered gets no pictures.
        model->pauseFrames();
    }
    createTipStrip();
    // Made last: the page's own widgets come first among its children.
    wizard = new CalibWizard(model, this);
    connect(skipButton, &QPushButton::clicked, this, &CalibScanQRPage::slotSkipButtonClicked);
    // The demonstration button stays hidden; the wizard behind it is ready.
    connect(demoButton, &QPushButton::clicked, this, &CalibScanQRPage::showDemonstration);
}

CalibScanQRPage::~CalibScanQRPage()
{
    disconnectPage();
}

void CalibScanQRPage::initUi()
{
    setObjectName(QStringLiteral("CalibScanQRPage"));

    skipButton = new NlDefaultButton(tr("跳过"), this);
    skipButton->setObjectName(QStringLiteral("calibStepVideoButton"));
    skipButton->setFixedSize(240, 60);

    titleLabel = new QLabel(tr("录入标定板信息"), this);
    titleLabel->setObjectName(QStringLiteral("calibTipLabel"));
    titleLabel->setContentsMargins(40, 0, 0, 0);
    titleLabel->setFixedHeight(34);

    demoButton = new QPushButton(this);
    demoButton->setObjectName(QStringLiteral("calibShowStepInfoBtn"));
    demoButton->setIcon(QIcon(QStringLiteral(":/res/calib/tip.png")));
    demoButton->setIconSize(QSize(24, 24));
    demoButton->setText(tr("操作示意"));
    demoButton->setFixedHeight(48);
    demoButton->setMinimumSize(124, 48);

    tipLabel = new CalibTipLabel(this);
    tipLabel->setFixedHeight(146);

    scanLight = new AnimatedTrapezoid(this);

    imageView = new CalibShowImg(this);
    imageView->setAttribute(Qt::WA_TranslucentBackground);
    // The filter can already run before createTipStrip() has made the strip, which is one reason
    // why placeOverlays() tests its pointers.
    imageView->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(titleLabel);
    layout->addLayout(titleRow);
    auto* imageRow = new QHBoxLayout;
    imageRow->setContentsMargins(120, 50, 120, 50);
    imageRow->addWidget(imageView);
    layout->addLayout(imageRow, 1);
    layout->addWidget(tipLabel);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 50);
    buttonRow->addWidget(skipButton);
    layout->addLayout(buttonRow);

    // The label is a child of the picture, so its position is relative to the picture and not to
    // the page. It deletes itself when closed; successLabel is a QPointer that then turns null,
    // and its later users check for that.
    successLabel = new CalibCollectionComple(imageView);
    successLabel->setAttribute(Qt::WA_DeleteOnClose);

    placeDemoButton();
    demoButton->raise();
    scanLight->raise();
    scanLight->show();
    successLabel->hide();
    demoButton->hide();
}

void CalibScanQRPage::createTipStrip()
{
    tipStrip = new QWidget(this);
    tipStrip->setAttribute(Qt::WA_TranslucentBackground);
    tipStripLabel = new QLabel(tipStrip);
    tipStripLabel->setObjectName(QStringLiteral("calibStepTipLabel"));
    tipStripLabel->setFixedHeight(64);
    tipStripLabel->setAlignment(Qt::AlignCenter);
    // The Maximum policy keeps the label from growing beyond its text, so its background covers
    // the message and not the full width of the strip.
    tipStripLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(tipStrip);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(tipStripLabel);
    outer->addLayout(inner);
    tipStrip->raise();
    tipStrip->hide();

    // No interval is set here; showQrInfo() passes one each time it starts this timer.
    tipTimer = new QTimer(this);
    connect(tipTimer, &QTimer::timeout, this, &CalibScanQRPage::onTipTimeout);
    // The clock is started once and runs on across visits. Each time handed to noCode comes from
    // it, so those values can be compared with each other.
    noCodeClock.start();
    noCodeTimer = new QTimer(this);
    noCodeTimer->setInterval(500);
    connect(noCodeTimer, &QTimer::timeout, this, &CalibScanQRPage::showNoCodeNotice);
}

// Prepares a visit to the page. It can be called again without leaving first, because the old
// connections are dropped before new ones are made; otherwise each signal would run its slot
// twice.
void CalibScanQRPage::enterPage()
{
    disconnectPage();
    current = true;
    noCode.restart(noCodeClock.elapsed());
    noCodeTimer->start();
    if (model) {
        pageConnections.push_back(
            connect(model, &CalibrationScannerModel::sigReceiveFrameC, this, &CalibScanQRPage::slotReceiveFrameC));
        // The end of reading takes the same path as the skip button, so both leave the page in the
        // same way.
        pageConnections.push_back(connect(model, &CalibrationScannerModel::sigFinishReadingQR, this,
                                          &CalibScanQRPage::slotSkipButtonClicked));
        pageConnections.push_back(
            connect(model, &CalibrationScannerModel::sigReadingQRInfo, this, &CalibScanQRPage::showQrInfo));
    }
    if (CameraManager* camera = appctx::cameraManager()) {
        pageConnections.push_back(
            connect(camera, &CameraManager::sigScannerDisconnect, this, [this] { slotCameraDisconnect(); }));
    }
    tipLabel->setTipText(boardInstruction());
    if (model) {
        // Resuming comes last, when the frame and result signals are already connected, so that
        // the first ones are not missed.
        model->resumeFramesForCapture();
    }
}

void CalibScanQRPage::leavePage()
{
    disconnectPage();
    // An open demonstration must not outlive the page's visit. showDemonstration() then finds
    // current false and leaves the frames alone.
    wizard->close();
}

// Ends a visit: closes the gate for queued signals, stops the no-code watch and drops the
// connections made by enterPage(). Calling it twice does no harm, as the list is empty the second
// time. The constructor's button connections are not in the list and stay.
void CalibScanQRPage::disconnectPage()
{
    current = false;
    noCode.stop();
    if (noCodeTimer) {
        noCodeTimer->stop();
    }
    for (const QMetaObject::Connection& connection : pageConnections) {
        disconnect(connection);
    }
    pageConnections.clear();
}

void CalibScanQRPage::slotBtnSwitchClicked() {}

void CalibScanQRPage::slotBtnOKClicked() {}

void CalibScanQRPage::slotCameraDisconnect()
{
    if (!current) {
        return;
    }
    NL_INFO << "[calibration] scanner disconnected on the board page";
    // The notice belongs to the wizard while that is open, so that it appears above the wizard and
    // not behind it.
    QWidget* dialogParent = wizard->isVisible() ? static_cast<QWidget*>(wizard) : this;
    CommonDialog dialog(0, 3, tr("设备断开连接"), tr("点击确定后将退出本次标定，请连接设备后重新进入"), QString(),
                        tr("确定2"), QString(), dialogParent);
    dialog.setCloseBtnVisible(false);
    // The modal dialog holds this slot until the user confirms; the calibration is left after
    // that.
    dialog.exec();
    if (window) {
        window->leaveCalibration();
    }
}

void CalibScanQRPage::slotReceiveFrameC(QPixmap frame)
{
    if (!current) {
        return;
    }
    // The size has to be read before the move, since a moved-from pixmap no longer has it.
    const QSize size = frame.size();
    imageView->setImage(std::move(frame), size);
}

void CalibScanQRPage::slotSkipButtonClicked()
{
    if (!current) {
        return;
    }
    // Board reading is ended before the window changes page, so the model no longer looks for the
    // code when the capture page takes over.
    if (model) {
        model->stopBoardReading();
    }
    if (window) {
        window->switchPage(PageCalib);
    }
}

// Runs every 500 ms during a visit. An active tipTimer means a rejected-code message is on show,
// and that message is not overwritten. The notice starts no timer itself, so it stays until the
// next result that is not final replaces or hides it.
void CalibScanQRPage::showNoCodeNotice()
{
    if (!current || !noCode.noticeDue(noCodeClock.elapsed()) || tipTimer->isActive()) {
        return;
    }
    tipStripLabel->setText(calibcapture::noQrCodeText());
    tipStrip->show();
    tipStrip->raise();
}

void CalibScanQRPage::showQrInfo(QString text, bool done)
{
    // A code was read: the board is in view.
    noCode.boardSeen(noCodeClock.elapsed());
    if (done) {
        // After a success the watch ends, so no missing-code notice can follow while the message
        // is shown.
        noCode.stop();
        scanLight->hide();
        if (successLabel) {
            successLabel->setText(text);
            // The label is fitted to its new text before it is centred, because the position
            // depends on its size. A label of 200 by 40 in a picture of 800 by 600 goes to (300,
            // 280).
            successLabel->adjustSize();
            successLabel->move(calibpages::centredPosition(imageView->size(), successLabel->size()));
            successLabel->show();
        }
        return;
    }
    // The previous message's countdown is cancelled first, so it cannot hide the new text early.
    // Each rejection gets the full qrTipMs.
    tipTimer->stop();
    tipStripLabel->setText(text);
    if (text.isEmpty()) {
        tipStrip->hide();
        return;
    }
    tipStrip->show();
    tipStrip->raise();
    tipTimer->start(CalibWizardTimings::current().qrTipMs);
}

// Pauses the live frames and masks the window while the wizard runs, then restores both. Control
// returns here only after the wizard has ended, and by then the page may have been left or
// destroyed.
void CalibScanQRPage::showDemonstration()
{
    tipLabel->setTipText(QString());
    if (model) {
        model->pauseFrames();
    }
    if (window) {
        window->showMask();
    }
    // The guard turns null if the page is deleted during start(). Members may be touched only
    // after it has been checked.
    QPointer<CalibScanQRPage> self(this);
    wizard->start(false);
    if (!self) {
        // The window went while the wizard was open.
        return;
    }
    // The mask is removed before the test of current, so it also goes when the page was left
    // during the demonstration. The cleared instruction is then not restored here; enterPage()
    // sets it on the next visit.
    if (window) {
        window->hideMask();
    }
    // A page left meanwhile (the board read, the scanner lost) leaves the
    // frames to the next page.
    if (!current) {
        return;
    }
    if (model && model->isInitialised()) {
        model->resumeFrames();
    }
    tipLabel->setTipText(boardInstruction());
}

void CalibScanQRPage::onTipTimeout()
{
    tipStrip->hide();
    // The timer repeats by default, so it is stopped here to fire once per message.
    tipTimer->stop();
}

// Places the overlays from the picture's present geometry. If the layout moves or resizes the
// picture afterwards, eventFilter() places them again.
void CalibScanQRPage::resizeEvent(QResizeEvent* event)
{
    placeDemoButton();
    placeOverlays();
    CalibrationScannerPageBase::resizeEvent(event);
}

bool CalibScanQRPage::eventFilter(QObject* watched, QEvent* event)
{
    // The view also moves when the rows around it change.
    if (watched == imageView && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeOverlays();
    }
    // The event is only observed; the base class decides whether it goes further, so the picture
    // still handles its own resize.
    return CalibrationScannerPageBase::eventFilter(watched, event);
}

void CalibScanQRPage::placeDemoButton()
{
    // The button must have its final width first, since its left edge is computed back from the
    // page's right edge.
    demoButton->adjustSize();
    demoButton->move(calibpages::demoButtonPosition(width(), demoButton->width()));
}

void CalibScanQRPage::placeOverlays()
{
    // The strip and the light are siblings of the picture, so its geometry in page coordinates
    // fits them directly. The success label is its child and needs only the picture's size.
    const QRect view = imageView->geometry();
    if (tipStrip) {
        tipStrip->setGeometry(calibpages::tipStripGeometry(view));
    }
    if (scanLight) {
        scanLight->setGeometry(calibpages::scanLightGeometry(view));
    }
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false while the page is not on screen. A message already shown is thus kept centred even
    // then.
    if (successLabel && !successLabel->isHidden()) {
        successLabel->move(calibpages::centredPosition(imageView->size(), successLabel->size()));
    }
}
