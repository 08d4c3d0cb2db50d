#pragma once

#include "BaseWidget.h"

#include <QString>

#include <map>
#include <utility>

class QLabel;
class QPushButton;
class QStackedLayout;
class VideoWidget;
class WrapLabel;

// The tip clip of the current capture step, embedded in the capture page,
// with its text below. A click on the picture pauses the clip and shows the
// play symbol; the next click resumes it.
//
// GUI thread only; the clip's signals arrive queued.
class CalibStepVideoTip : public BaseWidget
{
    Q_OBJECT

public:
    explicit CalibStepVideoTip(QWidget* parent = nullptr);
    ~CalibStepVideoTip() override;

    // Plays the tip of step (0 to 4) of the guide of (deviceType, stateCode),
    // unpaused. A step without a guide entry changes nothing.
    void showTip(int step, int deviceType, int stateCode);
    void stopVideo();

    int currentStep() const { return m_currentStep; }
    VideoWidget* video() const { return m_video; }
    QPushButton* playButton() const { return m_playButton; }
    QLabel* infoLabel() const { return m_infoLabel; }

public slots:
    void slotPlayStatus(int status);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initUi();
    void initConnections();
    // Lays the play button over exactly the visible picture.
    void placePlayButton();
    void onPlayClicked(bool checked);

    QStackedLayout* m_pageStack = nullptr;
    VideoWidget* m_video = nullptr;
    QPushButton* m_playButton = nullptr;
    WrapLabel* m_wrapLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    int m_currentStep = -1;
    // step -> (clip path, text)
    std::map<int, std::pair<QString, QString>> m_tipMedia;
};
