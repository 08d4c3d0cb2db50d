/*
 * Turns timer ticks, probe answers and removals into signals, leaving the probing, the page and
 * the disconnect box to whoever is connected. A visible modal window holds back both arrivals and
 * removals, but in different ways: an arrival is dropped, because the next probe can report it
 * again, while a removal is kept alive by the delay timer. The probe timer runs from start() until
 * a device opens, and again from a handled removal.
 */
#include "QuendaPresenceWatcher.h"

#include "LogRecord.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

QuendaPresenceWatcher::QuendaPresenceWatcher(OpenDevice openDevice, QObject* parent,
                                             const QuendaPresenceTimings& timings)
    : QObject(parent)
    , m_openDevice(std::move(openDevice))
    , m_modalCheck(&QuendaPresenceWatcher::hasVisibleModalTopLevel)
    , m_timings(timings)
    , m_probeTimer(new QTimer(this))
    , m_delayTimer(new QTimer(this))
{
    connect(m_probeTimer, &QTimer::timeout, this, &QuendaPresenceWatcher::slotCheckeMtpTimeout);
    connect(m_delayTimer, &QTimer::timeout, this, &QuendaPresenceWatcher::slotDelayDisconnectedTimeout);
}

QuendaPresenceWatcher::~QuendaPresenceWatcher() = default;

void QuendaPresenceWatcher::setModalCheck(ModalCheck check)
{
    m_modalCheck = std::move(check);
}

void QuendaPresenceWatcher::start()
{
    NL_INFO << "timer start";
    m_probeTimer->start(m_timings.probeIntervalMs);
}

bool QuendaPresenceWatcher::isProbeTimerActive() const
{
    return m_probeTimer->isActive();
}

bool QuendaPresenceWatcher::isDelayTimerActive() const
{
    return m_delayTimer->isActive();
}

bool QuendaPresenceWatcher::hasVisibleModalTopLevel()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (const QWidget* widget : widgets) {
        if (widget->isModal() && widget->isVisible()) {
            return true;
        }
    }
    return false;
}

bool QuendaPresenceWatcher::modalWindowVisible() const
{
    // With an empty check no window counts as modal, so nothing is held back.
    return m_modalCheck && m_modalCheck();
}

void QuendaPresenceWatcher::slotCheckeMtpTimeout()
{
    emit sigProbeRequested();
}

void QuendaPresenceWatcher::slotMtpDeviceConnected(bool found)
{
    if (!found || modalWindowVisible()) {
        return;
    }
    // An empty callback counts as a failed open; the probe timer is left running, so a later
    // answer tries again.
    if (m_openDevice && m_openDevice()) {
        NL_INFO << "timer stop";
        m_probeTimer->stop();
        emit sigDeviceArrived();
    } else {
        emit sigDeviceOpenFailed();
    }
}

void QuendaPresenceWatcher::slotMtpDevDisconnected()
{
    if (modalWindowVisible()) {
        NL_INFO << "timer start";
        // Starting an active timer restarts its interval: with 1000 ms, removals at 0 and 400 ms
        // under a modal window lead to one retry at 1400 ms.
        m_delayTimer->start(m_timings.disconnectDelayMs);
        return;
    }
    // A timer already running is left alone, as a restart would push back its next tick.
    if (!m_probeTimer->isActive()) {
        NL_INFO << "timer start";
        m_probeTimer->start(m_timings.probeIntervalMs);
    }
    emit sigDisconnectBoxRequested();
}

void QuendaPresenceWatcher::slotDelayDisconnectedTimeout()
{
    NL_INFO << "timer stop";
    // The timer repeats, so it is stopped first; stopping it after the call would cancel the retry
    // that the call may have just started.
    m_delayTimer->stop();
    slotMtpDevDisconnected();
}
