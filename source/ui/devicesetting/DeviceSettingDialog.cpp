#include "DeviceSettingDialog.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "GyroCalibrateDialog.h"
#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "OTAUpgradeProcessDialog.h"
#include "ScopedTrackedDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

std::atomic<bool> DeviceSettingDialog::s_showing{false};

DeviceSettingDialog::DeviceSettingDialog(int connectMode, QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , m_connectMode(connectMode)
{
    s_showing.store(true);
    m_grid = new QGridLayout();
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(10);
    m_notConnected = new QLabel(this);
    m_notConnected->setObjectName(QStringLiteral("deviceSettingNotConnected"));
    m_notConnected->setWordWrap(true);

    m_gyroButton = new NlNormalButton(this);
    m_gyroButton->setObjectName(QStringLiteral("gyroCalibrateBtn"));
    m_firmwareButton = new NlNormalButton(this);
    m_firmwareButton->setObjectName(QStringLiteral("firmwareUpdateBtn"));
    m_closeButton = new NlDefaultButton(this);
    connect(m_gyroButton, &QPushButton::clicked, this, &DeviceSettingDialog::slotGyroCalibrate);
    connect(m_firmwareButton, &QPushButton::clicked, this, &DeviceSettingDialog::slotFirmwareUpdate);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_gyroButton);
    buttons->addWidget(m_firmwareButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);

    auto* content = new QVBoxLayout();
    content->setContentsMargins(24, 16, 24, 20);
    content->setSpacing(12);
    content->addLayout(m_grid);
    content->addWidget(m_notConnected);
    content->addSpacing(12);
    content->addLayout(buttons);
    setContentLayout(content);
    setFixedWidth(480);
    setResizable(false);
    // The texts of this dialog on its dark panel.
    setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 14px; background: transparent; }"));

    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerConnect, this,
                [this](QString name, QString serial, ConnectMode mode, QString firmware, QString algo) {
                    slotScannerConnect(name, serial, mode, firmware, algo);
                });
        connect(camera, &CameraManager::sigScannerDisconnect, this, &DeviceSettingDialog::slotScannerDisConnect);
    }
    refresh();
}

DeviceSettingDialog::~DeviceSettingDialog()
{
    s_showing.store(false);
}

void DeviceSettingDialog::refresh()
{
    m_facts = devicesettingrules::readDeviceFacts(appctx::cameraManager());
    retranslate();
}

void DeviceSettingDialog::retranslate()
{
    setTitle(tr("扫描仪设置"));
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_facts.connected) {
        int row = 0;
        for (const devicesettingrules::InfoRow& info : devicesettingrules::infoRows(m_facts, m_connectMode)) {
            auto* caption = new QLabel(tr(info.caption), this);
            caption->setObjectName(QStringLiteral("deviceSettingCaption"));
            auto* value = new QLabel(info.value, this);
            value->setObjectName(QStringLiteral("deviceSettingValue"));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_grid->addWidget(caption, row, 0);
            m_grid->addWidget(value, row, 1);
            ++row;
        }
        if (devicesettingrules::offersFirmwareUpdate(m_facts, m_connectMode)) {
            auto* offer = new QLabel(tr("可更新固件版本号") + QStringLiteral(": ") + m_facts.offeredFirmware, this);
            offer->setObjectName(QStringLiteral("deviceSettingOffer"));
            m_grid->addWidget(offer, row, 0, 1, 2);
        }
    }
    m_notConnected->setText(tr("扫描仪未连接"));
    m_notConnected->setVisible(!m_facts.connected);
    m_gyroButton->setText(tr("陀螺仪校准"));
    m_gyroButton->setVisible(m_facts.connected && m_facts.hasGyro);
    m_firmwareButton->setText(tr("固件更新"));
    m_firmwareButton->setVisible(devicesettingrules::offersFirmwareUpdate(m_facts, m_connectMode));
    m_closeButton->setText(tr("关闭"));
    adjustSize();
}

void DeviceSettingDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_grid) {
        retranslate();
    }
    NlDialog::changeEvent(event);
}

void DeviceSettingDialog::slotScannerConnect(QString, QString, int mode, QString, QString)
{
    m_connectMode = mode;
    refresh();
}

void DeviceSettingDialog::slotScannerDisConnect()
{
    refresh();
}

void DeviceSettingDialog::slotGyroCalibrate()
{
    CameraManager* camera = appctx::cameraManager();
    if (!camera || camera->getConnectedSerial(0).empty()) {
        CommonDialog message(0, 1, tr("断开连接"), tr("当前设备已断开连接，请重连后再进行校准"), QString(), tr("确定"),
                             QString(), this);
        message.exec();
        refresh();
        return;
    }
    ScopedTrackedDialog<GyroCalibrateDialog> gyro(new GyroCalibrateDialog(m_facts.modelIndex, nullptr));
    gyro->exec();
    // The dialog may have been closed and deleted by the firmware flow.
    if (gyro) {
        NL_INFO << "gyro calibration dialog closed at step " << static_cast<int>(gyro->step());
    }
}

void DeviceSettingDialog::slotFirmwareUpdate()
{
    // The settings make way for the upgrade.
    close();
    ScopedTrackedDialog<OTAUpgradeProcessDialog> upgrade(new OTAUpgradeProcessDialog(nullptr));
    upgrade->startDownload();
    if (upgrade) {
        upgrade->exec();
    }
}
