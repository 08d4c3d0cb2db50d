/*
 * Builds the scanner settings dialog: a basic page with device data, gyro calibration and the
 * firmware offer, and a Wi-Fi page with mode, region and credentials. The constructor creates the
 * widgets, sets their texts, connects the signals and then fills the pages from the scanner
 * through the camera manager; connect and disconnect signals repeat that filling. Every edit runs
 * through a validity check that guards the confirm button. Confirming compares the fields with a
 * fresh read from the scanner, writes only when something differs, and offers a restart once all
 * writes succeed. Decisions such as which row shows or which field is enabled come from
 * devicesettingrules, so the methods here mostly carry data between the scanner, those rules and
 * the widgets.
 */
#include "DeviceSettingDialog.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "DeviceSettingLook.h"
#include "DeviceSettingRules.h"
#include "GyroCalibrateDialog.h"
#include "LogRecord.h"
#include "NaloScanGlobal.h"
#include "NlComboBox.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "NlTipButton.h"
#include "OTAManager.h"
#include "OTAUpgradeProcessDialog.h"
#include "ScopedTrackedDialog.h"
#include "SwitchButton.h"
#include "UtilModel.h"
#include "WidgetTitleBar.h"

#include <QAction>
#include <QBitmap>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace rules = devicesettingrules;

namespace {

// These are set as the style sheet of a single edit, where they win over the border the dialog's
// own sheet gives it. applyEditLook() and eventFilter() choose among them by validity and focus.
const char* const kBorderInvalid = "border: 1px solid #FF944D;";
const char* const kBorderFocus = "border: 1px solid #FFFFFF;";
const char* const kBorderNormal = "border: 1px solid #999999;";

// The scanner's record, when it is connected and online.
bool scannerRecord(nl::ScannerInfo& info)
{
    // Without a camera manager the && stops before the call, so the result is false and info stays
    // as the caller initialised it.
    CameraManager* camera = appctx::cameraManager();
    return camera && camera->getOnlineDeviceInfo(info, 0);
}

QString recordSerial(const nl::ScannerInfo& info)
{
    return QString::fromStdString(nl::ScannerInfo::text(info.serial));
}

// The object name is what the style sheet's selectors match, so labels meant to look alike share
// one: the mode tip and the password switch tip are both "devSetDeviceModelTip".
QLabel* namedLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QWidget* splitLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("devSettingSplit"));
    line->setFixedSize(352, 1);
    // Makes this plain QWidget paint the background that the style sheet gives its object name;
    // the line has no other content to draw.
    line->setAttribute(Qt::WA_StyledBackground);
    return line;
}

} // namespace

DeviceSettingDialog::DeviceSettingDialog(ConnectMode mode, QWidget* parent)
    : QDialog(parent)
    , m_connectMode(mode)
{
    // The flag is added to the existing ones, so the window stays a dialog. Without a system
    // frame, m_titleBar supplies the title and close button, and paintEvent() rounds the corners.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("DeviceSettingDialog"));
    // Only the width is fixed. The height follows the layout, since sections of the basic page
    // come and go with the device.
    setFixedWidth(440);
    setStyleSheet(devicesettinglook::deviceSettingStyleSheet());

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 24);
    main->setSpacing(12);

    m_titleBar = new WidgetTitleBar(this, false, false);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_titleBar->setContentsMargins(8, 4, 8, 0);
    main->addWidget(m_titleBar);

    auto* tabRow = new QHBoxLayout();
    tabRow->setContentsMargins(24, 8, 24, 0);
    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("settingBtnWidget"));
    tabs->setFixedHeight(38);
    tabs->setAttribute(Qt::WA_StyledBackground);
    auto* tabLayout = new QHBoxLayout(tabs);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    m_basicTab = new SwitchButton(tabs);
    m_wifiTab = new SwitchButton(tabs);
    for (SwitchButton* tab : {m_basicTab, m_wifiTab}) {
        tab->setObjectName(QStringLiteral("basicSettingBtn"));
        // Two tabs of 196 fill the row exactly: 440 minus the margins of 24 on each side is 392.
        // Changing the dialog width means changing these too.
        tab->setFixedSize(196, 38);
    }
    m_basicTab->setChoose(true);
    tabLayout->addWidget(m_basicTab);
    tabLayout->addStretch();
    tabLayout->addWidget(m_wifiTab);
    tabRow->addWidget(tabs);
    main->addLayout(tabRow);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("DevSettingDlgContent"));
    m_stack->setContentsMargins(44, 10, 22, 0);
    main->addWidget(m_stack);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 24, 0);
    buttons->setSpacing(12);
    m_cancelButton = new NlNormalButton(this);
    m_confirmButton = new NlDefaultButton(this);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_confirmButton);

    // The order of these two calls fixes the stack indexes, 0 for basic and 1 for Wi-Fi, which
    // showPage() relies on. Both must run before retranslateUi(), which uses the labels of both
    // pages.
    buildBasicPage();
    buildWifiPage();
    main->addLayout(buttons);
    m_stack->setCurrentIndex(0);
    retranslateUi();

    refreshDeviceInfo();
    loadRegions();
    // Connected before refreshWifiSettings(), so that the SSID and password it loads pass through
    // the textChanged slots and set the validity flags, borders and confirm button.
    makeConnections();
    refreshWifiSettings();
    refreshGyroSection();
    // Used by showEvent() to centre the dialog and by applySettings() as the parent of the restart
    // prompt.
    m_parentWidget = parent;
}

DeviceSettingDialog::~DeviceSettingDialog() = default;

// Hands out the button itself: a click() on it opens the Wi-Fi page through the connection from
// makeConnections(), and has no effect while the tab is disabled.
QPushButton* DeviceSettingDialog::wifiTab() const
{
    return m_wifiTab;
}

