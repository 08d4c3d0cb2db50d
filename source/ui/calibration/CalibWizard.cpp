/*
 * Runs a modal tutorial in up to two phases: a demonstration of clips and images the user clicks
 * through, then, in practice mode, live frames that move the bars and the picture marks. start()
 * loads the steps, connects the model and blocks in exec(); slotClicked walks the steps and calls
 * enterPractice after the last one. slotFrameInfo feeds the counter, which opens the practice-end
 * box. A crude check error starts a countdown that closes the wizard. The modal loops can outlive
 * the wizard, so code after them tests a guard pointer before using members.
 */
#include "CalibWizard.h"

#include "CalibCaptureRules.h"
#include "CalibShowImg.h"
#include "CalibSlider.h"
#include "CalibStepGuides.h"
#include "CalibVideoTipSetting.h"
#include "CalibWizardTimings.h"
#include "CalibrationScannerModel.h"
#include "ShowFrameInfo.h"
#include "VideoWidget.h"

#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "NlMessageBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 612;
constexpr int kTextHeight = 85;
constexpr int kButtonRowHeight = 60;
constexpr int kCheckRowHeight = 48;
constexpr int kPracticeCheckRowHeight = 20;
// Box layouts take 132 as a stretch factor.
constexpr int kStretch = 132;
// Results of the practice-end box's buttons.
constexpr int kStartResult = 101;
constexpr int kContinueResult = 100;
// The box that ends a passed practice: it offers to start the calibration
// or to go on practising and starts the calibration by itself when its
// countdown runs out.
struct PracticeEndBox
{
    NlMessageBox* box = nullptr;
    QPushButton* continueButton = nullptr;
    QPushButton* startButton = nullptr;
    QTimer* countdownTimer = nullptr;
    // Ticks since the box opened; the number shown is worked out from it by countdownTick.
    int count = 0;
};

// The detected board angle as the picture shows it: the scanners whose
// camera is mounted turned by 45 degrees add that turn.
float shownBoardAngle(float angle, int deviceType)
{
    // A roll of 10 degrees shows as 55 for types 5, 12 and 15, and as 10 for the others.
    return (deviceType == 5 || deviceType == 12 || deviceType == 15) ? angle + 45.0f : angle;
}

} // namespace

CalibWizard::CalibWizard(CalibrationScannerModel* runModel, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
    , model(runModel)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);
    paramTimer = new QTimer(this);
    paramTimer->setObjectName(QStringLiteral("calibWizardParamTimer"));
    paramTimer->setInterval(CalibWizardTimings::current().countdownTickMs);
    // Runs for the whole life of the dialog; noBoard is given moments read from this clock and so
    // needs no timer of its own.
    noBoardClock.start();
    // Frames test for the missing board themselves; this timer covers the case that no frames
    // arrive.
    noBoardTimer = new QTimer(this);
    noBoardTimer->setInterval(500);
    connect(noBoardTimer, &QTimer::timeout, this, &CalibWizard::showNoBoardNotice);
    initUi();
    // The end iterator stands for no step shown, which slotClicked tests before it moves on.
    currentStep = steps.end();
    connect(nextButton, &QPushButton::clicked, this, &CalibWizard::slotClicked);
    connect(dontShowBox, &QCheckBox::clicked, this, &CalibWizard::slotCheckClicked);
    // Leaving early gives the same result as finishing, so the caller of start() cannot tell the
    // two apart.
    connect(exitButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(paramTimer, &QTimer::timeout, this, &CalibWizard::onParamTick);
    tiltSlider->setHandleVisible(false);
    pitchSlider->setHandleVisible(false);
    heightSlider->setHandleVisible(false);
}

CalibWizard::~CalibWizard()
{
    disconnectModel();
    // A practice-end box still open is taken out of the wizard and closed:
    // its modal loop ends and the call that opened it deletes it, instead
    // of the box going away inside its own exec.
    if (NlMessageBox* box = openBox.data()) {
        // Without a parent the box is not destroyed along with the wizard's children.
        box->setParent(nullptr);
        box->close();
    }
}

