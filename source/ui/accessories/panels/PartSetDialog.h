#pragma once

#include "TurntablePanel.h"

#include <QTimer>

// The control panel of the dual-axis turntable ("双轴转台控制面板"): turn
// speed, continuous turning started and stopped by hand, the tilt of the
// plate with a picture of it, a reset of speed and tilt, and whether the
// scanner's start and stop key also starts and stops the turntable. Every
// command goes to the dual-axis turntable through the accessory manager.
class PartSetDialog : public TurntablePanel
{
    Q_OBJECT

public:
    // A top-level window; the parent only owns it.
    explicit PartSetDialog(QWidget* parent = nullptr);
    ~PartSetDialog() override;

    // The tilt the picture shows, in degrees.
    float displayTilt() const { return m_displayTilt; }
    bool isResetAnimating() const { return m_animationTimer.isActive(); }

public slots:
    // The tilt bar is dragged: only the picture follows.
    void slotAngleBarChange(int value);
    // The tilt bar was released: the turntable tilts.
    void slotPartStart();
    void slotPartConnect(PartManagement::AccessoriesType type, Turntableparameter parameter);
    // One step of the picture's return to level after a reset.
    void slotTimeout();

protected:
    void startTurning() override;
    void resetTurntable() override;
    void retranslatePanel() override;
    void captionWidthChanged(int captionWidth) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float m_displayTilt = 0.0f;
    QTimer m_animationTimer;
    QLabel* m_tiltCaption = nullptr;
    PartSetProcessBar* m_tiltBar = nullptr;
};
