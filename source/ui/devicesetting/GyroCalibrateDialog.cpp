/*
 * Leads the user through a vertical and then a horizontal gyro calibration of the scanner. The
 * start button and the poll timer each ask gyrorules which step follows m_step, and setStep then
 * updates the page, starts the device where the step names a plane, and starts polling. A poll
 * that moves the step on stops the timer first. Reaching the finish page writes the calibration
 * date to the device. The device is looked up again for each use, and without one its calls are
 * left out.
 */
#include "GyroCalibrateDialog.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CameraManagerGyroDevice.h"
#include "CommonDialog.h"
#include "DeviceSettingLook.h"
#include "GyroCalibrateTitleBar.h"
#include "GyroCalibrationRules.h"
#include "LogRecord.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One flag for all instances, set by the constructor and cleared when a dialog finishes or is
// destroyed, so it suits one dialog at a time.
bool s_running = false;

// The two sheets differ only in colour, so activating a step does not shift the step row.
const char* const kStepLabelIdle = "QLabel {font-size: 24px; color: #9A9A9A;}";
const char* const kStepLabelActive = "QLabel {font-size: 24px; color: #000000;}";

QPixmap icon(const char* path)
{
    return QPixmap(QString::fromLatin1(path));
}

} // namespace

// A device passed in takes precedence over the application's camera manager; with null, device()
// wraps the camera manager on demand.
GyroCalibrateDialog::GyroCalibrateDialog(int modelIndex, QWidget* parent,
                                         std::shared_ptr<GyroCalibrationDevice> device)
    : QDialog(parent)
    , m_modelIndex(modelIndex)
    , m_device(std::move(device))
{
    s_running = true;
    devicesettinglook::ensureResources();
    setObjectName(QStringLiteral("GyroCalibrateDialog"));
    setStyleSheet(devicesettinglook::gyroStyleSheet());

    // screenAt returns null when the position lies on no screen. If there is no primary screen
    // either, the default size stays.
    QScreen* screen = QGuiApplication::screenAt(pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        // The dialog is still hidden, so its resize event waits until it is shown. By then the
        // movies and the frame that fitAnimation reads exist.
        resize(gyrorules::initialSize(screen->availableGeometry().size()));
    }

    // Each animation twice, so that the two of a pair play independently.
    const gyrorules::AnimationFiles files = gyrorules::animationFiles(modelIndex);
    // These animations are plain files beside the executable, not resources, so they must be
    // installed with the program.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/res/gif/");
    m_horizontalFile = folder + QLatin1String(files.horizontal);
    m_verticalFile = folder + QLatin1String(files.vertical);
    m_horizontalA = new QMovie(m_horizontalFile, QByteArray(), this);
    m_horizontalB = new QMovie(m_horizontalFile, QByteArray(), this);
    m_verticalA = new QMovie(m_verticalFile, QByteArray(), this);
    m_verticalB = new QMovie(m_verticalFile, QByteArray(), this);

    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(gyrorules::kPollIntervalMs);

    // Without a system frame, the title bar below has to supply closing and maximizing. Changing
    // window flags hides a visible window, so this is done before showing.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_titleBar = new GyroCalibrateTitleBar(tr("陀螺仪校准"), this);
    m_calibratePage = new QWidget(this);
    m_calibratePage->setObjectName(QStringLiteral("gyroCalibratePage"));
    m_finishPage = new QWidget(this);
    m_finishPage->setObjectName(QStringLiteral("gyroFinishPage"));
    // Created without a parent because the outer layout adopts it through addLayout. The first
    // page added, the calibrate page, is the current one.
    m_pages = new QStackedLayout();
    m_pages->addWidget(m_calibratePage);
    m_pages->addWidget(m_finishPage);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_titleBar);
    outer->addLayout(m_pages);

    // Calibrate page: step row.
    m_step1Icon = new QLabel(m_calibratePage);
    m_step1Icon->setPixmap(icon(":res/icon/tip/step1_dis.png"));
    m_verticalStepLabel = new QLabel(m_calibratePage);
    m_verticalStepLabel->setObjectName(QStringLiteral("gyroVerticalLabel"));
    m_verticalStepLabel->setStyleSheet(QLatin1String(kStepLabelIdle));
    m_arrowIcon = new QLabel(m_calibratePage);
    m_arrowIcon->setPixmap(icon(":res/icon/tip/step_to_dis.png"));
    m_step2Icon = new QLabel(m_calibratePage);
    m_step2Icon->setPixmap(icon(":res/icon/tip/step2_dis.png"));
    m_horizontalStepLabel = new QLabel(m_calibratePage);
    m_horizontalStepLabel->setObjectName(QStringLiteral("gyroLorizontalLabel"));
    m_horizontalStepLabel->setStyleSheet(QLatin1String(kStepLabelIdle));
    auto* stepRow = new QHBoxLayout();
    stepRow->addStretch();
    stepRow->addWidget(m_step1Icon);
    stepRow->addWidget(m_verticalStepLabel);
    stepRow->addSpacing(24);
    stepRow->addWidget(m_arrowIcon);
    stepRow->addSpacing(24);
    stepRow->addWidget(m_step2Icon);
    stepRow->addWidget(m_horizontalStepLabel);
    stepRow->addStretch();

    // Animation frame: the motion label placed by fitAnimation, the hint
    // centred by the frame's layout.
    m_animationFrame = new QFrame(m_calibratePage);
    // The frame takes the spare space of the page, and its size is what fitAnimation fits the
    // movie into.
    m_animationFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_motionLabel = new QLabel(m_animationFrame);
    m_motionLabel->setObjectName(QStringLiteral("gyroMotionLabel"));
    m_motionLabel->setScaledContents(true);
    // Created after the motion label, its sibling, so it is drawn on top of the animation.
    m_horizontalHint = new QLabel(m_animationFrame);
    m_horizontalHint->setObjectName(QStringLiteral("gyroBeginHCalibrationLabel"));
    m_horizontalHint->hide();
    auto* frameLayout = new QVBoxLayout(m_animationFrame);
    frameLayout->addWidget(m_horizontalHint, 0, Qt::AlignCenter);

    m_descLabel = new QLabel(m_calibratePage);
    m_descLabel->setObjectName(QStringLiteral("gyroCalibrateDescLabel"));
    m_descLabel->setMinimumWidth(536);
    m_descLabel->setWordWrap(true);
    m_descLabel->setAlignment(Qt::AlignHCenter);

    m_startButton = new QPushButton(m_calibratePage);
    m_startButton->setObjectName(QStringLiteral("gyroStartBtn"));
    m_loadingLabel = new QLabel(m_calibratePage);
    m_loading = new QMovie(QStringLiteral(":res/gif/loading2.gif"), QByteArray(), this);
    m_loadingLabel->setMovie(m_loading);
    // The spinner and the text beside it share the row with the start button; setStep shows either
    // the button or these two.
    m_loadingLabel->hide();
    m_calibratingLabel = new QLabel(m_calibratePage);
    m_calibratingLabel->setObjectName(QStringLiteral("gyroCalibratingLabel"));
    m_calibratingLabel->hide();
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(m_startButton);
    buttonRow->addWidget(m_loadingLabel);
    buttonRow->addWidget(m_calibratingLabel);
    buttonRow->addStretch();

    auto* pageLayout = new QVBoxLayout(m_calibratePage);
    pageLayout->setContentsMargins(32, 12, 32, 92);
    pageLayout->addLayout(stepRow);
    pageLayout->addSpacing(24);
    pageLayout->addWidget(m_animationFrame);
    pageLayout->addSpacing(24);
    pageLayout->addWidget(m_descLabel);
    pageLayout->addSpacing(40);
    pageLayout->addLayout(buttonRow);

    // Finish page.
    m_finishedLabel = new QLabel(m_finishPage);
    m_finishedLabel->setObjectName(QStringLiteral("gyroFinishedLabel"));
    m_finishedLabel->setAlignment(Qt::AlignCenter);
    auto* success = new QLabel(m_finishPage);
    success->setPixmap(QPixmap(QStringLiteral(":/res/icon/tip/success.png")));
    success->setAlignment(Qt::AlignCenter);
    m_finishButton = new QPushButton(m_finishPage);
    m_finishButton->setObjectName(QStringLiteral("gyroFinishBtn"));
    auto* finishLayout = new QVBoxLayout(m_finishPage);
    finishLayout->setAlignment(Qt::AlignHCenter);
    finishLayout->addStretch();
    finishLayout->addWidget(m_finishedLabel, 0, Qt::AlignHCenter);
    finishLayout->addSpacing(52);
    finishLayout->addWidget(success, 0, Qt::AlignHCenter);
    finishLayout->addSpacing(80);
    finishLayout->addWidget(m_finishButton, 0, Qt::AlignHCenter);
    finishLayout->addStretch();

    connect(m_titleBar, &GyroCalibrateTitleBar::sigMaxOrNormal, this, &GyroCalibrateDialog::slotMaxOrNormal);
    connect(m_titleBar, &GyroCalibrateTitleBar::sigClose, this, &GyroCalibrateDialog::slotClose);
    // Without a camera manager, as may happen with a device passed in, no disconnect signal is
    // wired and the rest still works.
    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerDisconnect, this, &GyroCalibrateDialog::slotScannerDisconnect);
    }
    connect(m_startButton, &QPushButton::clicked, this, &GyroCalibrateDialog::slotStartBtnClicked);
    connect(m_finishButton, &QPushButton::clicked, this, &GyroCalibrateDialog::slotFinishBtnClicked);
    connect(m_pollTimer, &QTimer::timeout, this, &GyroCalibrateDialog::slotCalibrationStateTimeout);
    // finished follows both accept and reject, so the flag clears even while the closed dialog
    // object still exists.
    connect(this, &QDialog::finished, this, []() { s_running = false; });

    retranslate();
    // Step 0 as built.
    m_motionLabel->setMovie(m_verticalA);
    m_verticalA->start();
}

