/*
 * Adds a tilt bar and a picture of the turntable to the common turntable panel, for the dual-axis
 * kind. Moving the bar only turns the upper part of the picture through m_displayTilt; the
 * turntable gets the new tilt when the mouse is released. A reset lets a timer bring the picture
 * back to level while the manager resets the turntable itself. When a turntable of this kind
 * connects, its parameters set the bars and the picture.
 */
#include "PartSetDialog.h"

#include "LogRecord.h"
#include "PartSetProcessBar.h"
#include "PartSetRules.h"
#include "WidgetTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
constexpr int kDualAxisPanelHeight = 579;
}

PartSetDialog::PartSetDialog(QWidget* parent)
    : TurntablePanel(parent, PartManagement::kDualAxisTurntable, kDualAxisPanelHeight)
{
    setObjectName(QStringLiteral("PartSetDialog"));
    // At 16 milliseconds the picture moves about 60 times a second.
    m_animationTimer.setInterval(16);
    connect(&m_animationTimer, &QTimer::timeout, this, &PartSetDialog::slotTimeout);

    m_tiltCaption = new QLabel(this);
    m_tiltCaption->setObjectName(QStringLiteral("PartSetAngleTip"));
    m_tiltBar = new PartSetProcessBar(QString(), QString(), false, true, this);
    m_tiltBar->setFixedSize(345, 60);
    connect(m_tiltBar, &PartSetProcessBar::sigValueChanged, this, &PartSetDialog::slotAngleBarChange);
    connect(m_tiltBar, &PartSetProcessBar::sigMouseRelease, this, &PartSetDialog::slotPartStart);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addLayout(speedRows());
    auto* tiltRow = new QHBoxLayout;
    tiltRow->setContentsMargins(15, 20, 0, 20);
    tiltRow->addWidget(m_tiltCaption);
    tiltRow->addStretch();
    layout->addLayout(tiltRow);
    // The picture of the turntable fills the room between the caption and
    // the tilt bar.
    layout->addStretch();
    auto* tiltBar = new QVBoxLayout;
    tiltBar->setContentsMargins(15, 20, 0, 20);
    tiltBar->addWidget(m_tiltBar);
    layout->addLayout(tiltBar);
    layout->addLayout(linkRow());
    layout->addLayout(buttonRow());

    connect(m_partManagement, &PartManagement::sigTurntableConnected, this, &PartSetDialog::slotPartConnect);
    updataLanguage();
}

PartSetDialog::~PartSetDialog() = default;

void PartSetDialog::startTurning()
{
    sendContinuousTurn();
}

void PartSetDialog::resetTurntable()
{
    m_tiltBar->setValue(0);
    // The bar takes whole numbers, so a default of 57.5 shows as 57, while the manager below gets
    // the exact 57.5.
    m_speedBar->setValue(static_cast<int>(m_defaultSpeed));
    NL_INFO << "timer start";
    m_animationTimer.start();
    update();
    m_partManagement->setXSpeed(m_type, m_defaultSpeed);
    m_partManagement->resetPosition(m_type, 1);
}

void PartSetDialog::slotTimeout()
{
    // The step comes before the test, so the value that counts as level is also the last one
    // painted. The timer stops itself here.
    m_displayTilt = partset::levelStep(m_displayTilt);
    if (partset::isLevel(m_displayTilt)) {
        NL_INFO << "timer stop";
        m_animationTimer.stop();
    }
    update();
}

void PartSetDialog::slotAngleBarChange(int value)
{
    m_displayTilt = static_cast<float>(value);
    update();
}

void PartSetDialog::slotPartStart()
{
    NL_INFO << "timer stop";
    // A running reset animation has to end first, or its next tick would move the picture away
    // from the tilt just chosen.
    m_animationTimer.stop();
    update();
    m_partManagement->setYValue(m_type, static_cast<float>(m_tiltBar->value()));
    m_partManagement->moveToValue(m_type, 1);
}

void PartSetDialog::slotPartConnect(PartManagement::AccessoriesType type, Turntableparameter parameter)
{
    // The signal also reports other kinds of turntable, whose ranges must not reach these bars.
    if (type != m_type) {
        return;
    }
    showSpeedRange(parameter);
    const partset::BarSetup tilt = partset::tiltBar(parameter);
    m_tiltBar->setLeftValue(tilt.left);
    m_tiltBar->setRightValue(tilt.right);
    m_tiltBar->setStep(tilt.step);
    m_tiltBar->setValue(tilt.value);
    // Set last, so the picture shows the turntable's reported tilt even if setting up the bar has
    // run slotAngleBarChange.
    m_displayTilt = parameter.yValue;
    update();
}

void PartSetDialog::retranslatePanel()
{
    m_titleBar->setTitle(tr("双轴转台控制面板"));
    m_tiltCaption->setText(tr("俯仰角度"));
    m_tiltBar->setLeftText(tr("左"));
    m_tiltBar->setRightText(tr("右"));
}

void PartSetDialog::captionWidthChanged(int captionWidth)
{
    // Both bars get the same width, so they stay aligned when the captions change with the
    // language.
    const int width = partset::barWidth(captionWidth);
    m_speedBar->setFixedSize(width, 60);
    m_tiltBar->setFixedSize(width, 60);
}

void PartSetDialog::paintEvent(QPaintEvent* event)
{
    // The common panel is painted first, so that the pictures lie on top of it.
    TurntablePanel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap base(QStringLiteral(":/res/icon/tip/partSetDown.png"));
    const QPixmap upper(QStringLiteral(":/res/icon/tip/partSetUp.png"));
    const int w = width();
    const int h = height();
    const QPoint baseAt((w - base.width()) / 2, (h - base.height()) / 2 + 20);
    painter.drawPixmap(baseAt, base);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The pivot is 12 pixels above the middle of the base picture. With a window height of 579 and
    // a base 100 high, the base starts at 239 + 20 = 259 and the pivot lies at 259 + 50 - 12 =
    // 297.
    const QPointF pivot(baseAt.x() + base.width() / 2.0, baseAt.y() + base.height() / 2.0 - 12);
    // Moving the origin to the pivot and back makes the upper part turn about that point; rotate
    // alone would turn it about the window's top left corner. The base is drawn before this and
    // stays still.
    painter.translate(pivot);
    painter.rotate(m_displayTilt);
    painter.translate(-pivot);
    painter.drawPixmap(QPoint((w - upper.width()) / 2, (h - upper.height()) / 2 - 20), upper);
}