void CalibWizard::initUi()
{
    setObjectName(QStringLiteral("CalibWizard"));
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("videoFrame"));
    frame->setFixedSize(kWidth, kHeight);

    titleLabel = new QLabel(tr("操作示意"), frame);
    titleLabel->setObjectName(QStringLiteral("calibStepVideoTipLabel"));
    titleLabel->setFixedHeight(30);
    titleLabel->setAttribute(Qt::WA_TranslucentBackground);

    exitButton = new QPushButton(frame);
    exitButton->setObjectName(QStringLiteral("calibStepExitButton"));
    exitButton->setFixedSize(30, 30);
    exitButton->setCursor(Qt::PointingHandCursor);

    video = new VideoWidget(frame);
    video->setObjectName(QStringLiteral("videoFrame"));
    video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    video->setAttribute(Qt::WA_TranslucentBackground);

    frameInfo = new ShowFrameInfo(87, 44, 8, 24, true, frame);
    frameInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tiltSlider = frameInfo->tiltSlider();
    pitchSlider = frameInfo->pitchSlider();
    heightSlider = frameInfo->heightSlider();
    imageView = frameInfo->leftView();

    textLabel = new QLabel(frame);
    textLabel->setObjectName(QStringLiteral("calibStepVideoTipLabel"));
    textLabel->setFixedHeight(kTextHeight);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    textLabel->setMargin(0);
    textLabel->setContentsMargins(0, 0, 0, 0);

    // The button and the check box sit in widgets rather than bare layouts, so that enterPractice
    // can hide or shrink a whole row.
    buttonRow = new QWidget(frame);
    buttonRow->setFixedHeight(kButtonRowHeight);
    buttonRow->setAttribute(Qt::WA_TranslucentBackground);
    nextButton = new NlDefaultButton(tr("下一步2"), buttonRow);
    nextButton->setObjectName(QStringLiteral("calibStepVideoButton"));
    nextButton->setFixedSize(204, 60);
    nextButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    checkRow = new QWidget(frame);
    checkRow->setFixedHeight(kCheckRowHeight);
    checkRow->setAttribute(Qt::WA_TranslucentBackground);
    dontShowBox = new QCheckBox(tr("不再提示"), checkRow);
    dontShowBox->setObjectName(QStringLiteral("calibWizardDontShowBox"));
    dontShowBox->setFixedHeight(20);
    dontShowBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    auto* dialogLayout = new QHBoxLayout(this);
    dialogLayout->setSpacing(0);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialogLayout->addWidget(frame);

    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(36, 28, 28, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    titleRow->addWidget(exitButton);
    frameLayout->addLayout(titleRow, 1);

    pageStack = new QStackedLayout;
    pageStack->setSpacing(0);
    pageStack->setContentsMargins(0, 0, 0, 0);
    // The indexes returned here are what start() and enterPractice use to switch pages.
    videoPage = pageStack->addWidget(video);
    posePage = pageStack->addWidget(frameInfo);
    frameLayout->addLayout(pageStack, 0);

    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(0);
    textRow->addSpacing(40);
    textRow->addWidget(textLabel, kStretch);
    textRow->addSpacing(40);
    frameLayout->addLayout(textRow, kStretch);

    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(0);
    buttonLayout->addStretch();
    buttonLayout->addWidget(nextButton);
    buttonLayout->addStretch();
    frameLayout->addWidget(buttonRow, kStretch);

    auto* checkLayout = new QHBoxLayout(checkRow);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->setSpacing(0);
    checkLayout->addStretch();
    checkLayout->addWidget(dontShowBox);
    checkLayout->addStretch();
    frameLayout->addWidget(checkRow, kStretch);

    frameInfo->setSingleView(true);
    imageView->setTargetVisible(true);
    video->setCropMargin(2);
}

