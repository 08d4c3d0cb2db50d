/*
 * Keeps the start button, speed bar and linkage switch in step with one turntable and the scanner.
 * User actions become accessory manager commands for m_type, and the manager's signals return to
 * slots that update the widgets. The start button's choose flag is the panel's record of whether
 * the turntable stands: true means standing, with the start text shown. A derived panel completes
 * the window by laying out the rows and then calling updataLanguage, which also settles the width.
 */
#include "TurntablePanel.h"

#include "CommonDialog.h"
#include "NlTipButton.h"
#include "PartPanelLook.h"
#include "PartSetProcessBar.h"
#include "PartSetRules.h"
#include "SwitchButton.h"
#include "WidgetTitleBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Creates the shared widgets without layout or texts. Both are left to the derived constructor,
// because a virtual call made from here would not reach the derived class.
TurntablePanel::TurntablePanel(QWidget* parent, PartManagement::AccessoriesType type, int height)
    : QDialog(parent)
    , m_partManagement(PartManagement::instance())
    , m_type(type)
    , m_height(height)
{
    // Nothing fills a translucent window by itself, so paintEvent has to draw the body.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    setStyleSheet(partpanel::styleSheet());
    // The width for a short linkage caption; adjustWidthToText sets it again once the text is
    // known.
    setFixedSize(385, height);

    m_titleBar = new WidgetTitleBar(this);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_titleBar->setFixedBtnHidden(false);
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &QWidget::close);
    connect(m_titleBar, &WidgetTitleBar::sigFixed, this, &TurntablePanel::onPinned);

    m_speedCaption = new QLabel(this);
    m_speedCaption->setObjectName(QStringLiteral("PartSetSpeedTip"));
    m_speedBar = new PartSetProcessBar(QString(), QString(), true, false, this);
    m_speedBar->setFixedSize(345, 60);
    connect(m_speedBar, &PartSetProcessBar::sigMouseRelease, this, &TurntablePanel::slotSpeedBarChange);

    m_linkCaption = new QLabel(this);
    m_linkCaption->setObjectName(QStringLiteral("scanTurntableLinked"));
    m_linkHelp = new nl::NlTipButton(QString(), QString(), QString(), this, 350, 1, 0, 0, true);
    m_linkHelp->setObjectName(QStringLiteral("scanTurntableLinkedHelpButton"));
    m_linkHelp->setFixedSize(12, 12);
    m_linkSwitch = new SwitchButton(this);
    m_linkSwitch->setObjectName(QStringLiteral("scanTurntableLinkedButton"));
    m_linkSwitch->setFixedSize(28, 16);
    // Shown as on, but it cannot be clicked until slotScannerConnect enables it.
    m_linkSwitch->setChoose(true);
    m_linkSwitch->setEnabled(false);
    connect(m_linkSwitch, &QPushButton::clicked, this, &TurntablePanel::onLinkSwitchClicked);

    m_resetButton = new QPushButton(this);
    m_resetButton->setObjectName(QStringLiteral("partConnectResetBtn"));
    m_resetButton->setFixedHeight(38);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { resetTurntable(); });
    m_startButton = new SwitchButton(this);
    m_startButton->setObjectName(QStringLiteral("partSwitchBtn"));
    m_startButton->setFixedHeight(38);
    m_startButton->setChoose(true);
    connect(m_startButton, &QPushButton::clicked, this, &TurntablePanel::onStartStop);

    connect(m_partManagement, &PartManagement::sigPartDevDisconnect, this, &TurntablePanel::slotPartDisConnect);
    connect(m_partManagement, &PartManagement::sigScannerConnect, this, &TurntablePanel::slotScannerConnect);
    connect(m_partManagement, &PartManagement::sigScannerDisconnect, this, &TurntablePanel::slotScannerDisconnect);
    connect(m_partManagement, &PartManagement::sigTurntableStart, this, &TurntablePanel::slotTurntableStart);
    connect(m_partManagement, &PartManagement::sigTurntableStop, this, &TurntablePanel::slotTurntableStop);
}

TurntablePanel::~TurntablePanel() = default;

// The caller must add the returned layout to its own, which then owns it. Call this once per
// panel, as a widget can sit in only one layout; the same holds for linkRow and buttonRow.
QVBoxLayout* TurntablePanel::speedRows()
{
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(15, 20, 0, 0);
    rows->setSpacing(12);
    rows->addWidget(m_speedCaption);
    rows->addWidget(m_speedBar);
    return rows;
}

QHBoxLayout* TurntablePanel::linkRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(15, 0, 15, 10);
    row->setSpacing(0);
    row->addWidget(m_linkCaption);
    row->addSpacing(5);
    row->addWidget(m_linkHelp);
    row->addStretch();
    row->addWidget(m_linkSwitch);
    return row;
}

QHBoxLayout* TurntablePanel::buttonRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(15, 10, 14, 32);
    row->setSpacing(12);
    row->addWidget(m_resetButton);
    row->addWidget(m_startButton);
    return row;
}

bool TurntablePanel::isStanding() const
{
    return m_startButton->choose();
}

// Flag and text change together here, so the button cannot offer start while the panel counts the
// turntable as turning.
void TurntablePanel::setStanding(bool standing)
{
    m_startButton->setChoose(standing);
    m_startButton->setText(standing ? tr("开始") : tr("停止"));
}

