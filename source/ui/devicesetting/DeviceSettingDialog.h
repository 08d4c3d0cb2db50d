#pragma once

#include "DeviceSettingRules.h"
#include "NlDialog.h"

#include <QString>

#include <atomic>

class QGridLayout;
class QLabel;
class QPushButton;

// The modal settings of the connected scanner: its model, serial number,
// firmware version and connection, the entry to gyro calibration and, when
// the update service offered newer firmware, the firmware update. The
// dialogs it opens are listed with trackDialog and released when they
// close.
class DeviceSettingDialog : public NlDialog
{
    Q_OBJECT

public:
    DeviceSettingDialog(int connectMode, QWidget* parent = nullptr);
    ~DeviceSettingDialog() override;

    static bool isShowing() { return s_showing.load(); }
    int connectMode() const { return m_connectMode; }
    const devicesettingrules::DeviceFacts& facts() const { return m_facts; }

public slots:
    void slotScannerConnect(QString name, QString serial, int mode, QString firmware, QString algo);
    void slotScannerDisConnect();
    void slotGyroCalibrate();
    void slotFirmwareUpdate();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();

    int m_connectMode = 0;
    devicesettingrules::DeviceFacts m_facts;
    QGridLayout* m_grid = nullptr;
    QLabel* m_notConnected = nullptr;
    QPushButton* m_gyroButton = nullptr;
    QPushButton* m_firmwareButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    static std::atomic<bool> s_showing;
};
