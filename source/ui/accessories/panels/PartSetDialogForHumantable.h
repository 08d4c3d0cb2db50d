#pragma once

#include "TurntablePanel.h"

class QButtonGroup;
class QRadioButton;

// The control panel of the people turntable ("大转台控制面板"), the large
// turntable without tilt: direction, turn speed, continuous turning started
// and stopped by hand, a reset of the speed and the scanner linkage. A mute
// switch is built but not shown. Every command goes to the people turntable
// through the accessory manager.
class PartSetDialogForHumantable : public TurntablePanel
{
    Q_OBJECT

public:
    // A top-level window; the parent only owns it.
    explicit PartSetDialogForHumantable(QWidget* parent = nullptr);
    ~PartSetDialogForHumantable() override;

    bool isClockwise() const { return m_isClockwise; }

public slots:
    // Repaints only.
    void slotPartStart();
    void slotPartConnect(PartManagement::AccessoriesType type, Turntableparameter parameter);
    // The direction buttons (the argument is not used).
    void slotTurnTypeChange(int id);
    // Toggles the mute switch and sends it.
    void setMuteMode();

protected:
    void startTurning() override;
    void resetTurntable() override;
    void retranslatePanel() override;

private:
    bool m_isClockwise = false;
    QLabel* m_directionCaption = nullptr;
    nl::NlTipButton* m_directionHelp = nullptr;
    QButtonGroup* m_directionGroup = nullptr;
    QRadioButton* m_counterClockwise = nullptr;
    QRadioButton* m_clockwise = nullptr;
    QLabel* m_muteCaption = nullptr;
    SwitchButton* m_muteSwitch = nullptr;
};