// Creates the widgets without texts; retranslateUi() supplies the fixed ones and
// refreshDeviceInfo() the scanner's values. The update tip, update button and warning start hidden
// until refreshDeviceInfo() has evaluated the offer.
void DeviceSettingDialog::buildBasicPage()
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("DevSettingDlgContent"));
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 10, 0, 24);
    layout->setSpacing(12);

    m_devTitle = namedLabel("devSetDevTitle", page);
    layout->addWidget(m_devTitle);

    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    grid->setContentsMargins(0, 0, 0, 8);
    m_nameTip = namedLabel("devSetDeviceNameTip", page);
    m_nameLabel = namedLabel("devSetDeviceNameLabel", page);
    m_snTip = namedLabel("devSetDeviceSnTip", page);
    m_snLabel = namedLabel("devSetDeviceSnLabel", page);
    m_snLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_nameTip, 0, 0, Qt::AlignRight);
    grid->addWidget(m_nameLabel, 0, 1, Qt::AlignLeft);
    grid->addWidget(m_snTip, 1, 0, Qt::AlignRight);
    grid->addWidget(m_snLabel, 1, 1, Qt::AlignLeft);
    // The empty third column takes all spare width, which keeps the tips and their values together
    // at the left.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addWidget(splitLine(page));
    layout->addSpacing(8);

    // The title, description and button sit in one container so that refreshGyroSection() can hide
    // them as a unit. The split line below is a sibling, so it has to be switched along with it.
    m_gyroSection = new QWidget(page);
    m_gyroSection->setAttribute(Qt::WA_TranslucentBackground);
    auto* gyroLayout = new QVBoxLayout(m_gyroSection);
    gyroLayout->setAlignment(Qt::AlignLeft);
    gyroLayout->setContentsMargins(0, 0, 0, 8);
    gyroLayout->setSpacing(10);
    m_gyroTitle = namedLabel("devSetGyroTitle", m_gyroSection);
    m_gyroDesc = namedLabel("devSetGyroDesc", m_gyroSection);
    m_gyroDesc->setWordWrap(true);
    // A word-wrapped label may otherwise settle for a narrow shape with more lines; the minimum
    // width keeps it close to the full column.
    m_gyroDesc->setMinimumWidth(345);
    m_gyroDesc->setMaximumWidth(350);
    m_gyroButton = new NlNormalButton(m_gyroSection);
    gyroLayout->addWidget(m_gyroTitle);
    gyroLayout->addWidget(m_gyroDesc);
    gyroLayout->addWidget(m_gyroButton, 0, Qt::AlignLeft);
    layout->addWidget(m_gyroSection);
    m_gyroSplit = splitLine(page);
    layout->addWidget(m_gyroSplit);

    m_frameTitle = namedLabel("devSetFrameTitle", page);
    m_frameTitle->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(m_frameTitle);
    auto* versionRow = new QHBoxLayout();
    m_versionTip = namedLabel("devSetVersionTip", page);
    m_versionLabel = namedLabel("devSetVersionLabel", page);
    versionRow->addWidget(m_versionTip);
    versionRow->addWidget(m_versionLabel);
    versionRow->addStretch();
    layout->addLayout(versionRow);
    m_updateTip = namedLabel("devSetupdataTip", page);
    m_updateTip->setWordWrap(true);
    m_updateTip->setMinimumWidth(345);
    m_updateTip->setMaximumWidth(350);
    m_updateTip->hide();
    layout->addWidget(m_updateTip);
    m_updateButton = new NlNormalButton(page);
    m_updateButton->setFixedHeight(32);
    m_updateButton->setMinimumWidth(112);
    m_updateButton->hide();
    layout->addWidget(m_updateButton, 0, Qt::AlignLeft);
    auto* warningRow = new QHBoxLayout();
    warningRow->setSpacing(8);
    m_warningIcon = namedLabel("firmwareUpgradeWarningIcon", page);
    m_warningIcon->setFixedSize(20, 20);
    m_warningText = namedLabel("firmwareUpgradeWarningText", page);
    m_warningText->setWordWrap(true);
    m_warningText->setMaximumWidth(335);
    m_warningIcon->hide();
    m_warningText->hide();
    warningRow->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(m_warningText);
    warningRow->addStretch();
    layout->addLayout(warningRow);
    m_stack->addWidget(page);
}

