/*
 * Puts the people turntable's window together from the base class's widgets and rows, with a
 * choice of direction above them. The choice is kept in m_isClockwise and flows from the panel to
 * the turntable: it is sent on a click, when a turntable of this type connects and after a start.
 * Connecting also sets the speed bar's range and the speed a reset returns to. The texts are
 * filled in at the end of the constructor and again when the language changes.
 */
#include "PartSetDialogForHumantable.h"

#include "NlTipButton.h"
#include "PartSetProcessBar.h"
#include "PartSetRules.h"
#include "SwitchButton.h"
#include "WidgetTitleBar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kPeoplePanelHeight = 380;
const char* const kPeopleDirectionStyle = "color: #FFFFFF; font-size: 16px;";
} // namespace

PartSetDialogForHumantable::PartSetDialogForHumantable(QWidget* parent)
    : TurntablePanel(parent, PartManagement::kPeopleTurntable, kPeoplePanelHeight)
{
    setObjectName(QStringLiteral("PartSetDialogForHumantable"));
    connect(m_partManagement, &PartManagement::sigTurntableConnected, this,
            &PartSetDialogForHumantable::slotPartConnect);

    m_directionCaption = new QLabel(this);
    m_directionCaption->setObjectName(QStringLiteral("PartSetCommonTip2"));
    m_directionHelp = new nl::NlTipButton(QString(), QString(), QString(), this, 350, 1, 0, 0, true);
    m_directionHelp->setObjectName(QStringLiteral("PartSetCommonBtn"));
    m_directionHelp->setFixedSize(16, 16);
    m_directionGroup = new QButtonGroup(this);
    m_directionGroup->setExclusive(true);
    m_counterClockwise = new QRadioButton(this);
    m_clockwise = new QRadioButton(this);
    for (QRadioButton* b : {m_counterClockwise, m_clockwise}) {
        b->setStyleSheet(QLatin1String(kPeopleDirectionStyle));
    }
    // The ids carry meaning: slotTurnTypeChange reads 0 as counter-clockwise and anything else as
    // clockwise.
    m_directionGroup->addButton(m_counterClockwise, 0);
    m_directionGroup->addButton(m_clockwise, 1);
    // Matches the initial m_isClockwise of false. idClicked is emitted for user clicks only, so
    // checking the button here sends no command.
    m_counterClockwise->setChecked(true);
    connect(m_directionGroup, &QButtonGroup::idClicked, this, &PartSetDialogForHumantable::slotTurnTypeChange);

    m_muteCaption = new QLabel(this);
    m_muteCaption->setObjectName(QStringLiteral("PartSetCommonTip2"));
    m_muteCaption->hide();
    m_muteSwitch = new SwitchButton(this);
    m_muteSwitch->setObjectName(QStringLiteral("scanTurntableLinkedButton"));
    m_muteSwitch->setFixedSize(28, 16);
    m_muteSwitch->setChoose(true);
    m_muteSwitch->hide();
    connect(m_muteSwitch, &QPushButton::clicked, this, &PartSetDialogForHumantable::setMuteMode);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(15, 20, 0, 0);
    rows->setSpacing(12);
    auto* direction = new QHBoxLayout;
    direction->addWidget(m_directionCaption);
    direction->addSpacing(5);
    direction->addWidget(m_directionHelp);
    direction->addStretch();
    rows->addLayout(direction);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(30);
    buttons->addWidget(m_counterClockwise);
    buttons->addWidget(m_clockwise);
    buttons->addStretch();
    rows->addLayout(buttons);
    QVBoxLayout* speed = speedRows();
    speed->setContentsMargins(0, 8, 0, 0);
    rows->addLayout(speed);
    auto* mute = new QHBoxLayout;
    mute->addWidget(m_muteCaption);
    mute->addStretch();
    mute->addWidget(m_muteSwitch);
    rows->addLayout(mute);
    layout->addLayout(rows);
    layout->addStretch();
    layout->addLayout(linkRow());
    layout->addLayout(buttonRow());
    // Must stay last: it writes to the widgets created above. The virtual retranslatePanel it
    // calls reaches this class's override because the base constructor has already finished.
    updataLanguage();
}

PartSetDialogForHumantable::~PartSetDialogForHumantable() = default;

// sendContinuousTurn passes the same negative value whichever direction is chosen, so the choice
// reaches the turntable only through setDirection.
void PartSetDialogForHumantable::startTurning()
{
    sendContinuousTurn();
    m_partManagement->setDirection(m_type, m_isClockwise);
}

// The bar holds whole numbers while the command keeps the fraction: for a range of 25 to 90 the
// bar shows 57 and the turntable is sent 57.5. A later start sends the bar's 57.
void PartSetDialogForHumantable::resetTurntable()
{
    m_speedBar->setValue(static_cast<int>(m_defaultSpeed));
    update();
    m_partManagement->setXSpeed(m_type, m_defaultSpeed);
}

void PartSetDialogForHumantable::slotTurnTypeChange(int)
{
    m_isClockwise = m_directionGroup->checkedId() != 0;
    m_partManagement->setDirection(m_type, m_isClockwise);
}

// The click does not carry the new state; the handler derives it by inverting choose(), then
// stores it and sends it.
void PartSetDialogForHumantable::setMuteMode()
{
    const bool mute = !m_muteSwitch->choose();
    m_muteSwitch->setChoose(mute);
    m_partManagement->setMute(m_type, mute);
}

void PartSetDialogForHumantable::slotPartStart()
{
    update();
}

// The signal also reports other accessory types, so those are dropped first. The direction is sent
// again because it may have been chosen before this turntable connected.
void PartSetDialogForHumantable::slotPartConnect(PartManagement::AccessoriesType type, Turntableparameter parameter)
{
    if (type != m_type) {
        return;
    }
    showSpeedRange(parameter);
    m_partManagement->setDirection(m_type, m_isClockwise);
    update();
}

void PartSetDialogForHumantable::retranslatePanel()
{
    m_muteCaption->setText(tr("静音模式"));
    m_titleBar->setTitle(tr("大转台控制面板"));
    const QString direction = tr("旋转方向");
    m_directionCaption->setText(direction);
    m_directionHelp->setTipContent(direction,
                                   tr("双轴转台的旋转方向，可以通过选择顺/时针改变双轴转台的旋转方向，顺时针旋转为俯视双轴转台"
                                      "时，双轴转台朝右旋转，逆时针旋转为俯视双轴转台时，双轴转台朝左旋转"),
                                   QString(), 350);
    m_counterClockwise->setText(tr("逆时针"));
    m_clockwise->setText(tr("顺时针"));
}