// Returns -1 when there is no step to show, Rejected when the wizard was deleted while open, and
// the dialog's result otherwise. The dialog can be started again, so state left by an earlier run
// is reset first.
int CalibWizard::start(bool practice)
{
    practiceMode = practice;
    practicing = false;
    noBoard.stop();
    if (noBoardTimer) {
        noBoardTimer->stop();
    }
    pageStack->setCurrentIndex(videoPage);
    loadSteps();
    centreOnParent();
    counter.reset();
    crudeError = false;
    paramCountdown = 0;
    // Returns before the model is paused, switched or connected, so nothing needs undoing. A null
    // model ends here too, as loadSteps then leaves the list empty.
    if (!showStep(steps.begin())) {
        NL_INFO << "[calibration] no demonstration for device type " << deviceType << ", board " << stateCode;
        return -1;
    }

    checkRow->setFixedHeight(kCheckRowHeight);
    dontShowBox->show();
    // The file stores whether tips are shown, the box whether they are not: a stored true leaves
    // it unticked.
    dontShowBox->setChecked(!readVideoTipShow(model->getConfigPath()));
    nextButton->show();
    buttonRow->show();
    // Undoes the maximum of 1 that showStartButton may have set in an earlier run.
    textLabel->setMaximumHeight(kTextHeight);
    titleLabel->setText(tr("操作示意"));

    // No live frames are wanted during the demonstration; enterPractice resumes them.
    model->pauseFrames();
    model->setPracticeMode(true);
    connectModel();

    QPointer<CalibWizard> self(this);
    const int result = exec();
    // The model pointer is a member as well, so even the clean-up below is off limits when the
    // wizard is gone.
    if (!self) {
        // Deleted with its owner while it was open.
        return QDialog::Rejected;
    }

    // Disconnected first, so that signals sent during the clean-up no longer reach the slots. The
    // model is handed back with frames paused and practice mode off.
    disconnectModel();
    model->pauseFrames();
    model->setPracticeMode(false);
    video->stop();
    practicing = false;
    noBoard.stop();
    if (noBoardTimer) {
        noBoardTimer->stop();
    }
    return result;
}

void CalibWizard::loadSteps()
{
    steps.clear();
    // Clearing the map leaves an iterator to one of its steps dangling, so it is reset at once,
    // and again after the new map is assigned below.
    currentStep = steps.end();
    if (!model) {
        return;
    }
    stateCode = model->getStateCode();
    deviceType = model->getDeviceType();
    // The guide is chosen by a key made from device type, serial directory and board state, not by
    // the state code alone.
    const int key = calibwizard::guideKey(deviceType, model->getSerialDir(), stateCode);
    steps = calibwizard::wizardSteps(calibStepGuideOf(deviceType, key).checkTips, practiceMode);
    currentStep = steps.end();
}

bool CalibWizard::showStep(std::map<int, calibwizard::WizardStep>::iterator node)
{
    // Moves on even when there is no step: after the last one currentStep is the end iterator, and
    // a later click on the button then accepts the dialog.
    currentStep = node;
    if (node == steps.end()) {
        return false;
    }
    const calibwizard::WizardStep& step = node->second;
    textLabel->setText(step.text);
    if (step.isImage) {
        video->showImageFile(step.mediaPath);
    } else {
        video->play(step.mediaPath);
    }
    nextButton->setText(step.buttonText);
    // Has to follow the text change, because the width comes from the size hint of the new text.
    adjustButtonWidth();
    return true;
}

void CalibWizard::centreOnParent()
{
    QWidget* owner = parentWidget();
    if (!owner) {
        return;
    }
    // Global coordinates, since the dialog is a window of its own and move() places it on the
    // screen.
    const QRect ownerRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    move(calibwizard::centredAbove(ownerRect, size()));
}

bool CalibWizard::isPracticePhase() const
{
    return practicing;
}

NlMessageBox* CalibWizard::practiceEndBox() const
{
    // Null while no box is open; the guarded pointer also clears itself when the box is deleted.
    return openBox.data();
}

void CalibWizard::slotClose()
{
    close();
}

void CalibWizard::slotClicked()
{
    // Stepping past the end iterator is undefined, hence the test. With two steps the first click
    // shows the second one and the second click ends the demonstration; when the button returns
    // after practice, a click goes straight to accept().
    if (currentStep != steps.end()) {
        if (showStep(std::next(currentStep))) {
            return;
        }
        if (practiceMode) {
            enterPractice();
            return;
        }
    }
    accept();
}

void CalibWizard::slotCheckClicked(bool checked)
{
    if (!model) {
        return;
    }
    // Written on each click rather than at closing, so the choice holds however the wizard ends. A
    // failed write is only logged and the tick stays as the user set it.
    if (!writeVideoTipShow(model->getConfigPath(), !checked)) {
        NL_WARN << "[calibration] the tips switch could not be written to " << model->getConfigPath();
    }
}