// Creates the mode radios, client hint, region row, password switch and credential grid. Which of
// them show and accept input is decided later by refreshWifiSettings(), selectHost() and
// selectClient().
void DeviceSettingDialog::buildWifiPage()
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("DevSettingDlgContent"));
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 10, 0, 24);
    layout->setSpacing(12);
    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(0, 0, 0, 8);
    inner->setSpacing(0);
    layout->addLayout(inner);
    layout->addStretch();

    // Mode block.
    auto* modeBlock = new QWidget(page);
    modeBlock->setStyleSheet(QStringLiteral("QWidget{ background-color: transparent; }"));
    auto* modeLayout = new QVBoxLayout(modeBlock);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    m_wifiTitle = namedLabel("devSetWifiTitle", modeBlock);
    m_wifiTitle->setContentsMargins(0, 0, 0, 5);
    modeLayout->addWidget(m_wifiTitle);
    auto* radios = new QHBoxLayout();
    radios->setContentsMargins(0, 0, 0, 0);
    radios->setSpacing(0);
    m_modeTip = namedLabel("devSetDeviceModelTip", modeBlock);
    m_hostRadio = new SwitchButton(modeBlock);
    m_hostTip = namedLabel("devSetHostTip", modeBlock);
    m_clientRadio = new SwitchButton(modeBlock);
    m_clientTip = namedLabel("devSetClientTip", modeBlock);
    // No button group ties these two together: selectHost() and selectClient() keep them exclusive
    // by setting both states each time.
    for (SwitchButton* radio : {m_hostRadio, m_clientRadio}) {
        radio->setObjectName(QStringLiteral("devSetHostRadio"));
        radio->setFixedSize(16, 16);
    }
    radios->addWidget(m_modeTip);
    radios->addSpacing(5);
    radios->addWidget(m_hostRadio);
    radios->addWidget(m_hostTip);
    radios->addSpacing(24);
    radios->addWidget(m_clientRadio);
    radios->addWidget(m_clientTip);
    radios->addStretch();
    modeLayout->addLayout(radios);
    inner->addWidget(modeBlock);
    inner->addSpacing(8);

    m_clientHint = namedLabel("clientHintBtn", page);
    m_clientHint->setWordWrap(true);
    m_clientHint->setMaximumWidth(335);
    inner->addWidget(m_clientHint);

    // Region row.
    m_regionRow = new QWidget(page);
    m_regionRow->setObjectName(QStringLiteral("PlaceHolder"));
    m_regionRow->setMaximumWidth(350);
    auto* regionGrid = new QGridLayout(m_regionRow);
    regionGrid->setContentsMargins(0, 0, 0, 24);
    m_regionTitle = namedLabel("wifiChannelTitle", m_regionRow);
    m_regionHelp = new nl::NlTipButton(QString(), QString(), QString(), m_regionRow, 350, 1, 0, 0, true);
    m_regionHelp->setObjectName(QStringLiteral("wifiChannelHelpBtn"));
    m_regionHelp->setFixedSize(14, 14);
    m_regionHelp->setTriggerMode(2);
    auto* colon = namedLabel("wifiChannelTitle", m_regionRow);
    colon->setText(QStringLiteral(":"));
    colon->setFixedSize(12, 14);
    auto* regionLabels = new QHBoxLayout();
    regionLabels->setContentsMargins(0, 0, 0, 0);
    regionLabels->setSpacing(0);
    regionLabels->addStretch();
    regionLabels->addWidget(m_regionTitle);
    regionLabels->addWidget(m_regionHelp);
    regionLabels->addWidget(colon);
    m_regionCombo = new nl::NlComboBox(m_regionRow);
    m_regionCombo->setFixedHeight(36);
    regionGrid->addLayout(regionLabels, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    regionGrid->addWidget(m_regionCombo, 0, 1, Qt::AlignLeft);
    // Stays hidden until a Wi-Fi mode is known and rules::regionRowShown() accepts it.
    // applySettings() also reads this state to decide whether the region is written.
    m_regionRow->hide();
    inner->addWidget(m_regionRow);

    // Password switch.
    auto* pskRow = new QHBoxLayout();
    pskRow->setContentsMargins(0, 0, 0, 0);
    pskRow->setSpacing(0);
    m_pskTip = namedLabel("devSetDeviceModelTip", page);
    m_pskSwitch = new SwitchButton(page);
    m_pskSwitch->setObjectName(QStringLiteral("pskStateBtn"));
    m_pskSwitch->setFixedSize(28, 16);
    pskRow->addWidget(m_pskTip);
    pskRow->addSpacing(4);
    pskRow->addWidget(m_pskSwitch);
    pskRow->addStretch();
    inner->addLayout(pskRow);

    // Credentials.
    m_credentials = new QWidget(page);
    m_credentials->setObjectName(QStringLiteral("WifiInfoHolder"));
    m_credentials->setMaximumWidth(350);
    auto* grid = new QGridLayout(m_credentials);
    grid->setContentsMargins(0, 12, 0, 0);
    grid->setSpacing(15);
    grid->setVerticalSpacing(2);
    m_ssidTip = namedLabel("devSetSSIDTip", m_credentials);
    m_ssidEdit = new QLineEdit(m_credentials);
    m_ssidEdit->setObjectName(QStringLiteral("setDeviceWifiSsidLineEidt"));
    m_ssidRuleTip = namedLabel("ssidEditTip", m_credentials);
    m_ssidRuleTip->setWordWrap(true);
    m_ssidRuleTip->hide();
    // A row of its own keeps 10 pixels between SSID and password even while the rule tip above it
    // is hidden and takes no height.
    auto* spacer = new QWidget(m_credentials);
    spacer->setFixedHeight(10);
    spacer->setStyleSheet(QStringLiteral("background: transparent;"));
    m_pwdTip = namedLabel("devSetDeviceSnTip", m_credentials);
    m_pwdEdit = new QLineEdit(m_credentials);
    m_pwdEdit->setObjectName(QStringLiteral("setDeviceWifiPwdLineEidt"));
    m_pwdEdit->setEchoMode(QLineEdit::Password);
    m_pwdRuleTip = namedLabel("passwordEditTip", m_credentials);
    m_pwdRuleTip->setWordWrap(true);
    m_pwdRuleTip->hide();
    // The empty icon is a placeholder; updatePasswordReveal(), called at the end of the text setup
    // in retranslateUi(), sets the real one with its tooltip.
    m_revealAction = m_pwdEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_revealAction->setObjectName(QStringLiteral("devSetPwdRevealAction"));
    m_revealAction->setCheckable(true);
    for (QLineEdit* edit : {m_ssidEdit, m_pwdEdit}) {
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        // Lets eventFilter() see focus changes, which textChanged does not report, so that the
        // border can follow them.
        edit->installEventFilter(this);
        edit->setFixedHeight(34);
    }
    // Each validator gets its edit as parent and is deleted with it.
    m_ssidEdit->setValidator(new rules::SsidValidator(m_ssidEdit));
    m_pwdEdit->setValidator(new rules::PasswordValidator(m_pwdEdit));
    grid->addWidget(m_ssidTip, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_ssidEdit, 0, 1, Qt::AlignLeft);
    grid->addWidget(m_ssidRuleTip, 1, 1, Qt::AlignLeft);
    grid->addWidget(spacer, 2, 0, 1, 2);
    grid->addWidget(m_pwdTip, 3, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_pwdEdit, 3, 1, Qt::AlignLeft);
    grid->addWidget(m_pwdRuleTip, 4, 1, Qt::AlignLeft);
    inner->addWidget(m_credentials);
    m_stack->addWidget(page);
}

