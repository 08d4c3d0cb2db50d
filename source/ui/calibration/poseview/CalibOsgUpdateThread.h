#pragma once

#include <QThread>

#include <atomic>

class TimerObject;

// Paces the repaints of the pose guidance view. The thread runs Qt's event
// loop, in which a TimerObject ticks every interval; a tick emits sigUpdate
// only while the view has enabled refreshing and has handled the previous
// tick (clearUpdating), so at most one repaint request is ever outstanding.
//
// Threads: construction, destruction, enableUpdate, disableUpdate and
// clearUpdating on the owner's thread; the timer, slotSetUpdate and the
// emission of sigUpdate on this thread (connect it queued). The two flags
// are atomics.
class CalibOsgUpdateThread : public QThread
{
    Q_OBJECT

public:
    // The thread is running when the constructor returns.
    CalibOsgUpdateThread(bool singleShot, int intervalMs, QObject* parent);
    // Quits the event loop and waits for the thread; the timer goes with it.
    ~CalibOsgUpdateThread() override;

    void enableUpdate() { m_enabled.store(true); }
    void disableUpdate() { m_enabled.store(false); }
    bool isUpdateEnabled() const { return m_enabled.load(); }
    void setUpdating() { m_pending.store(true); }
    void clearUpdating() { m_pending.store(false); }
    bool isUpdating() const { return m_pending.load(); }

signals:
    void sigUpdate();

public slots:
    // One tick: when enabled and nothing is pending, marks a tick pending and
    // emits sigUpdate.
    void slotSetUpdate();

private:
    std::atomic<bool> m_pending{false};
    TimerObject* m_timerObject = nullptr;  // lives on this thread; null after it ended
    std::atomic<bool> m_enabled{false};
};
