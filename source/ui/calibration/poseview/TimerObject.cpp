/*
 * Drives a QTimer from inside another thread's event loop. The timer is created by a slot run at
 * thread start, because a QTimer belongs to the thread that creates it and must be started there.
 */
#include "TimerObject.h"

#include "CalibOsgUpdateThread.h"

#include "LogRecord.h"

#include <QThread>
#include <QTimer>

TimerObject::TimerObject(CalibOsgUpdateThread* thread, bool singleShot, int intervalMs, QObject* parent)
    : QObject(parent), m_thread(thread), m_singleShot(singleShot), m_intervalMs(intervalMs)
{
}

TimerObject::~TimerObject()
{
    // Still null if onCreateTimer never ran.
    if (m_timer != nullptr) {
        NL_INFO << "timer stop";
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
}

void TimerObject::onCreateTimer()
{
    NL_INFO << "thread begin";
    NL_INFO << "createtimer thread id:" << static_cast<const void*>(QThread::currentThreadId());
    m_timer = new QTimer(this);
    m_timer->setInterval(m_intervalMs);
    m_timer->setSingleShot(m_singleShot);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(onTimerout()));
    NL_INFO << "timer start";
    m_timer->start();
}

// Runs on the timer's thread, so slotSetUpdate does too.
void TimerObject::onTimerout()
{
    if (m_thread != nullptr) {
        m_thread->slotSetUpdate();
    }
}