// Runs once, from the constructor. A second call would double each connection, and
// togglePasswordSwitch() would then flip the switch twice per click.
void DeviceSettingDialog::makeConnections()
{
    // The title bar's close button takes the same path as Cancel, so both drop the edits.
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &DeviceSettingDialog::cancelEdits);
    connect(m_cancelButton, &QPushButton::clicked, this, &DeviceSettingDialog::cancelEdits);
    connect(m_confirmButton, &QPushButton::clicked, this, &DeviceSettingDialog::applySettings);
    connect(m_updateButton, &QPushButton::clicked, this, &DeviceSettingDialog::startFirmwareUpdate);
    connect(m_gyroButton, &QPushButton::clicked, this, &DeviceSettingDialog::slotGyroCalibrate);
    // Pressing Return ends editing but leaves the focus in the edit. Clearing it sends a FocusOut,
    // on which eventFilter() puts back the normal border if the text is valid.
    connect(m_ssidEdit, &QLineEdit::editingFinished, m_ssidEdit, &QWidget::clearFocus);
    connect(m_pwdEdit, &QLineEdit::editingFinished, m_pwdEdit, &QWidget::clearFocus);
    // textChanged also fires for setText() and clear() from code, so loaded values are checked
    // like typed ones. It does not fire when the new text equals the old, and the validity flag
    // then keeps its value.
    connect(m_ssidEdit, &QLineEdit::textChanged, this, &DeviceSettingDialog::slotWifiSsidChanged);
    connect(m_pwdEdit, &QLineEdit::textChanged, this, &DeviceSettingDialog::slotWifiPwdChanged);
    connect(m_hostRadio, &QPushButton::clicked, this, &DeviceSettingDialog::selectHost);
    connect(m_clientRadio, &QPushButton::clicked, this, &DeviceSettingDialog::selectClient);
    connect(m_pskSwitch, &QPushButton::clicked, this, &DeviceSettingDialog::togglePasswordSwitch);
    connect(m_revealAction, &QAction::toggled, this, &DeviceSettingDialog::updatePasswordReveal);
    connect(m_basicTab, &QPushButton::clicked, this, [this]() { showPage(0); });
    connect(m_wifiTab, &QPushButton::clicked, this, [this]() { showPage(1); });
    // The dialog is the receiver, so Qt drops these connections when it is destroyed, although the
    // camera manager lives on.
    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerConnect, this, &DeviceSettingDialog::slotScannerConnect);
        connect(camera, &CameraManager::sigScannerDisconnect, this, &DeviceSettingDialog::slotScannerDisConnect);
    }
}

// Page 0 is basic and 1 is Wi-Fi. Both tabs are set on each call so that exactly the one matching
// the page is highlighted.
void DeviceSettingDialog::showPage(int page)
{
    m_stack->setCurrentIndex(page);
    m_basicTab->setChoose(page == 0);
    m_wifiTab->setChoose(page == 1);
    m_stack->adjustSize();
}

// ---- device information, gyro section, firmware offer ----

void DeviceSettingDialog::refreshDeviceInfo()
{
    // Runs at construction, on connect and disconnect, on a language change and on each activation
    // change, so it must stay repeatable. The strings start empty and are written regardless,
    // which blanks the labels when no scanner is online instead of leaving the last one's data.
    nl::ScannerInfo info{};
    const bool found = scannerRecord(info);
    QString serial;
    QString modelName;
    QString firmware;
    int series = 0;
    if (found) {
        serial = recordSerial(info);
        modelName = NaloScanGlobal::modelNameFromSerial(serial);
        firmware = QString::fromStdString(nl::ScannerInfo::text(info.firmware));
        series = NaloScanGlobal::deviceSeriesFromSerial(serial);
    }
    m_nameLabel->setText(modelName);
    m_snLabel->setText(serial);
    m_versionLabel->setText(firmware);
    if (rules::wifiTabDisabled(series)) {
        m_wifiTab->setEnabled(false);
    }

    bool hasOffer = false;
    QString target;
    int method = 3;
    // The upgrade manager is asked only for a scanner connected by USB (mode 0). Over Wi-Fi, or
    // with no scanner, the rule below receives no offer and the initial method.
    if (found && info.connectMode == 0) {
        const std::shared_ptr<OTAManager> ota = OTAManager::instance();
        hasOffer = ota->hasNewFirmware(serial, firmware, target);
        method = ota->upgradeMethod();
    }
    // The rule turns connection, offer and method into plain show flags; the lines after it only
    // apply them.
    const rules::FirmwareOfferView offer =
        rules::firmwareOfferView(found, found ? info.connectMode : 0, hasOffer, target, firmware, method);
    // The text is set even while the tip is hidden, so it is right whenever it shows. An offer of
    // "1.2.0" reads "可更新固件版本号: 1.2.0".
    m_updateTip->setVisible(offer.tipShown);
    m_updateTip->setText(offer.upToDate ? tr("当前已是最新版本")
                                        : tr("可更新固件版本号") + QStringLiteral(": ") + offer.target);
    m_updateButton->setVisible(offer.updateShown);
    m_warningIcon->setVisible(offer.warningShown);
    m_warningText->setVisible(offer.warningShown);
}

void DeviceSettingDialog::refreshGyroSection()
{
    // The section shows only if three checks pass in turn: a scanner is online, its model is one
    // with a gyro, and the scanner itself reports support. visible starts false, so stopping at
    // any of them hides the section and its split line.
    nl::ScannerInfo info{};
    bool visible = false;
    if (scannerRecord(info)) {
        const int modelIndex = util::modelIndexFromSerial(recordSerial(info).toStdString());
        if (rules::gyroModel(modelIndex)) {
            bool supported = false;
            short version = 0;
            // The manager needs no null check here, because scannerRecord() returns true only when
            // there is one. supported starts false, so a call that leaves it alone hides the
            // section.
            appctx::cameraManager()->readGyroSupport(&supported, &version);
            visible = supported;
        }
    }
    m_gyroSection->setVisible(visible);
    m_gyroSplit->setVisible(visible);
}

