#pragma once

#include "QuendaPresenceTimings.h"

#include <QObject>

#include <functional>

class QTimer;

// The main window's side of the companion scanner's comings and goings.
//
// While no scanner is open, the probe timer asks for a probe every
// probeIntervalMs (sigProbeRequested). A probe's answer arrives in
// slotMtpDeviceConnected: when a scanner was found and no modal window is
// showing, the scanner is opened; on success the probe timer stops and
// sigDeviceArrived asks for the import page to be filled and shown, on
// failure sigDeviceOpenFailed asks for the device to be marked
// disconnected (the timer keeps probing). A removal (slotMtpDevDisconnected)
// restarts the probe timer and asks for the disconnect box
// (sigDisconnectBoxRequested); while a modal window shows, it is retried
// every disconnectDelayMs instead, so the box waits for that window to close.
class QuendaPresenceWatcher : public QObject
{
    Q_OBJECT

public:
    // openDevice: the import page's openDevice (register for the removal,
    // read the device record); true on success.
    using OpenDevice = std::function<bool()>;
    using ModalCheck = std::function<bool()>;

    explicit QuendaPresenceWatcher(OpenDevice openDevice, QObject* parent = nullptr,
                                   const QuendaPresenceTimings& timings = {});
    ~QuendaPresenceWatcher() override;

    // Replaces the modal-window test (hasVisibleModalTopLevel by default).
    void setModalCheck(ModalCheck check);

    // Starts the probe timer (the main window calls it once it is built).
    void start();

    bool isProbeTimerActive() const;
    bool isDelayTimerActive() const;

    // True when some top-level widget of the application is modal and
    // visible (the import page itself is application-modal).
    static bool hasVisibleModalTopLevel();

public slots:
    // Probe timer tick.
    void slotCheckeMtpTimeout();
    // A probe's answer; connect it queued to the probe's signal.
    void slotMtpDeviceConnected(bool found);
    // The scanner was removed; connect it queued to the page's
    // sigDeviceDisconnect.
    void slotMtpDevDisconnected();
    // Delay timer tick: runs the removal handling again.
    void slotDelayDisconnectedTimeout();

signals:
    void sigProbeRequested();
    void sigDeviceArrived();
    void sigDeviceOpenFailed();
    void sigDisconnectBoxRequested();

private:
    bool modalWindowVisible() const;

    OpenDevice m_openDevice;
    ModalCheck m_modalCheck;
    QuendaPresenceTimings m_timings;
    QTimer* m_probeTimer = nullptr;
    QTimer* m_delayTimer = nullptr;
};
