/*
 * Runs one tutorial step as a modal dialog whose next button is locked until a timer fires.
 * showTip copies the guide's texts and clip paths, arms the timer, starts the clip and then blocks
 * in exec(); the slots do their work inside that event loop. slotTimeout unlocks the button and
 * reveals the check box, and slotClicked or closeTip ends the loop. showTip then clears the
 * picture and the current step, so one dialog object can be opened again and again.
 */
#include "CalibStepTip.h"

#include "CalibCpuType.h"
#include "CalibStepGuides.h"
#include "CalibVideoTipSetting.h"
#include "CalibWizardTimings.h"
#include "VideoWidget.h"

#include "LogRecord.h"
#include "NlDefaultButton.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kDialogWidth = 900;
constexpr int kDialogHeight = 600;
// This and the text height are limits, not sizes: with the gaps, the button and the check row they
// would add up to 667 in a dialog 600 high, so both cannot be reached at once.
constexpr int kVideoMaxHeight = 424;
constexpr int kTextMaxHeight = 85;
constexpr int kButtonWidth = 204;
constexpr int kButtonHeight = 60;
constexpr int kCheckRowHeight = 36;
// The row keeps a little room while the box is hidden during the wait.
constexpr int kCheckRowWaitingHeight = 16;
constexpr int kCheckBoxHeight = 20;

} // namespace

CalibStepTip::CalibStepTip(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_waitTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("calibStepTipDlg"));
    // The rounded frame is the whole dialog: nothing shows at its corners.
    setAttribute(Qt::WA_TranslucentBackground);
    // Creates the widgets that the following lines configure and connect, so it has to run first.
    initUi();
    m_video->setCropMargin(5);
    m_video->setLoop(true);
    // Just a starting value: showTip reads the timing again and passes it to start(). The timer
    // repeats, which is why slotTimeout stops it.
    m_waitTimer->setInterval(CalibWizardTimings::current().stepTipEnableMs);

    connect(m_nextButton, &QPushButton::clicked, this, &CalibStepTip::slotClicked);
    connect(m_waitTimer, &QTimer::timeout, this, &CalibStepTip::slotTimeout);
    // clicked() is emitted for user clicks and not for setChecked(), so changing the box from code
    // would not write the settings.
    connect(m_dontShowBox, &QCheckBox::clicked, this, &CalibStepTip::slotCheckClicked);
}

CalibStepTip::~CalibStepTip() = default;

void CalibStepTip::initUi()
{
    setFixedSize(kDialogWidth, kDialogHeight);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("videoFrame"));
    grid->addWidget(frame);

    auto* column = new QVBoxLayout(frame);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(12);

    // The clip. The stack holds the clip page only: the pose page of the
    // tutorial is not part of this program.
    auto* videoArea = new QWidget(frame);
    // The clip, text and check strips share this object name, and the frame and the video widget
    // share "videoFrame"; a lookup or style rule by name meets more than one widget.
    videoArea->setObjectName(QStringLiteral("calibTipModelWidget"));
    videoArea->setContentsMargins(0, 0, 0, 0);
    videoArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    videoArea->setFixedWidth(kDialogWidth);
    videoArea->setMaximumHeight(kVideoMaxHeight);
    m_pageStack = new QStackedLayout(videoArea);
    m_pageStack->setSpacing(0);
    m_pageStack->setContentsMargins(0, 0, 0, 0);
    m_video = new VideoWidget(videoArea);
    m_video->setObjectName(QStringLiteral("videoFrame"));
    m_video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_video->setAttribute(Qt::WA_TranslucentBackground);
    m_pageStack->addWidget(m_video);
    column->addWidget(videoArea, 32);
    column->addSpacing(20);

    // The instruction.
    auto* textArea = new QWidget(frame);
    textArea->setObjectName(QStringLiteral("calibTipModelWidget"));
    textArea->setContentsMargins(0, 0, 0, 0);
    textArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    textArea->setFixedWidth(kDialogWidth);
    textArea->setMaximumHeight(kTextMaxHeight);
    auto* textBox = new QVBoxLayout(textArea);
    textBox->setSpacing(0);
    textBox->setContentsMargins(0, 0, 0, 0);
    m_textLabel = new QLabel(textArea);
    m_textLabel->setObjectName(QStringLiteral("calibStepVideoTipLabel"));
    m_textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_textLabel->setAlignment(Qt::AlignCenter);
    // The width is fixed, so a long instruction has to wrap instead of widening the dialog.
    m_textLabel->setWordWrap(true);
    m_textLabel->setMaximumHeight(kTextMaxHeight);
    textBox->addWidget(m_textLabel, 132);
    column->addWidget(textArea, 68);
    column->addSpacing(20);

    // The next button.
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(0);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_nextButton = new NlDefaultButton(tr("下一步2"), frame);
    m_nextButton->setObjectName(QStringLiteral("calibStepVideoButton"));
    m_nextButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_nextButton->setFixedSize(kButtonWidth, kButtonHeight);
    buttonRow->addWidget(m_nextButton, 132);
    column->addLayout(buttonRow, 132);

    // The don't-show box, centred in its row.
    m_checkRow = new QWidget(frame);
    m_checkRow->setObjectName(QStringLiteral("calibTipModelWidget"));
    m_checkRow->setContentsMargins(0, 0, 0, 0);
    m_checkRow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_checkRow->setFixedSize(kDialogWidth, kCheckRowHeight);
    auto* checkBox = new QHBoxLayout(m_checkRow);
    checkBox->setSpacing(0);
    checkBox->setContentsMargins(0, 0, 0, 0);
    m_dontShowBox = new QCheckBox(tr("不再提示"), m_checkRow);
    m_dontShowBox->setContentsMargins(0, 0, 0, 0);
    m_dontShowBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_dontShowBox->setFixedHeight(kCheckBoxHeight);
    checkBox->addStretch();
    checkBox->addWidget(m_dontShowBox, 132);
    checkBox->addStretch();
    column->addWidget(m_checkRow, 132);
    column->addSpacing(10);
}

