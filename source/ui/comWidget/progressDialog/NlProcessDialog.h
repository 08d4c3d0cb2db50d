#pragma once

#include "NlDialog.h"

#include <functional>

class QPainter;

// Polling core of the progress dialogs: calls a progress function on a
// timer on the GUI thread and hands each value to updateProgress. Closing
// the dialog when the work ends is the caller's business.
class NlProcessDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit NlProcessDialog(QWidget* parent = nullptr);
    ~NlProcessDialog() override;

    // Callable from any thread: the function is handed to the dialog's own
    // thread together with the restart of the poll timer (every 100 ms unless
    // setPollInterval changed it). The function runs on the GUI thread, so it
    // must only read what is safe to read while the worker writes it.
    void setProgressFunc(std::function<int()> progressFunc);

    // GUI thread only: stores the interval and restarts the poll timer.
    void setPollInterval(int ms);
    void stopProgressTimer();

    virtual void updateProgress(int value) = 0;

protected:
    void timerEvent(QTimerEvent* event) override;

    // The shadowed panel of the finished progress dialogs: six rings and a
    // #474747 panel inset by shadowWidth.
    void paintShadowedPanel(QPainter& painter, int shadowWidth);

private:
    std::function<int()> m_progressFunc;
    int m_interval = 100;
    int m_startTimerId = 0;
};
