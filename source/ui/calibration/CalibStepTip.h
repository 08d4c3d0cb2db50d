#pragma once

#include <QDialog>
#include <QString>

#include <map>
#include <string>
#include <utility>

class NlDefaultButton;
class QCheckBox;
class QLabel;
class QStackedLayout;
class QTimer;
class QWidget;
class VideoWidget;

// The modal step tutorial of the capture page: the step's clip, its
// instruction, a next button that becomes usable after a short wait
// (CalibWizardTimings::stepTipEnableMs) and a "don't show again" box that
// writes the model's tip switch (CalibVideoTipSetting.h) at once.
//
// GUI thread only.
class CalibStepTip : public QDialog
{
    Q_OBJECT

public:
    explicit CalibStepTip(QWidget* parent = nullptr);
    ~CalibStepTip() override;

    // Shows the tutorial of step (0 to 4) of the guide of (deviceType,
    // stateCode) modally, centred on the parent; settingsPath is the
    // per-model settings file that receives the don't-show box. Returns the
    // exec() result: 1 after the next button, 0 after closeTip. A step
    // without a guide entry leaves text and clip as they were.
    int showTip(int step, int deviceType, std::string settingsPath, int stateCode);
    // Ends the wait and the clip and closes the dialog (showTip returns 0);
    // back to no step shown.
    void closeTip();

    // No step shown.
    static constexpr int kNoStep = -9999;
    int currentStep() const { return m_currentStep; }
    int waitCounter() const { return m_waitCounter; }
    NlDefaultButton* nextButton() const { return m_nextButton; }
    QCheckBox* dontShowBox() const { return m_dontShowBox; }
    QWidget* checkRow() const { return m_checkRow; }
    QLabel* textLabel() const { return m_textLabel; }
    VideoWidget* video() const { return m_video; }

public slots:
    void slotClicked();
    void slotTimeout();
    void slotCheckClicked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void initUi();
    void centerOnParent();
    void loadStepMedia(int deviceType, int stateCode);
    void showStep(int step);
    QString waitingText() const;

    QStackedLayout* m_pageStack = nullptr;
    VideoWidget* m_video = nullptr;
    QLabel* m_textLabel = nullptr;
    NlDefaultButton* m_nextButton = nullptr;
    QWidget* m_checkRow = nullptr;
    QCheckBox* m_dontShowBox = nullptr;
    // step -> (text, clip path)
    std::map<int, std::pair<QString, QString>> m_stepMedia;
    int m_currentStep = kNoStep;
    QTimer* m_waitTimer = nullptr;
    int m_waitCounter = 0;
    int m_deviceType = 5;
    std::string m_settingsPath;
};
