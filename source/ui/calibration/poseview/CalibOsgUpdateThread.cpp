#include "CalibOsgUpdateThread.h"

#include "TimerObject.h"

#include "LogRecord.h"

CalibOsgUpdateThread::CalibOsgUpdateThread(bool singleShot, int intervalMs, QObject* parent) : QThread(parent)
{
    NL_INFO << "ui thread id:" << static_cast<const void*>(QThread::currentThreadId());
    m_timerObject = new TimerObject(this, singleShot, intervalMs, nullptr);
    m_timerObject->moveToThread(this);
    connect(this, &QThread::started, m_timerObject, &TimerObject::onCreateTimer);
    // Runs on this thread as it ends: the deferred delete is carried out
    // there before the thread is gone, and the timer with it.
    connect(
        this, &QThread::finished, this,
        [this] {
            NL_INFO << "thread end";
            m_timerObject->deleteLater();
            m_timerObject = nullptr;
        },
        Qt::DirectConnection);
    start(QThread::InheritPriority);
}

CalibOsgUpdateThread::~CalibOsgUpdateThread()
{
    quit();
    wait();
}

void CalibOsgUpdateThread::slotSetUpdate()
{
    if (m_enabled.load() && !m_pending.load()) {
        setUpdating();
        emit sigUpdate();
    }
}