void DeviceSettingDialog::slotGyroCalibrate()
{
    // A scanner that is not connected gets a message asking to reconnect; one that is connected
    // but has no online record ends the slot silently. The calibration dialog has no parent and
    // runs modally while this dialog stays open beneath it.
    CameraManager* camera = appctx::cameraManager();
    if (!camera || camera->getConnectedSerial(0).empty()) {
        CommonDialog message(0, 1, tr("断开连接"), tr("当前设备已断开连接，请重连后再进行校准"), QString(), tr("确定"),
                             QString(), nullptr);
        message.exec();
        return;
    }
    nl::ScannerInfo info{};
    if (!camera->getOnlineDeviceInfo(info, 0)) {
        return;
    }
    GyroCalibrateDialog gyro(util::modelIndexFromSerial(recordSerial(info).toStdString()), nullptr);
    gyro.exec();
}

void DeviceSettingDialog::startFirmwareUpdate()
{
    // Listeners are told before this window closes and before the download dialog starts its modal
    // loop; emitted after exec(), the signal would come only once the upgrade dialog had ended.
    emit sigUpdateBtnClicked();
    // When this dialog runs through exec(), closing it ends that loop, but the loop cannot return
    // before this slot does. The upgrade dialog therefore runs nested inside it.
    close();
    // Listed while it runs, so that the upgrade flow can close it.
    ScopedTrackedDialog<OTAUpgradeProcessDialog> upgrade(new OTAUpgradeProcessDialog(nullptr));
    upgrade->startDownload(OTAManager::instance()->otaUrl());
    // The dialog is already listed during startDownload(), and listed dialogs can be closed and
    // deleted from elsewhere, so the holder is tested before exec().
    if (upgrade) {
        upgrade->exec();
    }
}

// ---- Wi-Fi page from the scanner ----

void DeviceSettingDialog::loadRegions()
{
    // Reads the region list first and the current region second; a result of 0 means the read
    // succeeded. If either comes back empty the combo box stays unfilled, its index is out of
    // range, and applySettings() then leaves the region out.
    CameraManager* camera = appctx::cameraManager();
    if (!camera) {
        return;
    }
    std::string list;
    if (camera->getDeviceInfoText(list, 0) == 0) {
        m_regionCodes = rules::parseRegionList(list);
    }
    if (m_regionCodes.isEmpty()) {
        return;
    }
    std::string current;
    if (camera->getDeviceText(current, 0) == 0) {
        m_currentRegion = QString::fromStdString(current);
        if (!m_currentRegion.isEmpty()) {
            fillRegionCombo();
        }
    }
}

void DeviceSettingDialog::fillRegionCombo()
{
    // Item i must stand for m_regionCodes[i], because applySettings() turns the combo index
    // straight back into a code. Sorting or filtering the items here would write the wrong region.
    m_regionCombo->clear();
    for (int i = 0; i < m_regionCodes.size(); ++i) {
        m_regionCombo->addItemWithMark(QObject::tr(m_regionCodes[i].toLatin1().constData()), i);
    }
    // The items hold translated texts, so the current region has to be translated the same way
    // before the lookup. If it is not found, the selection is left as the filling made it.
    const int current = m_regionCombo->findText(QObject::tr(m_currentRegion.toLatin1().constData()));
    if (current >= 0) {
        m_regionCombo->setCurrentIndex(current);
    }
}

// Disabling also clears both radios, which makes applySettings() compute mode -1 and close without
// writing. Enabling restores no content; the caller loads it afterwards.
void DeviceSettingDialog::setWifiControlsEnabled(bool enabled)
{
    if (!enabled) {
        m_hostRadio->setChoose(false);
        m_clientRadio->setChoose(false);
        m_ssidEdit->clear();
        m_pwdEdit->clear();
    }
    m_hostRadio->setEnabled(enabled);
    m_clientRadio->setEnabled(enabled);
    m_ssidEdit->setEnabled(enabled);
    m_pwdEdit->setEnabled(enabled);
}

// Touches the two edits only, so the mode radios stay usable while the credentials are locked.
void DeviceSettingDialog::setEditsEnabled(bool enabled)
{
    m_ssidEdit->setEnabled(enabled);
    m_pwdEdit->setEnabled(enabled);
}

// Overwrites the Wi-Fi page with the scanner's state, including anything typed but not confirmed;
// cancelEdits() uses it for that.
void DeviceSettingDialog::refreshWifiSettings()
{
    CameraManager* camera = appctx::cameraManager();
    nl::ScannerInfo info{};
    if (scannerRecord(info)) {
        const QString serial = recordSerial(info);
        // For a locked series the page is emptied and disabled, and the scanner's Wi-Fi mode is
        // not even read.
        if (rules::wifiControlsLocked(NaloScanGlobal::deviceSeriesFromSerial(serial))) {
            setWifiControlsEnabled(false);
            return;
        }
        setWifiControlsEnabled(true);
        // Must follow setWifiControlsEnabled(true), which enables both radios; this then takes
        // Host away again for models that do not offer it.
        m_hostRadio->setEnabled(rules::hostRadioEnabled(NaloScanGlobal::modelNameFromSerial(serial)));
    }
    std::int32_t mode = -1;
    // With no readable mode neither radio is chosen, so a confirm in this state writes nothing.
    if (!camera || camera->getWifiMode(mode, 0) != 0) {
        m_hostRadio->setChoose(false);
        m_clientRadio->setChoose(false);
        m_ssidEdit->clear();
        m_pwdEdit->clear();
        m_pskTip->hide();
        m_pskSwitch->hide();
        m_clientHint->show();
        return;
    }
    m_regionRow->hide();
    // Mode 1 is Host, where the scanner opens its own network and the password switch applies.
    // Mode 0 is Client, where it joins an existing network and the hint about its name and
    // password shows instead.
    if (mode == 1) {
        m_regionRow->setVisible(rules::regionRowShown(m_connectMode, mode));
        m_hostRadio->setChoose(true);
        m_clientRadio->setChoose(false);
        m_pskTip->show();
        m_pskSwitch->show();
        m_clientHint->hide();
    } else if (mode == 0) {
        m_hostRadio->setChoose(false);
        m_clientRadio->setChoose(true);
        m_pskTip->hide();
        m_pskSwitch->hide();
        m_clientHint->show();
    }
    std::string ssid;
    std::string password;
    bool flag = false;
    // Credentials are read for the mode just reported. If that fails the fields are emptied, so
    // values from an earlier read are not taken for the scanner's own.
    if (camera->getWifiParam(mode, ssid, password, flag, 0) == 0) {
        m_ssidEdit->setText(QString::fromStdString(ssid));
        m_pwdEdit->setText(QString::fromStdString(password));
        m_pskSwitch->setChoose(flag);
    } else {
        m_ssidEdit->clear();
        m_pwdEdit->clear();
        m_pskSwitch->setChoose(false);
    }
    // Comes after the switch has been set from the scanner, because the rule reads its state.
    setEditsEnabled(rules::editsEnabled(mode, m_pskSwitch->choose()));
}

