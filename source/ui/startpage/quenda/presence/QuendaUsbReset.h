#pragma once

#include "QuendaAdbSettings.h"
#include "QuendaPresenceTimings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The import page's "reload": switches the companion scanner's USB mode off
// through its adb shell, so that the scanner drops off the bus and comes
// back in file-transfer mode, and waits for it to go.
//
// Each start runs one worker on Qt's global pool. Workers run one after the
// other: a second start waits for the first and then runs in full. A worker
// runs "adb devices" (to address the scanner with -s when adb lists its
// serial), then "adb shell <access code>" and "adb shell setprop
// sys.usb.config none", each for at most adbCommandTimeoutMs, and then waits
// up to removalWaitMs for markDeviceGone. When the scanner has not gone by
// then, sigResetTimedOut is emitted (received on the GUI thread) so that the
// page can show its empty view instead of a spinner.
//
// Destroying the object ends a running worker at once (a running adb is
// killed, the wait ends without the time-out) and drops workers that have
// not started yet.
class QuendaUsbReset : public QObject
{
    Q_OBJECT

public:
    explicit QuendaUsbReset(QObject* parent = nullptr, const QuendaPresenceTimings& timings = {});
    ~QuendaUsbReset() override;

    QuendaUsbReset(const QuendaUsbReset&) = delete;
    QuendaUsbReset& operator=(const QuendaUsbReset&) = delete;

    // Where adb and the access code come from; the configuration by default.
    // Read on the GUI thread when a reset starts.
    void setSettingsSource(std::function<QuendaAdbSettings()> source);

    // GUI thread: starts a worker. serial is the scanner's USB serial
    // (empty when unknown).
    void start(const QString& serial);

    // Any thread: the scanner went away (its removal was reported).
    void markDeviceGone();

    // Workers started and not finished yet.
    int pendingWorkers() const;

    // The wait for the scanner to go: true when gone() holds before the
    // time is used up. gone() is asked first, then after each sleep of
    // pollMs; seen only when nothing of totalMs remains, it counts as too
    // late.
    static bool waitForRemoval(const std::function<bool()>& gone, const std::function<void(int)>& sleep,
                               int totalMs, int pollMs);

signals:
    // The scanner did not go within the wait after a reset.
    void sigResetTimedOut();
    // A worker ended; deviceLeft tells whether the scanner went in time.
    void sigResetFinished(bool deviceLeft);

private:
    struct Shared;

    static void runWorker(const std::shared_ptr<Shared>& shared, QuendaUsbReset* owner,
                          const QuendaAdbSettings& settings, const QString& serial,
                          const QuendaPresenceTimings& timings);

    std::shared_ptr<Shared> m_shared;
    QuendaPresenceTimings m_timings;
    std::function<QuendaAdbSettings()> m_settingsSource;
};