void CalibWizard::enterPractice()
{
    video->stop();
    const nl::CalibMarkConfig* mark = model->firstMarkConfig();
    if (!mark) {
        // Without an accuracy check pose there is nothing to practise: the
        // demonstration was all the wizard had.
        NL_INFO << "[calibration] no pose to practise for device type " << deviceType << ", wizard ends";
        firstMark.reset();
        accept();
        return;
    }
    // Kept as a copy, so the practised pose does not depend on how long the model's own entry
    // lives.
    firstMark = *mark;
    frameWidth = model->getCalibSetting();

    const nl::CalibConfigValues settings = model->settingsSnapshot();
    // The bars' target zones follow from the practised pose together with the angle limits and
    // distance in the settings.
    const calibwizard::PracticeZones zones =
        calibwizard::practiceZones(*firstMark, settings.angleMin, settings.angleMax, settings.distance);
    tiltSlider->addValidPos(0, zones.tilt);
    pitchSlider->addValidPos(0, zones.pitch);
    heightSlider->addValidPos(0, zones.height);
    heightSlider->setScale(zones.heightScaleMin, zones.heightScaleMax);
    tiltTarget = zones.tilt;
    pitchTarget = zones.pitch;
    heightTarget = zones.height;

    calibcapture::showBoardLayout(*imageView, *model, stateCode);

    counter.reset();
    // Must be set before the frames resume at the end, because the frame slots drop what arrives
    // while it is false.
    practicing = true;
    // The wait for a board counts from here, so time spent on the demonstration does not bring up
    // the notice.
    noBoard.restart(noBoardClock.elapsed());
    noBoardTimer->start();
    pageStack->setCurrentIndex(posePage);
    checkRow->setFixedHeight(kPracticeCheckRowHeight);
    dontShowBox->hide();
    nextButton->hide();
    buttonRow->hide();
    // Set while the button is hidden, so that it reads correctly when showStartButton brings it
    // back.
    nextButton->setText(tr("开始标定"));
    adjustButtonWidth();
    textLabel->clear();
    titleLabel->setText(tr("练习操作"));

    model->resumeFrames();
    frameInfo->updateLayout();
    frameInfo->refreshHeightLabels();
}

void CalibWizard::slotReceiveFrameL(QPixmap picture)
{
    if (!practicing) {
        return;
    }
    // Read before the picture is moved away; a moved-from pixmap no longer gives a dependable
    // size.
    const QSize pictureSize = picture.size();
    imageView->setImage(std::move(picture), pictureSize);
    imageView->setTargetVisible(firstMark.has_value());
    if (firstMark) {
        // Worked out for each picture, because slotAutoCheckClibFinished can replace the pose
        // during practice.
        const QRect target = calibcapture::targetRect(deviceType, *firstMark, frameWidth);
        imageView->setTargetRect(target.x(), target.y(), target.width(), target.height());
    }
}

// Connected but ignored, as the pose page is set to a single view and shows the left picture.
void CalibWizard::slotReceiveFrameR(QPixmap /*picture*/) {}

