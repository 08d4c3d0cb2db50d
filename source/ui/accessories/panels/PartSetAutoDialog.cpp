/*
 * Keeps the settings of the automatic turntable scan in m_settings and carries them between the
 * configuration, the input boxes and the accessory manager. Loading fills m_settings, showSettings
 * puts it into the boxes, the boxes' handlers write edits back, and applySettings hands the result
 * to the manager, so an edit does not reach the turntable before that last step. The window also
 * tracks a shown turntable and one set aside, which can take over when the shown one disconnects.
 * A connection arrives as two calls of slotPartConnect, ranges first and name and address second,
 * and each moves its own half of that state.
 */
#include "PartSetAutoDialog.h"

#include "NlTipButton.h"
#include "PartPanelLook.h"
#include "WidgetTitleBar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Type = PartManagement::AccessoriesType;

// The dot is 6 by 6 pixels, so a radius of 3, half its side, makes it a circle.
const char* const kDotOff = "background-color: #B5B6B6; border-radius: 3px;";
const char* const kDotOn = "background-color: #6DD400; border-radius: 3px;";
const char* const kGreyButton = "QPushButton { background-color: #474747; }";

// With no decimals the box holds whole numbers, so the casts to int in the handlers and in
// showSettings lose nothing.
QDoubleSpinBox* spinBox(QWidget* parent, int width, int min, int max)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QStringLiteral("PartSetCommonSpinBox"));
    box->setFixedSize(width, 24);
    box->setDecimals(0);
    box->setRange(min, max);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    return box;
}

// The label starts empty; updataLanguage gives it its text, and its width follows that text unless
// the caller fixes it, as for m_nameLabel.
QLabel* caption(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("PartSetCommonTip"));
    return label;
}

// The strings start empty: updataLanguage fills them for the helps with words, while showAnimation
// hides title and text for the others, which therefore need no translation.
nl::NlTipButton* helpButton(QWidget* parent, int kind, int width)
{
    auto* button = new nl::NlTipButton(QString(), QString(), QString(), parent, width, 1, kind, 0, true);
    button->setObjectName(QStringLiteral("PartSetCommonBtn"));
    button->setFixedSize(16, 16);
    return button;
}

// An animation help: only the animation, from the program's folder.
void showAnimation(nl::NlTipButton* button, const char* path)
{
    button->setTipTitleVisible(false);
    button->setTipTextVisible(false);
    button->setTipGifSize(280, 175);
    // The path must begin with a slash, since applicationDirPath() ends without one. These
    // animations are files on disk, unlike the busy animation, which is a Qt resource.
    button->setTipGif(QCoreApplication::applicationDirPath() + QLatin1String(path));
}

// The layout has no parent yet, so the caller has to add it to another layout, which then owns it.
// The stretch keeps the widgets at the left.
QHBoxLayout* row(QWidget* a, QWidget* b = nullptr)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(a);
    if (b) {
        layout->addWidget(b);
    }
    layout->addStretch();
    return layout;
}

} // namespace

// The order matters: settings are loaded before showSettings reads them, and widgets are built
// before anything fills them. showSettings runs before connectWidgets, so this first fill calls no
// handlers and showSettings itself brings the members in line with the boxes. The manager pointer
// must be set before the connections and applySettings use it.
PartSetAutoDialog::PartSetAutoDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PartSetAutoDialog"));
    // paintEvent draws the shadow and the rounded body, so the system frame is dropped and the
    // area outside the body stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    setStyleSheet(partpanel::styleSheet());
    loadSettings(true);
    setFixedSize(304, 560);
    buildWidgets();
    showSettings();
    connectWidgets();
    updataLanguage();

    m_partManagement = PartManagement::instance();
    connect(m_partManagement, &PartManagement::sigTurntableConnected, this,
            qOverload<Type, Turntableparameter>(&PartSetAutoDialog::slotPartConnect));
    connect(m_partManagement, &PartManagement::sigPartDevConnect, this,
            qOverload<QString, QString, Type, bool>(&PartSetAutoDialog::slotPartConnect));
    connect(m_partManagement, &PartManagement::sigPartDevDisconnect, this, &PartSetAutoDialog::slotPartDisConnect);
    // Only the manager gets the settings here; loadSettings(true) has already written the
    // configuration.
    applySettings(false);
}

