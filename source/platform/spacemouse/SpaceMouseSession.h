#pragma once

#include "ISpaceMouseSource.h"
#include "SpaceMouseEvent.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// The connection to the 3-D mouse daemon for the whole run. start() connects
// when a daemon answers; otherwise it writes one log line and looks again
// every retryInterval. Once connected, a socket notifier on the GUI thread
// reads every event that has arrived and hands them over as one batch, so
// that a busy GUI thread catches up in one step. When the daemon goes, the
// lost handler runs once and the session looks for it again as before.
//
// Threads: GUI thread only (the one the session lives on).
class SpaceMouseSession : public QObject
{
    Q_OBJECT

public:
    using EventHandler = std::function<void(const std::vector<SpaceMouseEvent>&)>;

    static constexpr int kDefaultRetryMs = 2000;

    explicit SpaceMouseSession(std::unique_ptr<ISpaceMouseSource> source, QObject* parent = nullptr);
    ~SpaceMouseSession() override;

    void setEventHandler(EventHandler handler) { m_onEvents = std::move(handler); }
    // Runs when an open connection ends (not when stop() closes it).
    void setLostHandler(std::function<void()> handler) { m_onLost = std::move(handler); }
    void setConnectedHandler(std::function<void()> handler) { m_onConnected = std::move(handler); }
    void setRetryInterval(int ms);
    int retryInterval() const { return m_retry.interval(); }

    void start();
    // Closes the connection and stops looking for the daemon.
    void stop();
    bool isStarted() const { return m_started; }
    bool isConnected() const { return m_notifier != nullptr; }

private:
    bool tryConnect();
    void readEvents();
    void dropConnection();

    std::unique_ptr<ISpaceMouseSource> m_source;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_retry;
    EventHandler m_onEvents;
    std::function<void()> m_onLost;
    std::function<void()> m_onConnected;
    bool m_started = false;
    bool m_reading = false;
    bool m_absentLogged = false;
};