void CalibWizard::slotFrameInfo(nl::FrameCheckResult info)
{
    if (!practicing) {
        return;
    }
    // The pose being practised is the first one of the accuracy check; the
    // run's current pose, when it has one, gives the board's mark size.
    const nl::CalibMarkConfig* current = model->currentMarkConfig();
    const nl::CalibMarkConfig* mark = current ? current : (firstMark ? &*firstMark : nullptr);

    const bool valid = info.reconSuccess;
    // Relies on the order of the codes: those up to kOutOfRegion count as board found, the ones
    // above as no board.
    const bool boardSeen = info.code <= nl::FrameCheckResult::kOutOfRegion;
    // Only a frame that found the board has a reading for the bars.
    if (boardSeen) {
        noBoard.boardSeen(noBoardClock.elapsed());
        // The bars run opposite to the measured angles: a reading of 5 puts the handle at -5.
        tiltSlider->setValue(-info.angleLR);
        pitchSlider->setValue(-info.angleFB);
        heightSlider->setValue(info.distance);
        imageView->setDetectedAngle(info.angleRoll);
    }
    // A frame can find the board and still fail to reconstruct; the bars then take its values but
    // hide their handles.
    tiltSlider->setHandleVisible(valid && boardSeen);
    pitchSlider->setHandleVisible(valid && boardSeen);
    heightSlider->setHandleVisible(valid && boardSeen);
    imageView->setBoardFound(boardSeen);
    imageView->setPassed(info.code == nl::FrameCheckResult::kPassed);
    imageView->setError(info.code == nl::FrameCheckResult::kOutOfRegion);

    if (stateCode != calibcapture::kFiveCircleBoard) {
        std::vector<QPoint> points;
        points.reserve(info.points.size());
        for (const nl::FrameCheckResult::Vector3& point : info.points) {
            // The cast cuts off the fraction: 10.9 becomes pixel 10.
            points.emplace_back(static_cast<int>(point[0]), static_cast<int>(point[1]));
        }
        const int markWidth = mark ? mark->markLeft[2] : 0;
        const int markHeight = mark ? mark->markLeft[3] : 0;
        // The size passed on is three times the mark's: 20 x 15 gives 60 x 45. Without a mark both
        // are 0.
        imageView->setDetectedPoints(points, 3 * markWidth, 3 * markHeight);
        // Replaces the unturned angle set further up, for boards other than the five-circle one.
        imageView->setDetectedAngle(shownBoardAngle(info.angleRoll, deviceType));
    }

    if (counter.take(valid, info.code, crudeError)) {
        // The box runs its own event loop, in which the wizard can be deleted and further frames
        // can enter this slot again. After it, members may be used only while the guard is set.
        QPointer<CalibWizard> self(this);
        openPracticeEndBox();
        if (!self) {
            return;
        }
    }
    // Once the goal is reached the text stays as the box or the start button left it, and guidance
    // no longer overwrites it.
    if (counter.count() < calibwizard::PracticeCounter::kGoal) {
        textLabel->setText(!boardSeen && noBoard.noticeDue(noBoardClock.elapsed())
                               ? calibcapture::noBoardText()
                               : calibwizard::practiceGuidance(info));
    }
}

void CalibWizard::showNoBoardNotice()
{
    if (!practicing || counter.count() >= calibwizard::PracticeCounter::kGoal ||
        !noBoard.noticeDue(noBoardClock.elapsed())) {
        return;
    }
    // Hides the handles, which would otherwise go on showing the last reading as if it were
    // current.
    tiltSlider->setHandleVisible(false);
    pitchSlider->setHandleVisible(false);
    heightSlider->setHandleVisible(false);
    imageView->setBoardFound(false);
    textLabel->setText(calibcapture::noBoardText());
}

void CalibWizard::openPracticeEndBox()
{
    textLabel->clear();

    // The tick handler refers to this local object. That holds because the function stays in
    // exec() while the box is open, and the timer belongs to the box and is stopped afterwards.
    PracticeEndBox end;
    end.box = new NlMessageBox(tr("恭喜练习结束"), QString(), tr("恭喜练习结束，点击开始检测进入精度检测页面"), 0, 1, 0,
                               this);
    end.box->setFixedWidth(480);
    end.box->setDefaultButton(0);
    end.startButton = end.box->addButton(calibwizard::startCountdownText(calibwizard::kStartCountdown), kStartResult);
    end.continueButton = end.box->addButton(tr("继续练习"), kContinueResult);
    end.countdownTimer = new QTimer(end.box);
    end.countdownTimer->setObjectName(QStringLiteral("calibWizardStartCountdown"));
    end.countdownTimer->setInterval(CalibWizardTimings::current().countdownTickMs);
    connect(end.countdownTimer, &QTimer::timeout, end.box, [&end] {
        ++end.count;
        const std::optional<int> shown = calibwizard::countdownTick(calibwizard::kStartCountdown, end.count);
        if (shown) {
            end.startButton->setText(calibwizard::startCountdownText(*shown));
            return;
        }
        NL_INFO << "timer stop";
        end.countdownTimer->stop();
        // Clicks the button instead of closing the box, so a countdown that runs out gives the
        // same result as the user's own click.
        end.startButton->click();
    });
    NL_INFO << "timer start";
    end.countdownTimer->start();

    QPointer<CalibWizard> self(this);
    QPointer<NlMessageBox> box(end.box);
    // Lets done() and the destructor reach the box while exec() below is still running.
    openBox = end.box;
    const int result = end.box->exec();
    // Null when the box was deleted during its loop; its timer went with it, and neither may be
    // touched.
    if (box) {
        end.countdownTimer->stop();
        delete end.box;
    }
    if (!self) {
        return;
    }
    openBox.clear();
    // Closing the box in some other way counts as going on practising: the wizard stays open and
    // offers the start button.
    if (result == kStartResult) {
        accept();
    } else {
        showStartButton();
    }
}

