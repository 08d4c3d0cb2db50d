#pragma once

#include "CalibrationCameraMgr.h"
#include "NlDialog.h"

#include <QPointer>

#include <future>
#include <memory>

class CalibrationMainPage;
class CalibrationScannerModel;
class QLabel;
class QSlider;
class QThread;
class QTimer;

namespace nl {
class Logger;
} // namespace nl

// The small modal dialog that switches the connected scanner into
// calibration mode when a run starts and back to scanning when it ends.
// While the scanner works it shows a title, a message and a progress bar and
// masks the calibration window. The switch itself runs on worker threads in
// CalibrationCameraMgr; the dialog reacts to the manager's signals (queued)
// and to the scanner dropping off, explains a failed entry and then leaves
// calibration mode by itself.
//
// The caller learns the outcome only through the two signals:
// sigCalibInitFinish when the scanner is in calibration mode,
// sigCalibExitFinish when it has left it (also after a failed or stopped
// entry, and after a leave that did not end in time).
//
// GUI thread only. The worker threads never touch the dialog: they run the
// manager's routines, whose signals reach the dialog queued. Deleting the
// dialog stops a running entry and waits for its workers.
class CalibScannerConnectSet : public NlDialog
{
    Q_OBJECT

public:
    // model: the run's model, the frame receiver of the entry (may be null);
    // mainPage: the window whose mask is shown while the dialog works (may
    // be null). Neither is owned.
    CalibScannerConnectSet(CalibrationScannerModel* model, CalibrationMainPage* mainPage, QWidget* parent = nullptr);
    // Stops a running entry (the manager's exit flag) and waits for it, and
    // waits for a leave task that still runs.
    ~CalibScannerConnectSet() override;

    // leave false enters calibration mode, true leaves it. modal shows the
    // progress display and runs the dialog's event loop until it closes.
    void enter(bool leave, bool modal);

signals:
    void sigCalibInitFinish();
    void sigCalibExitFinish();

public slots:
    void slotCalibInitFinish(CalibCameraInitErrorType type, int code);
    void slotCalibExitFinish();
    void slotCameraDisconnect();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Where the dialog is: results that come in another state (a late
    // result of an operation that has ended) change nothing.
    enum class State
    {
        Idle,
        Entering,
        // A failed entry's notice is open; the leave starts after it.
        Reporting,
        Leaving,
        Finished,
    };

    void initUi();
    void initConnections();
    void showProgress(bool entering);
    void stopProgress();
    void advanceProgress();
    // Leaves calibration mode after an entry that failed or was stopped.
    void leaveAfterFailure();
    // Runs exitCalibCamera on a task of its own, held in m_exitFuture, and
    // starts the leave's time-out.
    void startLeaveTask(CalibrationCameraMgr* mgr);
    // The leave did not end within the time-out: tell the user, then end as
    // a finished leave.
    void leaveTimedOut();
    // After the scanner dropped off: ends the leave once its task returned.
    void finishAfterLeaveTask();
    void finishLeave();
    QString exitTipText(int deviceType, bool restartOnExit, const QString& firmwareVersion) const;

    std::shared_ptr<nl::Logger> m_logger;
    CalibrationScannerModel* m_model = nullptr;
    QPointer<CalibrationMainPage> m_mainPage;
    bool m_waitDisconnect = false;
    std::future<void> m_exitFuture;
    QLabel* m_tipLabel = nullptr;
    QSlider* m_progressSlider = nullptr;
    QTimer* m_progressTimer = nullptr;
    // Single shot: the longest wait for a leave to end.
    QTimer* m_leaveTimer = nullptr;
    // The entry's thread; the destructor stops and joins it.
    std::unique_ptr<QThread> m_entryThread;
    State m_state = State::Idle;
};