// Called when the user picks the other mode, to show the credentials the scanner holds for it. If
// the read fails the edits keep their text. The region row is re-evaluated in either case, since
// it depends on the mode.
void DeviceSettingDialog::loadWifiParamsForMode(int mode)
{
    if (CameraManager* camera = appctx::cameraManager()) {
        std::string ssid;
        std::string password;
        bool flag = false;
        if (camera->getWifiParam(mode, ssid, password, flag, 0) == 0) {
            m_ssidEdit->setText(QString::fromStdString(ssid));
            m_pwdEdit->setText(QString::fromStdString(password));
        }
    }
    m_regionRow->setVisible(rules::regionRowShown(m_connectMode, mode));
}

void DeviceSettingDialog::selectHost()
{
    // A click on the mode already chosen must end here: going on would reload the stored
    // credentials over what the user has typed.
    if (m_hostRadio->choose()) {
        return;
    }
    m_clientRadio->setChoose(false);
    m_hostRadio->setChoose(true);
    m_pskTip->show();
    m_pskSwitch->show();
    m_clientHint->hide();
    setEditsEnabled(rules::editsEnabled(1, m_pskSwitch->choose()));
    loadWifiParamsForMode(1);
}

void DeviceSettingDialog::selectClient()
{
    if (m_clientRadio->choose()) {
        return;
    }
    m_hostRadio->setChoose(false);
    m_clientRadio->setChoose(true);
    m_pskTip->hide();
    m_pskSwitch->hide();
    m_clientHint->show();
    // Joining an existing network needs both its name and its password, so the edits open
    // regardless of the password switch, which is hidden in this mode.
    setEditsEnabled(true);
    loadWifiParamsForMode(0);
}

// The switch shows only in Host mode, so its state decides directly about the edits: turned off,
// it locks the SSID field as well as the password.
void DeviceSettingDialog::togglePasswordSwitch()
{
    m_pskSwitch->setChoose(!m_pskSwitch->choose());
    setEditsEnabled(m_pskSwitch->choose());
}

// ---- input rules ----

void DeviceSettingDialog::applyEditLook(QLineEdit* edit, QLabel* tip, bool valid)
{
    // An invalid field disables the confirm button at once, but a valid one enables it only if the
    // other is valid too. With a bad SSID, correcting the password clears the password's tip while
    // the button stays off until the SSID is right.
    if (!valid) {
        tip->show();
        m_confirmButton->setEnabled(false);
        edit->setStyleSheet(QLatin1String(kBorderInvalid));
        return;
    }
    tip->hide();
    edit->setStyleSheet(QLatin1String(edit->hasFocus() ? kBorderFocus : kBorderNormal));
    if (m_ssidValid && m_pwdValid) {
        m_confirmButton->setEnabled(true);
    }
}

void DeviceSettingDialog::slotWifiSsidChanged(QString text)
{
    // The flag is stored before the call because applyEditLook() reads both members to decide
    // about the confirm button.
    m_ssidValid = rules::ssidValid(text);
    applyEditLook(m_ssidEdit, m_ssidRuleTip, m_ssidValid);
}

void DeviceSettingDialog::slotWifiPwdChanged(QString text)
{
    m_pwdValid = rules::passwordValid(text);
    applyEditLook(m_pwdEdit, m_pwdRuleTip, m_pwdValid);
}

bool DeviceSettingDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Handles only focus changes of the two edits and uses the flags from the last text change,
    // without checking again. Leaving an invalid field changes nothing, so its warning border and
    // tip remain visible.
    const bool ssid = watched == m_ssidEdit;
    if ((ssid || watched == m_pwdEdit) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QLineEdit* edit = ssid ? m_ssidEdit : m_pwdEdit;
        QLabel* tip = ssid ? m_ssidRuleTip : m_pwdRuleTip;
        const bool valid = ssid ? m_ssidValid : m_pwdValid;
        if (event->type() == QEvent::FocusIn) {
            edit->setStyleSheet(QLatin1String(valid ? kBorderFocus : kBorderInvalid));
            tip->setVisible(!valid);
        } else if (valid) {
            edit->setStyleSheet(QLatin1String(kBorderNormal));
            tip->hide();
        }
    }
    // The event is passed on in every case; swallowing it would keep the edit from handling its
    // own focus change.
    return QDialog::eventFilter(watched, event);
}

