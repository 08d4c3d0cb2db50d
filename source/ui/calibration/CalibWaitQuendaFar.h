#pragma once

#include "CalibrationCameraMgr.h"

#include <QDialog>

#include <functional>
#include <thread>

class CalibrationScannerModel;
class NlDefaultButton;
class QFrame;
class QLabel;
class QTimer;
class VideoWidget;

// The modal dialog shown while the companion scanner changes from its near
// to its far camera between two calibration runs: a clip shows how to lay
// out the boards, and the start button becomes usable once the scanner has
// switched, left calibration mode and entered it again with the far camera.
// A scanner that drops off rejects the dialog; a switch or re-entry that
// does not end within its time-out ends it with a message.
//
// GUI thread only. The device work runs on one worker thread at a time
// (leave, then enter); the workers call only the camera manager and the
// model, never the dialog, and the dialog waits for a running one when it
// goes.
class CalibWaitQuendaFar : public QDialog
{
    Q_OBJECT

public:
    CalibWaitQuendaFar(CalibrationScannerModel* model, QWidget* parent);
    ~CalibWaitQuendaFar() override;

    // Shows the dialog modally: 1 when the user started the far camera's
    // run, 0 otherwise (scanner lost, time-out).
    int run();

private:
    enum class Phase
    {
        Idle,
        Switching,
        Leaving,
        Entering,
        Ready,
    };

    void initUi();
    void initConnections();
    void centerOnParent();
    void pollCameraState();
    void onCalibExitFinished();
    void onCalibInitFinished();
    void onTimeout();
    void startWorker(std::function<void()> work);
    void joinWorker();
    void showTimeoutMessage();

    CalibrationScannerModel* model = nullptr;
    QFrame* frame = nullptr;
    QLabel* titleLabel = nullptr;
    VideoWidget* video = nullptr;
    QLabel* textLabel = nullptr;
    NlDefaultButton* startButton = nullptr;
    QTimer* pollTimer = nullptr;
    // Single shot: the longest wait for the scanner to be ready.
    QTimer* timeoutTimer = nullptr;
    Phase phase = Phase::Idle;
    bool timedOut = false;
    std::thread worker;
};
