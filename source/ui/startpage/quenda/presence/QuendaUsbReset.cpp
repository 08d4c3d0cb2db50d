#include "QuendaUsbReset.h"

#include "LogRecord.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <mutex>

struct QuendaUsbReset::Shared
{
    // Held by a worker from its start to its end; serialises workers with
    // each other and with the destructor.
    std::mutex reloadMutex;
    // The scanner went away since the running reset began.
    std::atomic<bool> deviceGone{true};
    // The owner is being destroyed: workers stop and touch it no more.
    std::atomic<bool> closing{false};
    std::atomic<int> pending{0};
};

namespace {

// Runs one adb command for at most timeoutMs; false when it did not start.
// Returns with the process still running when it did not end in time, or
// killed when closing was set meanwhile.
bool runBounded(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs,
                const std::atomic<bool>& closing)
{
    process.start(program, arguments);
    if (!process.waitForStarted(std::max(timeoutMs, 1))) {
        NL_WARN << "[mtp reload] adb did not start: " << process.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        if (closing) {
            process.kill();
            process.waitForFinished(1000);
            break;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            NL_WARN << "[mtp reload] adb command did not end within " << timeoutMs << " ms";
            break;
        }
        process.waitForFinished(static_cast<int>(std::min<qint64>(left, 100)));
    }
    return true;
}

} // namespace

QuendaUsbReset::QuendaUsbReset(QObject* parent, const QuendaPresenceTimings& timings)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_timings(timings)
    , m_settingsSource(&QuendaAdbSettings::fromConfig)
{
}

QuendaUsbReset::~QuendaUsbReset()
{
    m_shared->closing = true;
    m_shared->deviceGone = true;
    // Waits for a running worker, which ends at once now; later ones see
    // closing and leave this object alone.
    std::lock_guard<std::mutex> lock(m_shared->reloadMutex);
}

void QuendaUsbReset::setSettingsSource(std::function<QuendaAdbSettings()> source)
{
    m_settingsSource = std::move(source);
}

int QuendaUsbReset::pendingWorkers() const
{
    return m_shared->pending;
}

void QuendaUsbReset::markDeviceGone()
{
    m_shared->deviceGone = true;
}

void QuendaUsbReset::start(const QString& serial)
{
    const QuendaAdbSettings settings = m_settingsSource ? m_settingsSource() : QuendaAdbSettings();
    std::shared_ptr<Shared> shared = m_shared;
    ++shared->pending;
    QuendaUsbReset* owner = this;
    const QuendaPresenceTimings timings = m_timings;
    QtConcurrent::run([shared, owner, settings, serial, timings]() {
        runWorker(shared, owner, settings, serial, timings);
        --shared->pending;
    });
}

bool QuendaUsbReset::waitForRemoval(const std::function<bool()>& gone, const std::function<void(int)>& sleep,
                                    int totalMs, int pollMs)
{
    if (gone()) {
        return true;
    }
    int remaining = totalMs;
    for (;;) {
        sleep(pollMs);
        remaining -= pollMs;
        if (gone()) {
            return remaining > 0;
        }
        if (remaining <= 0) {
            return false;
        }
    }
}

void QuendaUsbReset::runWorker(const std::shared_ptr<Shared>& shared, QuendaUsbReset* owner,
                               const QuendaAdbSettings& settings, const QString& serial,
                               const QuendaPresenceTimings& timings)
{
    NL_INFO << "thread begin";
    std::lock_guard<std::mutex> lock(shared->reloadMutex);
    if (shared->closing) {
        NL_INFO << "thread end";
        return;
    }
    shared->deviceGone = false;

    const QString program = resolveAdbProgram(settings.adbPath);
    // One process object for both commands, kept until the worker ends: a
    // command still running then is ended with it.
    std::unique_ptr<QProcess> process;
    if (program.isEmpty()) {
        NL_WARN << "[mtp reload] adb not found (setting quenda/adbPath: \"" << settings.adbPath << "\")";
    } else {
        NL_INFO << "[mtp reload] adb: " << program;
        // Address the scanner alone when adb knows it, so that no other
        // attached device has its USB mode changed.
        QString target;
        if (!serial.isEmpty()) {
            QProcess devices;
            if (runBounded(devices, program, {QStringLiteral("devices")}, timings.adbCommandTimeoutMs,
                           shared->closing)
                && devices.state() == QProcess::NotRunning
                && adbListedSerials(devices.readAllStandardOutput()).contains(serial)) {
                target = serial;
            } else {
                NL_INFO << "[mtp reload] adb does not list the scanner " << serial;
            }
        }
        process = std::make_unique<QProcess>();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        bool firstEnded = true;
        if (settings.shellAccessCode.isEmpty()) {
            NL_WARN << "[mtp reload] no shell access code set (setting quenda/shellAccessCode)";
        } else if (!shared->closing) {
            NL_INFO << "[mtp reload] adb shell <access code>";
            runBounded(*process, program, adbShellArguments(target, {settings.shellAccessCode}),
                       timings.adbCommandTimeoutMs, shared->closing);
            firstEnded = process->state() == QProcess::NotRunning;
        }
        // The second command never starts while the first still runs.
        if (firstEnded && !shared->closing) {
            const QStringList arguments = adbShellArguments(target, usbConfigOffShellArguments());
            NL_INFO << "[mtp reload] adb " << arguments.join(QLatin1Char(' '));
            runBounded(*process, program, arguments, timings.adbCommandTimeoutMs, shared->closing);
        }
    }

    const bool left = waitForRemoval([&shared]() { return shared->deviceGone.load(); },
                                     [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); },
                                     timings.removalWaitMs, timings.removalPollMs);
    if (!left) {
        NL_INFO << "[mtp reload]" << "reload file timeout. please check adb command!";
    }
    // The destructor sets deviceGone, so closing never counts as a time-out.
    if (!shared->closing) {
        if (!left) {
            emit owner->sigResetTimedOut();
        }
        emit owner->sigResetFinished(left);
    }
    NL_INFO << "thread end";
}
