/*
 * Keeps a connection to the 3-D mouse daemon through an ISpaceMouseSource and passes its events on
 * in batches. Either m_notifier exists and readEvents() runs when the socket is readable, or the
 * started session's m_retry timer calls tryConnect() until it succeeds. Handlers may stop or
 * delete the session, so its state is checked again after the events are delivered.
 */
#include "SpaceMouseSession.h"

#include "LogRecord.h"

#include <QPointer>
#include <QSocketNotifier>

SpaceMouseSession::SpaceMouseSession(std::unique_ptr<ISpaceMouseSource> source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    m_retry.setInterval(kDefaultRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (tryConnect()) {
            m_retry.stop();
        }
    });
}

SpaceMouseSession::~SpaceMouseSession()
{
    stop();
}

void SpaceMouseSession::setRetryInterval(int ms)
{
    // Zero or a negative value falls back to the default, since a zero interval would fire on
    // every turn of the event loop.
    m_retry.setInterval(ms > 0 ? ms : kDefaultRetryMs);
}

void SpaceMouseSession::start()
{
    if (m_started || !m_source) {
        return;
    }
    m_started = true;
    if (!tryConnect()) {
        m_retry.start();
    }
}

void SpaceMouseSession::stop()
{
    m_started = false;
    m_retry.stop();
    // The notifier stands for an open connection, so a second stop() closes and logs nothing.
    if (m_notifier != nullptr) {
        dropConnection();
        NL_INFO << "3-D mouse: connection to the daemon closed";
    }
}

bool SpaceMouseSession::tryConnect()
{
    if (!m_source->open()) {
        // Logged once per absence; a successful connection resets the flag.
        if (!m_absentLogged) {
            m_absentLogged = true;
            NL_INFO << "3-D mouse: no daemon at " << m_source->address() << "; looking again every "
                    << m_retry.interval() << " ms";
        }
        return false;
    }
    const int fd = m_source->socket();
    // Without a socket nothing could announce events, so the source is closed and the attempt
    // counts as failed.
    if (fd < 0) {
        m_source->close();
        return false;
    }
    m_absentLogged = false;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SpaceMouseSession::readEvents);
    NL_INFO << "3-D mouse: connected to the daemon";
    if (m_onConnected) {
        m_onConnected();
    }
    return true;
}

void SpaceMouseSession::readEvents()
{
    // A handler that runs a command may open a dialog and spin the event
    // loop: the notifier waits until this batch is through.
    if (m_reading || m_notifier == nullptr) {
        return;
    }
    m_reading = true;
    m_notifier->setEnabled(false);
    std::vector<SpaceMouseEvent> events;
    const bool open = m_source->readPending(events);
    // The events handler may delete the session; after that no member may be touched, not even
    // m_reading.
    QPointer<SpaceMouseSession> alive(this);
    if (!events.empty() && m_onEvents) {
        m_onEvents(events);
    }
    if (alive.isNull()) {
        return;
    }
    m_reading = false;
    if (m_notifier == nullptr) {
        return; // stopped by the handler
    }
    if (open) {
        m_notifier->setEnabled(true);
        return;
    }
    NL_WARN << "3-D mouse: the daemon closed the connection; looking for it again every " << m_retry.interval()
            << " ms";
    // Dropped before the lost handler runs, so isConnected() is already false there.
    dropConnection();
    if (m_onLost) {
        m_onLost();
    }
    // The lost handler may have called stop(); then the search must not start again.
    if (m_started) {
        m_retry.start();
    }
}

void SpaceMouseSession::dropConnection()
{
    if (m_notifier != nullptr) {
        m_notifier->setEnabled(false);
        // Deleting it inside its own activation is not allowed.
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_source->close();
}