GyroCalibrateDialog::~GyroCalibrateDialog()
{
    // Covers a dialog destroyed without having finished.
    s_running = false;
}

bool GyroCalibrateDialog::isRunning()
{
    return s_running;
}

void GyroCalibrateDialog::setPollInterval(int ms)
{
    m_pollTimer->setInterval(ms);
}

// Returns the injected device, else a new wrapper around the camera manager, else null. Callers
// keep the result for one use and must test it.
std::shared_ptr<GyroCalibrationDevice> GyroCalibrateDialog::device() const
{
    if (m_device) {
        return m_device;
    }
    if (CameraManager* camera = appctx::cameraManager()) {
        return std::make_shared<CameraManagerGyroDevice>(*camera);
    }
    return nullptr;
}

QMovie* GyroCalibrateDialog::movieFor(int animation) const
{
    switch (static_cast<gyrorules::Animation>(animation)) {
    case gyrorules::Animation::VerticalA:
        return m_verticalA;
    case gyrorules::Animation::VerticalB:
        return m_verticalB;
    case gyrorules::Animation::HorizontalA:
        return m_horizontalA;
    case gyrorules::Animation::HorizontalB:
        return m_horizontalB;
    default:
        // Null tells setStep to leave the current movie in place.
        return nullptr;
    }
}

