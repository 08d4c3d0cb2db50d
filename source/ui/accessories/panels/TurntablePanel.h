#pragma once

#include "PartManagement.h"

#include <QDialog>
#include <QString>

class PartSetProcessBar;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SwitchButton;
class WidgetTitleBar;
namespace nl {
class NlTipButton;
}

// What the control panels of the dual-axis turntable and of the people
// turntable share: the frameless painted window with its title bar and pin,
// the speed bar, the scanner linkage switch, reset and start/stop, and the
// message when their turntable goes away. Commands go to the panel's own
// accessory type through the accessory manager.
class TurntablePanel : public QDialog
{
    Q_OBJECT

public:
    ~TurntablePanel() override;

    bool isPinned() const { return m_pinned; }
    // Whether the turntable stands as the panel sees it (start/stop's choose).
    bool isStanding() const;

public slots:
    // The connect dialog was shown (true) or hidden: a pinned panel lets it
    // come in front meanwhile.
    void slotConnectDialogShow(bool shown);
    void slotScannerConnect();
    void slotScannerDisconnect();
    void slotTurntableStart();
    void slotTurntableStop();
    // The speed bar was released.
    void slotSpeedBarChange();
    void slotPartDisConnect(QString name, QString address, PartManagement::AccessoriesType type);
    void updataLanguage();

signals:
    // The user chose "连接" in the message that the turntable went away.
    void sigShowConnectDialog();

protected:
    TurntablePanel(QWidget* parent, PartManagement::AccessoriesType type, int height);

    // Parts of the window, for the panels to lay out in their order.
    QVBoxLayout* speedRows();
    QHBoxLayout* linkRow();
    QHBoxLayout* buttonRow();

    // The speed bar's range, step and value from the turntable's parameters;
    // their middle speed becomes the reset's speed.
    void showSpeedRange(const Turntableparameter& parameter);
    // The turn without end at the speed bar's speed.
    void sendContinuousTurn();

    // What start sends (the panel's turn command), and the reset.
    virtual void startTurning() = 0;
    virtual void resetTurntable() = 0;
    // The panel's own texts, and its title.
    virtual void retranslatePanel() = 0;
    // The linkage caption needs captionWidth pixels.
    virtual void captionWidthChanged(int captionWidth);

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    PartManagement* m_partManagement = nullptr;
    const PartManagement::AccessoriesType m_type;
    const int m_height;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_speedCaption = nullptr;
    PartSetProcessBar* m_speedBar = nullptr;
    float m_defaultSpeed = 0.0f;

private:
    void onStartStop();
    void onLinkSwitchClicked();
    void onPinned(bool pinned);
    void adjustWidthToText(const QString& text);
    void setStanding(bool standing);

    bool m_pinned = false;
    QLabel* m_linkCaption = nullptr;
    nl::NlTipButton* m_linkHelp = nullptr;
    SwitchButton* m_linkSwitch = nullptr;
    QPushButton* m_resetButton = nullptr;
    SwitchButton* m_startButton = nullptr;
};