int CalibStepTip::showTip(int step, int deviceType, std::string settingsPath, int stateCode)
{
    centerOnParent();
    // Stored before exec(), because slotCheckClicked uses the path while the dialog is open.
    m_deviceType = deviceType;
    m_settingsPath = std::move(settingsPath);
    logCpuForStepGuide(deviceType, stateCode);
    m_pageStack->setCurrentWidget(m_video);
    loadStepMedia(deviceType, stateCode);

    // Has to be zero before showStep, which builds the button's waiting label from it.
    m_waitCounter = 0;
    NL_INFO << "timer stop";
    m_waitTimer->stop();
    NL_INFO << "timer start";
    m_waitTimer->start(CalibWizardTimings::current().stepTipEnableMs);

    // Undoes what slotTimeout did in an earlier opening, so that each opening waits again.
    m_nextButton->setEnabled(false);
    m_dontShowBox->hide();
    m_checkRow->setFixedHeight(kCheckRowWaitingHeight);
    showStep(step);

    // Blocks here while timer, clip and clicks are served. accept() gives 1; close() or the Escape
    // key rejects the dialog and gives 0.
    const int result = exec();

    // Runs for every way out of exec(); after closeTip the clip has already been stopped once.
    m_video->stop();
    // The last frame must not flash up when the dialog opens again.
    m_video->showImage(QImage());
    m_currentStep = kNoStep;
    return result;
}

// Meant to be called while showTip is blocked in exec(): the close ends that loop, and showTip
// finishes its own cleanup once control returns to it. Stopping the timer first keeps a late tick
// from changing the closed dialog.
void CalibStepTip::closeTip()
{
    NL_INFO << "timer stop";
    m_waitTimer->stop();
    m_video->stop();
    close();
    m_waitCounter = 0;
    m_currentStep = kNoStep;
}

void CalibStepTip::slotClicked()
{
    QDialog::accept();
}

void CalibStepTip::slotTimeout()
{
    // The counter starts at 0, so the first tick makes it 1 and ends the wait after a single
    // interval.
    ++m_waitCounter;
    if (m_waitCounter > 0) {
        NL_INFO << "timer stop";
        m_waitTimer->stop();
        m_nextButton->setText(tr("下一步2"));
        m_nextButton->setEnabled(true);
        m_dontShowBox->show();
        // Gives the row back the 20 pixels it lost during the wait, which is the height of the
        // box.
        m_checkRow->setFixedHeight(kCheckRowHeight);
    } else {
        m_nextButton->setText(waitingText());
    }
}

// The box says "don't show" while the stored switch says "show", hence the negation: ticking
// writes false. The write happens at once, so it stands even if the tutorial is then closed
// without the next button.
void CalibStepTip::slotCheckClicked(bool checked)
{
    // A failed write is logged by the writer; the box keeps what the user
    // ticked, and the next click tries again.
    writeVideoTipShow(m_settingsPath, !checked);
}

// Draws the background through the style, so that a style sheet's background and border show on
// the otherwise translucent window.
void CalibStepTip::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// A top-level window is moved in screen coordinates, so the parent's centre is mapped first. With
// that centre at (1000, 600), the 900 by 600 dialog goes to (551, 301), as its own centre is (449,
// 299). Without a parent the position is left alone.
void CalibStepTip::centerOnParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const QPoint centre = parent->mapToGlobal(parent->rect().center());
    move(centre - rect().center());
}

// Overwrites all five steps, so nothing of an earlier guide remains. An empty guide still yields
// five entries, with empty text and path.
void CalibStepTip::loadStepMedia(int deviceType, int stateCode)
{
    const CalibStepGuide& guide = calibStepGuideOf(deviceType, stateCode);
    for (int i = 0; i < 5; ++i)
        m_stepMedia[i] = {guide.stepTexts[i], guide.stepVideos[i]};
}

// A step outside 0 to 4 changes nothing here, and the current step stays as it was; showTip opens
// the dialog all the same.
void CalibStepTip::showStep(int step)
{
    const auto entry = m_stepMedia.find(step);
    if (entry == m_stepMedia.end())
        return;
    m_textLabel->setText(entry->second.first);
    m_video->play(entry->second.second);
    m_currentStep = step;
    m_nextButton->setText(waitingText());
}

// The counter is shown negated in brackets after the button text; showTip's starting value of 0
// gives "(0)".
QString CalibStepTip::waitingText() const
{
    return QStringLiteral("%1 (%2)").arg(tr("下一步2")).arg(-m_waitCounter, 0, 10);
}
