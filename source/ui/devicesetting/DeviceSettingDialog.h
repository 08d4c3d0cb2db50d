#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QVector>

// How the scanner is attached (CameraManager.h).
enum ConnectMode : int;

class CameraManager;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class SwitchButton;
class WidgetTitleBar;
namespace nl {
class NlComboBox;
class NlTipButton;
} // namespace nl

// The modal settings of the connected scanner, on two pages. Basic: its
// model and serial number, the entry to gyro calibration, its firmware
// version and, when the update service offered other firmware, the update.
// Wi-Fi: the scanner's role (Host opens a network, Client joins one), the
// region in Host mode, whether the Host network has a password, and the
// network name and password. "确认" writes changed Wi-Fi settings to the
// scanner and offers to restart it; a write that failed is named instead.
class DeviceSettingDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceSettingDialog(ConnectMode mode, QWidget* parent = nullptr);
    DeviceSettingDialog(int mode, QWidget* parent = nullptr)
        : DeviceSettingDialog(static_cast<ConnectMode>(mode), parent)
    {
    }
    ~DeviceSettingDialog() override;

    int connectMode() const { return m_connectMode; }

    // The controls, for the opener's and the tests' checks.
    SwitchButton* hostRadio() const { return m_hostRadio; }
    SwitchButton* clientRadio() const { return m_clientRadio; }
    SwitchButton* passwordSwitch() const { return m_pskSwitch; }
    QLineEdit* ssidEdit() const { return m_ssidEdit; }
    QLineEdit* passwordEdit() const { return m_pwdEdit; }
    QPushButton* confirmButton() const { return m_confirmButton; }
    QPushButton* wifiTab() const;
    nl::NlComboBox* regionCombo() const { return m_regionCombo; }

signals:
    void sigUpdateBtnClicked();

public slots:
    void slotScannerConnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerDisConnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotWifiSsidChanged(QString text);
    void slotWifiPwdChanged(QString text);
    void slotGyroCalibrate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildBasicPage();
    void buildWifiPage();
    void makeConnections();
    void refreshDeviceInfo();
    void loadRegions();
    void fillRegionCombo();
    void refreshWifiSettings();
    void refreshGyroSection();
    void setWifiControlsEnabled(bool enabled);
    void loadWifiParamsForMode(int mode);
    void selectHost();
    void selectClient();
    void togglePasswordSwitch();
    void setEditsEnabled(bool enabled);
    void showPage(int page);
    void applySettings();
    void cancelEdits();
    void startFirmwareUpdate();
    void retranslateUi();
    void applyEditLook(QLineEdit* edit, QLabel* tip, bool valid);
    void updatePasswordReveal();

    int m_connectMode = 0;
    QWidget* m_parentWidget = nullptr;
    bool m_ssidValid = false;
    bool m_pwdValid = false;
    QVector<QString> m_regionCodes;
    QString m_currentRegion;
    QSize m_maskSize;

    WidgetTitleBar* m_titleBar = nullptr;
    SwitchButton* m_basicTab = nullptr;
    SwitchButton* m_wifiTab = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_confirmButton = nullptr;

    // Basic page.
    QLabel* m_devTitle = nullptr;
    QLabel* m_nameTip = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_snTip = nullptr;
    QLabel* m_snLabel = nullptr;
    QWidget* m_gyroSection = nullptr;
    QWidget* m_gyroSplit = nullptr;
    QLabel* m_gyroTitle = nullptr;
    QLabel* m_gyroDesc = nullptr;
    QPushButton* m_gyroButton = nullptr;
    QLabel* m_frameTitle = nullptr;
    QLabel* m_versionTip = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_updateTip = nullptr;
    QPushButton* m_updateButton = nullptr;
    QLabel* m_warningIcon = nullptr;
    QLabel* m_warningText = nullptr;

    // Wi-Fi page.
    QLabel* m_wifiTitle = nullptr;
    QLabel* m_modeTip = nullptr;
    SwitchButton* m_hostRadio = nullptr;
    QLabel* m_hostTip = nullptr;
    SwitchButton* m_clientRadio = nullptr;
    QLabel* m_clientTip = nullptr;
    QLabel* m_clientHint = nullptr;
    QWidget* m_regionRow = nullptr;
    QLabel* m_regionTitle = nullptr;
    nl::NlTipButton* m_regionHelp = nullptr;
    nl::NlComboBox* m_regionCombo = nullptr;
    QLabel* m_pskTip = nullptr;
    SwitchButton* m_pskSwitch = nullptr;
    QWidget* m_credentials = nullptr;
    QLabel* m_ssidTip = nullptr;
    QLineEdit* m_ssidEdit = nullptr;
    QLabel* m_ssidRuleTip = nullptr;
    QLabel* m_pwdTip = nullptr;
    QLineEdit* m_pwdEdit = nullptr;
    QLabel* m_pwdRuleTip = nullptr;
    QAction* m_revealAction = nullptr;
};