void GyroCalibrateDialog::slotClose()
{
    reject();
}

void GyroCalibrateDialog::slotMaxOrNormal()
{
    if (isMaximized()) {
        showNormal();
        m_titleBar->setMaximizeIcon();
    } else {
        showMaximized();
        m_titleBar->setRestoreIcon();
    }
}

void GyroCalibrateDialog::slotStartBtnClicked()
{
    const int next = gyrorules::afterStart(m_step);
    // An unchanged step means the click has no effect now. Calling setStep anyway could start the
    // device and the timer a second time.
    if (next != m_step) {
        setStep(next);
    }
}

void GyroCalibrateDialog::slotFinishBtnClicked()
{
    accept();
}

void GyroCalibrateDialog::slotScannerDisconnect(QString, QString, ConnectMode, QString, QString)
{
    // The signal's arguments are ignored, so the step alone decides whether a disconnect ends the
    // calibration.
    if (!gyrorules::disconnectEnds(m_step)) {
        return;
    }
    CommonDialog message(0, 1, tr("断开连接"), tr("当前设备已断开连接，请重连后再进行校准"), QString(), tr("确定"),
                         QString(), nullptr);
    // exec runs its own event loop until the message is closed, and only then is the calibration
    // dialog rejected.
    message.exec();
    reject();
}

void GyroCalibrateDialog::slotCalibrationStateTimeout()
{
    const int plane = gyrorules::pollPlane(m_step);
    // A negative plane means that nothing is being calibrated in this step, so the device is not
    // asked.
    if (plane < 0) {
        return;
    }
    int state = 0;
    if (const std::shared_ptr<GyroCalibrationDevice> gyro = device()) {
        // The value goes into its own variable so that one left behind by a failed read is not
        // used. A failed read or a missing device reaches afterPoll as state 0.
        int read = 0;
        if (gyro->calibrationState(plane, read) == 0) {
            state = read;
        }
    }
    NL_INFO << "Get IMU calibration state, plane=" << plane << ", state=" << state;
    const int next = gyrorules::afterPoll(m_step, state);
    if (next != m_step) {
        NL_INFO << "timer stop";
        // Stop before setStep, because the new step may start the timer again for its own plane.
        // In the reverse order that polling would be stopped at once.
        m_pollTimer->stop();
        setStep(next);
    }
}