PartSetAutoDialog::~PartSetAutoDialog() = default;

// Only creates and arranges the widgets; connectWidgets wires them and updataLanguage sets their
// final texts. They are children of the window, so Qt deletes them with it.
void PartSetAutoDialog::buildWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 12, 18, 12);
    layout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this);
    m_titleBar->setFixedHeight(30);
    m_titleBar->setFixedBtnHidden(true);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    layout->addWidget(m_titleBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 4, 0, 0);
    body->setSpacing(8);
    layout->addLayout(body);

    m_nameLabel = caption(this);
    // The fixed width makes elideLabelText shorten a long translation instead of widening the
    // label.
    m_nameLabel->setFixedWidth(220);
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    body->addWidget(m_nameLabel);

    m_connectDot = new QLabel(this);
    m_connectDot->setObjectName(QStringLiteral("PartAbleItemConnectIcon"));
    m_connectDot->setFixedSize(6, 6);
    m_connectDot->setStyleSheet(QLatin1String(kDotOff));
    m_connectText = new QLabel(this);
    m_connectText->setObjectName(QStringLiteral("PartAbleItemConnectTip"));
    m_connectText->setFixedWidth(188);
    m_connectButton = new QPushButton(this);
    m_connectButton->setObjectName(QStringLiteral("PartAbleConnectBtn2"));
    // At this width elideButtonText leaves a text of up to 68 pixels whole, 78 less 10, and
    // shortens a wider one.
    m_connectButton->setFixedSize(78, 24);
    // The busy label and the connect button take turns at the end of the status row:
    // onConnectButton swaps the button for the label, and stopBusy hides the label again.
    m_busyLabel = new QLabel(this);
    m_busyMovie = new QMovie(QStringLiteral(":/res/gif/icon_dialog_loading.gif"), QByteArray(), this);
    m_busyMovie->setScaledSize(QSize(20, 20));
    m_busyLabel->setMovie(m_busyMovie);
    m_busyLabel->setFixedSize(20, 20);
    m_busyLabel->hide();
    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    status->addWidget(m_connectDot);
    status->addWidget(m_connectText);
    status->addStretch();
    status->addWidget(m_connectButton);
    status->addWidget(m_busyLabel);
    body->addLayout(status);

    auto* split = new QLabel(this);
    split->setObjectName(QStringLiteral("scanSplit"));
    split->setFixedHeight(1);
    body->addWidget(split);

    m_directionCaption = caption(this);
    m_directionHelp = helpButton(this, 0, 350);
    body->addLayout(row(m_directionCaption, m_directionHelp));
    m_directionGroup = new QButtonGroup(this);
    m_directionGroup->setExclusive(true);
    m_counterClockwise = new QRadioButton(this);
    m_clockwise = new QRadioButton(this);
    // The ids carry the direction: 0 is counterclockwise and 1 clockwise, which slotTurnTypeChange
    // relies on.
    m_directionGroup->addButton(m_counterClockwise, 0);
    m_directionGroup->addButton(m_clockwise, 1);
    auto* directions = row(m_counterClockwise, m_clockwise);
    directions->setSpacing(30);
    body->addLayout(directions);

    m_intervalCaption = caption(this);
    m_intervalHelp = helpButton(this, 1, 290);
    showAnimation(m_intervalHelp, "/res/gif/turn_angle.gif");
    body->addLayout(row(m_intervalCaption, m_intervalHelp));
    m_intervalBox = spinBox(this, 246, partset::kStepAngleMin, partset::kStepAngleMax);
    body->addWidget(m_intervalBox);

    m_speedCaption = caption(this);
    m_speedHelp = helpButton(this, 0, 350);
    body->addLayout(row(m_speedCaption, m_speedHelp));
    // This range holds while nothing is connected; slotPartConnect replaces it with the
    // turntable's own, and showNotConnected brings it back.
    m_speedBox = spinBox(this, 246, partset::kSpeedMin, partset::kSpeedMax);
    body->addWidget(m_speedBox);

    m_roundsCaption = caption(this);
    m_roundsHelp = helpButton(this, 0, 350);
    m_tiltCaption = caption(this);
    m_tiltHelp = helpButton(this, 1, 290);
    showAnimation(m_tiltHelp, "/res/gif/y_angle.gif");
    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(0, 0, 0, 0);
    heads->setSpacing(6);
    heads->addWidget(m_roundsCaption);
    heads->addWidget(m_roundsHelp);
    heads->addStretch();
    heads->addWidget(m_tiltCaption);
    heads->addWidget(m_tiltHelp);
    heads->addSpacing(4);
    body->addLayout(heads);

    auto* rounds = new QVBoxLayout;
    rounds->setContentsMargins(0, 0, 0, 0);
    rounds->setSpacing(4);
    // The index ties a check box, a tilt box and m_settings.rounds[n] together. The texts count
    // from 1, so index 0 reads "第1圈".
    for (int n = 0; n < partset::kRoundCount; ++n) {
        m_roundChecks[n] = new QCheckBox(QStringLiteral(" ") + tr("第%1圈").arg(n + 1), this);
        m_roundChecks[n]->setObjectName(QStringLiteral("PartSetCommonCheckBox"));
        m_roundChecks[n]->setFixedSize(128, 24);
        m_tiltBoxes[n] = spinBox(this, 99, partset::kTiltMin, partset::kTiltMax);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_roundChecks[n]);
        line->addStretch();
        line->addWidget(m_tiltBoxes[n]);
        line->addSpacing(4);
        rounds->addLayout(line);
    }
    // The user cannot click the first round; its check changes through setChecked, which also
    // works on a disabled box.
    m_roundChecks[0]->setEnabled(false);
    body->addLayout(rounds);
    layout->addStretch();

    m_defaultsButton = new QPushButton(this);
    m_cancelButton = new QPushButton(this);
    for (QPushButton* b : {m_defaultsButton, m_cancelButton}) {
        b->setObjectName(QStringLiteral("partConnectResetBtn"));
        // A widget's own style sheet takes precedence over the window's, so this colour holds
        // against partpanel::styleSheet().
        b->setStyleSheet(QLatin1String(kGreyButton));
    }
    m_okButton = new QPushButton(this);
    m_okButton->setObjectName(QStringLiteral("setSaveBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 12, 4, 0);
    buttons->setSpacing(12);
    for (QPushButton* b : {m_defaultsButton, m_cancelButton, m_okButton}) {
        b->setFixedSize(80, 36);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void PartSetAutoDialog::connectWidgets()
{
    // Closing from the title bar counts as a cancel and drops the edits.
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &PartSetAutoDialog::onCancel);
    connect(m_connectButton, &QPushButton::clicked, this, &PartSetAutoDialog::onConnectButton);
    connect(m_directionGroup, &QButtonGroup::idClicked, this, &PartSetAutoDialog::slotTurnTypeChange);
    connect(m_intervalBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &PartSetAutoDialog::slotTurnAngleBarChange);
    connect(m_speedBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PartSetAutoDialog::slotSpeedBarChange);
    // The loop below indexes this array by round, so it needs one slot for each of the kRoundCount
    // rounds, in their order.
    void (PartSetAutoDialog::*const clicks[])(bool) = {
        &PartSetAutoDialog::slotRound1CheckClicked, &PartSetAutoDialog::slotRound2CheckClicked,
        &PartSetAutoDialog::slotRound3CheckClicked, &PartSetAutoDialog::slotRound4CheckClicked,
        &PartSetAutoDialog::slotRound5CheckClicked};
    for (int n = 0; n < partset::kRoundCount; ++n) {
        connect(m_roundChecks[n], &QCheckBox::clicked, this, clicks[n]);
        // The index is captured by value because the loop variable is gone when the box changes. A
        // round is stored as a whole, so its check is read along with the new tilt.
        connect(m_tiltBoxes[n], qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, n](double v) {
            setRound(n, m_roundChecks[n]->isChecked(), static_cast<int>(v));
        });
    }
    connect(m_okButton, &QPushButton::clicked, this, &PartSetAutoDialog::onOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &PartSetAutoDialog::onCancel);
    // The defaults are saved and sent at once while the window stays open, so a later cancel
    // reloads the defaults and not the values before them.
    connect(m_defaultsButton, &QPushButton::clicked, this, [this] {
        restoreDefaults();
        applySettings(true);
    });
}

// ---- settings

void PartSetAutoDialog::loadSettings(bool writeBack)
{
    m_settings = partset::loadAutoScanSettings();
    if (writeBack) {
        partset::saveAutoScanSettings(m_settings, true);
    }
}

void PartSetAutoDialog::applySettings(bool save)
{
    if (save) {
        partset::saveAutoScanSettings(m_settings, true);
    }
    // Direction, speed and position reset are addressed to the shown accessory type; the step
    // angle and the tilts are handed over without a type.
    m_partManagement->setDirection(m_accessoryType, m_settings.clockwise);
    m_partManagement->setStepAngle(static_cast<float>(m_settings.stepAngle));
    m_partManagement->setXSpeed(m_accessoryType, static_cast<float>(m_settings.turnSpeed));
    m_partManagement->resetPosition(m_accessoryType, 1);
    m_partManagement->setTurnYPositions(partset::enabledTilts(m_settings.rounds));
}

void PartSetAutoDialog::showSettings()
{
    (m_settings.clockwise ? m_clockwise : m_counterClockwise)->setChecked(true);
    // A copy, because setValue below can run the tilt handlers, which write m_settings.rounds
    // while the loop is still reading.
    const partset::Rounds rounds = m_settings.rounds;
    m_intervalBox->setValue(m_settings.stepAngle);
    m_speedBox->setValue(m_settings.turnSpeed);
    for (int n = 0; n < partset::kRoundCount; ++n) {
        // The check goes before the tilt, because the tilt handler stores the check it finds in
        // the box. setChecked does not emit clicked, so the round rule does not run here.
        m_roundChecks[n]->setChecked(rounds[n].enabled);
        m_tiltBoxes[n]->setValue(rounds[n].tilt);
    }
    // The members follow the boxes, also where a box kept its value or
    // limited the one given.
    m_settings.stepAngle = static_cast<int>(m_intervalBox->value());
    // For example, a stored speed of 20 in a box limited to 25 to 90 shows as 25, and 25 is kept
    // here; the configuration still holds 20 until the next save.
    m_settings.turnSpeed = static_cast<int>(m_speedBox->value());
    for (int n = 0; n < partset::kRoundCount; ++n) {
        m_settings.rounds[n] = {rounds[n].enabled, static_cast<int>(m_tiltBoxes[n]->value())};
    }
    update();
}

void PartSetAutoDialog::restoreDefaults()
{
    m_settings.clockwise = false;
    m_settings.stepAngle = partset::kDefaultStepAngle;
    // Rounded up to the whole number the settings hold: 57.5 gives 58. Before a turntable has
    // connected m_defaultSpeed is 0, and showSettings keeps whatever the speed box limits that to.
    m_settings.turnSpeed = static_cast<int>(std::ceil(m_defaultSpeed));
    m_settings.rounds = partset::defaultRounds();
    showSettings();
}

// Edits that were not saved are lost, since m_settings is read afresh from the configuration.
void PartSetAutoDialog::reloadSettings()
{
    loadSettings(false);
    showSettings();
}

void PartSetAutoDialog::setRound(int index, bool enabled, int tilt)
{
    // An index outside the rounds changes nothing.
    if (index >= 0 && index < partset::kRoundCount) {
        m_settings.rounds[index] = {enabled, tilt};
    }
}

// One click can change the state of several rounds, so each check box is set again from the rule's
// result, including the one Qt has just toggled. setChecked emits no clicked, so this cannot call
// itself. The tilts are read back from the boxes, so the stored ones match the screen whatever the
// rule returned.
void PartSetAutoDialog::roundClicked(int index, bool checked)
{
    m_settings.rounds = partset::roundClicked(m_settings.rounds, index, checked);
    for (int n = 0; n < partset::kRoundCount; ++n) {
        m_roundChecks[n]->setChecked(m_settings.rounds[n].enabled);
        m_settings.rounds[n].tilt = static_cast<int>(m_tiltBoxes[n]->value());
    }
}

// This slot and the four after it turn a round's number into its index: round 1 is index 0, round
// 5 is index 4.
void PartSetAutoDialog::slotRound1CheckClicked(bool checked)
{
    roundClicked(0, checked);
}

void PartSetAutoDialog::slotRound2CheckClicked(bool checked)
{
    roundClicked(1, checked);
}

void PartSetAutoDialog::slotRound3CheckClicked(bool checked)
{
    roundClicked(2, checked);
}

void PartSetAutoDialog::slotRound4CheckClicked(bool checked)
{
    roundClicked(3, checked);
}

void PartSetAutoDialog::slotRound5CheckClicked(bool checked)
{
    roundClicked(4, checked);
}

void PartSetAutoDialog::slotTurnTypeChange(int)
{
    // The argument is not used; the group is asked instead. It is exclusive and showSettings has
    // checked one of its buttons, so the id -1 for "none" does not come up.
    m_settings.clockwise = m_directionGroup->checkedId() != 0;
}

void PartSetAutoDialog::slotTurnAngleBarChange(double value)
{
    m_settings.stepAngle = static_cast<int>(value);
}

void PartSetAutoDialog::slotSpeedBarChange(double value)
{
    m_settings.turnSpeed = static_cast<int>(value);
}

// accept() has hidden the dialog before close() runs, so close() does not turn the result into a
// rejection. The settings are saved and sent before the signal, so its receivers find them in
// place.
void PartSetAutoDialog::onOk()
{
    accept();
    close();
    applySettings(true);
    emit sigPartSetAutoDialogClose();
}

// The edits are dropped by reading the configuration again before the signal goes out. The manager
// is not called and keeps what it was last given.
void PartSetAutoDialog::onCancel()
{
    reject();
    close();
    reloadSettings();
    emit sigPartSetAutoDialogClose();
}

void PartSetAutoDialog::slotPartReset()
{
    update();
    // The target is set before the move is asked for. The tilts in m_settings and in the boxes
    // stay as they are.
    m_partManagement->setYValue(m_accessoryType, 0.0f);
    m_partManagement->moveToValue(m_accessoryType, 1);
}

// ---- connection

void PartSetAutoDialog::onConnectButton()
{
    // m_connected does not change here; it turns false when the manager reports the disconnection,
    // and showNotConnected then brings the button back.
    if (m_connected) {
        m_partManagement->disConnectPartDev(m_accessoryName, m_accessoryAddress, m_accessoryType);
        m_connectButton->hide();
        m_busyLabel->show();
        m_busyMovie->start();
        return;
    }
    // slotPartConnect shows the window again once a turntable connects, provided an automatic shot
    // is active.
    hide();
    emit sigShowPartConnectDialog();
}

void PartSetAutoDialog::slotPartConnect(Type type, Turntableparameter parameter)
{
    switch (partset::connectStep(type, m_accessoryType, m_connected)) {
    case partset::ConnectStep::Ignore:
        return;
    case partset::ConnectStep::SetAside:
        m_otherParam = parameter;
        return;
    case partset::ConnectStep::SwapIn:
        // The ranges of the turntable shown so far go aside before they are overwritten below.
        // m_accessoryType is left alone, because the other overload still needs the old type to
        // put it aside as well.
        m_otherParam = m_turntableParam;
        break;
    case partset::ConnectStep::Show:
        break;
    }
    m_turntableParam = parameter;
    // The turntable's ranges first, so that the stored values are shown
    // within them and not limited by the ranges of the one shown before.
    m_intervalBox->setRange(partset::kStepAngleMin, partset::kStepAngleMax);
    m_speedBox->setRange(partset::speedBoxMinimum(parameter.xSpeedMin),
                         partset::speedBoxMaximum(parameter.xSpeedMin, parameter.xSpeedMax));
    // A step of zero or less is not taken over; the box keeps the step it had.
    if (parameter.xSpeedStep > 0.0f) {
        m_speedBox->setSingleStep(parameter.xSpeedStep);
    }
    // The new range can move the speed box and, through its handler, m_settings.turnSpeed, so the
    // stored settings are read again after it. Unsaved edits are lost.
    reloadSettings();
    m_connected = true;
    m_defaultSpeed = partset::midSpeed(parameter.xSpeedMin, parameter.xSpeedMax);
    m_connectButton->show();
    m_connectDot->setStyleSheet(QLatin1String(kDotOn));
    stopBusy();
    updataLanguage();
    update();
    if (m_partManagement->isAutoShotActive()) {
        show();
    }
}

void PartSetAutoDialog::slotPartConnect(QString name, QString address, Type type, bool connected)
{
    // A failed attempt leaves both the shown turntable and the one aside untouched.
    if (!connected) {
        return;
    }
    switch (partset::connectStep(type, m_accessoryType, m_connected)) {
    case partset::ConnectStep::Ignore:
        return;
    case partset::ConnectStep::SetAside:
        m_otherName = name;
        m_otherAddress = address;
        m_otherType = type;
        return;
    case partset::ConnectStep::SwapIn:
        // The turntable shown so far is kept so that slotPartDisConnect can return to it; this has
        // to happen before the assignments below overwrite its data.
        m_otherName = m_accessoryName;
        m_otherAddress = m_accessoryAddress;
        m_otherType = m_accessoryType;
        break;
    case partset::ConnectStep::Show:
        break;
    }
    m_accessoryName = name;
    m_accessoryAddress = address;
    m_accessoryType = type;
    m_connected = true;
    // A turntable that becomes the shown one is sent to zero tilt; one that was set aside has
    // returned above and is not moved.
    m_partManagement->setYValue(type, 0.0f);
    m_partManagement->moveToValue(type, 1);
    m_partManagement->stopAxis(type, 0);
    showConnected(type);
}

void PartSetAutoDialog::showConnected(Type type)
{
    // For a people turntable the tilt widgets are only hidden: the boxes keep their values and
    // m_settings.rounds does not change.
    const bool tilts = type != PartManagement::kPeopleTurntable;
    m_tiltCaption->setVisible(tilts);
    m_tiltHelp->setVisible(tilts);
    for (QDoubleSpinBox* box : m_tiltBoxes) {
        box->setVisible(tilts);
    }
    m_connectButton->show();
    m_connectDot->setStyleSheet(QLatin1String(kDotOn));
    updataLanguage();
}

void PartSetAutoDialog::slotPartDisConnect(QString, QString, Type type)
{
    // The type is tested first, so the manager is not asked about kNoAccessory.
    const bool asideConnected =
        m_otherType != PartManagement::kNoAccessory && m_partManagement->isAccessoryConnected(m_otherType);
    const partset::DisconnectStep step =
        partset::disconnectStep(type, m_accessoryType, m_connected, m_otherType, asideConnected);
    switch (step) {
    case partset::DisconnectStep::Ignore:
        return;
    case partset::DisconnectStep::ForgetAside:
        // The turntable set aside has gone; the shown one and its widgets stay as they are.
        m_otherName.clear();
        m_otherAddress.clear();
        m_otherType = PartManagement::kNoAccessory;
        m_otherParam = Turntableparameter();
        return;
    case partset::DisconnectStep::ShowNone:
    case partset::DisconnectStep::ShowAside:
        break;
    }
    // Copies, because the aside fields are emptied before the calls below; otherwise the same
    // turntable would be both shown and aside.
    const QString asideName = m_otherName;
    const QString asideAddress = m_otherAddress;
    const Type asideType = m_otherType;
    const Turntableparameter asideParam = m_otherParam;
    m_otherName.clear();
    m_otherAddress.clear();
    m_otherType = PartManagement::kNoAccessory;
    m_otherParam = Turntableparameter();
    showNotConnected();
    if (step == partset::DisconnectStep::ShowAside) {
        // Both overloads run as for a new connection, but name and type go first, so that
        // m_accessoryType is already set when the ranges are judged.
        slotPartConnect(asideName, asideAddress, asideType, true);
        slotPartConnect(asideType, asideParam);
    }
    updataLanguage();
}

// The accessory shown keeps its type, name and address: the manager does
// nothing for a kind that is not connected.
void PartSetAutoDialog::showNotConnected()
{
    m_connected = false;
    m_connectButton->show();
    m_connectDot->setStyleSheet(QLatin1String(kDotOff));
    stopBusy();
    m_speedBox->setRange(partset::kSpeedMin, partset::kSpeedMax);
    // The speed handler runs only when the new range moves the value; reading the box here keeps
    // the member in step either way.
    m_settings.turnSpeed = static_cast<int>(m_speedBox->value());
    // A people turntable may have hidden the tilt widgets. The texts are left to the caller, which
    // ends with updataLanguage.
    m_tiltCaption->show();
    m_tiltHelp->show();
    for (QDoubleSpinBox* box : m_tiltBoxes) {
        box->show();
    }
}

void PartSetAutoDialog::stopBusy()
{
    if (m_busyMovie->state() == QMovie::Running) {
        m_busyMovie->stop();
    }
    m_busyLabel->hide();
}

// ---- texts and painting

void PartSetAutoDialog::updataLanguage()
{
    // m_accessoryType outlives a disconnection, so m_connected is tested too; otherwise a
    // turntable that has gone would still be named.
    const bool people = m_connected && m_accessoryType == PartManagement::kPeopleTurntable;
    const bool dualAxis = m_connected && m_accessoryType == PartManagement::kDualAxisTurntable;
    partpanel::elideLabelText(m_nameLabel, people ? tr("大转台") : dualAxis ? tr("双轴转台") : tr("NS转台"));
    partpanel::elideButtonText(m_connectButton, m_connected ? tr("断开连接") : tr("连接"));
    partpanel::elideLabelText(m_connectText, m_connected ? tr("已连接") : tr("未连接"));

    const QString direction = tr("旋转方向");
    partpanel::elideLabelText(m_directionCaption, direction);
    m_directionHelp->setTipContent(direction,
                                   tr("双轴转台的旋转方向，可以通过选择顺/时针改变双轴转台的旋转方向，顺时针旋转为俯视双轴转台"
                                      "时，双轴转台朝右旋转，逆时针旋转为俯视双轴转台时，双轴转台朝左旋转"),
                                   QString(), 350);
    partpanel::elideButtonText(m_counterClockwise, tr("逆时针"));
    partpanel::elideButtonText(m_clockwise, tr("顺时针"));
    partpanel::elideLabelText(m_intervalCaption, tr("间隔角度(5-30°)"));

    // The range in this text depends on the kind of turntable only; the limits of m_speedBox are
    // set separately in slotPartConnect.
    const QString speed = people ? tr("转速(35-90秒/圈)") : tr("转速(25-90秒/圈)");
    partpanel::elideLabelText(m_speedCaption, speed);
    m_speedHelp->setTipContent(speed,
                               tr("转速(秒/圈)指的是双轴转台的转速，转一圈所需要的时间，如30s/r为转一圈需要30秒"),
                               QString(), 350);

    const QString choose = tr("选择");
    partpanel::elideLabelText(m_roundsCaption, choose);
    m_roundsHelp->setTipContent(choose, tr("选择的说明..."), QString(), 350);
    partpanel::elideLabelText(m_tiltCaption, tr("倾斜角度(-30-30°)"));
    for (int n = 0; n < partset::kRoundCount; ++n) {
        partpanel::elideButtonText(m_roundChecks[n], tr("第%1圈").arg(n + 1));
    }
    partpanel::elideButtonText(m_defaultsButton, tr("恢复默认"));
    partpanel::elideButtonText(m_cancelButton, tr("取消"));
    partpanel::elideButtonText(m_okButton, tr("确定"));

    // These widgets have no fixed width, so their size is fitted to the new texts.
    for (QWidget* w : std::initializer_list<QWidget*>{m_directionCaption, m_counterClockwise, m_clockwise,
                                                      m_intervalCaption, m_speedCaption}) {
        w->adjustSize();
    }
    update();
}

void PartSetAutoDialog::changeEvent(QEvent* event)
{
    // The constructor's setStyleSheet can cause other change events before the widgets exist, so
    // updataLanguage, which uses their pointers, must not run for every event.
    if (event->type() == QEvent::LanguageChange) {
        updataLanguage();
    }
    QDialog::changeEvent(event);
}

void PartSetAutoDialog::paintEvent(QPaintEvent*)
{
    partpanel::paintBody(this);
}
