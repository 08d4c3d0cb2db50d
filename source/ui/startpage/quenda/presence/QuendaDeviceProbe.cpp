/*
 * Runs the device check on a pool thread and reports its answer by signal, one job at a time. Each
 * job holds its own reference to the shared state, so a job that starts after the probe object is
 * gone can still read that it must not touch it. probing spans a job from queueing until its
 * signal is out, while running covers only the work the destructor has to wait for.
 */
#include "QuendaDeviceProbe.h"

#include "LogRecord.h"

#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

struct QuendaDeviceProbe::Shared
{
    QuendaDeviceProbe::DeviceCheck check;
    std::atomic<bool> probing{false};
    std::atomic<bool> deviceDropped{false};
    // Guards alive and running; the destructor waits on changed.
    std::mutex mutex;
    std::condition_variable changed;
    bool alive = true;
    bool running = false;
};

QuendaDeviceProbe::QuendaDeviceProbe(DeviceCheck check, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->check = std::move(check);
}

QuendaDeviceProbe::~QuendaDeviceProbe()
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->alive = false;
    // The wait releases the mutex, which a running job needs in order to finish. A queued job that
    // locks it later finds alive false and returns.
    m_shared->changed.wait(lock, [this]() { return !m_shared->running; });
}

bool QuendaDeviceProbe::isProbing() const
{
    return m_shared->probing;
}

bool QuendaDeviceProbe::deviceDropped() const
{
    return m_shared->deviceDropped;
}

void QuendaDeviceProbe::setDeviceDropped(bool dropped)
{
    m_shared->deviceDropped = dropped;
}

void QuendaDeviceProbe::checkDeviceConnected()
{
    // Test and set are separate steps, which relies on the calls coming from one thread.
    if (m_shared->probing) {
        return;
    }
    m_shared->probing = true;
    std::shared_ptr<Shared> shared = m_shared;
    QuendaDeviceProbe* owner = this;
    QtConcurrent::run([shared, owner]() { probeDevice(shared, owner); });
}

void QuendaDeviceProbe::probeDevice(const std::shared_ptr<Shared>& shared, QuendaDeviceProbe* owner)
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (!shared->alive) {
            return;
        }
        shared->running = true;
    }
    bool found = false;
    try {
        // A check that is empty or throws counts as no device found, and the cleanup below still
        // runs.
        found = shared->check && shared->check();
    } catch (const std::exception& e) {
        NL_WARN << "companion probe failed: " << e.what();
    } catch (...) {
        NL_WARN << "companion probe failed";
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->alive) {
        if (found) {
            shared->deviceDropped = false;
        }
        // owner is still valid here, as the destructor cannot pass its wait until running is
        // cleared below.
        emit owner->sigCheckDeviceConnected(found);
    }
    // Cleared after the signal, so no tick starts a job before it is out.
    shared->probing = false;
    shared->running = false;
    shared->changed.notify_all();
}
