#pragma once

#include <QObject>

class CalibOsgUpdateThread;
class QTimer;

// The timer of a CalibOsgUpdateThread: created on that thread when it starts
// (onCreateTimer) and ticking there; each tick calls the thread's
// slotSetUpdate directly. Deleted on that thread when the thread ends.
class TimerObject : public QObject
{
    Q_OBJECT

public:
    TimerObject(CalibOsgUpdateThread* thread, bool singleShot, int intervalMs, QObject* parent);
    // Stops and deletes the timer.
    ~TimerObject() override;

    QTimer* timer() const { return m_timer; }

public slots:
    void onCreateTimer();
    void onTimerout();

private:
    CalibOsgUpdateThread* m_thread;  // not owned
    QTimer* m_timer = nullptr;        // a child, created on the thread
    bool m_singleShot;
    int m_intervalMs;
};