// Applies a step to the widgets and the device, and records it in m_step last. Callers pass only a
// step that differs from the current one.
void GyroCalibrateDialog::setStep(int step)
{
    const gyrorules::StepView view = gyrorules::stepView(step);
    if (view.finishPage) {
        m_pages->setCurrentWidget(m_finishPage);
        if (const std::shared_ptr<GyroCalibrationDevice> gyro = device()) {
            // The date is the computer's clock in whole seconds since the epoch, not a time taken
            // from the scanner.
            gyro->setCalibrationDate(static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch()));
        }
        m_step = step;
        // The finish page needs none of the controls below, and returning here means no further
        // polling starts.
        return;
    }
    m_startButton->setVisible(view.startShown);
    m_calibratingLabel->setVisible(!view.startShown);
    m_loadingLabel->setVisible(!view.startShown);
    if (view.startShown) {
        m_loading->stop();
    } else {
        m_loading->start();
    }
    if (QMovie* movie = movieFor(static_cast<int>(view.animation))) {
        m_motionLabel->setMovie(movie);
        movie->start();
    }
    m_descLabel->setText(tr(view.description));
    // Each case changes only what is new in its step and relies on the earlier ones. Going
    // straight to step 3, for example, would leave the first icon grey and without its success
    // mark.
    switch (step) {
    case 1:
        m_step1Icon->setPixmap(icon(":res/icon/tip/step1.png"));
        m_verticalStepLabel->setStyleSheet(QLatin1String(kStepLabelActive));
        break;
    case 2:
        m_step1Icon->setPixmap(icon(":res/icon/tip/gyrocalibrate_success.png"));
        m_horizontalHint->show();
        // Bound to the dialog: nothing happens once it is gone.
        QTimer::singleShot(gyrorules::kHorizontalHintMs, m_horizontalHint, [hint = m_horizontalHint]() { hint->hide(); });
        m_arrowIcon->setPixmap(icon(":res/icon/tip/step_to.png"));
        break;
    case 3:
        // The user may go on before the hint's time is up. The pending timer then hides an already
        // hidden label, which does nothing.
        m_horizontalHint->hide();
        m_step2Icon->setPixmap(icon(":res/icon/tip/step2.png"));
        m_horizontalStepLabel->setStyleSheet(QLatin1String(kStepLabelActive));
        break;
    default:
        break;
    }
    // Steps that only wait for the user carry a negative plane. Otherwise the device is started
    // before the timer, so the first poll comes one full interval after the start call.
    if (view.startPlane >= 0) {
        if (const std::shared_ptr<GyroCalibrationDevice> gyro = device()) {
            gyro->startCalibration(view.startPlane);
        }
        NL_INFO << "timer start";
        m_pollTimer->start();
    }
    m_step = step;
}

void GyroCalibrateDialog::fitAnimation()
{
    // The vertical movie's frame is the measure for all four movies, so the picture keeps its
    // place and size when the step changes.
    const QRect geometry = gyrorules::fitAnimation(m_animationFrame->size(), m_verticalA->frameRect().size());
    m_motionLabel->setGeometry(geometry);
    for (QMovie* movie : {m_horizontalA, m_horizontalB, m_verticalA, m_verticalB}) {
        movie->setScaledSize(geometry.size());
    }
}

void GyroCalibrateDialog::closeEvent(QCloseEvent* event)
{
    if (const std::shared_ptr<GyroCalibrationDevice> gyro = device()) {
        // Sent whatever the step, before the base class handles the close. QDialog rejects a
        // visible dialog there, which also clears the running flag through finished.
        gyro->stopCalibration();
    }
    QDialog::closeEvent(event);
}

void GyroCalibrateDialog::paintEvent(QPaintEvent* event)
{
    // The frame can change size while the dialog does not, for instance when the description wraps
    // onto another line, so painting fits the movie again. An unchanged geometry causes no further
    // work.
    fitAnimation();
    QDialog::paintEvent(event);
}

void GyroCalibrateDialog::resizeEvent(QResizeEvent* event)
{
    fitAnimation();
    QDialog::resizeEvent(event);
}

void GyroCalibrateDialog::changeEvent(QEvent* event)
{
    // retranslate writes to the controls, so a language change that comes before the title bar
    // exists is passed over.
    if (event->type() == QEvent::LanguageChange && m_titleBar) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

// Gives the controls their first texts at the end of construction and renews them on a language
// change.
void GyroCalibrateDialog::retranslate()
{
    m_titleBar->setTitle(tr("陀螺仪校准"));
    m_verticalStepLabel->setText(tr("垂直校准"));
    m_horizontalStepLabel->setText(tr("水平校准"));
    m_horizontalHint->setText(tr("垂直校准完成，请开始水平校准"));
    m_calibratingLabel->setText(tr("校准中..."));
    m_startButton->setText(tr("开始"));
    // This source text is a translation key of its own, apart from the "确定" on the disconnect
    // message.
    m_finishButton->setText(tr("确定2"));
    m_finishedLabel->setText(tr("校准完成"));
    // The description depends on the step, so a language change during calibration keeps the
    // current step's text. A null description leaves the label as it is.
    if (const char* description = gyrorules::stepView(m_step).description) {
        m_descLabel->setText(tr(description));
    }
}
