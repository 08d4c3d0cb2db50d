#pragma once

#include "PartManagement.h"
#include "PartSetRules.h"

#include <QDialog>
#include <QString>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QMovie;
class QPushButton;
class QRadioButton;
class WidgetTitleBar;
namespace nl {
class NlTipButton;
}

// The settings window of the automatic turntable scan: direction, interval
// angle, turn speed and up to five rounds, each a full turn at its own tilt.
// It keeps them in the configuration ("parts" -> "twoAxisTurntable") and hands
// them to the accessory manager on "确定" and "恢复默认". It shows which
// turntable is connected (a dual-axis turntable before a people turntable),
// asks for the connect dialog and disconnects the turntable shown.
class PartSetAutoDialog : public QDialog
{
    Q_OBJECT

public:
    // A top-level window; the parent only owns it.
    explicit PartSetAutoDialog(QWidget* parent = nullptr);
    ~PartSetAutoDialog() override;

    // What the window holds now (members follow the boxes at once).
    partset::AutoScanSettings settings() const { return m_settings; }
    PartManagement::AccessoriesType accessoryType() const { return m_accessoryType; }
    bool isAccessoryConnected() const { return m_connected; }
    QString accessoryAddress() const { return m_accessoryAddress; }
    PartManagement::AccessoriesType asideType() const { return m_otherType; }

    // Repaints only; the caller moves the tilt itself (slotPartReset moves it).
    void resetTilt() { update(); }

public slots:
    // The tilt goes back to zero (after a scan).
    void slotPartReset();
    void slotTurnTypeChange(int id);
    void slotTurnAngleBarChange(double value);
    void slotSpeedBarChange(double value);
    void slotRound1CheckClicked(bool checked);
    void slotRound2CheckClicked(bool checked);
    void slotRound3CheckClicked(bool checked);
    void slotRound4CheckClicked(bool checked);
    void slotRound5CheckClicked(bool checked);
    // A turntable connected with its ranges (comes before the outcome below).
    void slotPartConnect(PartManagement::AccessoriesType type, Turntableparameter parameter);
    // The outcome of a connection attempt of any accessory.
    void slotPartConnect(QString name, QString address, PartManagement::AccessoriesType type, bool connected);
    void slotPartDisConnect(QString name, QString address, PartManagement::AccessoriesType type);
    void updataLanguage();

signals:
    void sigPartSetAutoDialogClose();
    // The connect button while nothing is connected (the window has hidden).
    void sigShowPartConnectDialog();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWidgets();
    void connectWidgets();
    // With writeBack the settings read are written again in full.
    void loadSettings(bool writeBack);
    // Hands the settings to the manager; with save also to the configuration.
    void applySettings(bool save);
    void restoreDefaults();
    void reloadSettings();
    // The boxes show m_settings (their handlers run and agree).
    void showSettings();
    void setRound(int index, bool enabled, int tilt);
    void roundClicked(int index, bool checked);
    void onOk();
    void onCancel();
    void onConnectButton();
    void showConnected(PartManagement::AccessoriesType type);
    void showNotConnected();
    void stopBusy();

    PartManagement* m_partManagement = nullptr;
    QString m_accessoryName;
    QString m_accessoryAddress;
    PartManagement::AccessoriesType m_accessoryType = PartManagement::kNoAccessory;
    Turntableparameter m_turntableParam;
    bool m_connected = false;
    partset::AutoScanSettings m_settings;
    float m_defaultSpeed = 0.0f;
    QString m_otherName;
    QString m_otherAddress;
    PartManagement::AccessoriesType m_otherType = PartManagement::kNoAccessory;
    Turntableparameter m_otherParam;

    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_connectDot = nullptr;
    QLabel* m_connectText = nullptr;
    QPushButton* m_connectButton = nullptr;
    QLabel* m_busyLabel = nullptr;
    QMovie* m_busyMovie = nullptr;
    QLabel* m_directionCaption = nullptr;
    nl::NlTipButton* m_directionHelp = nullptr;
    QButtonGroup* m_directionGroup = nullptr;
    QRadioButton* m_counterClockwise = nullptr;
    QRadioButton* m_clockwise = nullptr;
    QLabel* m_intervalCaption = nullptr;
    nl::NlTipButton* m_intervalHelp = nullptr;
    QDoubleSpinBox* m_intervalBox = nullptr;
    QLabel* m_speedCaption = nullptr;
    nl::NlTipButton* m_speedHelp = nullptr;
    QDoubleSpinBox* m_speedBox = nullptr;
    QLabel* m_roundsCaption = nullptr;
    nl::NlTipButton* m_roundsHelp = nullptr;
    QLabel* m_tiltCaption = nullptr;
    nl::NlTipButton* m_tiltHelp = nullptr;
    std::array<QCheckBox*, partset::kRoundCount> m_roundChecks{};
    std::array<QDoubleSpinBox*, partset::kRoundCount> m_tiltBoxes{};
    QPushButton* m_defaultsButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
};