// Runs on each toggle and from retranslateUi(), which gives the first icon and renews the tooltip
// after a language change. The icon shows the present state, the tooltip what a click will do: a
// visible password offers "隐藏密码".
void DeviceSettingDialog::updatePasswordReveal()
{
    const bool shown = m_revealAction->isChecked();
    m_pwdEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    m_revealAction->setIcon(QIcon(shown ? QStringLiteral(":/res/icon/button/devSetPwdShown.svg")
                                        : QStringLiteral(":/res/icon/button/devSetPwdHidden.svg")));
    m_revealAction->setToolTip(shown ? tr("隐藏密码") : tr("显示密码"));
}

// ---- confirm and cancel ----

void DeviceSettingDialog::applySettings()
{
    // Collects the fields, compares them with the scanner, and writes only on a difference. The
    // dialog closes when there is nothing to do or all writes succeed, and stays open when one
    // fails.
    CameraManager* camera = appctx::cameraManager();
    if (!camera) {
        return;
    }
    rules::WifiChoice choice;
    // Host gives 1, Client 0, and neither gives -1. The last occurs when the mode could not be
    // read or the controls are locked, and the dialog then just closes.
    choice.mode = m_hostRadio->choose() ? 1 : (m_clientRadio->choose() ? 0 : -1);
    if (choice.mode < 0) {
        accept();
        return;
    }
    choice.ssid = m_ssidEdit->text();
    choice.password = m_pwdEdit->text();
    choice.switchOn = m_pskSwitch->choose();
    choice.currentRegion = m_currentRegion;
    const int comboIndex = m_regionCombo->currentIndex();
    // An empty combo box has index -1, so the range check keeps comboRegion at its default instead
    // of indexing outside the list.
    if (comboIndex >= 0 && comboIndex < m_regionCodes.size()) {
        choice.comboRegion = m_regionCodes[comboIndex];
    }

    // The comparison uses a new read, not the values loaded when the page was filled, so changes
    // made on the scanner meanwhile count. Parameters are read only if the mode was, as the call
    // needs it.
    rules::DeviceWifi device;
    std::int32_t deviceMode = -1;
    device.modeRead = camera->getWifiMode(deviceMode, 0) == 0;
    device.mode = deviceMode;
    if (device.modeRead) {
        device.paramsRead =
            camera->getWifiParam(deviceMode, device.ssid, device.password, device.passwordFlag, 0) == 0;
    }
    // Equal settings end here, which spares the user the restart prompt.
    if (!rules::settingsChanged(choice, device)) {
        accept();
        return;
    }

    rules::WriteResults results;
    results.mode = camera->setWifiMode(choice.mode, 0);
    // Texts go out as UTF-8, matching the fromStdString() used when reading. A Chinese character
    // such as 中 is sent as three bytes and comes back as one character.
    results.params = camera->setWifiParam(choice.mode, choice.ssid.toUtf8().toStdString(),
                                          choice.password.toUtf8().toStdString(),
                                          rules::passwordFlagToWrite(choice.mode, choice.switchOn), 0);
    // isHidden() reports only whether the row itself was hidden. isVisible() would also be false
    // whenever the basic page is in front, and a region chosen before switching tabs would then be
    // dropped.
    if (m_connectMode == 0 && !m_regionRow->isHidden() && comboIndex >= 0 && comboIndex < m_regionCodes.size()) {
        results.region = camera->setDeviceText(m_regionCodes[comboIndex].toStdString(), 0);
    }
    const QStringList failed = rules::failedWrites(results);
    if (!failed.isEmpty()) {
        // The edits stay for another try; the scanner is not restarted on
        // settings it did not take.
        NL_WARN << "scanner Wi-Fi settings not written: mode " << results.mode << ", parameters " << results.params
                << ", region " << results.region;
        QStringList names;
        for (const QString& item : failed) {
            // The rule returns source texts, which serve as translation keys here; %1 below
            // receives them joined by a separator that is itself translatable.
            names << tr(item.toUtf8().constData());
        }
        CommonDialog message(0, 1, tr("设置提示"),
                             tr("以下设置未能写入扫描仪：%1。请检查扫描仪连接后重试。").arg(names.join(tr("、"))),
                             QString(), tr("确定"), QString(), this);
        message.exec();
        return;
    }
    NL_INFO << "scanner Wi-Fi settings written, mode " << choice.mode;
    // Hides this dialog before the prompt opens, which is why the prompt takes m_parentWidget as
    // its parent and not this dialog.
    accept();
    CommonDialog prompt(0, 3, tr("设置提示"), tr("设置已完成，请重新启动设备"), QString(), tr("重启"), QString(),
                        m_parentWidget);
    prompt.setCloseBtnVisible(false);
    prompt.exec();
    // Any other result leaves the settings written but sends no restart.
    if (prompt.clickResult == 1) {
        camera->restartDevice(0);
    }
}

void DeviceSettingDialog::cancelEdits()
{
    // Reloading first discards the edits, so showing the same object again would start from the
    // scanner's values.
    refreshWifiSettings();
    close();
}

// ---- connection signals ----

void DeviceSettingDialog::slotScannerConnect(QString, QString, ConnectMode mode, QString, QString)
{
    // The new mode must be stored first, since the region row rule in refreshWifiSettings()
    // depends on it.
    m_connectMode = mode;
    refreshWifiSettings();
    refreshDeviceInfo();
    refreshGyroSection();
}

void DeviceSettingDialog::slotScannerDisConnect(QString, QString, ConnectMode, QString, QString)
{
    // The pages are refreshed before closing so that they do not keep the data of the scanner that
    // has gone.
    refreshWifiSettings();
    refreshDeviceInfo();
    refreshGyroSection();
    close();
}

// ---- texts, painting, placement ----

