#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QTimer;
class WidgetTitleBar;

// A modal panel for entering or leaving the scanner's calibration mode: an
// optional title bar, one line of text and a progress bar that advances by
// itself (10 every 100 ms) and halts at 90 until finish() hides the panel.
//
// GUI thread only.
class CalibWaitConnectWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CalibWaitConnectWidget(QWidget* parent = nullptr);
    ~CalibWaitConnectWidget() override;

    // entering: with the title bar and its close button; leaving: without.
    // Bar to 0, the timer started, the panel shown.
    void start(bool entering);

    // Timer stopped, panel hidden.
    void finish();

    int progress() const;

signals:
    // The title bar's close button was used.
    void sigClose();

private:
    void initUi();
    void onTick();

    WidgetTitleBar* titleBar = nullptr;
    QLabel* infoLabel = nullptr;
    QSlider* progressBar = nullptr;
    QTimer* timer = nullptr;
};
