/*
 * Shows one tutorial clip with its text below and lets a click on the picture pause it. showTip
 * looks up the clip and text for a step, starts the clip and sets the text. The button over the
 * picture holds the pause state: checked means paused. The button sits in no layout, so
 * placePlayButton has to run again when the widget is resized or the player reports a change.
 */
#include "CalibStepVideoTip.h"

#include "CalibCpuType.h"
#include "CalibStepGuides.h"
#include "VideoWidget.h"
#include "WrapLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kPlayIconSize = 48;
constexpr int kTextSideMargin = 32;

QIcon playIcon()
{
    return QIcon(QStringLiteral(":/res/calib/calibVideoPlay.png"));
}

} // namespace

CalibStepVideoTip::CalibStepVideoTip(QWidget* parent)
    : BaseWidget(parent)
{
    setObjectName(QStringLiteral("calibStepVideoTipWidget"));
    initUi();
    initConnections();
    m_video->setLoop(true);
    m_video->setCropMargin(2);
}

CalibStepVideoTip::~CalibStepVideoTip()
{
    // The play thread reports to this widget: end it first.
    m_video->stop();
}

void CalibStepVideoTip::initUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The clip. The stack holds the clip page only: the pose page of the
    // tutorial is not part of this program.
    m_pageStack = new QStackedLayout();
    m_pageStack->setContentsMargins(0, 0, 0, 0);
    m_pageStack->setSpacing(0);
    m_video = new VideoWidget(this);
    m_video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_video->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto* videoGrid = new QGridLayout(m_video);
    videoGrid->setContentsMargins(0, 0, 0, 0);
    videoGrid->setSpacing(0);
    m_pageStack->addWidget(m_video);
    // The factors 68 here and 36 for the text row share the height: if size hints allow it, 520
    // pixels split into 340 for the clip and 180 for the text.
    column->addLayout(m_pageStack, 68);

    // Over the picture: a click pauses, and the play symbol shows.
    m_playButton = new QPushButton(m_video);
    m_playButton->setObjectName(QStringLiteral("calibStepVideoTipPlayBtn"));
    m_playButton->setCheckable(true);
    m_playButton->setChecked(false);
    m_playButton->setIcon(QIcon());
    m_playButton->setIconSize(QSize(kPlayIconSize, kPlayIconSize));
    m_playButton->show();
    m_playButton->raise();

    // The text, wrapped at the width left between the side margins.
    auto* textRow = new QHBoxLayout();
    textRow->setContentsMargins(kTextSideMargin, 0, kTextSideMargin, 0);
    textRow->setSpacing(0);
    m_wrapLabel = new WrapLabel(this);
    m_wrapLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_wrapLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_infoLabel = m_wrapLabel->label();
    m_infoLabel->setObjectName(QStringLiteral("calibStepVideoTipInfoLabel"));
    m_infoLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    textRow->addWidget(m_wrapLabel, 36);
    column->addLayout(textRow, 36);
}

void CalibStepVideoTip::initConnections()
{
    connect(m_video, &VideoWidget::playStatus, this, &CalibStepVideoTip::slotPlayStatus);
    // Sent from the play thread; the button is moved on the GUI thread.
    connect(m_video, &VideoWidget::playBegin, this, &CalibStepVideoTip::placePlayButton, Qt::QueuedConnection);
    connect(m_playButton, &QPushButton::clicked, this, &CalibStepVideoTip::onPlayClicked);
}

void CalibStepVideoTip::showTip(int step, int deviceType, int stateCode)
{
    logCpuForStepGuide(deviceType, stateCode);
    m_pageStack->setCurrentWidget(m_video);
    const CalibStepGuide& guide = calibStepGuideOf(deviceType, stateCode);
    // Rebuilt on each call, since the device type or state code may differ from the last one. The
    // keys are 0 to 4; a step such as 5 is not found, and the clip, the text and m_currentStep
    // stay as they were.
    m_tipMedia.clear();
    for (int i = 0; i < 5; ++i)
        m_tipMedia[i] = {guide.tipVideos[i], guide.tipTexts[i]};

    const auto entry = m_tipMedia.find(step);
    if (entry == m_tipMedia.end())
        return;
    m_currentStep = step;
    // setChecked does not emit clicked, so onPlayClicked does not run and the icon has to be
    // cleared here as well.
    m_playButton->setChecked(false);
    m_playButton->setIcon(QIcon());
    // play() stops the run before and starts unpaused.
    m_video->play(entry->second.first);
    m_infoLabel->setText(entry->second.second);
    placePlayButton();
}

void CalibStepVideoTip::stopVideo()
{
    m_video->stop();
}

void CalibStepVideoTip::slotPlayStatus(int status)
{
    if (status == 1)
        placePlayButton();
}

void CalibStepVideoTip::resizeEvent(QResizeEvent* event)
{
    placePlayButton();
    BaseWidget::resizeEvent(event);
}

void CalibStepVideoTip::placePlayButton()
{
    // Follows the alignment set in initUi, centred across and resting on the bottom edge: a
    // picture of 360 x 240 in a widget of 400 x 300 puts the button at (20, 60).
    const QSize shown = m_video->scaledFrameSize();
    m_playButton->move((m_video->width() - shown.width()) / 2, m_video->height() - shown.height());
    m_playButton->resize(shown);
}

void CalibStepVideoTip::onPlayClicked(bool checked)
{
    // After a real click the checkable button has already toggled, so this changes nothing; it
    // keeps the button in step when the slot is called directly.
    m_playButton->setChecked(checked);
    m_video->setPaused(m_playButton->isChecked());
    m_playButton->setIcon(checked ? playIcon() : QIcon());
}