// The flag still tells the state before the click: false means turning, so the click stops. The
// button changes at once without waiting for the manager; a start or stop signal that follows
// merely sets the same state again.
void TurntablePanel::onStartStop()
{
    if (!m_startButton->choose()) {
        m_partManagement->stopAxis(m_type, 0);
        setStanding(true);
        return;
    }
    startTurning();
    setStanding(false);
}

void TurntablePanel::slotTurntableStart()
{
    setStanding(false);
}

void TurntablePanel::slotTurntableStop()
{
    setStanding(true);
}

// Runs on release rather than during the drag, so one drag sends one speed. The bar stores its
// final value before it emits the release signal, so value() is current here.
void TurntablePanel::slotSpeedBarChange()
{
    m_partManagement->setXSpeed(m_type, static_cast<float>(m_speedBar->value()));
}

// Setting the bar emits no signal, so this sends no speed to the turntable. m_defaultSpeed keeps
// the fraction that the bar's value drops.
void TurntablePanel::showSpeedRange(const Turntableparameter& parameter)
{
    const partset::BarSetup speed = partset::speedBar(parameter);
    m_speedBar->setLeftValue(speed.left);
    m_speedBar->setRightValue(speed.right);
    m_speedBar->setStep(speed.step);
    m_defaultSpeed = partset::midSpeed(parameter.xSpeedMin, parameter.xSpeedMax);
    m_speedBar->setValue(speed.value);
}

// moveToValue carries neither speed nor target, so both must be sent before it.
void TurntablePanel::sendContinuousTurn()
{
    m_partManagement->setXSpeed(m_type, static_cast<float>(m_speedBar->value()));
    m_partManagement->setXValue(m_type, -PartManagement::kContinuousTurn);
    m_partManagement->moveToValue(m_type, 0);
}

// While linked, the scanner's key runs the turntable and the start button is disabled; unlinking
// gives it back.
void TurntablePanel::onLinkSwitchClicked()
{
    const bool linked = !m_linkSwitch->choose();
    m_linkSwitch->setChoose(linked);
    m_startButton->setEnabled(!linked);
    m_partManagement->setContinuousTurn(linked);
}

void TurntablePanel::slotScannerConnect()
{
    m_linkSwitch->setEnabled(true);
    m_startButton->setEnabled(false);
}

// The start button is freed whatever the switch shows. With the switch disabled too, a linked
// panel would otherwise have no way to start the turntable.
void TurntablePanel::slotScannerDisconnect()
{
    m_linkSwitch->setEnabled(false);
    m_startButton->setEnabled(true);
}

// A hidden panel stays silent, as does one whose type did not disconnect.
void TurntablePanel::slotPartDisConnect(QString, QString, PartManagement::AccessoriesType type)
{
    if (type != m_type || !isVisible()) {
        return;
    }
    const QString name = m_type == PartManagement::kPeopleTurntable ? tr("大转台") : tr("双轴转台");
    CommonDialog message(0, 3, tr("断开连接"), tr("%1已断开连接，请重新尝试连接").arg(name), QString(), tr("连接"),
                         QString());
    message.setWindowFlag(Qt::Window);
    message.exec();
    // exec() blocks until the message is closed, so the result is final here. Result 1 closes the
    // panel before asking for the connect dialog, 3 only closes it, and any other result leaves it
    // open.
    if (message.clickResult == 1) {
        close();
        emit sigShowConnectDialog();
    } else if (message.clickResult == 3) {
        close();
    }
}

void TurntablePanel::onPinned(bool pinned)
{
    partpanel::setStaysOnTop(this, pinned);
    m_pinned = pinned;
}

// Acts only on a pinned panel while some accessory is connected. m_pinned is left alone, so hiding
// the dialog can restore the panel's place on top.
void TurntablePanel::slotConnectDialogShow(bool shown)
{
    if (m_partManagement->currentAccessoryType() != PartManagement::kNoAccessory && m_pinned) {
        partpanel::setStaysOnTop(this, !shown);
    }
}

// The width is measured in the caption's own font. The hook runs after the resize, so a derived
// panel can fit its widgets to the new width.
void TurntablePanel::adjustWidthToText(const QString& text)
{
    const int width = QFontMetrics(m_linkCaption->font()).horizontalAdvance(text);
    setFixedSize(partset::panelSize(width, m_height));
    captionWidthChanged(width);
}

// Does nothing by default, so a panel whose widgets keep their width need not override it.
void TurntablePanel::captionWidthChanged(int)
{
}

void TurntablePanel::updataLanguage()
{
    retranslatePanel();
    m_speedBar->setLeftText(tr("慢"));
    m_speedBar->setRightText(tr("快"));
    m_speedCaption->setText(tr("转台转速"));
    m_resetButton->setText(tr("复位"));
    // Passing the current flag back renews the button's text in the new language without changing
    // the state.
    setStanding(m_startButton->choose());
    const QString link = tr("扫描仪与转台联动");
    m_linkCaption->setText(link);
    adjustWidthToText(link);
    m_linkHelp->setTipContent(link, tr("扫描仪启停键与转台启停联动开关打开后，点击开始扫描，同时控制转台开始转动。"),
                              tr("查看使用手册>"), 350);
}

void TurntablePanel::changeEvent(QEvent* event)
{
    // Qt delivers this event when a translator is installed or removed, so an open panel changes
    // language without being rebuilt.
    if (event->type() == QEvent::LanguageChange) {
        updataLanguage();
    }
    QDialog::changeEvent(event);
}

void TurntablePanel::paintEvent(QPaintEvent*)
{
    partpanel::paintBody(this);
}