void DeviceSettingDialog::retranslateUi()
{
    // Sets the fixed texts and then measures them again, because label widths and wrapped heights
    // change with the language. Values from the scanner are not set here; refreshDeviceInfo() owns
    // those.
    const QString colon = QStringLiteral(":");
    m_titleBar->setTitle(tr("扫描仪设置"));
    m_basicTab->setText(tr("基础设置"));
    m_wifiTab->setText(tr("WiFi设置"));
    m_devTitle->setText(tr("扫描仪信息"));
    m_nameTip->setText(tr("设备名") + colon);
    m_snTip->setText(tr("设备号") + colon);
    m_modeTip->setText(tr("连接模式") + colon);
    m_ssidTip->setText(tr("SSID") + colon);
    m_pwdTip->setText(tr("密码") + colon);
    m_versionTip->setText(tr("版本号") + colon);
    m_wifiTitle->setText(tr("Wi-Fi模式"));
    m_hostTip->setText(tr("Host"));
    m_clientTip->setText(tr("Client"));
    m_frameTitle->setText(tr("固件版本"));
    m_cancelButton->setText(tr("取消"));
    m_confirmButton->setText(tr("确认"));
    m_ssidRuleTip->setText(tr("1-32位字符（数字、字母、标点符号、中文或其组合）"));
    m_pwdRuleTip->setText(tr("8-63位字符（数字、字母、标点符号或其组合）"));
    m_warningText->setText(tr("当前固件升级存在不可逆的损坏风险，请慎重更新"));
    m_pskTip->setText(tr("启用密码") + QStringLiteral(": "));
    m_clientHint->setText(tr("请输入已存在的Wi-Fi账号及密码，PC连接相同Wi-Fi即可"));
    m_updateButton->setText(tr("立即更新"));
    m_gyroTitle->setText(tr("陀螺仪校准"));
    m_gyroDesc->setText(tr("陀螺仪校准可提高拼接流畅度与成功率"));
    m_gyroButton->setText(tr("开始校准"));
    m_regionTitle->setText(tr("地区"));
    m_regionHelp->setTipContent(tr("地区"),
                                tr("如果您的Wi-Fi列表找不到Wi-Fi名称，请切换到您所在的国家点击确认，重新尝试连接"),
                                tr("查看使用手册>"), 350);
    updatePasswordReveal();

    // Edit and tip widths beside the wider label, region box beside its label,
    // measured in the fonts the style sheet gives them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ssidTip, m_pwdTip, m_regionTitle, m_clientHint,
                                                       m_ssidRuleTip, m_pwdRuleTip}) {
        // Style sheet fonts take effect only on polishing, which Qt otherwise leaves until the
        // widget is first shown. During construction the metrics below would measure the default
        // font.
        w->ensurePolished();
    }
    // Both edits and both rule tips take one width so that their column lines up. If "SSID:"
    // measures 40 and the password label 52, all four get credentialEditWidth(52).
    const int widest = std::max(QFontMetrics(m_ssidTip->font()).horizontalAdvance(m_ssidTip->text()),
                                QFontMetrics(m_pwdTip->font()).horizontalAdvance(m_pwdTip->text()));
    for (QWidget* w : std::initializer_list<QWidget*>{m_ssidEdit, m_pwdEdit, m_ssidRuleTip, m_pwdRuleTip}) {
        w->setFixedWidth(rules::credentialEditWidth(widest));
    }
    const int regionWidth =
        rules::regionComboWidth(QFontMetrics(m_regionTitle->font()).horizontalAdvance(m_regionTitle->text()));
    m_regionCombo->setFixedWidth(regionWidth);
    // Wrapped texts keep the height of all their lines: the pages have fixed
    // heights, and a text that wraps to one more line than the layout
    // expected would push the edits below out of sight.
    m_clientHint->setMinimumHeight(m_clientHint->heightForWidth(m_clientHint->maximumWidth()));
    for (QLabel* tip : {m_ssidRuleTip, m_pwdRuleTip}) {
        // The height is computed for the same width the tip was fixed to above; another width
        // could give a different number of lines.
        tip->setMinimumHeight(tip->heightForWidth(rules::credentialEditWidth(widest)));
    }
}

void DeviceSettingDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The update tip and the region items are translated outside retranslateUi(), so both have
        // to be rebuilt here as well.
        refreshDeviceInfo();
        fillRegionCombo();
    } else if (event->type() == QEvent::ActivationChange) {
        // Sent when the window gains or loses activation, so the firmware state is current when
        // the user returns from another window.
        refreshDeviceInfo();
    }
    QDialog::changeEvent(event);
}

void DeviceSettingDialog::showEvent(QShowEvent* event)
{
    // Centres the dialog over the parent on every show: in a parent 1000 wide, a dialog of 440
    // starts 280 from its left edge. Without a parent the position is left to Qt.
    if (m_parentWidget) {
        move(m_parentWidget->mapToGlobal(QPoint((m_parentWidget->width() - width()) / 2,
                                                (m_parentWidget->height() - height()) / 2)));
    }
    QDialog::showEvent(event);
}

void DeviceSettingDialog::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Draws the background and border that the style sheet sets for this dialog, which the
    // painting below then adds to.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    // Rounded window corners; the shape changes only with the size.
    if (m_maskSize != size()) {
        // Remembered before setMask(), so that later paints at this size skip the work; setting a
        // mask on each paint could itself cause further repaints.
        m_maskSize = size();
        QBitmap shape(size());
        // A new bitmap has undefined content. Color0 marks everything as cut away, and the rounded
        // rectangle in color1 marks what stays visible.
        shape.fill(Qt::color0);
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        shapePainter.setPen(Qt::NoPen);
        shapePainter.setBrush(Qt::color1);
        shapePainter.drawRoundedRect(rect(), 4, 4);
        // The painter must finish before the bitmap is handed to setMask().
        shapePainter.end();
        setMask(shape);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#555555")), 1));
    painter.setBrush(Qt::NoBrush);
    // Frames the page area in the same 392-wide column as the tabs. The frame starts at 112 and
    // ends 80 above the bottom edge, clear of the buttons: at a height of 600 it is 408 tall and
    // ends at 520.
    painter.drawRoundedRect(QRect(24, 112, 392, height() - 192), 4, 4);
    QDialog::paintEvent(event);
}
