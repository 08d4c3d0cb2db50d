#pragma once

#include "ProcessWide.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstdint>
#include <memory>

// The time the firmware upgrade's worker threads measure their waits on.
// The program uses the steady clock of the machine (OtaSteadyClock); tests
// put a clock of their own in place, so that minutes of waiting take no
// real minutes.
class OtaClock
{
public:
    virtual ~OtaClock() = default;
    // Milliseconds since an arbitrary start, never going back.
    virtual std::int64_t nowMs() = 0;
    // Blocks the calling thread for ms milliseconds of this clock.
    virtual void sleepMs(int ms) = 0;
    // Waits on condition for at most ms milliseconds of this clock; mutex
    // is locked by the caller and locked again on return. Returns early
    // when woken (or spuriously): callers test their own condition and
    // nowMs() in a loop.
    virtual void wait(QWaitCondition& condition, QMutex& mutex, int ms) = 0;
};

// The machine's steady clock.
class OtaSteadyClock : public OtaClock
{
public:
    OtaSteadyClock() { m_start.start(); }
    std::int64_t nowMs() override { return m_start.elapsed(); }
    void sleepMs(int ms) override
    {
        if (ms > 0) {
            QThread::msleep(static_cast<unsigned long>(ms));
        }
    }
    void wait(QWaitCondition& condition, QMutex& mutex, int ms) override
    {
        condition.wait(&mutex, QDeadlineTimer(ms > 0 ? ms : 0));
    }

private:
    QElapsedTimer m_start;
};

// Every wait of the firmware upgrade, in milliseconds, and the clock of its
// worker threads. Process-wide: the upgrade manager reads the current set
// when a step starts, so tests shorten the QTimer waits and put a clock of
// their own in place with OtaTimings::set (and restore the defaults with
// set(OtaTimings())).
struct OtaTimings : util::ProcessWide<OtaTimings>
{
    // Between two progress reads of a running transfer.
    int progressPollMs = 1000;
    // Pause after the scanner was disconnected, before the recovery-mode
    // request, and pause before a transfer starts.
    int settleMs = 5000;
    // Package download: the longest gap without data before it fails.
    int downloadInactivityMs = 30000;
    // After a finished transfer: the longest wait for the scanner to report
    // its FPGA stage done.
    int fpgaWaitMs = 90000;
    // The longest wait for the scanner to come back in recovery mode (a
    // QTimer on the GUI thread: not measured on the clock).
    int recoveryRestartMs = 180000;
    // A transfer whose progress stays the same for longer than this fails.
    int stallLimitMs = 300000;

    // Null: the machine's steady clock.
    std::shared_ptr<OtaClock> clock;

    // The clock to measure on.
    std::shared_ptr<OtaClock> clockOrSteady() const
    {
        if (clock) {
            return clock;
        }
        static const std::shared_ptr<OtaClock> steady = std::make_shared<OtaSteadyClock>();
        return steady;
    }
};