void CalibWizard::showStartButton()
{
    nextButton->show();
    buttonRow->show();
    // The label keeps its least height: the button row below it stays put.
    textLabel->setMaximumHeight(1);
    textLabel->clear();
}

void CalibWizard::slotCrudeCheckError()
{
    NL_INFO << "[calibration] params exception, CalibWizard ready crude check";
    // Handed to the counter with each later frame.
    crudeError = true;
    paramCountdown = 0;
    textLabel->clear();
    nextButton->setText(calibwizard::paramCountdownText(calibwizard::kParamCountdown));
    // A repeated error leaves a running timer alone; only the count starts over.
    if (!paramTimer->isActive()) {
        NL_INFO << "timer start";
        paramTimer->start(CalibWizardTimings::current().countdownTickMs);
    }
    showStartButton();
}

void CalibWizard::onParamTick()
{
    // The countdown only runs out in the practice phase: the demonstration
    // is watched to its end first.
    if (!practicing) {
        return;
    }
    ++paramCountdown;
    const std::optional<int> shown = calibwizard::countdownTick(calibwizard::kParamCountdown, paramCountdown);
    if (!shown) {
        NL_INFO << "timer stop";
        paramTimer->stop();
        accept();
        return;
    }
    nextButton->setText(calibwizard::paramCountdownText(*shown));
}

void CalibWizard::slotAutoCheckClibFinished(bool /*newAlgorithm*/)
{
    // The new algorithm brings its own plans: the practised pose follows.
    const nl::CalibMarkConfig* mark = model->firstMarkConfig();
    // With no pose in the new plans the copy is dropped, and the next picture hides the target.
    if (mark) {
        firstMark = *mark;
    } else {
        firstMark.reset();
    }
}

void CalibWizard::adjustButtonWidth()
{
    nextButton->setFixedWidth(calibwizard::nextButtonWidth(nextButton->sizeHint().width()));
}

// accept() and reject() both end here, which makes it the place to stop what must not outlast the
// dialog. Closing the box ends its inner loop, and openPracticeEndBox then finishes once control
// returns to it.
void CalibWizard::done(int result)
{
    // A box still open and a countdown still running end with the wizard.
    if (openBox) {
        openBox->close();
    }
    paramTimer->stop();
    QDialog::done(result);
}

void CalibWizard::closeEvent(QCloseEvent* event)
{
    video->stop();
    NL_INFO << "timer stop";
    paramTimer->stop();
    // The base class rejects a visible dialog on close, so done() runs from here as well.
    QDialog::closeEvent(event);
}

void CalibWizard::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    adjustButtonWidth();
}

void CalibWizard::connectModel()
{
    // Connecting twice would deliver each frame twice and count it twice, so old connections go
    // first.
    disconnectModel();
    modelConnections.push_back(
        connect(model, &CalibrationScannerModel::sigReceiveFrameL, this, &CalibWizard::slotReceiveFrameL));
    modelConnections.push_back(
        connect(model, &CalibrationScannerModel::sigReceiveFrameR, this, &CalibWizard::slotReceiveFrameR));
    modelConnections.push_back(
        connect(model, &CalibrationScannerModel::sigFrameInfo, this, &CalibWizard::slotFrameInfo));
    modelConnections.push_back(
        connect(model, &CalibrationScannerModel::sigCrudeCheckError, this, &CalibWizard::slotCrudeCheckError));
    modelConnections.push_back(connect(model, &CalibrationScannerModel::sigAutoCheckClibFinished, this,
                                       &CalibWizard::slotAutoCheckClibFinished));
}

void CalibWizard::disconnectModel()
{
    for (const QMetaObject::Connection& connection : modelConnections) {
        disconnect(connection);
    }
    // Emptied so that a second call does nothing; start() and the destructor may both get here for
    // the same run.
    modelConnections.clear();
}
