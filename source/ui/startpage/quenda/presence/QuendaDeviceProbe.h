#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Looks for the companion scanner off the GUI thread. checkDeviceConnected
// starts one probe job on Qt's global pool unless one is already queued or
// running, so timer ticks never pile jobs up. The job asks the device check
// (the transfer manager's ensureDeviceOpen: find, open, report whether a
// device is held) and emits sigCheckDeviceConnected with the answer.
//
// Destroying the probe drops a job that has not started and waits for one
// that runs, so the device check is never called after the probe is gone.
class QuendaDeviceProbe : public QObject
{
    Q_OBJECT

public:
    using DeviceCheck = std::function<bool()>;

    explicit QuendaDeviceProbe(DeviceCheck check, QObject* parent = nullptr);
    ~QuendaDeviceProbe() override;

    QuendaDeviceProbe(const QuendaDeviceProbe&) = delete;
    QuendaDeviceProbe& operator=(const QuendaDeviceProbe&) = delete;

    // GUI thread: starts a probe job when none is pending.
    void checkDeviceConnected();
    // A probe job is queued or running.
    bool isProbing() const;

    // The scanner went away (set by the removal handling); cleared by every
    // probe that finds a device. A running project parse stops on it.
    bool deviceDropped() const;
    void setDeviceDropped(bool dropped);

signals:
    // Emitted by every probe job, on its pool thread: connect it queued.
    void sigCheckDeviceConnected(bool found);

private:
    struct Shared;

    static void probeDevice(const std::shared_ptr<Shared>& shared, QuendaDeviceProbe* owner);

    std::shared_ptr<Shared> m_shared;
};
